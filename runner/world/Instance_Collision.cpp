// Geometric tests of one instance against a point, a rectangle, an ellipse,
// a segment or another instance: the integer box first, then, for precise
// testing of a precise mask, the sprite's mask, or the bounding polygons of
// a skeleton sprite's posed skeleton.
#include <algorithm>
#include <cmath>

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Retire.h"
#include "asset/Skeleton_Sprite.h"
#include "asset/Sprite_Main.h"
#include "world/Collision_Boxes.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/RunState.h"
#include "core/Profiler.h"

namespace {

// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2 and 3.5 gives 4;
// the conversion then turns NaN into 0 and holds huge values inside the 32-bit range.
int32_t RoundToInt(float v) { return Coordinate_ToInt32(std::nearbyint(v)); }

// The instance's position as the mask routines take it.
int32_t PlacedCoordinate(float v) {
    // With the spatial index on, the position is truncated towards zero, otherwise rounded: an x
    // of 10.7 places the mask at 10 or at 11, and -0.6 at 0 or at -1.
    if (g_OptionInstanceSpatialIndex) return Coordinate_ToInt32(v);
    return RoundToInt(v);
}

// The mask sprite: that of mask_index when set, else that of sprite_index;
// it counts only when it exists and has a frame.
const CSprite* MaskSprite(const CInstance* instance) {
    // A mask_index of 0 or more is final: when it names no usable sprite the result is null, with
    // no falling back to sprite_index.
    const int32_t index = (instance->maskIndex >= 0) ? instance->maskIndex : instance->spriteIndex;
    const CSprite* sprite = Sprite_Data(index);
    return (sprite != nullptr && sprite->frameCount > 0) ? sprite : nullptr;
}

// Truncated, so an image_index of 2.9 is frame 2. The number is not wrapped to the sprite's frame
// count here.
int32_t Frame(const CInstance* instance) { return Coordinate_ToInt32(instance->imageIndex); }

// First step of every test: a skeleton posed for the instance's frame and
// placement gives the instance its box (and makes it precise). The state, or
// none for an instance without a skeleton.
CSkeletonInstance* TakeSkeletonBox(CInstance* instance) {
    // Must run before the caller reads GetBoundingBox, since the pose may differ from the one the
    // stored box was made for.
    CSkeletonInstance* state = Instance_SkeletonState(instance);
    if (state == nullptr) return nullptr;
    int32_t box[4];
    // When the skeleton yields no box, the instance keeps its stored box and dirty flag, and the
    // caller's GetBoundingBox recomputes it if needed.
    if (state->GetBoundingBox(box, Frame(instance), instance->x, instance->y, instance->imageXScale,
                              instance->imageYScale, instance->imageAngle)) {
        std::copy(box, box + 4, instance->bbox);
        // Cleared so that the GetBoundingBox call that follows returns this posed box instead of
        // computing another over it.
        instance->bboxDirty = false;
        instance->preciseMask = true;
        CollisionBoxes_Note(instance);
    }
    return state;
}

// An instance with a skeleton against another instance: the two boxes, then
// the skeleton's polygons against the other's skeleton or mask.
bool CollisionSkeleton(CInstance* self, CSkeletonInstance* state, CInstance* other, bool precise) {
    // Only the other's box is posed here; both callers have already taken self's.
    CSkeletonInstance* otherState = TakeSkeletonBox(other);
    const int32_t* a = self->GetBoundingBox();
    const int32_t* b = other->GetBoundingBox();
    // Edges are inclusive pixels, so a right edge of 9 touches a left edge of 9 but not one of 10.
    // The sum is made in 64 bits because a right edge at the 32-bit maximum would overflow.
    if (b[0] >= int64_t{a[2]} + 1 || a[0] >= int64_t{b[2]} + 1 || b[1] >= int64_t{a[3]} + 1 ||
        a[1] >= int64_t{b[3]} + 1)
        return false;
    const CSprite* theirs = MaskSprite(other);
    if (theirs == nullptr) return false;
    // Self's precision is read from sprite_index, not from mask_index, because the skeleton state
    // is chosen by sprite_index as well.
    const CSprite* mine = Sprite_Data(self->spriteIndex);
    // One precise side is enough to go on to the polygons; when neither is precise, the
    // overlapping boxes decide.
    if (!precise || ((mine == nullptr || mine->preciseMask != 1) && theirs->preciseMask != 1)) return true;
    if (otherState != nullptr)
        return state->CollideSkeleton(Frame(self), self->x, self->y, self->imageXScale, self->imageYScale,
                                      self->imageAngle, otherState, Frame(other), other->x, other->y,
                                      other->imageXScale, other->imageYScale, other->imageAngle);
    // Skeletons take the unrounded positions of both sides; PlacedCoordinate serves only the mask
    // routines of plain sprites.
    return state->CollideSprite(Frame(self), self->x, self->y, self->imageXScale, self->imageYScale,
                                self->imageAngle, theirs, Frame(other), b, other->x, other->y, other->imageXScale,
                                other->imageYScale, other->imageAngle);
}

// Null for a missing sprite, a sprite of another kind or skeleton data not yet loaded, so callers
// treat all three as having no skeleton.
CSkeletonSprite* PosedHolder(int32_t spriteIndex) {
    CSprite* sprite = Sprite_Data(spriteIndex);
    CSkeletonSprite* holder = sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON ? sprite->skeleton : nullptr;
    return (holder != nullptr && holder->IsLoaded()) ? holder : nullptr;
}

}  // namespace

