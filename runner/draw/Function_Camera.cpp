// The camera and view built-ins. Every camera built-in answers -1 unless it
// succeeds; a wrong number of arguments or an argument that is not a number
// is shown through the error display (not fatal); an unknown camera is
// ignored. The view built-ins read and write the current room's view
// records, an index outside 0..7 meaning view 0.
#include <cmath>
#include <string>

#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "draw/Function_Camera.h"
#include "gfx/Camera_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

// Turns script calls into reads and writes on CCamera objects and on the running room's view
// records, then hands the whole set to Function_AddTable. Most camera calls go through CamArg,
// which puts -1 into the result, checks count and kinds, and looks the id up; the body runs only
// when a camera came back. Setters of position, size and angle do not rebuild a matrix here but
// raise viewParamsChanged on the camera. View calls take a shorter path through ViewArg and
// ViewValue, with no check of count or kind. The state shared between calls is g_DefaultCameraID
// and g_RunRoom.
constexpr const char* kWrongType = "() - parameter wrong type";
// Two wordings exist because the text is passed in by each built-in and joined to its name, so
// camera_set_view_angle shows "camera_set_view_angle() - parameter has wrong type". Swapping one
// for the other changes what the user reads.
constexpr const char* kHasWrongType = "() - parameter has wrong type";

