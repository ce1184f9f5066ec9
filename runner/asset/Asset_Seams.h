// What the asset layer reaches above itself, in one table the program fills
// once at start-up (App_InstallSeams).
#pragma once

#include <cstdint>

#include "core/Hook.h"

class CSprite;
class TBitmap;

struct AssetSeam {
    // Draws a skeleton sprite posed for a frame. Kept as an up-call: the pose is the instance's the
    // drawing pass is drawing, and posing runs that instance's event (draw and world, above the sprites
    // every drawing path reaches). Unset: skeletons draw nothing.
    Hook<void(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
              uint32_t colour, float alpha)>
        drawSkeleton{"Skeleton_DrawSprite", false};
};
extern AssetSeam g_AssetSeam;
