/*
 * Holds the drawing colour and alpha in one packed word, which the setters rewrite one part at a
 * time and the getters unpack. The alpha is mirrored as a fraction in g_DrawAlpha, so the setter
 * and the reset write both. The script functions are thin wrappers that InitDrawStateFunctions
 * registers under both spellings of colour.
 */
#include "draw/Draw_State.h"

#include "core/Function.h"
#include "gfx/GPUState.h"
#include "gfx/TexturePage.h"

namespace {

uint32_t g_DrawColourWord = 0xFF000000u;

uint32_t AlphaByte(double alpha) {
    if (!(alpha > 0.0)) return 0;  // NaN too
    if (alpha > 1.0) return 255;
    // Truncation makes 0.5 into 127, so it reads back as about 0.498.
    return static_cast<uint32_t>(alpha * 255.0);
}

}  // namespace

void SetDrawColourDirect(uint32_t colour) {
    // The alpha byte is carried over, so changing the colour leaves the transparency alone.
    g_DrawColourWord = Colour_ToARGBWithAlpha(colour & 0xFFFFFFu, g_DrawColourWord >> 24);
}

void SetDrawAlphaDirect(double alpha) {
    const uint32_t byte = AlphaByte(alpha);
    g_DrawColourWord = (g_DrawColourWord & 0xFFFFFFu) | byte << 24;
    // The texture-page emitters read the alpha as a fraction.
    g_DrawAlpha = byte / 255.0;
}

uint32_t GetDrawColourDirect() { return g_DrawColourWord; }

uint32_t GetDrawGameColour() {
    const uint32_t w = g_DrawColourWord;
    // Swaps the outer bytes and drops the alpha: 0xFF112233 gives 0x332211.
    return (w >> 16 & 0xFFu) | (w & 0xFF00u) | (w & 0xFFu) << 16;
}

double GetDrawAlphaDirect() { return (g_DrawColourWord >> 24) / 255.0; }

void DrawState_Reset() {
    g_DrawColourWord = 0xFF000000u;
    g_DrawAlpha = 1.0;
}

namespace {

BUILTIN_DEFINITION(draw_set_colour) { SetDrawColourDirect(static_cast<uint32_t>(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(draw_set_alpha) { SetDrawAlphaDirect(QBGetReal(args, 0)); }
BUILTIN_DEFINITION(draw_get_colour) { Builtin_SetReal(result, GetDrawGameColour()); }
BUILTIN_DEFINITION(draw_get_alpha) { Builtin_SetReal(result, GetDrawAlphaDirect()); }

}  // namespace

void InitDrawStateFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"draw_set_colour", F_draw_set_colour, 1, 0},
        {"draw_set_color", F_draw_set_colour, 1, 0},
        {"draw_set_alpha", F_draw_set_alpha, 1, 0},
        {"draw_get_colour", F_draw_get_colour, 0, 0},
        {"draw_get_color", F_draw_get_colour, 0, 0},
        {"draw_get_alpha", F_draw_get_alpha, 0, 0},
    };
    Function_AddTable(kRows);
}
