// Drawing skeletons: a posed skeleton's attachments through the vertex batch,
// its bounding polygons as lines, the default drawing of a skeleton sprite
// and the stateless draws of draw_skeleton, draw_skeleton_time and
// draw_skeleton_collision.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonInstance;
class CSkeletonSprite;
class CSprite;

// Poses for a frame; with an instance its other event 58 runs on every call.
// False when that event took the state off the instance: the state must not
// be touched again.
bool Skeleton_Pose(CSkeletonInstance& state, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   CInstance* instance);
// Colours are blue-green-red words, alpha 0..1.
void Skeleton_Draw(const CSkeletonInstance& state, uint32_t colour, float alpha);
void Skeleton_DrawBoundsLines(const CSkeletonInstance& state);
void Skeleton_DrawInstance(CSkeletonSprite* holder, const char* animation, const char* skin, int32_t frame, float x,
                           float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                           CInstance* instance);
void Skeleton_DrawInstanceTime(CSkeletonSprite* holder, const char* animation, const char* skin, float time, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void Skeleton_DrawCollision(CSkeletonSprite* holder, const char* animation, int32_t frame, float x, float y,
                            float xscale, float yscale, float angle);
// The drawing forms of a skeleton sprite (installed as the sprite's seam).
void Skeleton_DrawSprite(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
