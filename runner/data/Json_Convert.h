// JSON conversion of data structures: a ds_map with the maps and lists nested
// in it becomes JSON text, and JSON text becomes a new ds_map with new nested
// maps and lists. Json_Build reads the text (json-c's grammar, without
// json-c's tree); Json_Write's writer writes the text
// straight from the values, in json-c's form (spacing, "%lf" doubles, escaped
// slash), never through json-c's process-wide settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/TypedValue.h"
#include "data/Json_Tree.h"

class CDS_List;
class CDS_Map;
class CInstance;
struct RefArray;

// Puts a new memory-manager copy of the map's JSON text into the holder
// (freeing what it held); leaves the holder alone for an index naming no map.
// False, the holder left alone, when the text would be longer than a string
// may hold (reported as the running built-in's runtime error).
bool JsonEncodeMap(int32_t mapIndex, char** holder);
// The JSON text of a value as json_encode writes it, and of an object of the
// given members (JSON.stringify's). Containers nest to any depth; one met
// again inside itself is written as null; one met again elsewhere is
// written again. False, `text` empty, after the runtime error of a text
// longer than the bound that holds now.
bool JsonValueText(const TypedValue& value, std::string& text);
bool JsonMembersText(const std::vector<std::pair<std::string, const TypedValue*>>& members, std::string& text);
// The same texts made straight into a string value (`result`, released
// first), the empty text after the runtime error. Each text's size is learnt
// before any of it past its first megabyte is made; a text past the bound
// is refused holding no more of it than that.
bool JsonValueMake(const TypedValue& value, TypedValue& result);
bool JsonMembersMake(const std::vector<std::pair<std::string, const TypedValue*>>& members, TypedValue& result);

// Parses the text as it stands. With a negative map index: the index of a new
// map, or -1 when the text does not parse or memory runs short. With a map
// index: fills that map and returns -1.
int32_t JsonDecodeText(const char* text, int32_t mapIndex);


void F_json_encode(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_json_decode(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
