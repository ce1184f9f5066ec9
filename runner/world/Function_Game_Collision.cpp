// Collision, position and place queries of the "Game.." group. The target,
// precise and not-me arguments go to the query cores as read (an instance
// value as its id), so self and other find nothing there; place_meeting and
// position_meeting resolve them.
#include "world/Collision_Query.h"
#include "world/Function_Game.h"
#include "world/Instance_Class.h"
#include "world/Instance_Designate.h"
#include "world/Self_Kind.h"

namespace {

// Answers script questions about free places and touched instances, by reading the arguments and
// handing them to the collision cores. Queries that look for an instance pass the pointer they get
// through SetInstance, so a script receives an id, or noone when nothing was found. The yes/no
// queries write 1.0 or 0.0, except position_meeting, which writes a boolean value.
// position_destroy and position_change act on what lies at a point and leave result untouched.
void SetInstance(TypedValue& result, const CInstance* found) {
    Builtin_SetReal(result, found != nullptr ? found->id : QUERY_NOONE);
}

// self (-1) and other (-2) become those instances' ids when they are instances held by their ids,
// else noone.
int32_t ResolveTarget(TypedValue* args, int index, CInstance* self, CInstance* other) {
    return Instance_DesignatedId(Instance_TargetArgument(args, index), self, other);
}

}  // namespace

BUILTIN_DEFINITION(place_free) {
    Builtin_SetReal(result, Collision_PlaceFree(self, QBGetFloat(args, 0), QBGetFloat(args, 1)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(place_empty) {
    Builtin_SetReal(result, Collision_PlaceEmpty(self, QBGetFloat(args, 0), QBGetFloat(args, 1)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(place_meeting) {
    const int32_t target = ResolveTarget(args, 2, self, other);
    // A target that resolved to noone ends here without a collision query, but result is still
    // written so the script gets a definite 0.0.
    if (target == QUERY_NOONE) {
        Builtin_SetReal(result, 0.0);
        return;
    }
    const bool meets = Collision_PlaceMeeting(self, target, QBGetFloat(args, 0), QBGetFloat(args, 1));
    Builtin_SetReal(result, meets ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(collision_point) {
    SetInstance(result, Collision_Point(Self_AsInstance(self), QBGetFloat(args, 0), QBGetFloat(args, 1),
                                        Instance_TargetArgument(args, 2), QBGetBool(args, 3), QBGetBool(args, 4)));
}

BUILTIN_DEFINITION(collision_rectangle) {
    SetInstance(result, Collision_Rectangle(Self_AsInstance(self), QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2),
                                            QBGetFloat(args, 3), Instance_TargetArgument(args, 4), QBGetBool(args, 5),
                                            QBGetBool(args, 6)));
}

BUILTIN_DEFINITION(collision_circle) {
    const float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1), r = QBGetFloat(args, 2);
    // A circle is asked as the ellipse that fills its bounding square: x 100, y 50, r 10 becomes
    // the corners 90, 40 and 110, 60. A negative r hands over the same corners in reversed order.
    SetInstance(result, Collision_Ellipse(Self_AsInstance(self), x - r, y - r, x + r, y + r,
                                          Instance_TargetArgument(args, 3), QBGetBool(args, 4), QBGetBool(args, 5)));
}

BUILTIN_DEFINITION(collision_ellipse) {
    SetInstance(result, Collision_Ellipse(Self_AsInstance(self), QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2),
                                          QBGetFloat(args, 3), Instance_TargetArgument(args, 4), QBGetBool(args, 5),
                                          QBGetBool(args, 6)));
}

BUILTIN_DEFINITION(collision_line) {
    SetInstance(result, Collision_Line(Self_AsInstance(self), QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetFloat(args, 2),
                                       QBGetFloat(args, 3), Instance_TargetArgument(args, 4), QBGetBool(args, 5),
                                       QBGetBool(args, 6)));
}

BUILTIN_DEFINITION(position_empty) {
    // Asks whether anything at all is at the point and inverts the answer. The calling instance is
    // not passed, so the core gets no caller to leave out.
    const bool met = Collision_PositionMeeting(QBGetFloat(args, 0), QBGetFloat(args, 1), QUERY_ALL);
    Builtin_SetReal(result, met ? 0.0 : 1.0);
}

BUILTIN_DEFINITION(position_meeting) {
    const int32_t target = ResolveTarget(args, 2, self, other);
    // Unlike place_meeting there is no early exit here: a target resolved to noone goes on to
    // PositionMeetingDirect. The whole result value is replaced by a boolean one.
    result = TypedValue_FromBool(PositionMeetingDirect(QBGetFloat(args, 0), QBGetFloat(args, 1), target));
}

BUILTIN_DEFINITION(position_destroy) { Instance_DestroyAtPosition(QBGetFloat(args, 0), QBGetFloat(args, 1)); }

BUILTIN_DEFINITION(position_change) {
    Instance_ChangeAtPosition(QBGetFloat(args, 0), QBGetFloat(args, 1), QBGetInt32(args, 2), QBGetBool(args, 3));
}
