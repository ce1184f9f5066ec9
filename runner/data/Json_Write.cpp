#include "data/Json_Write.h"

#include <json-c/json.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Escapes a byte the way both forms agree on; 0 when it goes as it is.
// `formFeedByLetter`: member names write \f (json-c's escaping), string
// values write it as \u000c.
size_t Escape(unsigned char c, bool formFeedByLetter, char (&out)[7]) {
    char letter = 0;
    switch (c) {
        case '"': letter = '"'; break;
        case '\\': letter = '\\'; break;
        case '/': letter = '/'; break;
        case '\b': letter = 'b'; break;
        case '\t': letter = 't'; break;
        case '\n': letter = 'n'; break;
        case '\r': letter = 'r'; break;
        case '\f': letter = formFeedByLetter ? 'f' : 0; break;
        default: break;
    }
    if (letter != 0) {
        out[0] = '\\';
        out[1] = letter;
        return 2;
    }
    if (c >= 0x20) return 0;
    std::memcpy(out, "\\u00", 4);
    out[4] = kHex[c >> 4];
    out[5] = kHex[c & 15];
    return 6;
}

void AppendEscaped(std::string& out, const char* text, size_t length, bool formFeedByLetter) {
    out += '"';
    size_t start = 0;
    char escape[7];
    for (size_t i = 0; i < length; ++i) {
        const size_t n = Escape(static_cast<unsigned char>(text[i]), formFeedByLetter, escape);
        if (n == 0) continue;
        out.append(text + start, i - start);
        out.append(escape, n);
        start = i + 1;
    }
    out.append(text + start, length - start);
    out += '"';
}

// Bytes the escaped form of a text takes, quotes included.
size_t EscapedSize(const char* text, size_t length, bool formFeedByLetter) {
    size_t size = 2;
    char escape[7];
    for (size_t i = 0; i < length; ++i) {
        const size_t n = Escape(static_cast<unsigned char>(text[i]), formFeedByLetter, escape);
        size += n == 0 ? 1 : n;
    }
    return size;
}

// Writes into out until a piece would take it past the bound; from then on it
// only counts, so the caller learns the whole text's size without its bytes.
struct Writer {
    std::string& out;
    size_t bound;
    bool counting = false;
    size_t total = 0;  // while counting: the size of the whole text so far

    void Add(size_t bytes) { total = total + bytes < total ? ~size_t(0) : total + bytes; }
    // Whether a piece of `bytes` bytes is to be written (else it is counted).
    bool Writes(size_t bytes) {
        if (!counting && (out.size() > bound || bytes > bound - out.size())) {
            counting = true;
            total = out.size();
        }
        if (counting) Add(bytes);
        return !counting;
    }
    void Put(const char* piece) {
        const size_t length = std::strlen(piece);
        if (Writes(length)) out.append(piece, length);
    }
    void Text(const char* text, size_t length, bool formFeedByLetter) {
        if (Writes(EscapedSize(text, length, formFeedByLetter))) AppendEscaped(out, text, length, formFeedByLetter);
    }

    void Value(json_object* json) {
        if (json == nullptr) return Put("null");
        switch (json_object_get_type(json)) {
            case json_type_object: {
                Put("{");
                bool first = true;
                json_object_object_foreach(json, name, member) {
                    Put(first ? " " : ", ");
                    first = false;
                    Text(name, std::strlen(name), true);
                    Put(": ");
                    Value(member);
                }
                return Put(" }");
            }
            case json_type_array: {
                Put("[");
                const size_t count = json_object_array_length(json);
                for (size_t i = 0; i < count; ++i) {
                    Put(i == 0 ? " " : ", ");
                    Value(json_object_array_get_idx(json, i));
                }
                return Put(" ]");
            }
            case json_type_string:
                return Text(json_object_get_string(json), size_t(json_object_get_string_len(json)), false);
            case json_type_double: {
                std::string number;
                Json_AppendDouble(number, json_object_get_double(json));
                return Put(number.c_str());
            }
            case json_type_int: {
                char number[32];
                std::snprintf(number, sizeof number, "%" PRId64, json_object_get_int64(json));
                return Put(number);
            }
            case json_type_boolean: return Put(json_object_get_boolean(json) ? "true" : "false");
            case json_type_null: return Put("null");
        }
    }
};

}  // namespace

bool Json_Write(json_object* json, std::string& out, size_t bound, size_t* size) {
    Writer writer{out, bound};
    writer.Value(json);
    if (writer.counting && size != nullptr) *size = writer.total;
    return !writer.counting;
}

void Json_AppendString(std::string& out, const char* text, size_t length) { AppendEscaped(out, text, length, false); }

void Json_AppendDouble(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "null";
        return;
    }
    if (std::isinf(d)) d = std::copysign(DBL_MAX, d);
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%lf", d);
    out.append(text, n < int(sizeof text) ? size_t(n) : sizeof text - 1);
}
