#include "data/Json_Convert.h"

#include <json-c/json.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Json_Write.h"
#include "data/Value_WalkPath.h"

namespace {

// A member name from a map key: a text as it is, a real truncated toward zero
// to 32 bits (so 1 and 1.7 are both "1"); false for other key kinds, which
// give no member.
bool MemberName(const TypedValue& key, std::string& name) {
    if (key.Kind() == VALUE_STRING) {
        const char* text = TypedValue_GetText(key);
        name = text ? text : "";
        return true;
    }
    if (key.kind != VALUE_REAL) return false;
    const double d = key.real;
    const int32_t i = (d >= -2147483648.0 && d < 2147483648.0) ? int32_t(d) : INT32_MIN;
    name = std::to_string(i);
    return true;
}

// The text of a value as json_encode writes it: numbers, texts, booleans,
// 32- and 64-bit integers (as 32-bit ones), a pointer as its "%p" text,
// undefined as an empty object, the maps and lists that marked values name
// and runtime arrays (all rows as one array), anything else as null.
//
// Containers nest to any depth: the walk keeps its own stack of the ones it
// is in, so a list built a million levels deep is written whole. A container
// met again inside itself is written as null there (a map that holds itself
// under two keys would otherwise double the work at every level).
class JsonEncoder {
public:
    explicit JsonEncoder(JsonTextWriter& out) : out_(out) {}

    void Value(const TypedValue& value) {
        Open(value);
        Run();
    }
    // A map already entered on the path (json_encode's own map).
    void Map(const CDS_Map* map, int32_t index) {
        path_.Enter(Key(DS_MARK_MAP, index));
        OpenMap(map, Key(DS_MARK_MAP, index));
        Run();
    }
    // An object of the given members (JSON.stringify's own object).
    void Members(const std::vector<std::pair<std::string, const TypedValue*>>& members) {
        out_.Put("{");
        lists_.push_back(members);
        open_.push_back({Frame::kNamed, 0, 0, nullptr, nullptr, 0, false});
        Run();
    }

private:
    struct Frame {
        enum Kind : uint8_t { kMap, kNamed, kList, kArray };
        Kind kind;
        int32_t row;   // an array's row; the next item of a list or of named members
        int32_t item;  // an array's next item in its row
        const void* container;
        const CDS_MapNode* node;  // a map's last member written
        uintptr_t key;            // on the path (0: the caller's own object)
        bool any;                 // an item written
    };
    using Named = std::vector<std::pair<std::string, const TypedValue*>>;

    static uintptr_t Key(uint32_t mark, int32_t index) {
        return (uintptr_t(uint32_t(index)) << 2) | (mark == DS_MARK_MAP ? 1u : 2u);
    }

    void Separate(bool first) { out_.Put(first ? " " : ", "); }

    // A scalar is written; a container is opened (written by Run).
    void Open(const TypedValue& value) {
        if (value.kind & (DS_MARK_MAP | DS_MARK_LIST)) {
            const double real = value.real;
            const int32_t index = real >= 0.0 && real < 2147483648.0 ? int32_t(real) : -1;
            const uint32_t mark = (value.kind & DS_MARK_MAP) ? DS_MARK_MAP : DS_MARK_LIST;
            CDS_Map* map = mark == DS_MARK_MAP ? DS_GetMap(index) : nullptr;
            CDS_List* list = mark == DS_MARK_LIST ? DS_GetList(index) : nullptr;
            if ((map == nullptr && list == nullptr) || !path_.Enter(Key(mark, index))) return out_.Put("null");
            if (map != nullptr) return OpenMap(map, Key(mark, index));
            out_.Put("[");
            open_.push_back({Frame::kList, 0, 0, list, nullptr, Key(mark, index), false});
            return;
        }
        switch (value.Kind()) {
            case VALUE_REAL: return out_.Double(value.real);
            case VALUE_STRING: {
                const char* text = TypedValue_GetText(value);
                return out_.String(text ? text : "", text ? std::strlen(text) : 0);
            }
            case VALUE_ARRAY: {
                const uintptr_t key = reinterpret_cast<uintptr_t>(value.arr);
                if (!path_.Enter(key)) return out_.Put("null");
                out_.Put("[");
                open_.push_back({Frame::kArray, 0, 0, value.arr, nullptr, key, false});
                return;
            }
            case VALUE_PTR: {
                char text[32];
                const int n = std::snprintf(text, sizeof text, "%p", value.ptr);
                return out_.String(text, size_t(n));
            }
            case VALUE_UNDEFINED: return out_.Put("{ }");
            case VALUE_INT32:
            case VALUE_INT64: return out_.Int(int32_t(uint32_t(uint64_t(value.i64))));
            case VALUE_BOOL: return out_.Put(value.real != 0.0 || value.real != value.real ? "true" : "false");
            default: return out_.Put("null");
        }
    }

