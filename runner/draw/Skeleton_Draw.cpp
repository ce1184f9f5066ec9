// Posed skeletons drawn through the vertex batch.
#include "draw/Skeleton_Draw.h"

#include <algorithm>
#include <vector>

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Sprite.h"
#include "asset/Sprite_Main.h"
#include "draw/Draw_Primitives.h"
#include "draw/Draw_Room.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"

namespace {

// With a triangle list each group of three vertices stands alone, so a corner shared by two
// triangles is written twice.
constexpr int32_t kSkeletonTriangleList = 4;
// The number under EV_OTHER that Skeleton_Pose raises on the instance.
constexpr int32_t kPoseEvent = 58;

// The layout must stay at 24 bytes (12 of position, 4 of colour, 8 of texture coordinates), the
// stride handed to VertexBuffer_Allocate below.
struct SkVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Fractions are cut, not rounded (127.5 gives 127), and the clamp then bounds the result, so 300
// gives 255. The conversion comes first, so v has to fit an int32.
uint32_t SkByte(float v) { return uint32_t(std::clamp(int32_t(v), 0, 255)); }

// Writes one slot's attachment as plain triangles in the vertex batch. The slot must have an
// attachment, as Skeleton_Draw checks. `world` is scratch space shared by the slots of one draw,
// so its storage can be reused.
void SkEmitAttachment(const CSkSkeleton& skeleton, const SSkSlot& slot, uint32_t colour, float alpha,
                      std::vector<float>& world) {
    const SSkAttachment& a = *slot.attachment;
    if (a.type == SkAttachmentType::BoundingBox) return;
    GPUTexture* texture = a.texture >= 0 ? TexturePage_GetTexture(a.texture) : nullptr;
    if (texture == nullptr) return;
    // Slot, skeleton and caller's tint multiply together. The caller's colour has red in its low
    // byte while the vertex wants it at bit 16: with everything else at 1, colour 0x0000FF and
    // alpha 1 become 0xFFFF0000.
    const uint32_t red = SkByte(slot.r * skeleton.r * (float(colour & 0xFF) / 255.0f) * 255.0f);
    const uint32_t green = SkByte(slot.g * skeleton.g * (float((colour >> 8) & 0xFF) / 255.0f) * 255.0f);
    const uint32_t blue = SkByte(slot.b * skeleton.b * (float((colour >> 16) & 0xFF) / 255.0f) * 255.0f);
    const uint32_t alphaByte = SkByte(slot.a * skeleton.a * alpha * 255.0f);
    const uint32_t argb = alphaByte << 24 | red << 16 | green << 8 | blue;
    const float z = g_Transform.depth2D;
    skeleton.ComputeWorldVertices(slot, a, world);
    if (a.type == SkAttachmentType::Region) {
        // Corners bottom-left, top-left, top-right, bottom-right: triangles 2, 3, 4 and 4, 1, 2.
        static const int kOrder[6] = {1, 2, 3, 3, 0, 1};
        auto* v = static_cast<SkVertex*>(VertexBuffer_Allocate(kSkeletonTriangleList, texture, 24, 6));
        if (v == nullptr) return;
        for (int i = 0; i < 6; ++i) {
            const int c = kOrder[i];
            v[i] = SkVertex{world[size_t(c) * 2], world[size_t(c) * 2 + 1], z, argb, a.uvs[c * 2], a.uvs[c * 2 + 1]};
        }
        return;
    }
    // The triangles hold indices, which are expanded here: each one picks a position from `world`
    // and the matching pair from meshUVs.
    const size_t total = a.triangles.size();
    // The chunk size is a multiple of three, so no triangle is split between two allocations:
    // 70002 indices go out as 65535 and then 4467.
    constexpr size_t kChunk = 65535 / 3 * 3;
    for (size_t start = 0; start < total; start += kChunk) {
        const size_t n = std::min(kChunk, total - start);
        auto* v = static_cast<SkVertex*>(VertexBuffer_Allocate(kSkeletonTriangleList, texture, 24, uint32_t(n)));
        if (v == nullptr) return;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = a.triangles[start + k];
            v[k] = SkVertex{world[i * 2], world[i * 2 + 1], z, argb, a.meshUVs[i * 2], a.meshUVs[i * 2 + 1]};
        }
    }
}

}  // namespace

// The event is passed as a callback that Update runs, with the instance as both self and other.
// Without an instance no callback is passed.
bool Skeleton_Pose(CSkeletonInstance& state, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   CInstance* instance) {
    if (instance == nullptr) return state.Update(frame, x, y, xscale, yscale, angle);
    return state.Update(frame, x, y, xscale, yscale, angle,
                        [instance] { PerformEventOnInstance(instance, instance, EV_OTHER, kPoseEvent); });
}