bool Sprite_IsPosedSkeleton(int32_t spriteIndex) { return PosedHolder(spriteIndex) != nullptr; }

bool Sprite_MayPoseSkeleton(int32_t spriteIndex) {
    const CSprite* sprite = Sprite_Data(spriteIndex);
    return sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON;
}

CSkeletonInstance* Instance_SkeletonState(CInstance* instance) {
    if (instance == nullptr) return nullptr;
    CSkeletonSprite* holder = PosedHolder(instance->spriteIndex);
    if (holder == nullptr) return nullptr;
    // The state belongs to one sprite's data, so a changed sprite_index drops it here, ahead of
    // the null test below that makes the new one in the same call.
    if (instance->skeleton != nullptr && instance->skeleton->Holder() != holder) Skeleton_Retire(instance->skeleton);
    if (instance->skeleton == nullptr) {
        instance->skeleton = new CSkeletonInstance(holder);
        // The state receives the address of the instance's own field, not a copy of the pointer.
        instance->skeleton->SetOwner(&instance->skeleton);
    }
    return instance->skeleton;
}

bool Ellipse_ContainsPoint(const int32_t* e, float px, float py) {
    // Summed in 64 bits so that far edges cannot overflow. For {0, 0, 5, 4} the centre is (2, 2)
    // and both half-axes are 2: (4, 2) gives exactly 1 and is inside, (5, 2) gives 2.25 and is
    // outside.
    const int64_t cx = (int64_t{e[0]} + e[2]) / 2, ax = (int64_t{e[2]} - e[0]) / 2;
    const int64_t cy = (int64_t{e[1]} + e[3]) / 2, ay = (int64_t{e[3]} - e[1]) / 2;
    // A half-axis of 0 divides to infinity, or to NaN at the centre itself; either way the final
    // comparison is false.
    const double qx = (static_cast<double>(px) - static_cast<double>(cx)) / static_cast<double>(ax);
    const double qy = (static_cast<double>(py) - static_cast<double>(cy)) / static_cast<double>(ay);
    return qx * qx + qy * qy <= 1.0;
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    CSkeletonInstance* state = TakeSkeletonBox(this);
    const int32_t* box = GetBoundingBox();
    // A box from 0 to 9 takes 9.5 but not 10. Deactivation is not looked at, so a caller that
    // wants only live instances must test that itself.
    if (Box_MissesPoint(box, px, py) || markedDeleted) return false;
    const CSprite* sprite = MaskSprite(this);
    // Without a mask sprite a point never hits, even when the test is not precise; the area and
    // line tests answer from the box before they look for the sprite.
    if (sprite == nullptr) return false;
    if (!precise || sprite->preciseMask != 1) return true;
    if (state != nullptr) return state->CollidePoint(Frame(this), x, y, imageXScale, imageYScale, imageAngle, px, py);
    return sprite->CollidePoint(Frame(this), box, PlacedCoordinate(x), PlacedCoordinate(y), imageXScale,
                                imageYScale, imageAngle, RoundToInt(px), RoundToInt(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    CSkeletonInstance* state = TakeSkeletonBox(this);
    const int32_t* box = GetBoundingBox();
    if (Box_MissesArea(box, x1, y1, x2, y2) || markedDeleted) return false;
    // This is the instance's own flag, which TakeSkeletonBox sets for a posed skeleton, whereas
    // the point test reads the sprite's.
    if (!precise || !preciseMask) return true;
    const CSprite* sprite = MaskSprite(this);
    if (sprite == nullptr) return false;
    // The corners may come in any order, so they are sorted; the skeleton test below gets the same
    // rounded rectangle as the mask test.
    const int32_t rect[4] = {RoundToInt(std::min(x1, x2)), RoundToInt(std::min(y1, y2)), RoundToInt(std::max(x1, x2)),
                             RoundToInt(std::max(y1, y2))};
    if (state != nullptr)
        return state->CollideRectangle(Frame(this), x, y, imageXScale, imageYScale, imageAngle, float(rect[0]),
                                       float(rect[1]), float(rect[2]), float(rect[3]));
    return sprite->CollideRectangle(Frame(this), box, PlacedCoordinate(x), PlacedCoordinate(y), imageXScale,
                                    imageYScale, imageAngle, rect);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    CSkeletonInstance* state = TakeSkeletonBox(this);
    const int32_t* box = GetBoundingBox();
    if (Box_MissesArea(box, x1, y1, x2, y2) || markedDeleted) return false;
    // An ellipse that rounds to no width or height, such as y from 4.2 to 4.4, would contain no
    // point at all, so it is tested as a rectangle.
    if (RoundToInt(x1) == RoundToInt(x2) || RoundToInt(y1) == RoundToInt(y2))
        return CollisionRectangle(x1, y1, x2, y2, precise);
    const int32_t e[4] = {RoundToInt(std::min(x1, x2)), RoundToInt(std::min(y1, y2)), RoundToInt(std::max(x1, x2)),
                          RoundToInt(std::max(y1, y2))};
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const bool centreOutsideX = cx < static_cast<float>(box[0]) || cx > static_cast<float>(box[2]);
    const bool centreOutsideY = cy < static_cast<float>(box[1]) || cy > static_cast<float>(box[3]);
    // Only a box lying diagonally from the centre can meet the ellipse's rectangle yet miss its
    // curve. For the ellipse {0, 0, 10, 10} and a box starting at (9, 9), the nearest corner gives
    // 0.64 + 0.64 = 1.28, so it misses. With the centre within the box's span on either axis, the
    // area test above is enough.
    if (centreOutsideX && centreOutsideY) {
        const float l = static_cast<float>(box[0]), t = static_cast<float>(box[1]);
        const float r = static_cast<float>(box[2]), b = static_cast<float>(box[3]);
        if (!Ellipse_ContainsPoint(e, l, t) && !Ellipse_ContainsPoint(e, l, b) && !Ellipse_ContainsPoint(e, r, t) &&
            !Ellipse_ContainsPoint(e, r, b))
            return false;
    }
    if (!precise || !preciseMask) return true;
    const CSprite* sprite = MaskSprite(this);
    if (sprite == nullptr) return false;
    if (state != nullptr)
        return state->CollideEllipse(Frame(this), x, y, imageXScale, imageYScale, imageAngle, float(e[0]), float(e[1]),
                                     float(e[2]), float(e[3]));
    return sprite->CollideEllipse(Frame(this), box, PlacedCoordinate(x), PlacedCoordinate(y), imageXScale,
                                  imageYScale, imageAngle, e);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    CSkeletonInstance* state = TakeSkeletonBox(this);
    const int32_t* box = GetBoundingBox();
    if (Box_MissesArea(box, x1, y1, x2, y2) || markedDeleted) return false;
    // Both coordinates swap together, so it stays the same segment, now running left to right as
    // the clipping expects.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip the segment to the box's columns; the rejection above keeps x1 < x2 here.
    const float left = static_cast<float>(box[0]);
    const float rightEdge = (static_cast<float>(box[2]) + 1.0f);
    // Example: (0, 0) to (20, 20) against the box {5, 0, 9, 4} is cut to (5, 5) here and to (10,
    // 10) at the right edge. Both ends are then at or below the bottom edge of 5, so it misses
    // although the areas overlap.
    if (left > x1) {
        y1 = (left - x1) * (y2 - y1) / (x2 - x1) + y1;
        x1 = left;
    }
    if (rightEdge < x2) {
        // Uses the start point as already clipped; it lies on the same line, so the slope is
        // unchanged.
        y2 = (rightEdge - x2) * (y2 - y1) / (x2 - x1) + y2;
        x2 = rightEdge;
    }
    const float top = static_cast<float>(box[1]);
    const float bottomEdge = (static_cast<float>(box[3]) + 1.0f);
    // Within the box's columns, a segment misses only when both ends are above or both below; ends
    // on opposite sides must cross the box.
    if ((y1 < top && y2 < top) || (y1 >= bottomEdge && y2 >= bottomEdge)) return false;
    if (!precise || !preciseMask) return true;
    const CSprite* sprite = MaskSprite(this);
    if (sprite == nullptr) return false;
    // From here on the clipped ends are used, not the caller's.
    if (state != nullptr) return state->CollideLine(Frame(this), x, y, imageXScale, imageYScale, imageAngle, x1, y1, x2, y2);
    return sprite->CollideLine(Frame(this), box, PlacedCoordinate(x), PlacedCoordinate(y), imageXScale, imageYScale,
                               imageAngle, RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2));
}

bool CInstance::Collision_Instance(CInstance* other, bool precise) {
    ProfileScope section(PROFILE_SECTION_COLLISION_INSTANCE);
    if (other == nullptr || other == this || markedDeleted || other->markedDeleted) return false;
    if (CSkeletonInstance* state = TakeSkeletonBox(this)) return CollisionSkeleton(this, state, other, precise);
    // Only the other has a skeleton, so the roles are swapped and its polygons are tested against
    // this instance's mask. Its box is posed first, as CollisionSkeleton expects of its first
    // instance.
    if (CSkeletonInstance* state = Instance_SkeletonState(other)) {
        TakeSkeletonBox(other);
        return CollisionSkeleton(other, state, this, precise);
    }
    const int32_t* a = GetBoundingBox();
    const int32_t* b = other->GetBoundingBox();
    if (Boxes_Apart(a, b)) return false;
    const CSprite* mine = MaskSprite(this);
    const CSprite* theirs = MaskSprite(other);
    // Both sides need a usable mask sprite, even when only the boxes are to be compared.
    if (mine == nullptr || theirs == nullptr) return false;
    if (!precise || (mine->preciseMask != 1 && theirs->preciseMask != 1)) return true;
    return mine->CollideSprite(Frame(this), a, PlacedCoordinate(x), PlacedCoordinate(y), imageXScale, imageYScale,
                               imageAngle, theirs, Frame(other), b, PlacedCoordinate(other->x),
                               PlacedCoordinate(other->y), other->imageXScale, other->imageYScale, other->imageAngle);
}
