// The clipboard and program-priority built-ins (registered with the miscellaneous group).
#include <string>

#include "core/Function.h"
#include "input/Function_Input.h"
#include "platform/system/Platform_Process.h"
#include "platform/window/Platform_Window.h"

namespace {

BUILTIN_DEFINITION(clipboard_has_text) { Builtin_SetReal(result, PlatformWindow_HasClipboardText() ? 1.0 : 0.0); }

BUILTIN_DEFINITION(clipboard_get_text) {
    std::string text;
    PlatformWindow_GetClipboardText(&text);
    TypedValue_SetString(result, text.c_str());
}

BUILTIN_DEFINITION(clipboard_set_text) {
    // Only a text is put there; an empty one empties the clipboard.
    if (args[0].Kind() == VALUE_STRING) PlatformWindow_SetClipboardText(TypedValue_GetText(args[0]));
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(set_program_priority) {
    // Priorities are nice values: the highest asks for a strong boost, never for a real-time class.
    // Raising priority needs a privilege the player seldom has; then the process stays as it was.
    Platform_SetNice(Desktop_PriorityNice(QBGetInt32(args, 0)));
    Builtin_SetReal(result, 0.0);
}

}  // namespace

int Desktop_PriorityNice(int32_t priority) {
    switch (priority) {
        case 3: return -10;
        case 2: return -5;
        case 1: return -2;
        case -1: return 2;
        case -2: return 5;
        case -3: return 19;
        default: return 0;
    }
}

void InitDesktopFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"clipboard_has_text", F_clipboard_has_text, 0, 0},
        {"clipboard_get_text", F_clipboard_get_text, 0, 0},
        {"clipboard_set_text", F_clipboard_set_text, 1, 0},
        {"set_program_priority", F_set_program_priority, 1, 0},
    };
    Function_AddTable(kRows);
}
