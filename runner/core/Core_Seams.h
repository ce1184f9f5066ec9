// What the core reaches above itself: the main window's message pump, closing the main window after a
// fatal error, ending the game at once, a message box, and the platform services' constants. The
// program installs each at start-up; until then a call writes "Hook not registered" once and answers
// its default.
#pragma once

#include "core/Hook.h"

// The program above the core.
struct CoreSeam {
    // The window layer's message pump (registered by the window layer): removes
    // and dispatches every pending window message. Spun while a sleep runs out
    // its margin, and by the main loop after every frame.
    Hook<void()> pumpMessages{"PumpMessages"};
    // Asks the main window to close (posts the quit message the main loop ends
    // on); registered by the window layer.
    Hook<void()> postQuitToMainWindow{"PostQuitToMainWindow"};
    // Ends the running game (pending-room code -100); registered by the game
    // built-ins. A child game that fails ends its game instead of the process.
    Hook<void()> gameEndDirect{"GameEndDirect"};
    // Message box of the window layer.
    Hook<void(const char* text)> messageBox{"ShowMessageBoxUTF8"};
    // Seams of other layers.
    // Appends the platform-service constant families (os_, device_, browser_, ...).
    Hook<void()> addServicesConstants{"Services_AddConstants"};
};
extern CoreSeam g_CoreSeam;
