// JSON text made into maps and lists as it is read (Json_Read's grammar,
// json-c's), with no tree of the whole text beside them: a text costs what
// its maps and lists hold, plus a few words for each container until the end.
//
// The result is json-c's tree filled into containers: an object's members in
// the order their names first came, each holding the last value given under
// its name; a member whose value is null adds no key; a null element is the
// real 0; each nested container is filled whole and given its index before the
// one that holds it, in the order of the filled tree (so a container a later
// member of the same name replaced never took an index).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/MemoryManager.h"

struct JsonBuilt {
    enum Outcome {
        kMade,        // the text's value is an object, made into a map
        kNotObject,   // the text is damaged, or its value is no object: nothing made
        kNoMemory,    // an allocation failed part way: nothing made, nothing kept
    } outcome = kNotObject;
    int32_t index = -1;  // the new map (kMade with no map given), else -1
};

// Reads the text; when its value is an object, fills a new map (mapIndex < 0)
// or adds the members to the map of mapIndex (keys it holds are kept, as
// CDS_Map::Add keeps them).
JsonBuilt JsonBuild_Map(const char* text, size_t length, int32_t mapIndex);

// For tests: the next builds fail as an allocation does once they have made
// this many containers (negative: never).
void JsonBuild_FailAfterForTests(int64_t containers);

// Runs `work` so that a failed allocation in it (operator new's, and the
// memory manager's blocks: list rooms, map chains, texts, script objects'
// tables) throws std::bad_alloc to the caller rather than ending the process;
// other threads keep the handler they had.
template <typename Work>
void JsonBuild_AllocationsThrow(Work&& work);

namespace json_build_detail {
struct ThrowingNewHandler {
    ThrowingNewHandler();
    ~ThrowingNewHandler();
    MemoryFailureThrowScope blocks;
};
}  // namespace json_build_detail

template <typename Work>
void JsonBuild_AllocationsThrow(Work&& work) {
    json_build_detail::ThrowingNewHandler scope;
    work();
}
