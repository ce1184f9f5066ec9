#include "world/Function_Interaction.h"

#include <cstdlib>
#include <string>

#include "core/Common_Text.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/File_Area.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Window_MessageBox.h"
#include "input/IO_Main.h"
#include "world/Dialog_Requests.h"

namespace {

// Stored by the splash built-ins; the splash back ends of this platform show nothing.
struct SplashSettings {
    std::string caption;
    bool fullScreen = false, adapt = false, border = true, top = false, main = true, cursor = true,
         interrupt = false, stopKey = false, stopMouse = false;
    int32_t width = 0, height = 0, colour = 0;
    double scale = 1.0;
} g_Splash;

// The text of a value as messages show it: '#' is a line break, "\#" a plain '#'.
std::string MessageText(const TypedValue& value) {
    TextBuffer buffer;
    TextBuffer_Init(buffer, 64);
    TypedValue_ToText(buffer, value);
    String_HashToNewline(buffer.start);
    std::string text = buffer.start;
    TextBuffer_Free(buffer);
    return text;
}

const char* DialogCaption() {
    const char* caption = Window_GetCaption();
    return caption != nullptr && *caption != '\0' ? caption : "Made with Kestrelan: Forger";
}

void SetText(TypedValue& result, const std::string& text) { TypedValue_SetString(result, text.c_str()); }

// The splash back ends: nothing to show here, and showing nothing succeeds.
bool Splash_Show() { return true; }

void SplashShow(const char* failure) {
    if (!Splash_Show()) Error_Report(failure, false);
    IO_Clear();
}

#define SPLASH_FLAG(name, field) \
    BUILTIN_DEFINITION(name) { g_Splash.field = QBGetBool(args, 0); }
SPLASH_FLAG(splash_set_fullscreen, fullScreen)
SPLASH_FLAG(splash_set_border, border)
SPLASH_FLAG(splash_set_adapt, adapt)
SPLASH_FLAG(splash_set_top, top)
SPLASH_FLAG(splash_set_main, main)
SPLASH_FLAG(splash_set_cursor, cursor)
SPLASH_FLAG(splash_set_interrupt, interrupt)
SPLASH_FLAG(splash_set_stop_key, stopKey)
SPLASH_FLAG(splash_set_stop_mouse, stopMouse)
#undef SPLASH_FLAG

BUILTIN_DEFINITION(splash_set_caption) { g_Splash.caption = MessageText(args[0]); }
BUILTIN_DEFINITION(splash_set_size) {
    g_Splash.width = QBGetInt32(args, 0);
    g_Splash.height = QBGetInt32(args, 1);
}
BUILTIN_DEFINITION(splash_set_color) { g_Splash.colour = QBGetInt32(args, 0); }
BUILTIN_DEFINITION(splash_set_scale) { g_Splash.scale = QBGetReal(args, 0); }
BUILTIN_DEFINITION(splash_show_video) { SplashShow("Video file not found (or name too long)."); }
BUILTIN_DEFINITION(splash_show_image) { SplashShow("Image file not found."); }
BUILTIN_DEFINITION(splash_show_text) { SplashShow("Text file not found."); }

void FullScreenAndMain(TypedValue* args) {
    const int32_t full = QBGetInt32(args, 1);
    g_Splash.fullScreen = full != 0;
    g_Splash.main = full != 1;
}
BUILTIN_DEFINITION(show_image) {
    FullScreenAndMain(args);
    SplashShow("Image file not found.");
}
BUILTIN_DEFINITION(show_video) {
    FullScreenAndMain(args);
    SplashShow("Video file not found (or name too long).");
}
BUILTIN_DEFINITION(show_text) {
    FullScreenAndMain(args);
    g_Splash.colour = QBGetInt32(args, 2);
    SplashShow("Text file not found.");
}

BUILTIN_DEFINITION(show_message) {
    DialogDebuggerService service(ModalDialog::Message);
    ShowMessageBoxUTF8(MessageText(args[0]).c_str());
    IO_Clear();
}

BUILTIN_DEFINITION(show_question) {
    DialogDebuggerService service(ModalDialog::Question);
    const bool yes = ShowQuestion(DialogCaption(), MessageText(args[0]).c_str());
    Builtin_SetReal(result, yes ? 1.0 : 0.0);
    IO_Clear();
}

BUILTIN_DEFINITION(show_message_async) {
    Builtin_SetReal(result, ShowMessageAsync(DialogCaption(), MessageText(args[0]).c_str()));
    IO_Clear();
}

BUILTIN_DEFINITION(show_question_async) {
    Builtin_SetReal(result, ShowQuestionAsync(DialogCaption(), MessageText(args[0]).c_str()));
    IO_Clear();
}

BUILTIN_DEFINITION(show_error) { Error_Report(MessageText(args[0]).c_str(), QBGetBool(args, 1)); }

BUILTIN_DEFINITION(show_info) {
    dbg_csol->Output("show_info(str) not supported\n");
    IO_Clear();
}

BUILTIN_DEFINITION(load_info) {
    dbg_csol->Output("load_info(str) not supported\n");
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(show_message_ext) {
    dbg_csol->Output("show_message_ext(str,but1,but2,but3) not impleneted\n");
    Builtin_SetReal(result, 1.0);
    IO_Clear();
}

#define NOT_BUILT_TEXT(name, text) \
    BUILTIN_DEFINITION(name) { dbg_csol->Output(text); }
NOT_BUILT_TEXT(message_background, "message_background(back) not impleneted\n")
NOT_BUILT_TEXT(message_button, "message_button(spr) not impleneted\n")
NOT_BUILT_TEXT(message_alpha, "message_alpha(alpha) not impleneted\n")
NOT_BUILT_TEXT(message_text_font, "message_text_font(name,size,color,style) not impleneted\n")
NOT_BUILT_TEXT(message_button_font, "message_button_font(name,size,color,style) not impleneted\n")
NOT_BUILT_TEXT(message_input_font, "message_input_font(name,size,color,style) not impleneted\n")
NOT_BUILT_TEXT(message_mouse_color, "message_mouse_color(col) not impleneted\n")
NOT_BUILT_TEXT(message_input_color, "message_input_color(col) not impleneted\n")
NOT_BUILT_TEXT(message_position, "message_position(x,y) not impleneted\n")
NOT_BUILT_TEXT(message_size, "message_size(w,h)not impleneted\n")
NOT_BUILT_TEXT(message_caption, "message_caption(show,str) not impleneted\n")
#undef NOT_BUILT_TEXT

#define NOT_BUILT_ANSWER(name, text, setResult) \
    BUILTIN_DEFINITION(name) {                  \
        dbg_csol->Output(text);                 \
        setResult;                              \
        IO_Clear();                             \
    }
NOT_BUILT_ANSWER(show_menu, "show_menu(str,default) not implemented.\n", Builtin_SetReal(result, 0.0))
NOT_BUILT_ANSWER(show_menu_pos, "show_menu_pos(X,Y,str,default) not implemented.\n", Builtin_SetReal(result, 0.0))
NOT_BUILT_ANSWER(get_color, "get_color(def) is not implemented\n", Builtin_SetReal(result, 0.0))
NOT_BUILT_ANSWER(get_directory, "get_directory(dname) not implemented.\n", SetText(result, ""))
NOT_BUILT_ANSWER(get_directory_alt, "get_directory_alt(capt,root) not implemented.\n", SetText(result, ""))
#undef NOT_BUILT_ANSWER

BUILTIN_DEFINITION(get_string) {
    const char* prompt = QBGetString(args, 0);
    std::string answer;
    DialogDebuggerService service(ModalDialog::InputQuery);
    if (!ShowInputQuery(DialogCaption(), prompt, MessageText(args[1]).c_str(), &answer)) answer.clear();
    SetText(result, answer);
    IO_Clear();
}

BUILTIN_DEFINITION(get_integer) {
    const char* prompt = QBGetString(args, 0);
    std::string answer;
    DialogDebuggerService service(ModalDialog::InputQuery);
    // Cancel leaves the result as it was.
    if (ShowInputQuery(DialogCaption(), prompt, MessageText(args[1]).c_str(), &answer))
        Builtin_SetReal(result, std::strtod(answer.c_str(), nullptr));
    IO_Clear();
}

BUILTIN_DEFINITION(get_string_async) {
    const char* prompt = QBGetString(args, 0);
    Builtin_SetReal(result, GetStringAsync(DialogCaption(), prompt, MessageText(args[1]).c_str()));
}

BUILTIN_DEFINITION(get_login_async) {
    const char* user = QBGetString(args, 0);
    const char* password = QBGetString(args, 1);
    Builtin_SetReal(result, GetLoginAsync(user, password));
}

// A chosen name is readable (open) or writable (save) by the file built-ins as it stands.
void FileNameDialog(TypedValue& result, TypedValue* args, bool save, bool withFolderAndTitle) {
    const char* filter = QBGetString(args, 0);
    const char* name = QBGetString(args, 1);
    const char* folder = withFolderAndTitle ? QBGetString(args, 2) : nullptr;
    const char* title = withFolderAndTitle ? QBGetString(args, 3) : nullptr;
    std::string chosen;
    if (GetFileNameDialog(save, filter, name, folder, title, &chosen))
        Whitelist_Add(save ? WriteWhitelist : ReadWhitelist, chosen.c_str(), false);
    SetText(result, chosen);
    IO_Clear();
}

BUILTIN_DEFINITION(get_open_filename) { FileNameDialog(result, args, false, false); }
BUILTIN_DEFINITION(get_save_filename) { FileNameDialog(result, args, true, false); }
BUILTIN_DEFINITION(get_open_filename_ext) { FileNameDialog(result, args, false, true); }
BUILTIN_DEFINITION(get_save_filename_ext) { FileNameDialog(result, args, true, true); }

BUILTIN_DEFINITION(does_nothing) {}

}  // namespace

void InitInteractionFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"splash_set_caption", F_splash_set_caption, 1, 1},
        {"splash_set_fullscreen", F_splash_set_fullscreen, 1, 1},
        {"splash_set_border", F_splash_set_border, 1, 1},
        {"splash_set_size", F_splash_set_size, 2, 1},
        {"splash_set_adapt", F_splash_set_adapt, 1, 1},
        {"splash_set_top", F_splash_set_top, 1, 1},
        {"splash_set_color", F_splash_set_color, 1, 1},
        {"splash_set_main", F_splash_set_main, 1, 1},
        {"splash_set_scale", F_splash_set_scale, 1, 1},
        {"splash_set_cursor", F_splash_set_cursor, 1, 1},
        {"splash_set_interrupt", F_splash_set_interrupt, 1, 1},
        {"splash_set_stop_key", F_splash_set_stop_key, 1, 1},
        {"splash_set_stop_mouse", F_splash_set_stop_mouse, 1, 1},
        {"splash_show_video", F_splash_show_video, 2, 1},
        {"splash_show_image", F_splash_show_image, 2, 1},
        {"splash_show_text", F_splash_show_text, 2, 1},
        {"show_image", F_show_image, 3, 1},
        {"show_video", F_show_video, 3, 1},
        {"show_text", F_show_text, 4, 1},
        {"show_message", F_show_message, 1, 0},
        {"show_question", F_show_question, 1, 0},
        {"show_message_async", F_show_message_async, 1, 0},
        {"show_question_async", F_show_question_async, 1, 0},
        {"show_error", F_show_error, 2, 0},
        {"show_info", F_show_info, 0, 0},
        {"load_info", F_load_info, 1, 0},
    };
    Function_AddTable(kRows);
}

void InitInteractionDialogFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"show_message_ext", F_show_message_ext, 4, 0},
        {"message_background", F_message_background, 1, 0},
        {"message_button", F_message_button, 1, 0},
        {"message_alpha", F_message_alpha, 1, 0},
        {"message_text_font", F_message_text_font, 4, 0},
        {"message_button_font", F_message_button_font, 4, 0},
        {"message_input_font", F_message_input_font, 4, 0},
        {"message_mouse_color", F_message_mouse_color, 1, 0},
        {"message_input_color", F_message_input_color, 1, 0},
        {"message_position", F_message_position, 2, 0},
        {"message_size", F_message_size, 2, 0},
        {"message_caption", F_message_caption, 2, 0},
        {"show_menu", F_show_menu, 2, 0},
        {"show_menu_pos", F_show_menu_pos, 4, 0},
        {"get_integer", F_get_integer, 2, 0},
        {"get_integer_async", F_get_string_async, 2, 0},
        {"get_string", F_get_string, 2, 0},
        {"get_string_async", F_get_string_async, 2, 0},
        {"get_login_async", F_get_login_async, 2, 0},
        {"get_color", F_get_color, 1, 0},
        {"get_open_filename", F_get_open_filename, 2, 0},
        {"get_save_filename", F_get_save_filename, 2, 0},
        {"get_open_filename_ext", F_get_open_filename_ext, 4, 0},
        {"get_save_filename_ext", F_get_save_filename_ext, 4, 0},
        {"get_directory", F_get_directory, 1, 0},
        {"get_directory_alt", F_get_directory_alt, 2, 0},
    };
    Function_AddTable(kRows);
}

void InitInteractionDeviceFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"browser_input_capture", F_does_nothing, 1, 0},
        {"gpio_set", F_does_nothing, 2, 0},
        {"gpio_clear", F_does_nothing, 1, 0},
        {"gpio_get", F_does_nothing, 1, 0},
        {"gpio_set_mode", F_does_nothing, 2, 0},
        {"F_GPIO_Set_Function", F_does_nothing, 2, 0},
    };
    Function_AddTable(kRows);
}
