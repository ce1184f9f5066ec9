// The JSON text of values, written by us rather than by json-c.
//
// json-c's own writer keeps its buffer's length in an int and, when a piece
// would take it past 2 GiB, leaves that piece out and goes on with the rest:
// a map of two 1.2 GB texts came out as one of them and an empty one, with no
// word of it. This writer counts in size_t and writes nothing past the bound
// it is given; past it, it only counts (with a bound of 0, it is a counter).
//
// The layout is json-c's spaced one: "{ \"name\": value, ... }", "[ a, b ]",
// "{ }", "[ ]", member names escaped as json-c escapes them, ints as decimal,
// "true", "false" and "null"; strings and doubles take the forms below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class JsonTextWriter {
public:
    JsonTextWriter(std::string& out, size_t bound) : out_(out), bound_(bound) {}
    // Layout and literals as they stand.
    void Put(const char* piece);
    // A member name (json-c's escaping: \f by letter) and a string value.
    void Name(const char* text, size_t length);
    void String(const char* text, size_t length);
    // A string value whose escaped size (Json_StringSize) is known already.
    void String(const char* text, size_t length, size_t escaped);
    void Double(double d);
    void Int(int64_t i);
    // The `length` bytes written from `start` on, again (only counted when
    // the writer counts).
    void Repeat(size_t start, size_t length);
    // Whether the whole text is in `out`; when not, `out` holds a part of it
    // and Size() the size of all that was handed over (saturating at the
    // largest size_t).
    bool Whole() const { return !counting_; }
    size_t Size() const { return counting_ ? total_ : out_.size(); }

private:
    bool Writes(size_t bytes);
    void Text(const char* text, size_t length, bool formFeedByLetter);

    std::string& out_;
    size_t bound_;
    bool counting_ = false;
    size_t total_ = 0;  // while counting: the size of the whole text so far
};

// A string value: '"', '\\' and '/' escaped, \b \t \n \r by letter, other
// control bytes as \u00XX, every other byte unchanged.
void Json_AppendString(std::string& out, const char* text, size_t length);
// The bytes a string value's escaped form takes, quotes included.
size_t Json_StringSize(const char* text, size_t length);
// A string value's escaped form (or, `name`, a member name's), quotes
// included, written into `out`, which has room for `room` bytes: the bytes
// written, or the largest size_t when they would not all fit (what was
// written then is no whole text).
size_t Json_WriteEscaped(char* out, size_t room, const char* text, size_t length, bool name);
// A double as "%lf"; NaN and the infinities as json-c writes them ("NaN",
// "Infinity", "-Infinity"), which json-c's reader and ours read back.
void Json_AppendDouble(std::string& out, double d);
