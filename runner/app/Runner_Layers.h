// The wiring of the layers: the seams installed at start-up (Runner_RegisterLayers) and the program's
// own steps that join several layers (the main window with the game's caption, the graphics device with
// the command line's settings, the objects' and constants' preparation, freeing the rooms).
#pragma once

#include <cstdint>

void Runner_RegisterLayers();
bool App_CreateMainWindow(int32_t width, int32_t height, uint32_t infoFlags);
bool App_InitGraphics(int32_t width, int32_t height, uint32_t infoFlags);
bool App_PrepareObjects();
bool App_PrepareConstants();
void App_FreeRooms();
