// window_* built-ins over the window back ends and the mouse mapping.
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "platform/window/Platform_Window.h"
#include "input/Function_Input.h"
#include "gfx/Graphics_Window.h"
#include "world/Graphics_WindowView.h"
#include "input/IO_Main.h"

// window_device returns whatever pointer the function behind this hook gives; the hook is created
// here with nullptr for its function.
Hook<void*()> g_HookWindow_Device("Window_Device", nullptr);

namespace {

// Built-ins with nothing to report still fill result, so the script gets a real 0 instead of
// whatever the slot held before.
void Zero(TypedValue& result) { Builtin_SetReal(result, 0.0); }

// Fills the value by hand: kind says which member is in use, and flags is cleared so nothing of an
// earlier value stays. The pointer is stored as given; nothing is copied or taken over.
void Pointer(TypedValue& result, void* p) {
    result.kind = VALUE_PTR;
    result.flags = 0;
    result.ptr = p;
}

}  // namespace

BUILTIN_DEFINITION(window_set_visible) { Zero(result); }
BUILTIN_DEFINITION(window_get_visible) { Builtin_SetReal(result, 1.0); }
BUILTIN_DEFINITION(window_set_fullscreen) {
    Window_SetFullscreen(QBGetBool(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_get_fullscreen) { Builtin_SetReal(result, Window_GetFullscreen() ? 1.0 : 0.0); }
BUILTIN_DEFINITION(window_set_caption) {
    Window_SetCaption(QBGetString(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_get_caption) {
    const char* caption = Window_GetCaption();
    // A null caption becomes an empty text, so the script gets a string in both cases.
    TypedValue_SetString(result, caption != nullptr ? caption : "");
}
BUILTIN_DEFINITION(window_set_cursor) {
    Window_SetCursor(QBGetInt32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_get_cursor) { Builtin_SetReal(result, Window_GetCursor()); }
BUILTIN_DEFINITION(window_set_colour) {
    // The colour is read as an unsigned 32-bit number, unlike the signed sizes and positions
    // below.
    Window_SetColour(QBGetUint32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_get_colour) { Builtin_SetReal(result, Window_GetColour()); }
BUILTIN_DEFINITION(window_set_min_width) {
    Window_SetMinWidth(QBGetInt32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_set_max_width) {
    Window_SetMaxWidth(QBGetInt32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_set_min_height) {
    Window_SetMinHeight(QBGetInt32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_set_max_height) {
    Window_SetMaxHeight(QBGetInt32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_set_position) {
    Window_SetPosition(QBGetInt32(args, 0), QBGetInt32(args, 1));
    Zero(result);
}
BUILTIN_DEFINITION(window_set_size) {
    Window_SetSize(QBGetInt32(args, 0), QBGetInt32(args, 1));
    Zero(result);
}
BUILTIN_DEFINITION(window_set_rectangle) {
    Window_SetRectangle(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3));
    Zero(result);
}
BUILTIN_DEFINITION(window_center) {
    PlatformWindow_Centre();
    Zero(result);
}
BUILTIN_DEFINITION(window_get_x) { Builtin_SetReal(result, Window_GetX()); }
BUILTIN_DEFINITION(window_get_y) { Builtin_SetReal(result, Window_GetY()); }
BUILTIN_DEFINITION(window_get_width) { Builtin_SetReal(result, Window_GetWidth()); }
BUILTIN_DEFINITION(window_get_height) { Builtin_SetReal(result, Window_GetHeight()); }

// Gives the script one flat array with 8 reals for each record, not an array of arrays. Two
// records give 16 elements, the second record starting at index 8.
BUILTIN_DEFINITION(window_get_visible_rects) {
    double* records = nullptr;
    int32_t count = Window_GetVisibleRects(QBGetReal(args, 0), QBGetReal(args, 1), QBGetReal(args, 2),
                                           QBGetReal(args, 3), &records);
    // The value is marked as an array before any element is set, since TypedValue_SetArrayElement
    // works on result itself. With a count of 0 the loop adds nothing and the script gets the
    // array as it was created.
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    for (int32_t i = 0; i < count * 8; ++i) {
        TypedValue element;
        element.kind = VALUE_REAL;
        element.flags = 0;
        element.real = records[i];
        TypedValue_SetArrayElement(result, element, i);
    }
    // The buffer comes from Window_GetVisibleRects but is released here. This has to follow the
    // loop, which still reads from it; the array holds its own copies of the numbers.
    MemoryManager::Free(records);
}

BUILTIN_DEFINITION(window_mouse_get_x) { Builtin_SetReal(result, Window_MouseGetX()); }
BUILTIN_DEFINITION(window_mouse_get_y) { Builtin_SetReal(result, Window_MouseGetY()); }
BUILTIN_DEFINITION(window_mouse_set) {
    Window_MouseSet(QBGetInt32(args, 0), QBGetInt32(args, 1));
    Zero(result);
}
BUILTIN_DEFINITION(window_view_mouse_get_x) { Builtin_SetReal(result, Window_ViewMouseGetX(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(window_view_mouse_get_y) { Builtin_SetReal(result, Window_ViewMouseGetY(QBGetInt32(args, 0))); }
// The script names no view here: the call is made with 0, where window_view_mouse_get_x passes on
// the script's own number.
BUILTIN_DEFINITION(window_views_mouse_get_x) { Builtin_SetReal(result, Window_ViewsMouseGetX(0)); }
BUILTIN_DEFINITION(window_views_mouse_get_y) { Builtin_SetReal(result, Window_ViewsMouseGetY(0)); }

BUILTIN_DEFINITION(window_handle) { Pointer(result, PlatformWindow_Handle()); }
BUILTIN_DEFINITION(window_device) { Pointer(result, g_HookWindow_Device()); }
BUILTIN_DEFINITION(set_application_title) {
    // Sets the title only; the stored caption stays as it was.
    const char* text = QBGetString(args, 0);
    // A null text is replaced by an empty one before it reaches the platform layer.
    PlatformWindow_SetTitle(text != nullptr ? text : "");
    Zero(result);
}
