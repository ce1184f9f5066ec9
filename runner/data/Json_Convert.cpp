#include "data/Json_Convert.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Json_Write.h"

namespace {

// Nesting beyond this is written as null.
constexpr int kMaxEncodeDepth = 200;

// The containers being written, outermost first: a container met again
// inside itself is written as null at once (a map that holds itself under
// two keys would otherwise double the work at every level down to the cap).
struct EncodePath {
    std::vector<std::pair<uint32_t, uintptr_t>> open;  // mark (0 for an array value), index or address
    bool Enter(uint32_t mark, uintptr_t index) {
        for (const auto& entry : open)
            if (entry.first == mark && entry.second == index) return false;
        open.emplace_back(mark, index);
        return true;
    }
    void Leave() { open.pop_back(); }
    int Depth() const { return int(open.size()); }
};

json_object* ToJson(const TypedValue& value, EncodePath& path);

// The forms of strings and doubles, for json-c when it writes one of these
// values (the runner's own texts are written by Json_Write, in the same forms).
int WriteString(json_object* json, printbuf* pb, int, int) {
    std::string text;
    Json_AppendString(text, json_object_get_string(json), size_t(json_object_get_string_len(json)));
    return text.size() <= size_t(INT_MAX) && printbuf_memappend(pb, text.data(), int(text.size())) >= 0 ? 0 : -1;
}

int WriteDouble(json_object* json, printbuf* pb, int, int) {
    std::string text;
    Json_AppendDouble(text, json_object_get_double(json));
    return printbuf_memappend(pb, text.data(), int(text.size())) >= 0 ? 0 : -1;
}

json_object* NewString(const char* text) {
    json_object* json = json_object_new_string(text ? text : "");
    json_object_set_serializer(json, WriteString, nullptr, nullptr);
    return json;
}

json_object* NewDouble(double d) {
    json_object* json = json_object_new_double(d);
    json_object_set_serializer(json, WriteDouble, nullptr, nullptr);
    return json;
}

json_object* MapToJson(const CDS_Map* map, EncodePath& path) {
    json_object* object = json_object_new_object();
    for (const CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node)) {
        const TypedValue& key = node->entry->key;
        std::string name;
        if (key.Kind() == VALUE_STRING) {
            const char* text = TypedValue_GetText(key);
            name = text ? text : "";
        } else if (key.kind == VALUE_REAL) {
            // Truncated toward zero to 32 bits, so 1 and 1.7 are both "1".
            const double d = key.real;
            const int32_t i = (d >= -2147483648.0 && d < 2147483648.0) ? int32_t(d) : INT32_MIN;
            name = std::to_string(i);
        } else {
            continue;  // no member name for other key kinds
        }
        // A repeated name replaces the earlier member and takes the new place.
        json_object_object_del(object, name.c_str());
        json_object_object_add(object, name.c_str(), ToJson(node->entry->value, path));
    }
    return object;
}

json_object* ListToJson(CDS_List* list, EncodePath& path) {
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, ToJson(*list->GetValue(i), path));
    return array;
}

json_object* ArrayToJson(const RefArray* arr, EncodePath& path) {
    json_object* array = json_object_new_array();
    if (!arr) return array;
    for (int32_t r = 0; r < arr->rowCount; ++r) {
        const RefArrayRow& row = arr->rows[r];
        for (int32_t c = 0; c < row.length; ++c) json_object_array_add(array, ToJson(row.items[c], path));
    }
    return array;
}

json_object* ToJson(const TypedValue& value, EncodePath& path) {
    if (path.Depth() > kMaxEncodeDepth) return nullptr;
    if (value.kind & (DS_MARK_MAP | DS_MARK_LIST)) {
        const double real = value.real;
        const int32_t index = real >= 0.0 && real < 2147483648.0 ? int32_t(real) : -1;
        const uint32_t mark = (value.kind & DS_MARK_MAP) ? DS_MARK_MAP : DS_MARK_LIST;
        CDS_Map* map = mark == DS_MARK_MAP ? DS_GetMap(index) : nullptr;
        CDS_List* list = mark == DS_MARK_LIST ? DS_GetList(index) : nullptr;
        if ((map == nullptr && list == nullptr) || !path.Enter(mark, uintptr_t(index))) return nullptr;
        json_object* json = map != nullptr ? MapToJson(map, path) : ListToJson(list, path);
        path.Leave();
        return json;
    }
    switch (value.Kind()) {
        case VALUE_REAL: return NewDouble(value.real);
        case VALUE_STRING: return NewString(TypedValue_GetText(value));
        case VALUE_ARRAY: {
            if (!path.Enter(0u, reinterpret_cast<uintptr_t>(value.arr))) return nullptr;
            json_object* json = ArrayToJson(value.arr, path);
            path.Leave();
            return json;
        }
        case VALUE_PTR: {
            char text[16];
            std::snprintf(text, sizeof text, "%p", value.ptr);
            return NewString(text);
        }
        case VALUE_UNDEFINED: return json_object_new_object();
        case VALUE_INT32:
        case VALUE_INT64: return json_object_new_int(int32_t(uint32_t(uint64_t(value.i64))));
        case VALUE_BOOL: return json_object_new_boolean(value.real != 0.0 || value.real != value.real);
        default: return nullptr;
    }
}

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

namespace {

// Parses the whole text; null on any error (json-c's null value too).
json_object* Parse(const std::string& text, bool* ok) {
    json_tokener* tokener = json_tokener_new();
    json_object* json = json_tokener_parse_ex(tokener, text.c_str(), int(text.size()));
    *ok = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!*ok && json) {
        json_object_put(json);
        json = nullptr;
    }
    return json;
}

const char* SkipSpaces(const char* text, int step, size_t count) {
    const char* p = text;
    for (size_t i = 0; i < count && std::isspace(static_cast<unsigned char>(*p)); ++i) p += step;
    return p;
}

}  // namespace

json_object* DsMapToJson(const CDS_Map* map) {
    EncodePath path;
    return MapToJson(map, path);
}

json_object* DsListToJson(CDS_List* list) {
    EncodePath path;
    return ListToJson(list, path);
}

json_object* ArrayToJson(const RefArray* array) {
    EncodePath path;
    return ArrayToJson(array, path);
}

json_object* ValueToJson(const TypedValue& value) {
    EncodePath path;
    return ToJson(value, path);
}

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

bool JsonText(json_object* json, std::string& text) {
    text.clear();
    size_t size = 0;
    if (Json_Write(json, text, Text_Limit(), &size)) return true;
    Text_Fits(size);
    text.clear();
    text.shrink_to_fit();
    return false;
}

bool JsonEncodeMap(int32_t mapIndex, char** holder) {
    CDS_Map* map = DS_GetMap(mapIndex);
    if (!map || !holder) return true;
    EncodePath path;
    path.Enter(DS_MARK_MAP, uintptr_t(mapIndex));
    json_object* json = MapToJson(map, path);
    std::string text;
    const bool made = JsonText(json, text);
    json_object_put(json);
    if (!made) return false;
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
    json_object* json = Parse(text, &ok);
    if (!ok || json_object_get_type(json) != json_type_object) {
        json_object_put(json);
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
