#include "data/Json_Tree.h"

#include <json-c/json.h>

#include <climits>
#include <vector>

void JsonRelease(json_object* json) {
    // Before a container is dropped, each of its children gets a reference of
    // ours: json-c's free of the container then only drops the child's count
    // back to ours, and the child waits here for its turn.
    std::vector<json_object*> waiting;
    if (json != nullptr) waiting.push_back(json);
    while (!waiting.empty()) {
        json_object* at = waiting.back();
        waiting.pop_back();
        switch (json_object_get_type(at)) {
            case json_type_array: {
                const size_t count = json_object_array_length(at);
                for (size_t i = 0; i < count; ++i)
                    if (json_object* child = json_object_array_get_idx(at, i))
                        waiting.push_back(json_object_get(child));
                break;
            }
            case json_type_object: {
                json_object_iterator it = json_object_iter_begin(at);
                const json_object_iterator end = json_object_iter_end(at);
                for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it))
                    if (json_object* child = json_object_iter_peek_value(&it))
                        waiting.push_back(json_object_get(child));
                break;
            }
            default: break;
        }
        json_object_put(at);
    }
}

namespace {

// A failed parse leaves the containers it was filling in the tokener, one a
// level, each maybe holding finished values of any depth; freeing the
// tokener would free them by recursion. They are taken out and freed here
// first. json-c publishes the tokener's levels (marked as its own: a json-c
// that hides them no longer builds here, which is the sign to look again).
void ReleaseLevels(json_tokener* tokener) {
    for (int level = tokener->depth; level >= 0; --level) {
        json_object* filling = tokener->stack[level].current;
        tokener->stack[level].current = nullptr;
        JsonRelease(filling);
    }
}

// A bound on the levels the text can open: one a bracket or brace, whether
// it stands in a string or not (a tighter count would have to read strings
// and comments as json-c reads them).
int MostLevels(const char* text, size_t length) {
    size_t opened = 0;
    for (size_t i = 0; i < length; ++i) opened += text[i] == '[' || text[i] == '{';
    return opened + 2 < size_t(INT_MAX) ? int(opened + 2) : INT_MAX;
}

}  // namespace

JsonParsed JsonParse(const char* text, size_t length) {
    // The common text is parsed with json-c's own small stack of levels; only
    // one that nests past it is parsed again with room for every level it can
    // open (json-c takes the stack's memory at once; it is a few words a
    // level, less than each level's value takes).
    JsonParsed parsed;
    const int textLength = length < size_t(INT_MAX) ? int(length) : INT_MAX;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int depth = attempt == 0 ? JSON_TOKENER_DEFAULT_DEPTH : MostLevels(text, length);
        json_tokener* tokener = json_tokener_new_ex(depth);
        if (tokener == nullptr) return parsed;  // no memory for the levels: it does not parse
        json_object* json = json_tokener_parse_ex(tokener, text, textLength);
        const json_tokener_error error = json_tokener_get_error(tokener);
        parsed.end = json_tokener_get_parse_end(tokener);
        if (error != json_tokener_success) ReleaseLevels(tokener);
        json_tokener_free(tokener);
        parsed.outcome = error == json_tokener_success ? JsonParsed::Done : JsonParsed::Failed;
        if (parsed.outcome == JsonParsed::Done) {
            parsed.json = json;
            return parsed;
        }
        JsonRelease(json);
        if (error != json_tokener_error_depth) return parsed;
    }
    return parsed;
}