// The four kinds accepted as a number. Strings, arrays and any other kind fail here, before a
// QBGet call gets to convert them.
bool CamIsNumber(const TypedValue& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

void CamShow(const char* name, const char* text) { Error_Show((std::string(name) + text).c_str(), false); }

// The argument count and kinds checked; false after the report.
bool CamArgs(const char* name, int argc, TypedValue* args, int want, const char* typeText) {
    // The count is tested first, so the loop below reads exactly the arguments the caller asked
    // for.
    if (argc != want) {
        CamShow(name, "() - wrong number of arguments");
        return false;
    }
    // Stops at the first bad argument, which keeps it to one report for each call, however many
    // arguments are wrong.
    for (int i = 0; i < argc; ++i)
        if (!CamIsNumber(args[i])) {
            CamShow(name, typeText);
            return false;
        }
    return true;
}

// The camera named by the first argument after the checks, or null.
CCamera* CamArg(const char* name, TypedValue& result, int argc, TypedValue* args, int want, const char* typeText) {
    // Set before any check, so every early way out leaves -1. A setter built on this helper never
    // writes the result again and so answers -1 even when it has changed the camera; only the
    // getters replace it.
    Builtin_SetReal(result, -1.0);
    if (!CamArgs(name, argc, args, want, typeText)) return nullptr;
    // An id that finds no camera gives null without a report, unlike the failures above. Callers
    // must test the pointer before using it.
    return Camera_Get(QBGetInt32(args, 0));
}

// Replaces the -1 already in the result with a new array of 16 reals. The values are copied one by
// one, so a script that edits the array does not change the camera's matrix.
void CamSetArray(TypedValue& result, const float* m) {
    // The result is marked as an array before RefArray_Create receives it as owner and before
    // elements are stored through it.
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    for (int32_t i = 0; i < 16; ++i) TypedValue_SetArrayElement(result, TypedValue_FromReal(m[i]), i);
}

// A matrix argument: 16 floats in row order; false after the report.
bool CamMatrixArg(const char* name, int argc, TypedValue* args, float* m) {
    // CamArgs cannot serve here, since it would refuse the array in the second place. On false the
    // 16 floats may be unset, so the caller has to return at once.
    if (argc != 2) {
        CamShow(name, "() - wrong number of arguments");
        return false;
    }
    if (!CamIsNumber(args[0]) || args[1].Kind() != VALUE_ARRAY) {
        CamShow(name, kWrongType);
        return false;
    }
    const RefArray* array = args[1].arr;
    // Covers an array value with no storage behind it; the row pointer and row count must hold
    // before row 0 is read below.
    if (array == nullptr || array->rowCount < 1 || array->rows == nullptr) {
        Error_Report((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
        return false;
    }
    // Only row 0 counts, and its length must be exactly 16: a 4 by 4 array of rows is refused, as
    // its first row has 4 entries.
    if (array->rows[0].length != 16) {
        Error_Report((std::string(name) + "() - must be 16 entries in array").c_str(), false);
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        // Each element is handed over as if it were a list of one argument, hence index 0. Element
        // kinds are not tested here; the conversion is left to QBGetFloat.
        TypedValue* item = &array->rows[0].items[i];
        m[i] = QBGetFloat(item, 0);
    }
    return true;
}

// Gives a pointer into the current room's own record, so a write through it changes the room
// directly. It is null when no room is running, and the callers then do nothing.
RoomView* ViewArg(TypedValue* args) {
    if (g_RunRoom == nullptr) return nullptr;
    int32_t index = QBGetInt32(args, 0);
    // Both -1 and 8 fall back to view 0 instead of failing, so a wrong index in a setter changes
    // view 0.
    if (index < 0 || index >= ROOM_VIEW_COUNT) index = 0;
    return &g_RunRoom->views[index];
}

int32_t ViewValue(TypedValue* args) {
    // Rounds to a whole number, halves going to the even side under the default rounding mode: 2.5
    // gives 2 and 3.5 gives 4.
    const double d = std::nearbyint(QBGetReal(args, 1));
    // The limits are tested before the cast because converting a double outside the int32 range is
    // undefined. NaN fails both comparisons, then fails d == d, and ends as 0; 3e9 ends as
    // INT32_MAX.
    return d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : d == d ? int32_t(d) : 0;
}

}  // namespace

BUILTIN_DEFINITION(camera_create) {
    Builtin_SetReal(result, -1.0);
    if (argc != 0) {
        CamShow("camera_create", "() - doesn't take any arguments");
        return;
    }
    Builtin_SetReal(result, Camera_Create()->id);
}

BUILTIN_DEFINITION(camera_create_view) {
    Builtin_SetReal(result, -1.0);
    // Four to ten arguments are taken, so the count is checked here with a text for each end,
    // rather than by CamArgs, which wants one exact number.
    if (argc < 4) {
        CamShow("camera_create_view", "() - must have at least 4 arguments");
        return;
    }
    if (argc > 10) {
        CamShow("camera_create_view", "() - wrong number of arguments");
        return;
    }
    // All arguments are checked before Camera_Create runs, so a refused call leaves no half-filled
    // camera behind.
    for (int i = 0; i < argc; ++i)
        if (!CamIsNumber(args[i])) {
            CamShow("camera_create_view", kHasWrongType);
            return;
        }
    CCamera* c = Camera_Create();
    c->viewX = QBGetFloat(args, 0);
    c->viewY = QBGetFloat(args, 1);
    c->viewWidth = QBGetFloat(args, 2);
    c->viewHeight = QBGetFloat(args, 3);
    // Trailing arguments may be left out from the right. Without them the angle and borders are 0,
    // while the target and both speeds are -1.
    c->angle = argc > 4 ? QBGetFloat(args, 4) : 0.0f;
    c->target = argc > 5 ? QBGetInt32(args, 5) : -1;
    c->speedX = argc > 6 ? QBGetFloat(args, 6) : -1.0f;
    c->speedY = argc > 7 ? QBGetFloat(args, 7) : -1.0f;
    c->borderX = argc > 8 ? QBGetFloat(args, 8) : 0.0f;
    c->borderY = argc > 9 ? QBGetFloat(args, 9) : 0.0f;
    // Needs the position and size set above, as it takes the centre and not the corner: x 100 with
    // width 640 gives 420, y 50 with height 480 gives 290.
    c->BuildOrthoFromCentre(c->viewX + c->viewWidth / 2.0f, c->viewY + c->viewHeight / 2.0f);
    Builtin_SetReal(result, c->id);
}

BUILTIN_DEFINITION(camera_destroy) {
    // CamArg serves as the check only; the destroy call takes the id, which is read a second time,
    // and is reached only for a camera that was found.
    if (CamArg("camera_destroy", result, argc, args, 1, kWrongType) != nullptr) Camera_Destroy(QBGetInt32(args, 0));
}

BUILTIN_DEFINITION(camera_apply) {
    if (CCamera* c = CamArg("camera_apply", result, argc, args, 1, kWrongType)) c->Apply();
}

// These two take no arguments: any given is reported, and the answer stays -1.
BUILTIN_DEFINITION(camera_get_active) {
    Builtin_SetReal(result, -1.0);
    if (!CamArgs("camera_get_active", argc, args, 0, kWrongType)) return;
    const CCamera* c = Camera_GetActive();
    Builtin_SetReal(result, c != nullptr ? c->id : -1);
}

BUILTIN_DEFINITION(camera_get_default) {
    Builtin_SetReal(result, -1.0);
    if (!CamArgs("camera_get_default", argc, args, 0, kWrongType)) return;
    // The stored id is looked up again rather than trusted, so a default that no longer finds a
    // camera answers -1. The stored id itself is left as it is.
    Builtin_SetReal(result, Camera_Get(g_DefaultCameraID) != nullptr ? g_DefaultCameraID : -1);
}

BUILTIN_DEFINITION(camera_set_default) {
    // Stores only the id of a camera that was found; an unknown id leaves the former default in
    // place.
    if (CCamera* c = CamArg("camera_set_default", result, argc, args, 1, kWrongType)) g_DefaultCameraID = c->id;
}

BUILTIN_DEFINITION(camera_set_view_mat) {
    Builtin_SetReal(result, -1.0);
    float m[16];
    // The matrix is read and checked in full before the camera is looked up, so a bad array is
    // reported even when the id is unknown.
    if (!CamMatrixArg("camera_set_view_mat", argc, args, m)) return;
    if (CCamera* c = Camera_Get(QBGetInt32(args, 0))) c->SetViewMat(m);
}

BUILTIN_DEFINITION(camera_set_proj_mat) {
    Builtin_SetReal(result, -1.0);
    float m[16];
    if (!CamMatrixArg("camera_set_proj_mat", argc, args, m)) return;
    if (CCamera* c = Camera_Get(QBGetInt32(args, 0))) c->SetProjMat(m);
}

// Setters of one or two fields and getters of one.
#define CAMERA_SET_INT(name, field, text)                                            \
    BUILTIN_DEFINITION(name) {                                                       \
        if (CCamera* c = CamArg(#name, result, argc, args, 2, text)) c->field = QBGetInt32(args, 1); \
    }
// Both fields are written together; a script that wants to change one must pass the other's
// present value. The last parameter is a constant that decides whether viewParamsChanged is
// raised: true for position and size, false for speed and border.
#define CAMERA_SET_PAIR(name, a, b, changed)                                         \
    BUILTIN_DEFINITION(name) {                                                       \
        if (CCamera* c = CamArg(#name, result, argc, args, 3, kHasWrongType)) {      \
            c->a = QBGetFloat(args, 1);                                              \
            c->b = QBGetFloat(args, 2);                                              \
            if (changed) c->viewParamsChanged = true;                                \
        }                                                                            \
    }
// Overwrites the -1 from CamArg with the field. A field that itself holds -1, such as an unset
// target, therefore looks the same as a failed call.
#define CAMERA_GET(name, field, text)                                                \
    BUILTIN_DEFINITION(name) {                                                       \
        if (CCamera* c = CamArg(#name, result, argc, args, 1, text)) Builtin_SetReal(result, c->field); \
    }

CAMERA_SET_INT(camera_set_update_script, updateScript, kWrongType)
CAMERA_SET_INT(camera_set_begin_script, beginScript, kWrongType)
CAMERA_SET_INT(camera_set_end_script, endScript, kWrongType)
CAMERA_SET_INT(camera_set_view_target, target, kWrongType)
CAMERA_SET_PAIR(camera_set_view_pos, viewX, viewY, true)
CAMERA_SET_PAIR(camera_set_view_size, viewWidth, viewHeight, true)
CAMERA_SET_PAIR(camera_set_view_speed, speedX, speedY, false)
CAMERA_SET_PAIR(camera_set_view_border, borderX, borderY, false)
CAMERA_GET(camera_get_update_script, updateScript, kWrongType)
CAMERA_GET(camera_get_begin_script, beginScript, kWrongType)
CAMERA_GET(camera_get_end_script, endScript, kWrongType)
CAMERA_GET(camera_get_view_x, viewX, kWrongType)
CAMERA_GET(camera_get_view_y, viewY, kWrongType)
CAMERA_GET(camera_get_view_width, viewWidth, kWrongType)
CAMERA_GET(camera_get_view_height, viewHeight, kWrongType)
CAMERA_GET(camera_get_view_speed_x, speedX, kWrongType)
CAMERA_GET(camera_get_view_speed_y, speedY, kWrongType)
CAMERA_GET(camera_get_view_border_x, borderX, kWrongType)
CAMERA_GET(camera_get_view_border_y, borderY, kWrongType)
CAMERA_GET(camera_get_view_angle, angle, kWrongType)
CAMERA_GET(camera_get_view_target, target, kWrongType)

BUILTIN_DEFINITION(camera_set_view_angle) {
    if (CCamera* c = CamArg("camera_set_view_angle", result, argc, args, 2, kHasWrongType)) {
        c->angle = QBGetFloat(args, 1);
        // Raised as for position and size. Code that adds another setter for these view values has
        // to do the same.
        c->viewParamsChanged = true;
    }
}

BUILTIN_DEFINITION(camera_get_view_mat) {
    if (CCamera* c = CamArg("camera_get_view_mat", result, argc, args, 1, kHasWrongType)) CamSetArray(result, c->viewMat);
}

BUILTIN_DEFINITION(camera_get_proj_mat) {
    if (CCamera* c = CamArg("camera_get_proj_mat", result, argc, args, 1, kHasWrongType)) CamSetArray(result, c->projMat);
}

// The expression is pasted in and relies on the local name v. With no room running nothing is
// written, so the result keeps whatever it held on entry.
#define VIEW_GET(name, expression)                                       \
    BUILTIN_DEFINITION(name) {                                           \
        if (const RoomView* v = ViewArg(args)) Builtin_SetReal(result, expression); \
    }
// The value goes through ViewValue, so it is rounded and limited to int32. Surface and camera ids
// are stored as given, without looking them up.
#define VIEW_SET(name, field)                                            \
    BUILTIN_DEFINITION(name) {                                           \
        if (RoomView* v = ViewArg(args)) v->field = ViewValue(args);     \
    }

VIEW_GET(view_get_visible, v->visible ? 1.0 : 0.0)
VIEW_GET(view_get_xport, v->portX)
VIEW_GET(view_get_yport, v->portY)
VIEW_GET(view_get_wport, v->portWidth)
VIEW_GET(view_get_hport, v->portHeight)
VIEW_GET(view_get_surface_id, v->surfaceId)
VIEW_GET(view_get_camera, v->cameraId)
VIEW_SET(view_set_xport, portX)
VIEW_SET(view_set_yport, portY)
VIEW_SET(view_set_wport, portWidth)
VIEW_SET(view_set_hport, portHeight)
VIEW_SET(view_set_surface_id, surfaceId)
VIEW_SET(view_set_camera, cameraId)

BUILTIN_DEFINITION(view_set_visible) {
    // The value is already rounded, so the test means 1 or more: 0.5 becomes 0 and hides the view,
    // 0.6 becomes 1 and shows it, and negative numbers hide it.
    if (RoomView* v = ViewArg(args)) v->visible = ViewValue(args) > 0.5;
}

void InitCameraFunctions() {
    // The camera rows carry -1, and their functions check argc themselves. The view rows carry 1
    // or 2, the number of arguments their functions read without checking, so the two must stay in
    // step.
    static constexpr BuiltinRow kRows[] = {
        {"camera_create", F_camera_create, -1, 0},
        {"camera_create_view", F_camera_create_view, -1, 0},
        {"camera_destroy", F_camera_destroy, -1, 0},
        {"camera_apply", F_camera_apply, -1, 0},
        {"camera_get_active", F_camera_get_active, -1, 0},
        {"camera_get_default", F_camera_get_default, -1, 0},
        {"camera_set_default", F_camera_set_default, -1, 0},
        {"camera_set_view_mat", F_camera_set_view_mat, -1, 0},
        {"camera_set_proj_mat", F_camera_set_proj_mat, -1, 0},
        {"camera_set_update_script", F_camera_set_update_script, -1, 0},
        {"camera_set_begin_script", F_camera_set_begin_script, -1, 0},
        {"camera_set_end_script", F_camera_set_end_script, -1, 0},
        {"camera_set_view_pos", F_camera_set_view_pos, -1, 0},
        {"camera_set_view_size", F_camera_set_view_size, -1, 0},
        {"camera_set_view_speed", F_camera_set_view_speed, -1, 0},
        {"camera_set_view_border", F_camera_set_view_border, -1, 0},
        {"camera_set_view_angle", F_camera_set_view_angle, -1, 0},
        {"camera_set_view_target", F_camera_set_view_target, -1, 0},
        {"camera_get_view_mat", F_camera_get_view_mat, -1, 0},
        {"camera_get_proj_mat", F_camera_get_proj_mat, -1, 0},
        {"camera_get_update_script", F_camera_get_update_script, -1, 0},
        {"camera_get_begin_script", F_camera_get_begin_script, -1, 0},
        {"camera_get_end_script", F_camera_get_end_script, -1, 0},
        {"camera_get_view_x", F_camera_get_view_x, -1, 0},
        {"camera_get_view_y", F_camera_get_view_y, -1, 0},
        {"camera_get_view_width", F_camera_get_view_width, -1, 0},
        {"camera_get_view_height", F_camera_get_view_height, -1, 0},
        {"camera_get_view_speed_x", F_camera_get_view_speed_x, -1, 0},
        {"camera_get_view_speed_y", F_camera_get_view_speed_y, -1, 0},
        {"camera_get_view_border_x", F_camera_get_view_border_x, -1, 0},
        {"camera_get_view_border_y", F_camera_get_view_border_y, -1, 0},
        {"camera_get_view_angle", F_camera_get_view_angle, -1, 0},
        {"camera_get_view_target", F_camera_get_view_target, -1, 0},
        {"view_get_visible", F_view_get_visible, 1, 0},
        {"view_get_xport", F_view_get_xport, 1, 0},
        {"view_get_yport", F_view_get_yport, 1, 0},
        {"view_get_wport", F_view_get_wport, 1, 0},
        {"view_get_hport", F_view_get_hport, 1, 0},
        {"view_get_surface_id", F_view_get_surface_id, 1, 0},
        {"view_get_camera", F_view_get_camera, 1, 0},
        {"view_set_visible", F_view_set_visible, 2, 0},
        {"view_set_xport", F_view_set_xport, 2, 0},
        {"view_set_yport", F_view_set_yport, 2, 0},
        {"view_set_wport", F_view_set_wport, 2, 0},
        {"view_set_hport", F_view_set_hport, 2, 0},
        {"view_set_surface_id", F_view_set_surface_id, 2, 0},
        {"view_set_camera", F_view_set_camera, 2, 0},
    };
    // Stops the build when a row is added or dropped without changing the count.
    static_assert(sizeof kRows / sizeof kRows[0] == 47);
    Function_AddTable(kRows);
}