void Skeleton_Draw(const CSkeletonInstance& state, uint32_t colour, float alpha) {
    if (state.skeleton == nullptr) return;
    CSkSkeleton& skeleton = *state.skeleton;
    // The skeleton belongs to the state by pointer, so this changes it even though the state is
    // const. It is set before the loop because the world vertices are computed in there.
    skeleton.yDown = true;
    std::vector<float> world;
    for (const SSkSlot& slot : skeleton.slots)
        if (slot.attachment != nullptr) SkEmitAttachment(skeleton, slot, colour, alpha, world);
}

// Reads the bounds as they stand in the state, so the state has to be posed first; without bounds
// nothing is drawn.
void Skeleton_DrawBoundsLines(const CSkeletonInstance& state) {
    if (state.bounds == nullptr) return;
    const CSkBounds& b = *state.bounds;
    DrawLineDirect(b.minX, b.minY, b.minX, b.maxY);
    DrawLineDirect(b.minX, b.maxY, b.maxX, b.maxY);
    DrawLineDirect(b.maxX, b.maxY, b.maxX, b.minY);
    DrawLineDirect(b.maxX, b.minY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The index wraps to close the outline: with four points, the last line runs from
            // point 3 back to point 0.
            const size_t j = (i + 1) % n;
            DrawLineDirect(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1]);
        }
    }
}

// Poses and draws in one go. When the instance's own state is used, the animation, skin and pose
// set here stay on it after the draw.
void Skeleton_DrawInstance(CSkeletonSprite* holder, const char* animation, const char* skin, int32_t frame, float x,
                           float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                           CInstance* instance) {
    if (holder == nullptr || !holder->IsLoaded()) return;
    CSkeletonInstance* own = Instance_SkeletonState(instance);
    // A state made for another holder cannot pose this one, so a temporary state takes its place.
    if (own != nullptr && own->Holder() != holder) own = nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (own == nullptr) temporary = std::make_unique<CSkeletonInstance>(holder);
    CSkeletonInstance& state = own != nullptr ? *own : *temporary;
    if (animation != nullptr) {
        if (state.GetAnimation(0) != animation) state.SetAnimation(animation);
    } else {
        state.SetAnimation(nullptr);
    }
    if (skin != nullptr) {
        if (state.GetSkin() != skin) state.SetSkin(skin);
    } else {
        state.SetSkin(nullptr);
    }
    // No instance is passed, so event 58 does not run and the result needs no check.
    Skeleton_Pose(state, frame, x, y, xscale, yscale, angle, nullptr);
    Skeleton_Draw(state, colour, alpha);
}

// The state lives only for this call, so nothing carries over from one draw to the next. It is
// posed by time instead of by frame.
void Skeleton_DrawInstanceTime(CSkeletonSprite* holder, const char* animation, const char* skin, float time, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (holder == nullptr || !holder->IsLoaded()) return;
    CSkeletonInstance state(holder);
    state.SetAnimation(animation);
    state.SetSkin(skin);
    state.UpdateAtTime(time, x, y, xscale, yscale, angle);
    Skeleton_Draw(state, colour, alpha);
}

void Skeleton_DrawCollision(CSkeletonSprite* holder, const char* animation, int32_t frame, float x, float y,
                            float xscale, float yscale, float angle) {
    if (holder == nullptr || !holder->IsLoaded()) return;
    CSkeletonInstance state(holder);
    state.SetAnimation(animation);
    Skeleton_Pose(state, frame, x, y, xscale, yscale, angle, nullptr);
    Skeleton_DrawBoundsLines(state);
}

// Only a state that matches the sprite's skeleton is posed with the event. Otherwise the null
// instance passed at the end makes Skeleton_DrawInstance look for no matching state of the drawn
// instance and skip the event.
void Skeleton_DrawSprite(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha) {
    if (sprite == nullptr) return;
    CInstance* instance = Draw_InstanceBeingDrawn();
    CSkeletonInstance* state = Instance_SkeletonState(instance);
    if (state != nullptr && state->Holder() == sprite->skeleton) {
        // The pose event took the state off the instance (another sprite or
        // object, the sprite deleted): this draw ends here, and the state is
        // not touched again; the instance's sprite now is posed by its next draw.
        if (!Skeleton_Pose(*state, frame, x, y, xscale, yscale, angle, instance)) return;
        Skeleton_Draw(*state, colour, alpha);
        // The outline comes after the skeleton so that it is drawn on top.
        if (state->drawCollision) Skeleton_DrawBoundsLines(*state);
        return;
    }
    Skeleton_DrawInstance(sprite->skeleton, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha,
                          nullptr);
}
