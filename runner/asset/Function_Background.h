// The background built-ins (queries, makers and changers, saving, textures);
// the draw_background family is draw/Function_Draw_Background.h.
#pragma once

void InitBackgroundFunctions();
