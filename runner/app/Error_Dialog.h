// The error dialog: a runtime error report laid out for reading, shown in a
// modal box with Abort, Ignore (when the error may be ignored), Copy and
// Clear, or handed to a connected remote debugger.
#pragma once

#include <cstdint>
#include <string>

#include "core/Hook.h"
#include "vm/VM_Debug.h"

// What the dialog shows: the laid-out text (null after Clear) and whether
// the Ignore button is offered.
struct ErrorForm {
    const char* text;
    bool showIgnore;
};
extern ErrorForm g_ErrorForm;

// The report as the dialog shows it: a rule of 43 '_' between two line
// breaks, then the text with every line end (CR, LF, CR LF, LF CR, or two
// equal ones in a row) written as one CR LF and every tab as 7 blanks. The
// result holds at most 2 x (text length) + 255 bytes; the rest is cut.
std::string Error_LayoutDialogText(const char* text);
// Lays the text out and shows it; true when the user chose Abort.
// The box the dialog runs in: the index of the chosen button, -1 when none
// could be shown. The runner passes the window's message box; a test passes a
// box of its own that presses the buttons it is told to (a modal box cannot be
// answered from a test).
using ErrorDialogBoxFn = int32_t (*)(const char* caption, const char* text, const char* const* buttons, int32_t count);
bool Error_ShowDialog(const char* text, bool showIgnore, ErrorDialogBoxFn box);
// Runs the modal dialog over the error form: 1 for Abort, 0 for Ignore (or
// when no box could be shown).
int32_t ErrorDialog_Show(ErrorDialogBoxFn box);
// Shows a built error report to the user (the core's report sink): the dialog in
// the box, unless headless, with errors not shown or without a box (null), a fatal
// error without Ignore; then the keys and buttons held are forgotten, and a fatal
// error, or one the user aborted, asks the main window to close. True for Abort.
bool Error_ShowReport(const char* text, bool fatal, ErrorDialogBoxFn box);

