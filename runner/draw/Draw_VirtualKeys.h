// Drawing the visible on-screen virtual keys over the frame.
#pragma once

void IO_DrawVirtualKeys();
