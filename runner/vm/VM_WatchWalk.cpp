/*
 * Answers how much a built-in would walk from two sources, asked in a fixed order: the data
 * structure rules behind DS_WatchWalkOf, then the path functions. Both functions here keep that
 * order, so the rule name and the byte count describe the same walk.
 */
#include "vm/VM_WatchWalk.h"

#include "asset/Function_Path.h"
#include "asset/Path_Main.h"
#include "core/TypedValue.h"
#include "data/DS_WatchWalk.h"

const char* VM_WatchWalkRule(TBuiltinFunction builtin) {
    switch (DS_WatchWalkOf(builtin)) {
        case DSWalk::List: return "list";
        case DSWalk::Priority: return "priority queue";
        case DSWalk::Map: return "map";
        case DSWalk::GridRegion: return "grid region";
        case DSWalk::GridDisk: return "grid disk";
        case DSWalk::JsonTree: return "json tree";
        case DSWalk::NestedValues: return "nested values";
        case DSWalk::None: break;
    }
    return Path_ReadsWalkedPoints(builtin) ? "path" : nullptr;
}

uint64_t VM_WatchWalkBytes(TBuiltinFunction builtin, int argc, const TypedValue* args, uint64_t bound) {
    if (DS_WatchWalkOf(builtin) != DSWalk::None) return DS_WatchWalkBytes(builtin, argc, args, bound);
    if (!Path_ReadsWalkedPoints(builtin)) return 0;
    // Without an argument there is no path index to look up, so the answer is unknown, not zero.
    if (argc < 1) return DS_WALK_UNKNOWN;
    switch (args[0].Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_STRING: break;  // read as a number without running code
        default: return DS_WALK_UNKNOWN;
    }
    TypedValue index = args[0];  // a bit copy the getter only reads
    const CPath* path = Path_Data(QBGetInt32(&index, 0));
    // An index with no path counts zero. The cast widens the point count before the
    // multiplication.
    return path != nullptr ? uint64_t(path->PendingInternalPoints()) * sizeof(SPathInternalPoint) : 0;
}
