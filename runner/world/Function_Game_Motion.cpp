// Moves and motion planning of the calling instance, of the "Game.." group.
#include "asset/Path_Main.h"
#include "world/Collision_Query.h"
#include "world/Function_Game.h"
#include "world/Instance_Class.h"
#include "world/Instance_Designate.h"
#include "world/Motion_Operations.h"
#include "core/Error_Report.h"

namespace {

// Moves the calling instance and plans its way around obstacles by turning script arguments into
// calls on the Motion layer. Solid and all variants share one core function and differ in the last
// argument, 0 or 1. The mp_ steps and paths test against everything with a script flag, while
// their _object forms test a target read from the arguments and pass a fixed 1. Path built-ins
// first fetch their path through Game_PathArgument, and SetTruth turns the outcome into 1.0 or
// 0.0.
void SetTruth(TypedValue& result, bool b) { Builtin_SetReal(result, b ? 1.0 : 0.0); }

}  // namespace

// Checks that the path exists before asking for its data, and reports an error and returns null
// when it does not. Callers must test for null before using the path; mp_grid_path relies on this
// function too.
CPath* Game_PathArgument(TypedValue* args, int index) {
    const int32_t path = QBGetInt32(args, index);
    if (!Path_Exists(path)) {
        Error_Report("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Data(path);
}

BUILTIN_DEFINITION(move_contact) {
    // Needed because the position is read through self just below; the one-line moves further down
    // hand self on as it is.
    if (self == nullptr) return;
    const float direction = QBGetFloat(args, 0);
    // Chooses by the current position: from a free place the instance moves up to contact, from an
    // occupied one it moves out. Both calls pass -1.0f where the two-argument variants pass the
    // script's distance, and the same 0 as the solid variants.
    if (Collision_PlaceFree(self, self->x, self->y)) {
        Motion_MoveContact(self, direction, -1.0f, 0);
    } else {
        Motion_MoveOutside(self, direction, -1.0f, 0);
    }
}

BUILTIN_DEFINITION(move_contact_solid) { Motion_MoveContact(self, QBGetFloat(args, 0), QBGetFloat(args, 1), 0); }
BUILTIN_DEFINITION(move_contact_all) { Motion_MoveContact(self, QBGetFloat(args, 0), QBGetFloat(args, 1), 1); }
BUILTIN_DEFINITION(move_outside_solid) { Motion_MoveOutside(self, QBGetFloat(args, 0), QBGetFloat(args, 1), 0); }
BUILTIN_DEFINITION(move_outside_all) { Motion_MoveOutside(self, QBGetFloat(args, 0), QBGetFloat(args, 1), 1); }
BUILTIN_DEFINITION(move_bounce_solid) { Motion_MoveBounce(self, QBGetBool(args, 0) ? 1 : 0, 0); }
BUILTIN_DEFINITION(move_bounce_all) { Motion_MoveBounce(self, QBGetBool(args, 0) ? 1 : 0, 1); }

BUILTIN_DEFINITION(mp_linear_step) {
    SetTruth(result, Motion_LinearStep(self, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QUERY_ALL,
                                       QBGetBool(args, 3) ? 1 : 0));
}

BUILTIN_DEFINITION(mp_linear_step_object) {
    SetTruth(result, Motion_LinearStep(self, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2),
                                       Instance_TargetArgument(args, 3), 1));
}

BUILTIN_DEFINITION(mp_potential_step) {
    SetTruth(result, Motion_PotentialStep(self, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2),
                                          QUERY_ALL, QBGetBool(args, 3) ? 1 : 0));
}

BUILTIN_DEFINITION(mp_potential_step_object) {
    SetTruth(result, Motion_PotentialStep(self, QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2),
                                          Instance_TargetArgument(args, 3), 1));
}

BUILTIN_DEFINITION(mp_potential_settings) {
    // No instance is passed, so these settings are not tied to the caller.
    Motion_PotentialSettings(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetBool(args, 3));
}

BUILTIN_DEFINITION(mp_linear_path) {
    CPath* path = Game_PathArgument(args, 0);
    // The path is argument 0 here but argument 1 in mp_grid_path. When it is missing, result stays
    // unwritten.
    if (path == nullptr) return;
    SetTruth(result, Motion_LinearPath(self, path, QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3),
                                       QUERY_ALL, QBGetBool(args, 4) ? 1 : 0));
}

BUILTIN_DEFINITION(mp_linear_path_object) {
    CPath* path = Game_PathArgument(args, 0);
    if (path == nullptr) return;
    SetTruth(result, Motion_LinearPath(self, path, QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3),
                                       Instance_TargetArgument(args, 4), 1));
}

BUILTIN_DEFINITION(mp_potential_path) {
    CPath* path = Game_PathArgument(args, 0);
    if (path == nullptr) return;
    // Takes one number more than mp_linear_path, which moves the flag from argument 4 to 5; in the
    // _object form the target moves the same way.
    SetTruth(result, Motion_PotentialPath(self, path, QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3),
                                          QBGetFloat(args, 4), QUERY_ALL, QBGetBool(args, 5) ? 1 : 0));
}

BUILTIN_DEFINITION(mp_potential_path_object) {
    CPath* path = Game_PathArgument(args, 0);
    if (path == nullptr) return;
    SetTruth(result, Motion_PotentialPath(self, path, QBGetFloat(args, 1), QBGetFloat(args, 2), QBGetFloat(args, 3),
                                          QBGetFloat(args, 4), Instance_TargetArgument(args, 5), 1));
}
