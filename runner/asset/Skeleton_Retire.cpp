// Retired skeleton states and skeleton data, freed when no pose holds them.
#include "asset/Skeleton_Retire.h"

#include <vector>

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Sprite.h"

namespace {

CSkeletonInstance* g_LiveStates = nullptr;
int32_t g_PoseEventDepth = 0;
std::vector<CSkeletonInstance*> g_RetiredStates;
std::vector<CSkeletonSprite*> g_RetiredSprites;

void FreeRetired() {
    // States first: they point into the data. Freeing runs no game code, so
    // the lists do not grow meanwhile.
    std::vector<CSkeletonInstance*> states;
    states.swap(g_RetiredStates);
    for (CSkeletonInstance* state : states) delete state;
    std::vector<CSkeletonSprite*> sprites;
    sprites.swap(g_RetiredSprites);
    for (CSkeletonSprite* holder : sprites) delete holder;
}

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
    if (g_PoseEventDepth > 0) g_RetiredStates.push_back(state);
    else delete state;
}

void Skeleton_RetireSprite(CSkeletonSprite* holder) {
    if (holder == nullptr) return;
    for (CSkeletonInstance* state = g_LiveStates; state != nullptr;) {
        CSkeletonInstance* next = state->liveNext_;
        if (state->Holder() == holder) Skeleton_Retire(state);
        state = next;
    }
    if (g_PoseEventDepth > 0) g_RetiredSprites.push_back(holder);
    else delete holder;
}

void Skeleton_PoseEventBegin() { ++g_PoseEventDepth; }

void Skeleton_PoseEventEnd() {
    if (g_PoseEventDepth > 0 && --g_PoseEventDepth == 0) FreeRetired();
}

size_t Skeleton_RetiredCount() { return g_RetiredStates.size() + g_RetiredSprites.size(); }
