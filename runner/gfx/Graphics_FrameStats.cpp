/*
 * Passes the request for frame statistics on to g_GraphicsSeam.printFrameStats.
 */
#include "gfx/Graphics_FrameStats.h"

#include "gfx/Graphics_Device.h"

void Display_DumpFrameStats() {
    g_GraphicsSeam.printFrameStats();
}
