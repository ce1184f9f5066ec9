#include "world/Instance_Image.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Kit.h"
#include "asset/Sprite_Main.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

constexpr int32_t OTHER_ANIMATION_END = 7;

// The frames a second that an animation's seconds are counted in: the game
// speed with the newer layout, else the room's speed (30 without a room).
double GameFramesPerSecond() {
    if (g_NewerLayout) return g_GameSpeedTimer.GetFps();
    return g_RunRoom != nullptr ? double(g_RunRoom->speed) : 30.0;
}

}  // namespace

// A skeleton's images are the frames of its current animation at the game's
// speed, so that image_index wraps (and the animation-end event comes) when
// the animation does; a bitmap or vector sprite has its stored frames.
int CInstance::GetImageNumber() {
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (sprite == nullptr) return 0;
    if (sprite->kind != SPRITE_KIND_SKELETON) return sprite->frameCount;
    const CSkeletonInstance* state = Instance_SkeletonState(this);
    const double seconds =
        state != nullptr && state->currentAnimation != nullptr ? double(state->currentAnimation->duration) : 0.0;
    const double frames = seconds * GameFramesPerSecond() + 0.5;
    // A rate or length that is no number, or beyond the integers, counts as no frames.
    return frames >= 1.0 && frames < 2147483648.0 ? int(frames) : 0;
}

void Instance_AdvanceImage(CInstance* instance) {
    double index = instance->imageIndex;
    if (g_NewerLayout) {
        // Any playback speed of an existing sprite moves the image, a
        // negative one backwards.
        double fps = g_GameSpeedTimer.GetFps();
        const CSprite* sprite = Sprite_Data(instance->spriteIndex);
        if (sprite != nullptr && fps != 0.0) index += double(sprite->playbackSpeed) / fps * instance->imageSpeed;
    } else {
        index += instance->imageSpeed;
    }
    int n = instance->GetImageNumber();
    bool wrapped = false;
    // Compared as a truncated double: an index that is no number or lies
    // beyond the integers has no integer part to cast.
    if (std::trunc(index) >= n) {
        index -= n;
        wrapped = true;
    } else if (index < 0.0) {
        index += n;
        wrapped = true;
    }
    if (std::isfinite(index)) index = std::clamp(index, -double(FLT_MAX), double(FLT_MAX));
    instance->imageIndex = static_cast<float>(index);
    if (wrapped) PerformEventOnInstance(instance, instance, EV_OTHER, OTHER_ANIMATION_END);
}
