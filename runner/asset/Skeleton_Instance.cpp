// Per-instance skeleton state: tracks, skins, attachments, posing and collision.
#include "core/Core_Seams.h"
#include "asset/Asset_Seams.h"
#include "asset/Skeleton_Instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset/Skeleton_Retire.h"
#include "asset/Skeleton_Sprite.h"
#include "asset/Sprite_Class.h"
#include "core/Console.h"
#include "data/DS_Tables.h"
#include "gfx/TexturePage.h"


// Animation lengths turn into frame counts at this rate: 1.5 seconds at 30 per second make 45
// frames. The rate is asked for at each call, not kept.
int32_t Skeleton_FramesPerSecond() { return g_CoreSeam.frameRate(); }

// A holder without data leaves the state without a skeleton. It is linked in the registry all the
// same, and Update then does nothing.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* holder) : holder_(holder) {
    SkeletonRegistry::Link(this);
    if (holder != nullptr && holder->data != nullptr) Create(holder->data.get());
}

CSkeletonInstance::~CSkeletonInstance() {
    // A retired state is not unlinked here.
    if (!retired_) SkeletonRegistry::Unlink(this);
    // owner_ is the address of the owner's own pointer. It is cleared only while it still leads
    // here, so an owner that already holds another state keeps it.
    if (owner_ != nullptr && *owner_ == this) *owner_ = nullptr;
    Free();
}

// Builds the working objects over the shared data, which is only pointed at and so has to outlive
// this state. The first animation starts looping on track 0. The default skin is set before the
// slots go to their setup pose, the order SetSkin and CopyFrom keep as well.
void CSkeletonInstance::Create(const CSkSkeletonData* skeletonData) {
    data = skeletonData;
    skeleton = std::make_unique<CSkSkeleton>(data);
    if (!skeleton->bones.empty()) {
        // The root bone's own scale is kept because Update overwrites that bone's scale with the
        // caller's scale times this base.
        baseXScale = skeleton->bones[0].data->scaleX;
        baseYScale = skeleton->bones[0].data->scaleY;
    }
    state = std::make_unique<CSkAnimationState>(data);
    if (!data->animations.empty()) {
        currentAnimation = &data->animations[0];
        state->SetAnimation(0, currentAnimation, true);
    }
    if (data->defaultSkin != nullptr) skeleton->SetSkinByName(data->defaultSkin->name);
    skeleton->SetSlotsToSetupPose();
    bounds = std::make_unique<CSkBounds>();
}

// The skeleton goes before the sprite attachments, because its slots may point at them without
// owning them.
void CSkeletonInstance::Free() {
    state.reset();
    bounds.reset();
    skeleton.reset();
    spriteAttachments.clear();
    currentAnimation = nullptr;
}

// A null name means the first animation; an unknown one leaves the current animation running.
void CSkeletonInstance::SetAnimation(const char* name) {
    if (data == nullptr) return;
    const SSkAnimation* a =
        name == nullptr ? (data->animations.empty() ? nullptr : &data->animations[0]) : data->FindAnimation(name);
    if (a == nullptr) return;
    currentAnimation = a;
    // Update counts its steps from lastFrame, so a new animation has to start from 0.
    lastFrame = 0;
    state->SetAnimation(0, a, true);
}

void CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
    if (data == nullptr || track < 0) return;
    const SSkAnimation* a = nullptr;
    if (name == nullptr) {
        // Only track 0 has a default; another track needs a name.
        if (track != 0 || data->animations.empty()) return;
        a = &data->animations[0];
    } else {
        a = data->FindAnimation(name);
    }
    if (a == nullptr) return;
    // Track 0 sets the length that Update and UpdateAtTime turn into frames, so the other tracks
    // leave currentAnimation and lastFrame alone.
    if (track == 0) {
        lastFrame = 0;
        currentAnimation = a;
    }
    state->SetAnimation(track, a, true);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (state != nullptr && track >= 0 && size_t(track) < state->tracks.size()) state->ClearTrack(track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
    if (data == nullptr || from == nullptr || to == nullptr) return;
    state->SetMix(data->FindAnimation(from), data->FindAnimation(to), seconds);
}

