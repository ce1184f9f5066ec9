// The program's side of the audio layer: its start, tick and end as the
// start-up, the frame driver and the shut-down call them.
#pragma once

// Starts opening the sound device while the window is made (unless "-noaudio");
// App_SoundSystemInit takes it.
void App_SoundOpenAhead();
bool App_SoundSystemInit();
void App_SoundTick();
void App_SoundSystemQuit();
