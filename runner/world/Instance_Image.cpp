#include "world/Instance_Image.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "asset/Sprite_Main.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"

namespace {

constexpr int32_t OTHER_ANIMATION_END = 7;

}  // namespace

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