    // The map's path key is entered by the caller. A map whose keys are all
    // texts has one member per key, in its order; a number key may give the
    // name of another key ("1" for 1, 1.7 and the text "1"), and then, as a
    // repeated name replaces the earlier member and takes the new place, the
    // members are the last of each name, in the order of those.
    void OpenMap(const CDS_Map* map, uintptr_t key) {
        out_.Put("{");
        bool textsOnly = true;
        for (const CDS_MapNode* node = map->NextNode(nullptr); node && textsOnly; node = map->NextNode(node))
            textsOnly = node->entry->key.Kind() == VALUE_STRING;
        if (textsOnly) {
            open_.push_back({Frame::kMap, 0, 0, map, nullptr, key, false});
            return;
        }
        Named all;
        std::string name;
        for (const CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node))
            if (MemberName(node->entry->key, name)) all.emplace_back(name, &node->entry->value);
        std::unordered_set<std::string> later;
        std::vector<bool> kept(all.size());
        for (size_t i = all.size(); i-- > 0;) kept[i] = later.insert(all[i].first).second;
        Named members;
        for (size_t i = 0; i < all.size(); ++i)
            if (kept[i]) members.push_back(std::move(all[i]));
        lists_.push_back(std::move(members));
        open_.push_back({Frame::kNamed, 0, 0, nullptr, nullptr, key, false});
    }

    void Close(const Frame& frame, const char* end) {
        out_.Put(end);
        if (frame.kind == Frame::kNamed) lists_.pop_back();
        if (frame.key != 0) path_.Leave();
        open_.pop_back();
    }

    void Run() {
        while (!open_.empty()) {
            Frame& at = open_.back();  // not used once Open may have grown the stack
            switch (at.kind) {
                case Frame::kMap: {
                    const auto* map = static_cast<const CDS_Map*>(at.container);
                    const CDS_MapNode* node = map->NextNode(at.node);
                    if (node == nullptr) {
                        Close(at, " }");
                        break;
                    }
                    Separate(at.node == nullptr);
                    at.node = node;
                    const char* name = TypedValue_GetText(node->entry->key);
                    out_.Name(name ? name : "", name ? std::strlen(name) : 0);
                    out_.Put(": ");
                    Open(node->entry->value);
                    break;
                }
                case Frame::kNamed: {
                    const Named& members = lists_.back();
                    if (size_t(at.row) >= members.size()) {
                        Close(at, " }");
                        break;
                    }
                    const auto& member = members[size_t(at.row)];
                    Separate(at.row++ == 0);
                    out_.Name(member.first.data(), member.first.size());
                    out_.Put(": ");
                    Open(*member.second);
                    break;
                }
                case Frame::kList: {
                    auto* list = static_cast<CDS_List*>(const_cast<void*>(at.container));
                    if (at.row >= list->Size()) {
                        Close(at, " ]");
                        break;
                    }
                    Separate(at.row == 0);
                    Open(*list->GetValue(at.row++));
                    break;
                }
                case Frame::kArray: {
                    const auto* array = static_cast<const RefArray*>(at.container);
                    while (array != nullptr && at.row < array->rowCount && at.item >= array->rows[at.row].length) {
                        ++at.row;
                        at.item = 0;
                    }
                    if (array == nullptr || at.row >= array->rowCount) {
                        Close(at, " ]");
                        break;
                    }
                    Separate(!at.any);
                    at.any = true;
                    Open(array->rows[at.row].items[at.item++]);
                    break;
                }
            }
        }
    }

    JsonTextWriter& out_;
    ValueWalkPath path_;
    std::vector<Frame> open_;
    std::vector<Named> lists_;  // the members of each open kNamed frame, innermost last
};

}  // namespace

