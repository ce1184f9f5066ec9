#include "gfx/Graphics_FrameStats.h"

#include "gfx/Graphics_Device.h"

void Display_DumpFrameStats() {
    if (g_GraphicsHooks.printFrameStats != nullptr) g_GraphicsHooks.printFrameStats();
}
