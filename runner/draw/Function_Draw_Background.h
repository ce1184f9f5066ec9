// The draw_background family.
#pragma once

void InitBackgroundDrawFunctions();
