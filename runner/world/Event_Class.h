// The handler of one event of an object type (or one timeline moment): the
// code unit it runs.
#pragma once

#include <cstdint>

#include "core/Container_View.h"

class CCode;
class CInstance;

// Whether the action built-ins take their coordinates as relative; set by
// action_set_relative, cleared while an event's code runs.
extern bool g_ArgumentRelative;

class CEvent {
public:
    CCode* code = nullptr;
    void* hasCode = nullptr;  // non-null when the event has code

    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Binds the first action of the action list {u32 count, u32 offsets} at
    // an offset of the container to its code unit.
    bool LoadFromChunk(SContainerView& view, uint64_t actionListOffset);
    bool Prepare() { return true; }
    void Clear() {}
    void Execute(CInstance* self, CInstance* other);
};