void CSkeletonInstance::SetSkin(const char* name) {
    if (skeleton == nullptr) return;
    if (name != nullptr)
        skeleton->SetSkinByName(name);
    else if (data->defaultSkin != nullptr)
        skeleton->SetSkinByName(data->defaultSkin->name);
    // Runs even when no skin was found to set. Attachments chosen for single slots have to be set
    // after this, as CopyFrom does.
    skeleton->SetSlotsToSetupPose();
}

// Looks through all the skins in order, not just the current one, and then through the sprite
// attachments, so a skin's attachment wins over a sprite's of the same name. A null or unknown
// attachment name empties the slot.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment) {
    if (skeleton == nullptr || slotName == nullptr) return;
    const int32_t slot = data->FindSlot(slotName);
    if (slot < 0) return;
    const SSkAttachment* found = nullptr;
    if (attachment != nullptr) {
        for (const auto& skin : data->skins)
            if ((found = skin->Find(slot, attachment)) != nullptr) break;
        for (size_t i = 0; found == nullptr && i < spriteAttachments.size(); ++i)
            if (spriteAttachments[i].attachment->name == attachment) found = spriteAttachments[i].attachment.get();
    }
    skeleton->slots[size_t(slot)].attachment = found;
}

std::string CSkeletonInstance::GetAnimation(int32_t track) const {
    const CSkAnimationState::Track* t = state != nullptr ? state->Current(track) : nullptr;
    return t != nullptr && t->animation != nullptr ? t->animation->name : "";
}

std::string CSkeletonInstance::GetSkin() const {
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : "";
}

std::string CSkeletonInstance::GetAttachment(const char* slotName) const {
    if (skeleton == nullptr || slotName == nullptr) return "";
    const int32_t slot = data->FindSlot(slotName);
    if (slot < 0) return "";
    const SSkAttachment* a = skeleton->slots[size_t(slot)].attachment;
    return a != nullptr ? a->name : "";
}

// Writes the bone's local values and the world values as the last UpdateWorldTransform left them.
// A bone without a parent leaves any "parent" entry in the map as it was.
bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t map) const {
    if (skeleton == nullptr || boneName == nullptr || DS_GetMap(map) == nullptr) return false;
    const int32_t index = data->FindBone(boneName);
    if (index < 0) return false;
    const SSkBone& b = skeleton->bones[size_t(index)];
    const std::pair<const char*, float> values[] = {{"x", b.x},
                                                    {"y", b.y},
                                                    {"angle", b.rotation},
                                                    {"xscale", b.scaleX},
                                                    {"yscale", b.scaleY},
                                                    {"worldX", b.worldX},
                                                    {"worldY", b.worldY},
                                                    {"worldAngle", b.worldRotation},
                                                    {"worldScaleX", b.worldScaleX},
                                                    {"worldScaleY", b.worldScaleY}};
    for (const auto& [key, value] : values) Skeleton_MapSetReal(map, key, value);
    if (b.parent >= 0) Skeleton_MapSetText(map, "parent", data->bones[size_t(b.parent)].name.c_str());
    return true;
}

// Takes the local values only, as the world ones are worked out from them. Called from the pose
// event in Update, a change still reaches this pose, because the world transform comes after the
// event. On the root bone a new angle or scale does not last: the next Update finds it differs
// from its arguments and writes those back.
bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t map) {
    if (skeleton == nullptr || boneName == nullptr || DS_GetMap(map) == nullptr) return false;
    const int32_t index = data->FindBone(boneName);
    if (index < 0) return false;
    SSkBone& b = skeleton->bones[size_t(index)];
    Skeleton_MapReal(map, "x", &b.x);
    Skeleton_MapReal(map, "y", &b.y);
    Skeleton_MapReal(map, "angle", &b.rotation);
    Skeleton_MapReal(map, "xscale", &b.scaleX);
    Skeleton_MapReal(map, "yscale", &b.scaleY);
    return true;
}

