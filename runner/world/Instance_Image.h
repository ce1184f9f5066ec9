// Advancing an instance's image by its speed, with the animation-end event when it wraps.
#pragma once

class CInstance;

void Instance_AdvanceImage(CInstance* instance);
