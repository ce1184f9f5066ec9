// The names error reports give objects and timelines, by index. The world writes them as its
// objects and timelines enter and leave their tables (each a string the world keeps while the
// object or timeline lives), so a report made anywhere reads them as plain data and the event
// dispatch records only the running indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CReportNameTable {
public:
    // Null forgets the name; a negative index is never named.
    void Set(int32_t index, const char* name);
    // The name, or null when the index names nothing.
    const char* Get(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < names_.size() ? names_[static_cast<size_t>(index)]
                                                                          : nullptr;
    }
    void Clear() { names_.clear(); }

private:
    std::vector<const char*> names_;
};

extern CReportNameTable g_ObjectReportNames;
extern CReportNameTable g_TimelineReportNames;