void CSkeletonInstance::CreateSpriteAttachment(const char* name, int32_t page, float u, float v, float u2, float v2,
                                               float width, float height, float x, float y, float xscale, float yscale,
                                               float rotation) {
    // The attachment draws from the sprite's own page: it shares the page
    // and never frees it (the sprite does).
    SpriteAttachment made;
    // The plain parameters are kept beside the attachment so that CopyFrom can build the same one
    // for another state.
    made.page = page, made.u = u, made.v = v, made.u2 = u2, made.v2 = v2, made.width = width, made.height = height;
    made.x = x, made.y = y, made.xscale = xscale, made.yscale = yscale, made.rotation = rotation;
    auto a = std::make_unique<SSkAttachment>();
    a->type = SkAttachmentType::Region;
    a->name = name != nullptr ? name : "";
    a->texture = page;
    a->regionU = u, a->regionV = v, a->regionU2 = u2, a->regionV2 = v2;
    // The region counts as untrimmed: its original size equals its size, with fractions cut off.
    a->regionWidth = a->regionOriginalWidth = int32_t(width);
    a->regionHeight = a->regionOriginalHeight = int32_t(height);
    a->x = x, a->y = y, a->scaleX = xscale, a->scaleY = yscale, a->rotation = rotation;
    a->width = width, a->height = height;
    // These two derive from the fields above, so they come after the last of them is set.
    a->UpdateOffset();
    a->UpdateUVs();
    made.attachment = std::move(a);
    // The attachment is held by pointer, so slots that refer to it stay good when this vector
    // grows.
    spriteAttachments.push_back(std::move(made));
}

void Skeleton_AttachmentCreate(CSkeletonInstance* state, const char* name, const CSprite* sprite, int32_t frame,
                               float x, float y, float xscale, float yscale, float rotation) {
    if (state == nullptr || sprite == nullptr) return;
    // A sprite without texture page entries has no page to draw from, so it is refused with a
    // console message.
    if (sprite->frameEntries.empty() || sprite->frameCount <= 0) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite->name != nullptr ? sprite->name : "");
        return;
    }
    // A frame past the last wraps round: frame 7 of a sprite with 3 frames is frame 1.
    const TexturePageEntry* e = sprite->FrameEntry(frame % sprite->frameCount);
    if (e == nullptr) return;
    const int32_t page = e->page;
    // The factors turn page pixels into texture coordinates: at 1/256 a source x of 64 becomes
    // 0.25.
    const float tw = TexturePage_GetUVWidth(page), th = TexturePage_GetUVHeight(page);
    state->CreateSpriteAttachment(name, page, float(e->sourceX) * tw, float(e->sourceY) * th,
                                  float(e->sourceX + e->sourceWidth) * tw, float(e->sourceY + e->sourceHeight) * th,
                                  float(sprite->width), float(sprite->height), x, y, xscale, yscale, rotation);
}

// Rebuilds this state from the other's data and replays its choices in an order that matters:
// skin, setup pose, sprite attachments, then the slots, whose attachments SetAttachment finds by
// name. Of the animations only that of track 0 is taken over. Since Free comes first, the other
// must not be this state itself.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& other) {
    Free();
    if (other.data == nullptr) return;
    Create(other.data);
    const std::string animation = other.GetAnimation(0);
    SetAnimationOnTrack(animation.empty() ? nullptr : animation.c_str(), 0);
    std::string skin = other.GetSkin();
    if (skin.empty() && data->defaultSkin != nullptr) skin = data->defaultSkin->name;
    skeleton->SetSkinByName(skin);
    skeleton->SetSlotsToSetupPose();
    for (const SpriteAttachment& s : other.spriteAttachments)
        CreateSpriteAttachment(s.attachment->name.c_str(), s.page, s.u, s.v, s.u2, s.v2, s.width, s.height, s.x, s.y,
                               s.xscale, s.yscale, s.rotation);
    for (size_t i = 0; i < skeleton->slots.size() && i < other.skeleton->slots.size(); ++i) {
        const SSkAttachment* a = other.skeleton->slots[i].attachment;
        SetAttachment(data->slots[i].name.c_str(), a != nullptr ? a->name.c_str() : nullptr);
    }
    state->mixes = other.state->mixes;
    drawCollision = other.drawCollision;
    if (other.skeleton->bones.empty()) return;
    const SSkBone& root = other.skeleton->bones[0];
    skeleton->x = -other.skeleton->x;  // so that the pose counts as changed
    // Update multiplies by the base scale, so the root's scale is divided by it first: a root
    // scale of 3 over a base of 2 is passed as 1.5. As lastFrame is 0 here, the animation runs
    // forward to the other's frame.
    Update(other.lastFrame, other.skeleton->x, other.skeleton->y, root.scaleX / baseXScale, root.scaleY / baseYScale,
           root.rotation);
}

