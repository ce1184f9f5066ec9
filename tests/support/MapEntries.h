// The entries of a ds_map as texts, for tests that read the maps of
// asynchronous events.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Keys as their text; a string value as itself, a number printed as an integer
// (empty when there is no map of that index).
std::map<std::string, std::string> MapEntryTexts(int32_t map);
