// Motion-planning grid built-ins of the "Game.." group.
#include "world/Collision_Query.h"
#include "world/Function_Game.h"
#include "world/Instance_Class.h"
#include "world/MotionGrid_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Instance_Designate.h"
#include "world/Self_Kind.h"

// Lets scripts create, mark, search and free motion-planning grids. The number mp_grid_create
// answers is the first argument of the later calls, which pass it on to the MotionGrid layer
// without checking it here. Most of the work is argument reading; mp_grid_add_instances also picks
// the instances to add, and mp_grid_path fills a path that must already exist.
BUILTIN_DEFINITION(mp_grid_create) {
    Builtin_SetReal(result, MotionGrid_Create(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2),
                                              QBGetInt32(args, 3), QBGetInt32(args, 4), QBGetInt32(args, 5)));
}

BUILTIN_DEFINITION(mp_grid_destroy) { MotionGrid_Destroy(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(mp_grid_clear_all) { MotionGrid_ClearAll(QBGetInt32(args, 0)); }

BUILTIN_DEFINITION(mp_grid_clear_cell) {
    MotionGrid_ClearCell(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2));
}

BUILTIN_DEFINITION(mp_grid_add_cell) {
    MotionGrid_AddCell(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2));
}

BUILTIN_DEFINITION(mp_grid_get_cell) {
    Builtin_SetReal(result, MotionGrid_GetCell(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2)));
}

BUILTIN_DEFINITION(mp_grid_clear_rectangle) {
    MotionGrid_ClearRectangle(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3),
                              QBGetInt32(args, 4));
}

BUILTIN_DEFINITION(mp_grid_add_rectangle) {
    MotionGrid_AddRectangle(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3),
                            QBGetInt32(args, 4));
}

BUILTIN_DEFINITION(mp_grid_add_instances) {
    const int32_t grid = QBGetInt32(args, 0);
    const int32_t target = Instance_TargetArgument(args, 1);
    const bool precise = QBGetBool(args, 2);
    // The cases run from special values to id to object index, and the order matters: the object
    // lookup at the end takes whatever the earlier tests did not claim. Here self or other may
    // resolve to null, which adds nothing.
    if (target == DESIGNATE_SELF || target == DESIGNATE_OTHER) {
        if (CInstance* instance = Instance_Designated(target, self, other)) MotionGrid_AddInstance(grid, instance, precise);
    } else if (target == QUERY_ALL) {
        // Without a running room there is no active list to walk, so the grid stays as it was.
        if (g_RunRoom == nullptr) return;
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) MotionGrid_AddInstance(grid, i, precise);
    } else if (target >= INSTANCE_ID_FIRST) {
        CInstance* instance = Instance_Designated(target, self, other);
        // An id can name an instance that is gone or no longer live; neither is added.
        if (instance != nullptr && instance->IsLive()) MotionGrid_AddInstance(grid, instance, precise);
    } else if (CObjectType* type = Object_Lookup(target)) {
        // An index with no object type adds nothing.
        for (SLinkedListNode* n = type->instancesRecursive.first; n != nullptr; n = n->next) {
            MotionGrid_AddInstance(grid, n->item, precise);
        }
    }
}

BUILTIN_DEFINITION(mp_grid_path) {
    CPath* path = Game_PathArgument(args, 1);
    // Game_PathArgument has already reported the missing path. Returning here skips the search and
    // leaves result unwritten, so a script gets 0.0 only from a search that ran and failed.
    if (path == nullptr) return;
    const bool found = MotionGrid_Path(QBGetInt32(args, 0), path, QBGetInt32(args, 2), QBGetInt32(args, 3),
                                       QBGetInt32(args, 4), QBGetInt32(args, 5), QBGetBool(args, 6));
    Builtin_SetReal(result, found ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(mp_grid_to_ds_grid) { MotionGrid_ToDsGrid(QBGetInt32(args, 0), QBGetInt32(args, 1)); }
