// The main window's message boxes, captioned with the window's caption: information boxes and
// boxes that ask with buttons (Yes/No and the like). Headless, or where the desktop cannot show
// one, the text goes to the error console instead.
#pragma once

#include <cstdint>

// A message box with the game's caption.
void Window_MessageBox(const char* text);
void Window_MessageBoxCaption(const char* caption, const char* text, bool error);
// A message box with buttons; answers the index of the chosen button, or -1
// when none could be shown (headless: the text goes to the error console).
int32_t Window_MessageBoxButtons(const char* caption, const char* text, const char* const* buttons, int32_t count);
// Shows a message to the player (start-up failures, show_message): always one line on the debug
// console; the message box unless headless.
void ShowMessageBoxUTF8(const char* text);
