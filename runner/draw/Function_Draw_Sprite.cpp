/*
 * Draws sprites for scripts, either from explicit arguments or, in draw_self, from the calling
 * instance's own fields. The explicit handlers find the sprite from argument 0 through Drawable,
 * settle the frame from argument 1 through FrameArg, and forward the rest in order to a CSprite
 * method. Where a short form has no argument for them, white, g_DrawAlpha or a scale of 1 is
 * filled in. A missing sprite is reported and nothing is drawn.
 */
#include "draw/Function_Draw_Sprite.h"

#include <cmath>

#include "asset/Sprite_Main.h"
#include "core/Number_Checked.h"
#include "core/Error.h"
#include "core/Function.h"
#include "gfx/TexturePage.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Self_Kind.h"

namespace {

void Report(const char* text) { Error_Report(text, false); }

CSprite* Arg(TypedValue* args, int i) { return Sprite_Data(QBGetInt32(args, i)); }

// ---- Drawing ---------------------------------------------------------------

// The sprite to draw, or null after the report.
CSprite* Drawable(TypedValue* args) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr) Report("Trying to draw non-existing sprite.");
    return s;
}

// The frame argument: -1 (any negative) stands for the calling instance's image.
int32_t FrameArg(TypedValue* args, CInstance* self) {
    // Floor picks the frame, so 2.7 gives 2. The sign is tested before rounding, so -0.5 already
    // means the instance's image.
    const double frame = QBGetReal(args, 1);
    // Held in the integer range: an image index may be any float, NaN too.
    if (frame < 0 && Self_IsInstance(self)) return Coordinate_ToInt32(std::floor(self->imageIndex));
    // Reached by zero and above, by NaN (which fails the test for negative), and by a negative
    // frame when self is not an instance; that last one goes on as a negative number, -1 staying
    // -1.
    return Coordinate_ToInt32(std::floor(frame));
}

float F(TypedValue* args, int i) { return QBGetFloat(args, i); }
uint32_t C(TypedValue* args, int i) { return QBGetUint32(args, i); }

// The room is looked up at each call, so a tiled draw follows the room that is running then; with
// none, the area is 0 by 0.
float RoomWidth() { return g_RunRoom != nullptr ? float(g_RunRoom->width) : 0.0f; }
float RoomHeight() { return g_RunRoom != nullptr ? float(g_RunRoom->height) : 0.0f; }

BUILTIN_DEFINITION(draw_self) {
    // A call without an instance ends silently, while an instance whose spriteIndex names no
    // sprite is reported below.
    if (self == nullptr) return;
    CSprite* s = Sprite_Data(self->spriteIndex);
    if (s == nullptr) {
        Report("Trying to draw non-existing sprite.");
        return;
    }
    // Position, scale, angle, blend and alpha all come from the instance, so g_DrawAlpha plays no
    // part here. The floor comes before the conversion: an imageIndex of -0.5 becomes -1, where
    // plain truncation would give 0.
    s->Draw(Real_ToInteger<int32_t>(std::floor(self->imageIndex)), self->x, self->y, self->imageXScale, self->imageYScale,
            self->imageAngle, self->imageBlend, self->imageAlpha);
}
BUILTIN_DEFINITION(draw_sprite) {
    // No colour or alpha is passed here, unlike in the stretched, part and tiled forms, which hand
    // over white and g_DrawAlpha themselves.
    if (CSprite* s = Drawable(args)) s->DrawSimple(FrameArg(args, self), F(args, 2), F(args, 3));
}
BUILTIN_DEFINITION(draw_sprite_ext) {
    if (CSprite* s = Drawable(args))
        s->Draw(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8));
}
BUILTIN_DEFINITION(draw_sprite_stretched) {
    if (CSprite* s = Drawable(args))
        s->DrawStretched(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), 0xFFFFFF,
                         float(g_DrawAlpha));
}
BUILTIN_DEFINITION(draw_sprite_stretched_ext) {
    if (CSprite* s = Drawable(args))
        s->DrawStretched(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}
// The frame takes argument 1, so everything after it sits one index later than in
// draw_background_part. The 1, 1 is the scale that the ext form reads from arguments 8 and 9.
BUILTIN_DEFINITION(draw_sprite_part) {
    if (CSprite* s = Drawable(args))
        s->DrawPart(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1,
                    0xFFFFFF, float(g_DrawAlpha));
}
BUILTIN_DEFINITION(draw_sprite_part_ext) {
    if (CSprite* s = Drawable(args))
        s->DrawPart(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                    F(args, 8), F(args, 9), C(args, 10), F(args, 11));
}
BUILTIN_DEFINITION(draw_sprite_general) {
    if (CSprite* s = Drawable(args))
        s->DrawGeneral(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                       F(args, 8), F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14),
                       F(args, 15));
}
// Eight floats, arguments 2 to 9, place the sprite; the colour is fixed at white and only the
// alpha is the caller's.
BUILTIN_DEFINITION(draw_sprite_pos) {
    if (CSprite* s = Drawable(args))
        s->DrawPos(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                   F(args, 8), F(args, 9), 0xFFFFFF, F(args, 10));
}
BUILTIN_DEFINITION(draw_sprite_tiled) {
    if (CSprite* s = Drawable(args))
        s->DrawTiled(FrameArg(args, self), F(args, 2), F(args, 3), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(),
                     0xFFFFFF, float(g_DrawAlpha));
}
BUILTIN_DEFINITION(draw_sprite_tiled_ext) {
    if (CSprite* s = Drawable(args))
        s->DrawTiled(FrameArg(args, self), F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0, 0,
                     RoomWidth(), RoomHeight(), C(args, 6), F(args, 7));
}

}  // namespace

void InitSpriteDrawFunctions() {
    // The counts include the sprite and the frame, so draw_sprite with x and y has 4. Only
    // draw_self is wrapped in ActsOnSelf, as its handler works on the instance and takes no
    // arguments.
    static constexpr BuiltinRow kRows[] = {
        ActsOnSelf({"draw_self", F_draw_self, 0, 0}),
        {"draw_sprite", F_draw_sprite, 4, 0},
        {"draw_sprite_ext", F_draw_sprite_ext, 9, 0},
        {"draw_sprite_stretched", F_draw_sprite_stretched, 6, 0},
        {"draw_sprite_stretched_ext", F_draw_sprite_stretched_ext, 8, 0},
        {"draw_sprite_part", F_draw_sprite_part, 8, 0},
        {"draw_sprite_part_ext", F_draw_sprite_part_ext, 12, 0},
        {"draw_sprite_general", F_draw_sprite_general, 16, 0},
        {"draw_sprite_tiled", F_draw_sprite_tiled, 4, 0},
        {"draw_sprite_tiled_ext", F_draw_sprite_tiled_ext, 8, 0},
        {"draw_sprite_pos", F_draw_sprite_pos, 11, 0},
    };
    Function_AddTable(kRows);
}
