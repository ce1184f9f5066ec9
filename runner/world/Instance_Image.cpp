#include "world/Instance_Image.h"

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
        double fps = g_GameSpeedTimer.GetFps();
        const CSprite* sprite = Sprite_Data(instance->spriteIndex);
        double playback = sprite != nullptr ? double(sprite->playbackSpeed) : 0.0;
        if (playback > 0.0 && fps != 0.0) index += playback / fps * instance->imageSpeed;
    } else {
        index += instance->imageSpeed;
    }
    int n = instance->GetImageNumber();
    bool wrapped = false;
    if (static_cast<int64_t>(index) >= n) {
        index -= n;
        wrapped = true;
    } else if (index < 0.0) {
        index += n;
        wrapped = true;
    }
    instance->imageIndex = static_cast<float>(index);
    if (wrapped) PerformEventOnInstance(instance, instance, EV_OTHER, OTHER_ANIMATION_END);
}
