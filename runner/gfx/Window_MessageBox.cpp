/*
 * Tries the desktop's message box first and falls back to a console line, so the text is still
 * reported when headless or when the platform call fails.
 */
#include "gfx/Window_MessageBox.h"

#include "core/Console.h"
#include "core/Core_Settings.h"
#include "gfx/Graphics_Window.h"
#include "platform/window/Platform_Window.h"

void Window_MessageBoxCaption(const char* caption, const char* text, bool error) {
    if (!g_Headless && PlatformWindow_MessageBox(caption, text, error)) return;
    rel_csol->Output("%s\n", text != nullptr ? text : "");
}

void Window_MessageBox(const char* text) {
    const char* caption = Window_GetCaption();
    Window_MessageBoxCaption(caption != nullptr ? caption : "", text, false);
}

int32_t Window_MessageBoxButtons(const char* caption, const char* text, const char* const* buttons, int32_t count) {
    // The index comes back through this variable, and is used only when the platform call reports
    // success.
    int chosen = -1;
    if (!g_Headless && PlatformWindow_MessageBoxButtons(caption, text, buttons, count, &chosen)) return chosen;
    rel_csol->Output("%s\n", text != nullptr ? text : "");
    return -1;
}

void ShowMessageBoxUTF8(const char* text) {
    dbg_csol->Output("%s\n", text);
    if (!g_Headless) Window_MessageBox(text);
}
