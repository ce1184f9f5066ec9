// window_* built-ins over the window back ends and the mouse mapping.
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "platform/window/Platform_Window.h"
#include "input/Function_Input.h"
#include "world/Function_Window.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Window.h"
#include "world/Graphics_WindowView.h"
#include "input/IO_Main.h"

namespace {

// Gives the setters a real 0 as their result, so a script that uses the value of such a call reads
// a number.
void Zero(TypedValue& result) { Builtin_SetReal(result, 0.0); }

// Builds the value by hand, so all three fields have to be written: the kind tells readers which
// member holds the data, and flags left from an earlier value must not carry over.
void Pointer(TypedValue& result, void* p) {
    result.kind = VALUE_PTR;
    result.flags = 0;
    result.ptr = p;
}

}  // namespace

// Ignores its arguments and answers 0. Many rows of InitWindowGraphicFunctions share it as their
// do-nothing handler, including getters registered with no arguments. Giving it a real effect, or
// making it read an argument, would change all of those built-ins at once.
BUILTIN_DEFINITION(window_set_visible) { Zero(result); }
// Answers 1 whatever window_set_visible was given, since that call stores nothing.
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
    // A null caption becomes an empty string, so the script receives a string in either case.
    TypedValue_SetString(result, caption != nullptr ? caption : "");
}
BUILTIN_DEFINITION(window_set_cursor) {
    Window_SetCursor(QBGetInt32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_get_cursor) { Builtin_SetReal(result, Window_GetCursor()); }
BUILTIN_DEFINITION(window_set_colour) {
    Window_SetColour(QBGetUint32(args, 0));
    Zero(result);
}
BUILTIN_DEFINITION(window_get_colour) { Builtin_SetReal(result, Window_GetColour()); }
// This and the next three pass one limit each to the window layer. Nothing here compares a minimum
// with its maximum.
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
    // Position and size go down in one call, where window_set_position and window_set_size would
    // take two.
    Window_SetRectangle(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3));
    Zero(result);
}
BUILTIN_DEFINITION(window_center) {
    // Goes straight to the platform layer, unlike the position and size setters above, which pass
    // through the Window_ functions.
    PlatformWindow_Centre();
    Zero(result);
}
BUILTIN_DEFINITION(window_get_x) { Builtin_SetReal(result, Window_GetX()); }
BUILTIN_DEFINITION(window_get_y) { Builtin_SetReal(result, Window_GetY()); }
BUILTIN_DEFINITION(window_get_width) { Builtin_SetReal(result, Window_GetWidth()); }
BUILTIN_DEFINITION(window_get_height) { Builtin_SetReal(result, Window_GetHeight()); }

BUILTIN_DEFINITION(window_get_visible_rects) {
    // Window_GetVisibleRects points this at a buffer of records, which this function then owns and
    // has to free.
    double* records = nullptr;
    int32_t count = Window_GetVisibleRects(QBGetReal(args, 0), QBGetReal(args, 1), QBGetReal(args, 2),
                                           QBGetReal(args, 3), &records);
    // The result is made an array before the loop, because each element is stored into the array
    // that result holds.
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    // Each record is eight numbers, laid end to end in one flat array. Two records give 16
    // elements, with the second starting at index 8; a count of 0 leaves the array empty.
    for (int32_t i = 0; i < count * 8; ++i) {
        TypedValue element;
        element.kind = VALUE_REAL;
        element.flags = 0;
        element.real = records[i];
        TypedValue_SetArrayElement(result, element, i);
    }
    // Freed only after the loop. The elements hold the numbers themselves, so the array does not
    // depend on the buffer.
    MemoryManager::Free(records);
}

