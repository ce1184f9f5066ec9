// json-c's trees of parsed text, at any depth.
//
// json-c parses with a stack of levels of its own (no machine frame a level)
// but frees a tree by recursion, a few machine frames a level: a text a few
// hundred thousand levels deep (under a megabyte) would end the game while
// its tree is freed. Trees are therefore parsed with as many levels as the
// text can hold and always freed here, one node after another, on both
// roads: the tree of a parsed text, and the parts a failed parse leaves in
// the tokener.
#pragma once

#include <cstddef>

struct json_object;

struct JsonParsed {
    enum Outcome { Done, Failed } outcome = Failed;
    json_object* json = nullptr;  // the caller's to free with JsonRelease (null also for JSON's null)
    size_t end = 0;               // json-c's parse end
};
// One value from the start of the text (the rest is not read), nested to any
// depth the text holds.
JsonParsed JsonParse(const char* text, size_t length);

// Drops the caller's reference to the tree; every node no one else holds is
// freed, without a machine frame a level.
void JsonRelease(json_object* json);