namespace {

TypedValue Marked(int32_t index, uint32_t mark) {
    TypedValue v = TypedValue_FromReal(double(index));
    v.kind |= mark;
    return v;
}

}  // namespace

void JsonObjectToDsMap(json_object* object, CDS_Map* map) {
    json_object_object_foreach(object, name, member) {
        if (member == nullptr) continue;  // null members add no key
        TypedValue key = TypedValue_Undefined();
        TypedValue value = TypedValue_Undefined();
        TypedValue_MakeString(key, name);
        switch (json_object_get_type(member)) {
            case json_type_object: value = Marked(JsonNewDsMap(member), DS_MARK_MAP); break;
            case json_type_array: value = Marked(JsonNewDsList(member), DS_MARK_LIST); break;
            default: JsonToValue(member, value); break;
        }
        map->Add(key, value);
        TypedValue_Free(key);
        DS_ReleaseValue(value);
    }
}

void JsonArrayToDsList(json_object* array, CDS_List* list) {
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        TypedValue value = TypedValue_FromReal(0.0);
        if (element) {
            switch (json_object_get_type(element)) {
                case json_type_object: value = Marked(JsonNewDsMap(element), DS_MARK_MAP); break;
                case json_type_array: value = Marked(JsonNewDsList(element), DS_MARK_LIST); break;
                default: JsonToValue(element, value); break;
            }
        }
        list->Add(value);
        DS_ReleaseValue(value);
    }
}

namespace {

// The container is filled first and only then given its index, so nested
// containers have lower indices than the one that holds them.
template <typename Container>
int32_t NewContainerFrom(json_object* json, void (*fill)(json_object*, Container*), int32_t (*alloc)(),
                         void (*install)(int32_t, Container*)) {
    auto* container = new Container();
    fill(json, container);
    const int32_t index = alloc();
    install(index, container);
    return index;
}

}  // namespace

int32_t JsonNewDsMap(json_object* object) { return NewContainerFrom<CDS_Map>(object, JsonObjectToDsMap, DS_AllocMapIndex, DS_InstallMap); }
int32_t JsonNewDsList(json_object* array) {
    return NewContainerFrom<CDS_List>(array, JsonArrayToDsList, DS_AllocListIndex, DS_InstallList);
}

JsonParsed JsonParse(const char* text, size_t length) {
    // The common text is parsed with json-c's own small stack of levels; only
    // one that nests past it is parsed again with the deeper one.
    JsonParsed parsed;
    for (const int depth : {JSON_TOKENER_DEFAULT_DEPTH, JSON_MOST_DEPTH}) {
        json_tokener* tokener = json_tokener_new_ex(depth);
        json_object* json = json_tokener_parse_ex(tokener, text, int(length));
        const json_tokener_error error = json_tokener_get_error(tokener);
        parsed.end = json_tokener_get_parse_end(tokener);
        json_tokener_free(tokener);
        parsed.outcome = error == json_tokener_success ? JsonParsed::Done
                         : error == json_tokener_error_depth ? JsonParsed::TooDeep
                                                              : JsonParsed::Failed;
        if (parsed.outcome == JsonParsed::Done) {
            parsed.json = json;
            return parsed;
        }
        json_object_put(json);
        if (parsed.outcome != JsonParsed::TooDeep) return parsed;
    }
    return parsed;
}

namespace {

// Parses the whole text; null on any error (json-c's null value too). A text
// nested past JSON_MOST_DEPTH is the running built-in's runtime error.
json_object* Parse(const std::string& text, bool* ok, bool* tooDeep = nullptr) {
    const JsonParsed parsed = JsonParse(text.c_str(), text.size());
    *ok = parsed.outcome == JsonParsed::Done;
    if (parsed.outcome == JsonParsed::TooDeep)
        Error_RuntimeError("%s :: the JSON text nests deeper than %d levels", Builtin_CurrentName(), JSON_MOST_DEPTH);
    if (tooDeep != nullptr) *tooDeep = parsed.outcome == JsonParsed::TooDeep;
    return parsed.json;
}

const char* SkipSpaces(const char* text, int step, size_t count) {
    const char* p = text;
    for (size_t i = 0; i < count && std::isspace(static_cast<unsigned char>(*p)); ++i) p += step;
    return p;
}

}  // namespace

