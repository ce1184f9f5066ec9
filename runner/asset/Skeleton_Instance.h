// The animation state of one skeleton: its own skeleton, tracks and bounding
// polygons over a sprite's shared skeleton data; posing for a frame number,
// position, scale and angle; the bone state; attachments made from sprite
// frames; the bounding box and the collision tests of the posed skeleton.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset/Skeleton_Kit.h"

class CSkeletonSprite;
class CSprite;

// The frames per second that turn frame numbers into animation time (g_AssetSeam's).
int32_t Skeleton_FramesPerSecond();

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(CSkeletonSprite* holder);
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    ~CSkeletonInstance();

    int32_t lastFrame = 0;
    bool posed = false;  // a state never posed has no world transform yet
    bool drawCollision = false;
    float baseXScale = 1, baseYScale = 1;
    std::unique_ptr<CSkSkeleton> skeleton;
    std::unique_ptr<CSkBounds> bounds;
    const SSkAnimation* currentAnimation = nullptr;
    std::unique_ptr<CSkAnimationState> state;
    const CSkSkeletonData* data = nullptr;

    // An attachment made from a sprite frame, with what made it (to remake it in a copy).
    struct SpriteAttachment {
        std::unique_ptr<SSkAttachment> attachment;
        int32_t page = 0;
        float u = 0, v = 0, u2 = 0, v2 = 0, width = 0, height = 0;
        float x = 0, y = 0, xscale = 1, yscale = 1, rotation = 0;
    };
    std::vector<SpriteAttachment> spriteAttachments;

    CSkeletonSprite* Holder() const { return holder_; }
    // The pointer that owns this state (an instance's), cleared when the state
    // is retired (Skeleton_Retire.h); none for a state made for one draw.
    void SetOwner(CSkeletonInstance** owner) { owner_ = owner; }
    CSkeletonInstance** Owner() const { return owner_; }
    // Taken off its owner: kept in memory until the next safe point, never
    // posed, drawn or copied again.
    bool Retired() const { return retired_; }
    void Create(const CSkSkeletonData* skeletonData);
    void Free();
    void CopyFrom(const CSkeletonInstance& other);

    // Null names take the first animation or the default skin.
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    void SetSkin(const char* name);
    void SetAttachment(const char* slot, const char* attachment);
    std::string GetAnimation(int32_t track) const;
    std::string GetSkin() const;
    std::string GetAttachment(const char* slot) const;
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    void CreateSpriteAttachment(const char* name, int32_t page, float u, float v, float u2, float v2, float width,
                                float height, float x, float y, float xscale, float yscale, float rotation);

    // Poses the skeleton. `onInstance`, when given, runs on every call (the
    // instance's pose event) before the world transform is brought up to date;
    // without it an unchanged pose does nothing. A pose asked for from inside
    // the event runs no event. False when the event retired this state (a new
    // sprite, a new object, the sprite deleted): nothing more is done with it,
    // and the caller must not touch it again (it may be freed already).
    bool Update(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                const std::function<void()>& onInstance = {});
    void UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle);

    bool GetBoundingBox(int32_t* box, int32_t frame, float x, float y, float xscale, float yscale, float angle);
    bool CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
    bool CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                        float x2, float y2);
    bool CollideSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle, const CSprite* sprite,
                       int32_t spriteFrame, const int32_t* spriteBox, float spriteX, float spriteY, float spriteXScale,
                       float spriteYScale, float spriteAngle);
    bool CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY, float otherXScale,
                         float otherYScale, float otherAngle);

private:
    friend struct SkeletonRegistry;
    friend void Skeleton_Retire(CSkeletonInstance* state);
    friend void Skeleton_RetireSprite(CSkeletonSprite* holder);
    CSkeletonSprite* holder_;
    CSkeletonInstance** owner_ = nullptr;
    bool retired_ = false;
    bool inPoseEvent_ = false;
    // Every state not yet retired, so that the states over a sprite's data can
    // be found when the sprite goes.
    CSkeletonInstance* liveNext_ = nullptr;
    CSkeletonInstance* livePrevious_ = nullptr;
};

// skeleton_attachment_create: a region attachment from a sprite frame; a
// sprite without frame entries is refused with a message.
void Skeleton_AttachmentCreate(CSkeletonInstance* state, const char* name, const CSprite* sprite, int32_t frame,
                               float x, float y, float xscale, float yscale, float rotation);
