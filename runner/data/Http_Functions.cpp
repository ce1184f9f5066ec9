// The HTTP built-ins of the "File.." group: they start requests on the HTTP
// client and return the request id (or -1); results arrive as event 62.
#include "data/Http_Functions.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Function_Math.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/File_Builtins.h"
#include "data/Http_Client.h"

namespace {

std::string ValueText(const TypedValue& value) {
    char* text = TypedValue_ToNewText(value);
    std::string s = text ? text : "";
    MemoryManager::Free(text);
    return s;
}

BUILTIN_DEFINITION(http_get) { FileBuiltin_SetReal(result, Http_Get(FileBuiltin_Text(args, 0))); }

BUILTIN_DEFINITION(http_post_string) {
    const char* url = FileBuiltin_Text(args, 0);
    if (!Http_IsSupportedUrl(url)) {
        FileBuiltin_SetReal(result, -1.0);
        return;
    }
    FileBuiltin_SetReal(result, Http_Post(url, QBGetString(args, 1)));
}

BUILTIN_DEFINITION(http_get_file) {
    const char* url = FileBuiltin_Text(args, 0);
    if (!Http_IsSupportedUrl(url)) {
        FileBuiltin_SetReal(result, -1.0);
        return;
    }
    const char* name = QBGetString(args, 1);
    char mapped[1024];
    if (!name || !SaveFile_MapPath(mapped, sizeof mapped, name)) mapped[0] = '\0';
    HttpRequestOptions options;
    options.url = url;
    options.result = HttpResult::File;
    options.fileName = mapped;
    FileBuiltin_SetReal(result, Http_Start(options));
}

BUILTIN_DEFINITION(http_request) {
    const char* url = FileBuiltin_Text(args, 0);
    if (!Http_IsSupportedUrl(url)) {
        FileBuiltin_SetReal(result, -1.0);
        return;
    }
    int64_t length = -1;
    const std::string headers = Http_HeadersFromMap(QBGetInt32(args, 2), &length);
    HttpRequestOptions options;
    options.url = url;
    options.method = QBGetString(args, 1);
    options.headers = headers.c_str();
    const char* bodyText = FileBuiltin_Text(args, 3);
    if (bodyText && *bodyText) {
        options.body = bodyText;
    } else {
        const int32_t index = QBGetInt32(args, 3);
        IBuffer* buffer = GetBufferFromIndex(index);
        if (buffer && buffer->cursor != 0) {
            // The buffer's bytes from its start; without a Content-Length
            // header, the bytes before its position.
            int64_t n = length >= 0 ? length : buffer->cursor;
            if (n > buffer->size) n = buffer->size;
            options.body = buffer->data;
            options.bodyLength = n;
        } else if (buffer) {
            options.result = HttpResult::Buffer;
            options.bufferIndex = index;
        }
    }
    FileBuiltin_SetReal(result, Http_Start(options));
}

}  // namespace

std::string Http_HeadersFromMap(int32_t mapIndex, int64_t* contentLength) {
    *contentLength = -1;
    std::string text;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (!map) return text;
    // The entries are copied before any is made text: an object's text may run
    // game code (its toString) that changes or destroys the map.
    // (Reserved first: a copy of an array may name its place as the array's owner.)
    std::vector<TypedValue> entries;
    size_t count = 0;
    for (const CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node)) count += 2;
    entries.reserve(count);
    for (const CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node)) {
        for (const TypedValue* part : {&node->entry->key, &node->entry->value}) {
            entries.push_back(TypedValue_Undefined());
            entries.back().Assign(*part);
        }
    }
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t i = 0; i + 1 < entries.size(); i += 2)
        lines.emplace_back(ValueText(entries[i]), ValueText(entries[i + 1]));
    for (TypedValue& entry : entries) TypedValue_Release(entry);
    for (const auto& [key, value] : lines) {
        // A line break inside a name or value would add lines of its own: skipped.
        if (key.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        if (key == "Content-Length") *contentLength = std::atoll(value.c_str());
        text += key + ": " + value + "\r\n";
    }
    return text;
}

void InitHttpFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"http_post_string", F_http_post_string, 2, 0},
        {"http_get", F_http_get, 1, 0},
        {"http_get_file", F_http_get_file, 2, 0},
        {"http_request", F_http_request, 4, 0},
    };
    Function_AddTable(kRows);
}