// The position of mouse device 0 in the window, with no view applied. The window_view_ and
// window_views_ forms below give room positions instead.
BUILTIN_DEFINITION(window_mouse_get_x) { Builtin_SetReal(result, Window_MouseGetX()); }
BUILTIN_DEFINITION(window_mouse_get_y) { Builtin_SetReal(result, Window_MouseGetY()); }
BUILTIN_DEFINITION(window_mouse_set) {
    Window_MouseSet(QBGetInt32(args, 0), QBGetInt32(args, 1));
    Zero(result);
}
// Maps through the one view the script names, whether or not the mouse is over it. The number is
// not checked here but in the mapping itself.
BUILTIN_DEFINITION(window_view_mouse_get_x) { Builtin_SetReal(result, Window_ViewMouseGetX(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(window_view_mouse_get_y) { Builtin_SetReal(result, Window_ViewMouseGetY(QBGetInt32(args, 0))); }
// Device 0 is fixed here, so this equals device_mouse_x(0). The view is picked by the position of
// the mouse.
BUILTIN_DEFINITION(window_views_mouse_get_x) { Builtin_SetReal(result, Window_ViewsMouseGetX(0)); }
BUILTIN_DEFINITION(window_views_mouse_get_y) { Builtin_SetReal(result, Window_ViewsMouseGetY(0)); }

BUILTIN_DEFINITION(window_handle) { Pointer(result, PlatformWindow_Handle()); }
// The device pointer loses its type on the way out, so whoever receives it has to know what it
// points to.
BUILTIN_DEFINITION(window_device) { Pointer(result, static_cast<void*>(g_Display.device)); }
BUILTIN_DEFINITION(set_application_title) {
    // Sets the title only; the stored caption stays as it was.
    const char* text = QBGetString(args, 0);
    // A null text becomes an empty title before it reaches the platform layer.
    PlatformWindow_SetTitle(text != nullptr ? text : "");
    Zero(result);
}

namespace {

// A device number out of range answers 0. With no current room the window position comes back
// unmapped.
BUILTIN_DEFINITION(device_mouse_x) { Builtin_SetReal(result, Window_ViewsMouseGetX(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(device_mouse_y) { Builtin_SetReal(result, Window_ViewsMouseGetY(QBGetInt32(args, 0))); }

}  // namespace

// Turns a definition header into a declaration by adding a semicolon. The declarations stand
// outside the unnamed namespace on purpose: inside it they would name new functions private to
// this file, and the table below would not link.
#define DECLARE(name) BUILTIN_DEFINITION(name);
// The device-mouse button checks live with the rest of the mouse built-ins.
DECLARE(device_mouse_check_button)
DECLARE(device_mouse_check_button_pressed)
DECLARE(device_mouse_check_button_released)
#undef DECLARE

void InitDeviceMouseFunctions() {
    // Each handler is listed under two names, so a change to one handler changes both built-ins.
    // The button checks take two arguments, the positions just the device.
    static constexpr BuiltinRow kRows[] = {
        {"device_mouse_check_button", F_device_mouse_check_button, 2, 0},
        {"device_mouse_check_button_pressed", F_device_mouse_check_button_pressed, 2, 0},
        {"device_mouse_check_button_released", F_device_mouse_check_button_released, 2, 0},
        {"device_mouse_x", F_device_mouse_x, 1, 0},
        {"device_mouse_y", F_device_mouse_y, 1, 0},
        {"Quib_MouseCheckButton", F_device_mouse_check_button, 2, 0},
        {"Quib_MouseCheckButtonPressed", F_device_mouse_check_button_pressed, 2, 0},
        {"Quib_MouseCheckButtonReleased", F_device_mouse_check_button_released, 2, 0},
        {"Quib_MouseX", F_device_mouse_x, 1, 0},
        {"Quib_MouseY", F_device_mouse_y, 1, 0},
    };
    Function_AddTable(kRows);
}

void InitWindowGraphicFunctions() {
    // Rows that point at F_window_set_visible are accepted and answer 0 without doing anything.
    // That holds for window_view_mouse_set and window_views_mouse_set too: of the mouse setters,
    // only window_mouse_set reaches Window_MouseSet. The argument counts still differ by row, so
    // that each name keeps its own calling form. Both spellings of colour share their handlers.
    static constexpr BuiltinRow kRows[] = {
        {"window_set_visible", F_window_set_visible, 1, 0},
        {"window_set_showborder", F_window_set_visible, 1, 0},
        {"window_set_showicons", F_window_set_visible, 1, 0},
        {"window_set_stayontop", F_window_set_visible, 1, 0},
        {"window_set_sizeable", F_window_set_visible, 1, 0},
        {"window_get_visible", F_window_get_visible, 0, 0},
        {"window_get_showborder", F_window_set_visible, 0, 0},
        {"window_get_showicons", F_window_set_visible, 0, 0},
        {"window_get_stayontop", F_window_set_visible, 0, 0},
        {"window_get_sizeable", F_window_set_visible, 0, 0},
        {"window_default", F_window_set_visible, 0, 0},
        {"window_set_fullscreen", F_window_set_fullscreen, 1, 0},
        {"window_get_fullscreen", F_window_get_fullscreen, 0, 0},
        {"window_set_caption", F_window_set_caption, 1, 0},
        {"window_get_caption", F_window_get_caption, 0, 0},
        {"window_set_cursor", F_window_set_cursor, 1, 0},
        {"window_get_cursor", F_window_get_cursor, 0, 0},
        {"window_set_colour", F_window_set_colour, 1, 0},
        {"window_set_color", F_window_set_colour, 1, 0},
        {"window_get_colour", F_window_get_colour, 0, 0},
        {"window_get_color", F_window_get_colour, 0, 0},
        {"window_set_min_width", F_window_set_min_width, 1, 0},
        {"window_set_max_width", F_window_set_max_width, 1, 0},
        {"window_set_min_height", F_window_set_min_height, 1, 0},
        {"window_set_max_height", F_window_set_max_height, 1, 0},
        {"window_set_position", F_window_set_position, 2, 0},
        {"window_set_size", F_window_set_size, 2, 0},
        {"window_set_rectangle", F_window_set_rectangle, 4, 0},
        {"window_center", F_window_center, 0, 0},
        {"window_get_x", F_window_get_x, 0, 0},
        {"window_get_y", F_window_get_y, 0, 0},
        {"window_get_width", F_window_get_width, 0, 0},
        {"window_get_height", F_window_get_height, 0, 0},
        {"window_get_visible_rects", F_window_get_visible_rects, 4, 0},
        {"window_mouse_get_x", F_window_mouse_get_x, 0, 0},
        {"window_mouse_get_y", F_window_mouse_get_y, 0, 0},
        {"window_mouse_set", F_window_mouse_set, 2, 0},
        {"window_view_mouse_get_x", F_window_view_mouse_get_x, 1, 0},
        {"window_view_mouse_get_y", F_window_view_mouse_get_y, 1, 0},
        {"window_views_mouse_get_x", F_window_views_mouse_get_x, 0, 0},
        {"window_views_mouse_get_y", F_window_views_mouse_get_y, 0, 0},
        {"window_view_mouse_set", F_window_set_visible, 3, 0},
        {"window_views_mouse_set", F_window_set_visible, 2, 0},
    };
    Function_AddTable(kRows);
}

void InitWindowFunctions() {
    // These three are not in the graphics table above, so both registrars have to run before a
    // script has all the window built-ins of this file.
    static constexpr BuiltinRow kRows[] = {
        {"window_handle", F_window_handle, 0, 0},
        {"window_device", F_window_device, 0, 0},
        {"set_application_title", F_set_application_title, 1, 0},
    };
    Function_AddTable(kRows);
}