void JsonToValue(json_object* json, TypedValue& out) {
    switch (json ? json_object_get_type(json) : json_type_null) {
        case json_type_boolean: out = TypedValue_FromReal(json_object_get_boolean(json) ? 1.0 : 0.0); break;
        case json_type_double: out = TypedValue_FromReal(json_object_get_double(json)); break;
        case json_type_int: out = TypedValue_FromReal(double(json_object_get_int64(json))); break;
        case json_type_string:
            out = TypedValue_Undefined();
            TypedValue_MakeString(out, json_object_get_string(json));
            break;
        default: out = TypedValue_Undefined(); break;
    }
}

namespace {

// Writes the text with the encoder under the bound that holds now. Past it:
// the runtime error, whatever the size (in a watch whose request has less
// left than the 64 KiB every text is otherwise sure of, too), and no text.
template <typename Write>
bool EncodeText(std::string& text, Write&& write) {
    text.clear();
    JsonTextWriter out(text, Text_Limit());
    JsonEncoder encoder(out);
    write(encoder);
    if (out.Whole()) return true;
    Text_FitsLarge(out.Size(), nullptr);
    text.clear();
    text.shrink_to_fit();
    return false;
}

}  // namespace

bool JsonValueText(const TypedValue& value, std::string& text) {
    return EncodeText(text, [&](JsonEncoder& e) { e.Value(value); });
}

bool JsonMembersText(const std::vector<std::pair<std::string, const TypedValue*>>& members, std::string& text) {
    return EncodeText(text, [&](JsonEncoder& e) { e.Members(members); });
}

bool JsonEncodeMap(int32_t mapIndex, char** holder) {
    CDS_Map* map = DS_GetMap(mapIndex);
    if (!map || !holder) return true;
    std::string text;
    if (!EncodeText(text, [&](JsonEncoder& e) { e.Map(map, mapIndex); })) return false;
    char* copy = static_cast<char*>(MEMORY_ALLOC(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    MemoryManager::Free(*holder);
    *holder = copy;
    return true;
}

int32_t JsonDecodeText(const char* text, int32_t mapIndex) {
    bool ok = false;
    json_object* json = Parse(text ? text : "", &ok);
    if (!ok || json_object_get_type(json) != json_type_object) {
        json_object_put(json);
        return -1;
    }
    int32_t result = -1;
    if (mapIndex < 0) {
        result = JsonNewDsMap(json);
    } else if (CDS_Map* map = DS_GetMap(mapIndex)) {
        JsonObjectToDsMap(json, map);
    }
    json_object_put(json);
    return result;
}

void F_json_encode(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    char* text = nullptr;
    JsonEncodeMap(QBGetInt32(args, 0), &text);
    DS_ReleaseValue(result);
    TypedValue_MakeString(result, text ? text : "");
    MemoryManager::Free(text);
}

void F_json_decode(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    std::string text;
    if (args[0].Kind() == VALUE_STRING) {
        const char* t = TypedValue_GetText(args[0]);
        text = t ? t : "";
    } else {
        char number[512];
        std::snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }", QBGetReal(args, 0));
        text = number;
    }
    const char* first = SkipSpaces(text.c_str(), 1, text.size());
    const char* last = text.empty() ? text.c_str() : SkipSpaces(text.c_str() + text.size() - 1, -1, text.size() - 1);
    const char a = *first, z = text.empty() ? '\0' : *last;
    if (a != '{' || z != '}') {
        if (a == '[' && z == ']') text = "{ \"default\" : " + text + " }";
        else text = "{ \"default\" : \"" + text + "\" }";
    }
    bool ok = false;
    bool tooDeep = false;
    json_object* json = Parse(text, &ok, &tooDeep);
    if (!ok || json_object_get_type(json) != json_type_object) {
        json_object_put(json);
        if (tooDeep) {  // said by the parse: no text of it is kept as a string
            DS_ReleaseValue(result);
            result = TypedValue_FromReal(-1.0);
            return;
        }
        text = "{ \"default\" : \"" + text + "\" }";
        json = Parse(text, &ok);
        if (!ok || json_object_get_type(json) != json_type_object) {
            json_object_put(json);
            DS_ReleaseValue(result);
            result = TypedValue_FromReal(-1.0);
            return;
        }
    }
    const int32_t index = JsonNewDsMap(json);
    json_object_put(json);
    DS_ReleaseValue(result);
    result = TypedValue_FromReal(double(index));
}
