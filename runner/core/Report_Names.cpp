/*
 * Keeps name pointers by index, without copying the text, for objects and timelines.
 */
#include "core/Report_Names.h"

CReportNameTable g_ObjectReportNames;
CReportNameTable g_TimelineReportNames;

void CReportNameTable::Set(int32_t index, const char* name) {
    if (index < 0) return;
    const auto at = static_cast<size_t>(index);
    if (at >= names_.size()) {
        if (name == nullptr) return;
        // Indices skipped over read as null, so unnamed.
        names_.resize(at + 1, nullptr);
    }
    names_[at] = name;
}
