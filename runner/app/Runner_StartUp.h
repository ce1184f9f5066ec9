// Start-up and shut-down of a run, in their fixed orders, each step writing
// its fixed line to the debug console.
#pragma once

#include "app/Game_Load.h"

enum class StartUpResult {
    Started,  // the run state is running
    Failed,   // the window, the device or the preparation failed: no frames run
    NoGame,   // no usable game data, or a fatal load error of a child game: nothing of the game ran; the
              // process ends with status 1, a child game returns to its parent
};

// The initialisation before anything is loaded; always true.
bool Runner_InitSubsystems();
// `fill` fills the game's code descriptor (null without a compiled game).
StartUpResult Runner_StartUp(FillCompiledCodeDescriptorFn fill);
bool InitGraphicsAndTextures();
bool PrepareGame();
bool PrepareResources();
void Runner_EndRun();
void Runner_ShutDown();