// Poses the skeleton for a frame and a placement, runs the pose event if one is given, then
// refreshes the world transform and the collision bounds. False means that the state is retired
// and must not be used further; a state without a skeleton answers true with nothing done.
bool CSkeletonInstance::Update(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                               const std::function<void()>& onInstance) {
    if (skeleton == nullptr || retired_) return !retired_;
    // The root takes the size of the scale and the flip flags take its sign: a scale of -2 on a
    // base of 1 gives a root scale of 2 and flipX set.
    const float sx = std::fabs(xscale * baseXScale), sy = std::fabs(baseYScale * yscale);
    SSkBone* root = skeleton->bones.empty() ? nullptr : &skeleton->bones[0];
    // Compares with what the last pose wrote, so repeated calls with the same frame and placement
    // do not advance the animation again.
    const bool stale = !posed || frame != lastFrame || x != skeleton->x || y != skeleton->y ||
                       (root != nullptr && (sx != root->scaleX || sy != root->scaleY || angle != root->rotation));
    if (stale) {
        const double duration = currentAnimation != nullptr ? currentAnimation->duration : 0.0;
        const int32_t n = int32_t(double(Skeleton_FramesPerSecond()) * duration + 0.5);
        if (n > 0) {
            // The state can only be moved on by a time step, so the frames become steps forward,
            // round the loop if need be. With n = 45, going from 40 to 47 gives f = 2, l = 40 and
            // 2 - 40 + 45 = 7 steps. Going back from 5 to 3 takes 43 steps forward.
            const int32_t f = frame % n, l = lastFrame % n;
            const int32_t steps = f - l + (f < l ? n : 0);
            state->Update(float(double(steps) / n * duration));
            state->Apply(*skeleton);
        }
        // Without a playable animation the frame and placement are still taken over.
        lastFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->flipX = xscale * baseXScale < 0;
        skeleton->flipY = baseYScale * yscale < 0;
        // Written after Apply, so that the instance's scale and angle replace whatever the
        // animation gave the root.
        if (root != nullptr) root->scaleX = sx, root->scaleY = sy, root->rotation = angle;
        posed = true;
    }
    // An event that causes another Update of this same state does not start the event again.
    const bool runEvent = onInstance && !inPoseEvent_;
    // With nothing changed, the world transform and bounds from last time still hold. After an
    // event they are worked out again, as it may have moved bones.
    if (!stale && !runEvent) return true;
    if (runEvent) {
        inPoseEvent_ = true;
        Skeleton_PoseEventBegin();
        onInstance();
        // The event may have retired this state: it stays in memory until the
        // outermost pose event is over, which may be now.
        const bool retired = retired_;
        if (!retired) inPoseEvent_ = false;
        Skeleton_PoseEventEnd();
        // This state may be freed by now, so the local copy is tested and no member is touched.
        if (retired) return false;
    }
    // The bounds are taken from the skeleton once its bones have their world positions, so this
    // order must stay.
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton);
    return true;
}

