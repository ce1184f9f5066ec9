// The program's side of the audio layer: its start, tick and end as the
// start-up, the frame driver and the shut-down call them.
#pragma once

bool App_SoundSystemInit();
void App_SoundTick();
void App_SoundSystemQuit();
