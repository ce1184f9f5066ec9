// The minimum, maximum and average frames per second written to the log at shut-down.
// Not built yet: the entry says so once.
#pragma once

void Display_DumpFrameStats();
