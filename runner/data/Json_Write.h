// The JSON text of a value tree, written by us rather than by json-c.
//
// json-c's own writer keeps its buffer's length in an int and, when a piece
// would take it past 2 GiB, leaves that piece out and goes on with the rest:
// a map of two 1.2 GB texts came out as one of them and an empty one, with no
// word of it. This writer counts in size_t and writes nothing past the bound
// it is given; it reads the rest of the tree only to count its size.
//
// The layout is json-c's spaced one: "{ \"name\": value, ... }", "[ a, b ]",
// "{ }", "[ ]", member names escaped as json-c escapes them, ints as decimal,
// "true", "false" and "null"; strings and doubles take the forms below, which
// the converter's serializers give json-c as well.
#pragma once

#include <cstddef>
#include <string>

struct json_object;

// Appends the tree's text to out. False, with out holding a part of the text,
// when the text would pass `bound` bytes; `size` (when given) then holds the
// whole text's size (saturating at the largest size_t).
bool Json_Write(json_object* json, std::string& out, size_t bound, size_t* size = nullptr);

// A string value: '"', '\\' and '/' escaped, \b \t \n \r by letter, other
// control bytes as \u00XX, every other byte unchanged.
void Json_AppendString(std::string& out, const char* text, size_t length);
// A double as "%lf"; JSON has no infinities or NaN: an infinity is written as
// the largest finite double of its sign and NaN as null, so that every text
// written reads back.
void Json_AppendDouble(std::string& out, double d);
