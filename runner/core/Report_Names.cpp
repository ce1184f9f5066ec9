#include "core/Report_Names.h"

ReportNameTable g_ObjectReportNames;
ReportNameTable g_TimelineReportNames;

void ReportNameTable::Set(int32_t index, const char* name) {
    if (index < 0) return;
    const auto at = static_cast<size_t>(index);
    if (at >= names_.size()) {
        if (name == nullptr) return;
        names_.resize(at + 1, nullptr);
    }
    names_[at] = name;
}