void CSkeletonInstance::UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle) {
    const double duration = currentAnimation != nullptr ? currentAnimation->duration : 0.0;
    // Written as a negation so that a NaN duration also ends here, before it is divided by.
    if (!(duration > 0)) {
        Update(0, x, y, xscale, yscale, angle);
        return;
    }
    const int32_t n = int32_t(double(Skeleton_FramesPerSecond()) * duration + 0.5);
    // Rounds to the nearest frame: 0.5 seconds of a 1.5 second animation with 45 frames is frame
    // 15. Times past the end need no care, as Update wraps the frame.
    Update(int32_t(double(n) * (double(time) / duration) + 0.5), x, y, xscale, yscale, angle);
}

// The box is left, top, right, bottom, rounded, so 10.6 gives 11. Without polygons the answer is
// false and the box is left as it was.
bool CSkeletonInstance::GetBoundingBox(int32_t* box, int32_t frame, float x, float y, float xscale, float yscale,
                                       float angle) {
    Update(frame, x, y, xscale, yscale, angle);
    if (bounds == nullptr || bounds->polygons.empty()) return false;
    box[0] = int32_t(bounds->minX + 0.5f);
    box[1] = int32_t(bounds->minY + 0.5f);
    box[2] = int32_t(bounds->maxX + 0.5f);
    box[3] = int32_t(bounds->maxY + 0.5f);
    return true;
}

// Like the other collision tests, this poses the skeleton at the given placement first, because
// the bounds follow the last pose. The pose stays there afterwards, and a later Update with
// another placement replaces it.
bool CSkeletonInstance::CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py) {
    Update(frame, x, y, xscale, yscale, angle);
    return bounds != nullptr && bounds->ContainsPoint(px, py);
}

bool CSkeletonInstance::CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
    Update(frame, x, y, xscale, yscale, angle);
    return bounds != nullptr && bounds->IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2) {
    Update(frame, x, y, xscale, yscale, angle);
    if (bounds == nullptr) return false;
    // Tries a diagonal and then the four sides. The diagonal can meet a polygon that lies inside
    // the rectangle, where no side crosses it.
    return bounds->IntersectsSegment(x1, y1, x2, y2) || bounds->IntersectsSegment(x1, y1, x2, y1) ||
           bounds->IntersectsSegment(x2, y1, x2, y2) || bounds->IntersectsSegment(x2, y2, x1, y2) ||
           bounds->IntersectsSegment(x1, y2, x1, y1);
}

// Both skeletons are posed before the other's polygon edges are tried one by one against the
// bounds of this one.
bool CSkeletonInstance::CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY,
                                        float otherXScale, float otherYScale, float otherAngle) {
    if (other == nullptr || bounds == nullptr) return false;
    Update(frame, x, y, xscale, yscale, angle);
    other->Update(otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle);
    if (other->bounds == nullptr) return false;
    for (const std::vector<float>& p : other->bounds->polygons) {
        // The points are x, y pairs, so 8 numbers make 4 points. The modulo closes the polygon:
        // its last edge runs from point 3 back to point 0.
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (bounds->IntersectsSegment(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1])) return true;
        }
    }
    return false;
}

