// The light built-ins of the 3D group.
#pragma once

// Without layers: d3d_light_define_ambient .. d3d_light_enable and
// d3d_set_lighting. In layer mode: the draw_light_ names, draw_set_lighting
// and the readers draw_get_lighting, draw_light_get_ambient, draw_light_get.
void InitLightFunctions(bool layerMode);
