// Retired skeleton states and skeleton data, freed when no pose holds them.
#include "asset/Skeleton_Retire.h"

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Sprite.h"
#include "core/Retired_List.h"

namespace {

CSkeletonInstance* g_LiveStates = nullptr;
RetireHolders g_PoseEvents;
RetiredList<CSkeletonInstance> g_RetiredStates([](CSkeletonInstance* state) { delete state; });
RetiredList<CSkeletonSprite> g_RetiredSprites([](CSkeletonSprite* holder) { delete holder; });

}  // namespace

void SkeletonRegistry::Link(CSkeletonInstance* state) {
    state->livePrevious_ = nullptr;
    state->liveNext_ = g_LiveStates;
    if (g_LiveStates != nullptr) g_LiveStates->livePrevious_ = state;
    g_LiveStates = state;
}

void SkeletonRegistry::Unlink(CSkeletonInstance* state) {
    if (state->livePrevious_ != nullptr) state->livePrevious_->liveNext_ = state->liveNext_;
    else if (g_LiveStates == state) g_LiveStates = state->liveNext_;
    if (state->liveNext_ != nullptr) state->liveNext_->livePrevious_ = state->livePrevious_;
    state->liveNext_ = state->livePrevious_ = nullptr;
}

void Skeleton_Retire(CSkeletonInstance* state) {
    if (state == nullptr || state->retired_) return;
    state->retired_ = true;
    SkeletonRegistry::Unlink(state);
    CSkeletonInstance** owner = state->owner_;
    state->owner_ = nullptr;
    if (owner != nullptr && *owner == state) *owner = nullptr;
    // A state made for one draw lives on its caller's stack and goes with it
    // (it is only marked); an owned one is ours to free.
    if (owner == nullptr) return;
    g_RetiredStates.Retire(state, g_PoseEvents.Held());
}

void Skeleton_RetireSprite(CSkeletonSprite* holder) {
    if (holder == nullptr) return;
    for (CSkeletonInstance* state = g_LiveStates; state != nullptr;) {
        CSkeletonInstance* next = state->liveNext_;
        if (state->Holder() == holder) Skeleton_Retire(state);
        state = next;
    }
    g_RetiredSprites.Retire(holder, g_PoseEvents.Held());
}

void Skeleton_PoseEventBegin() { g_PoseEvents.Hold(); }

void Skeleton_PoseEventEnd() {
    if (!g_PoseEvents.Release()) return;
    // States first: they point into the data.
    g_RetiredStates.FreeKept();
    g_RetiredSprites.FreeKept();
}

size_t Skeleton_RetiredCount() { return g_RetiredStates.Count() + g_RetiredSprites.Count(); }
