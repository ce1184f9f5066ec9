#include "data/Json_Write.h"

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

// Hands the escaped form of a text, quotes included, to `put` in runs: the
// bytes that go as they are between escapes, and each escape.
template <typename Put>
void Escaped(const char* text, size_t length, bool formFeedByLetter, Put&& put) {
    put("\"", 1);
    size_t start = 0;
    char escape[7];
    for (size_t i = 0; i < length; ++i) {
        const size_t n = Escape(static_cast<unsigned char>(text[i]), formFeedByLetter, escape);
        if (n == 0) continue;
        if (i > start) put(text + start, i - start);
        put(escape, n);
        start = i + 1;
    }
    if (length > start) put(text + start, length - start);
    put("\"", 1);
}

void AppendEscaped(std::string& out, const char* text, size_t length, bool formFeedByLetter) {
    Escaped(text, length, formFeedByLetter, [&](const char* run, size_t n) { out.append(run, n); });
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

}  // namespace

// Writes into out until a piece would take it past the bound; from then on it
// only counts.
bool JsonTextWriter::Writes(size_t bytes) {
    if (!counting_ && (out_.size() > bound_ || bytes > bound_ - out_.size())) {
        counting_ = true;
        total_ = out_.size();
    }
    if (counting_) total_ = total_ + bytes < total_ ? ~size_t(0) : total_ + bytes;
    return !counting_;
}

void JsonTextWriter::Put(const char* piece) {
    const size_t length = std::strlen(piece);
    if (Writes(length)) out_.append(piece, length);
}

void JsonTextWriter::Text(const char* text, size_t length, bool formFeedByLetter) {
    if (Writes(EscapedSize(text, length, formFeedByLetter))) AppendEscaped(out_, text, length, formFeedByLetter);
}

void JsonTextWriter::Name(const char* text, size_t length) { Text(text, length, true); }

void JsonTextWriter::String(const char* text, size_t length, size_t escaped) {
    if (Writes(escaped)) AppendEscaped(out_, text, length, false);
}

void JsonTextWriter::String(const char* text, size_t length) { Text(text, length, false); }

void JsonTextWriter::Repeat(size_t start, size_t length) {
    if (!Writes(length)) return;
    const size_t at = out_.size();
    out_.resize(at + length);
    std::memcpy(out_.data() + at, out_.data() + start, length);
}

void JsonTextWriter::Double(double d) {
    std::string number;
    Json_AppendDouble(number, d);
    Put(number.c_str());
}

void JsonTextWriter::Int(int64_t i) {
    char number[32];
    std::snprintf(number, sizeof number, "%" PRId64, i);
    Put(number);
}

void Json_AppendString(std::string& out, const char* text, size_t length) { AppendEscaped(out, text, length, false); }

size_t Json_StringSize(const char* text, size_t length) { return EscapedSize(text, length, false); }

size_t Json_WriteEscaped(char* out, size_t room, const char* text, size_t length, bool name) {
    size_t at = 0;
    bool fits = true;
    Escaped(text, length, name, [&](const char* run, size_t n) {
        if (!fits || n > room - at) {
            fits = false;
            return;
        }
        std::memcpy(out + at, run, n);
        at += n;
    });
    return fits ? at : ~size_t(0);
}

void Json_AppendDouble(std::string& out, double d) {
    // json-c's writer names the numbers JSON has no digits for, and its reader
    // reads those names back: a NaN or an infinity saved is the same loaded.
    if (std::isnan(d)) {
        out += "NaN";
        return;
    }
    if (std::isinf(d)) {
        out += d > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%lf", d);
    out.append(text, n < int(sizeof text) ? size_t(n) : sizeof text - 1);
}
