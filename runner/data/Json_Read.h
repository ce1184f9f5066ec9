// JSON text read as json-c's tokener reads it (its default, lenient grammar),
// without json-c's tree: the values go to a sink as they are read, so what a
// text makes is what the sink keeps, never a second copy of the whole text's
// values beside it.
//
// The grammar is json-c's, quirks included, for texts without a zero byte:
// comments (/* */ and // to the line's end), single-quoted strings and names,
// a comma before a closing bracket or brace, true, false, null, NaN and
// Infinity in any case, a number's trailing exponent signs dropped ("1e+" is
// 1), integers past 2^63 held as unsigned (and those past 2^64 as 2^64 - 1),
// control bytes in strings, \u escapes with json-c's surrogate rules, a
// scalar that needs one more byte after it to be known complete, and the read
// stopping at the first byte past the value (`end`). A text holding a zero
// byte is no input here: json-c reads that byte as an end of its own kind.
#pragma once

#include <cstddef>

// What the reader hands over, in the text's order. Names and texts are
// NUL-terminated and end at their first zero byte (a \u0000), as json-c's C
// texts do; booleans come as the reals 1 and 0, integers as their reals.
class JsonSink {
public:
    virtual ~JsonSink() = default;
    virtual void OpenObject() = 0;
    virtual void OpenArray() = 0;
    virtual void Name(const char* name) = 0;  // before each member's value
    virtual void Null() = 0;
    virtual void Real(double value) = 0;
    virtual void Text(const char* text) = 0;
    virtual void Close() = 0;  // of the innermost open object or array
};

struct JsonReadResult {
    bool done = false;  // a whole value was read (else the text is damaged or unfinished)
    size_t end = 0;     // where the read stopped: past the value, at the fault, or the text's length
    enum Top { kNone, kNull, kScalar, kObject, kArray } top = kNone;  // the value read, when done
    size_t containers = 0;  // objects and arrays opened
    size_t deepest = 0;     // the most open at once
    size_t names = 0;       // members read
};

// Reads the value at the start of the text. With a sink, the sink is told the
// value as it is read, also when the text turns out damaged part way (a
// caller that must not see a damaged text's start reads without a sink
// first). Nests to any depth: levels are kept in a stack of one byte each.
JsonReadResult Json_Read(const char* text, size_t length, JsonSink* sink);
