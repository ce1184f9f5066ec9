#include "app/Error_Dialog.h"

#include <cstring>

#include "core/Timing.h"
#include "app/Run_Frame.h"
#include "app/Window_Main.h"
#include "core/Core_Settings.h"
#include "input/IO_Main.h"
#include "net/Debug_Link.h"
#include "gfx/Graphics_Device.h"
#include "platform/window/Platform_Window.h"

ErrorForm g_ErrorForm = {nullptr, false};

// No debugger layer means no debugger connected: that asks for no log line.

namespace {

constexpr int kRuleLength = 43;
constexpr int kTabBlanks = 7;
// The text the dialog shows; it lives while the dialog runs.
std::string g_DialogText;

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// Waits a little with the window served, as the dialog does before it opens.
void SettleWindow() {
    for (int i = 0; i < 2; ++i) {
        g_RunClock.sleep(100000);
        PumpMessages();
    }
}

}  // namespace

std::string Error_LayoutDialogText(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    const size_t limit = 2 * length + 255;
    std::string out = "\r\n" + std::string(kRuleLength, '_') + "\r\n";
    std::string line;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (LineEnd(c)) {
            out += line;
            out += "\r\n";
            line.clear();
            if (i + 1 < length && LineEnd(text[i + 1])) ++i;
        } else if (c == '\t') {
            line.append(kTabBlanks, ' ');
        } else {
            line += c;
        }
        if (out.size() + line.size() >= limit) break;
    }
    out += line;
    if (out.size() > limit) out.resize(limit);
    return out;
}

bool Error_ShowDialog(const char* text, bool showIgnore, ErrorDialogBoxFn box) {
    // A device reset that is due is applied before the dialog covers the window.
    Display_ApplyPendingReset();
    g_DialogText = Error_LayoutDialogText(text);
    g_ErrorForm.text = g_DialogText.c_str();
    g_ErrorForm.showIgnore = showIgnore;
    if (Debug_IsConnected()) {
        Debug_ShowError(g_ErrorForm.text);
        Debug_PausedLoop();
        return false;
    }
    return ErrorDialog_Show(box) == 1;
}

bool Error_ShowReport(const char* text, bool fatal, ErrorDialogBoxFn box) {
    bool aborted = false;
    if (box != nullptr && !g_Headless && g_ShowErrors) {
        // A fatal error offers no Ignore (the answer is not used).
        if (fatal) {
            Error_ShowDialog(text, false, box);
        } else {
            aborted = Error_ShowDialog(text, true, box);
        }
    }
    IO_Clear();
    if (fatal || aborted) Window_PostQuit();
    return aborted;
}

int32_t ErrorDialog_Show(ErrorDialogBoxFn box) {
    SettleWindow();
    enum Button { kAbort, kIgnore, kCopy, kClear };
    const char* names[4];
    Button meaning[4];
    int32_t count = 0;
    names[count] = "Abort";
    meaning[count++] = kAbort;
    if (g_ErrorForm.showIgnore) {
        names[count] = "Ignore";
        meaning[count++] = kIgnore;
    }
    names[count] = "Copy";
    meaning[count++] = kCopy;
    names[count] = "Clear";
    meaning[count++] = kClear;
    // Copy and Clear act on the text and leave the dialog open.
    for (;;) {
        const char* shown = g_ErrorForm.text != nullptr ? g_ErrorForm.text : " ";
        int32_t chosen = box("Code Error", shown, names, count);
        if (chosen < 0 || chosen >= count) return 0;
        switch (meaning[chosen]) {
        case kAbort:
            return 1;
        case kIgnore:
            return 0;
        case kCopy:
            if (g_ErrorForm.text != nullptr) PlatformWindow_SetClipboardText(g_ErrorForm.text);
            break;
        case kClear:
            g_ErrorForm.text = nullptr;
            break;
        }
    }
}
