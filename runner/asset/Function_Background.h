// The background built-ins (queries, makers and changers, saving, textures)
// and the draw_background family.
#pragma once

void InitBackgroundFunctions();