// Goes through the whole pixels where the skeleton's bounds and the sprite's box overlap and
// answers true at the first one that lies both on the sprite and in a polygon. A scale of 0 is
// refused because the mapping divides by it.
bool CSkeletonInstance::CollideSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      const CSprite* sprite, int32_t spriteFrame, const int32_t* box, float sx,
                                      float sy, float sxscale, float syscale, float sangle) {
    if (sprite == nullptr || bounds == nullptr || sxscale == 0 || syscale == 0) return false;
    Update(frame, x, y, xscale, yscale, angle);
    // Has to come before the masks are looked at below.
    sprite->UnpackMasks();
    if (sprite->frameCount <= 0) return false;
    // The negated angle turns a room pixel back into the sprite's own axes. For a sprite at 90
    // degrees, a pixel 10 above its position lands about 10 to the right of its origin.
    const float a = -sangle * 0.017453292f;
    const float s = std::sin(a), c = std::cos(a);
    // The box is left, top, right, bottom with both ends included; without an overlap the loops do
    // not run.
    const int32_t left = std::max(int32_t(bounds->minX), box[0]), right = std::min(box[2], int32_t(bounds->maxX));
    const int32_t top = std::max(int32_t(bounds->minY), box[1]), bottom = std::min(box[3], int32_t(bounds->maxY));
    // With no mask the sprite's whole rectangle counts as solid. The modulo by the number of masks
    // lets frames share masks when there are fewer of them.
    const std::vector<uint8_t>* mask = nullptr;
    if (sprite->HasMasks() && !sprite->masks.empty())
        mask = &sprite->masks[size_t(sprite->WrapFrame(spriteFrame)) % sprite->masks.size()];
    for (int32_t X = left; X <= right; ++X)
        for (int32_t Y = top; Y <= bottom; ++Y) {
            const int32_t lx =
                int32_t((s * (float(Y) - sy) + c * (float(X) - sx)) * (1.0f / sxscale)) + sprite->xOrigin;
            const int32_t ly =
                int32_t((c * (float(Y) - sy) - s * (float(X) - sx)) * (1.0f / syscale)) + sprite->yOrigin;
            if (lx < 0 || ly < 0 || lx >= sprite->width || ly >= sprite->height) continue;
            // The mask has one byte for each pixel, row by row: at a width of 32, pixel (5, 2) is
            // byte 69.
            if (mask != nullptr && (*mask)[size_t(ly) * size_t(sprite->width) + size_t(lx)] == 0) continue;
            if (bounds->ContainsPoint(float(X), float(Y))) return true;
        }
    return false;
}

// Tests the whole pixels shared by the ellipse's rectangle and the skeleton's bounds, and answers
// true at the first that is inside both the ellipse and a polygon.
bool CSkeletonInstance::CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       float fx1, float fy1, float fx2, float fy2) {
    if (bounds == nullptr) return false;
    Update(frame, x, y, xscale, yscale, angle);
    const int32_t x1 = int32_t(fx1), y1 = int32_t(fy1), x2 = int32_t(fx2), y2 = int32_t(fy2);
    // Centre and radii in whole pixels: a rectangle from 10 to 30 has its centre at 20 and a
    // radius of 10.
    const int32_t cx = (x1 + x2) / 2, rx = (x2 - x1) / 2, cy = (y1 + y2) / 2, ry = (y2 - y1) / 2;
    // A rectangle under two pixels across has no radius to divide by.
    if (rx == 0 || ry == 0 || (!(xscale == 1.0f && yscale == 1.0f) && (xscale == 0 || yscale == 0))) return false;
    const int32_t w = int32_t(bounds->maxX - bounds->minX), h = int32_t(bounds->maxY - bounds->minY);
    // The placement measured from the bounds' top left corner, so that x - ox gives minX again.
    const float ox = x - bounds->minX, oy = y - bounds->minY;
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    const double a = -double(angle) * 3.14159265358979323846 / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    for (int32_t X = std::max(x1, int32_t(bounds->minX)); X <= std::min(x2, int32_t(bounds->maxX)); ++X)
        for (int32_t Y = std::max(y1, int32_t(bounds->minY)); Y <= std::min(y2, int32_t(bounds->maxY)); ++Y) {
            // Offsets are measured in radii, so a sum of squares above 1 is outside: with both
            // radii 10, an offset of (6, 8) gives exactly 1 and still counts.
            const double ex = double(X - cx) / rx, ey = double(Y - cy) / ry;
            if (ex * ex + ey * ey > 1.0) continue;
            bool pass;
            if (plain) {
                // The pixel's place within the bounds, which has to lie inside their width and
                // height.
                const int32_t px = X - int32_t(x - ox - 0.5f), py = Y - int32_t(y - oy - 0.5f);
                pass = px >= 0 && px < w && py >= 0 && py < h;
            } else {
                const double px = std::floor((s * (Y - y) + c * (X - x)) / xscale + ox);
                const double py = std::floor((c * (Y - y) - s * (X - x)) / yscale + oy);
                pass = px >= 0 && px < w && py >= 0 && py < h;
            }
            // The box test only narrows the choice; the polygons decide.
            if (pass && bounds->ContainsPoint(float(X), float(Y))) return true;
        }
    return false;
}
