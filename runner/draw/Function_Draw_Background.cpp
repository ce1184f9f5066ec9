/*
 * Draws backgrounds for scripts by turning each call into one on the CBackground it names. A
 * handler finds the asset from argument 0 through Drawable, then unpacks the other arguments in
 * order and hands them to the matching draw method. The shorter forms fill in what their callers
 * leave out: white as 0xFFFFFF, the current g_DrawAlpha and, for parts and tiles, a scale of 1.
 * The handlers write no result. InitBackgroundDrawFunctions has to run before scripts can reach
 * any of them by name.
 */
#include "draw/Function_Draw_Background.h"

#include "asset/Background_Main.h"
#include "core/Error.h"
#include "core/Function.h"
#include "gfx/TexturePage.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

void Report(const char* text) { Error_Report(text, false); }

CBackground* Arg(TypedValue* args, int i) { return Background_Data(QBGetInt32(args, i)); }

// ---- Drawing ---------------------------------------------------------------

CBackground* Drawable(TypedValue* args) {
    // A null still comes back after the report, so each handler keeps its draw inside the if and a
    // missing background draws nothing.
    CBackground* b = Arg(args, 0);
    if (b == nullptr) Report("Trying to draw non-existing background.");
    return b;
}

float F(TypedValue* args, int i) { return QBGetFloat(args, i); }
uint32_t C(TypedValue* args, int i) { return QBGetUint32(args, i); }
float Alpha() { return float(g_DrawAlpha); }
// Without a running room the size is 0, which gives the tiled forms an empty area instead of a
// null dereference.
float RoomWidth() { return g_RunRoom != nullptr ? float(g_RunRoom->width) : 0.0f; }
float RoomHeight() { return g_RunRoom != nullptr ? float(g_RunRoom->height) : 0.0f; }

BUILTIN_DEFINITION(draw_background) {
    if (CBackground* b = Drawable(args)) b->Draw(F(args, 1), F(args, 2));
}
BUILTIN_DEFINITION(draw_background_ext) {
    if (CBackground* b = Drawable(args))
        b->DrawExt(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}
BUILTIN_DEFINITION(draw_background_stretched) {
    if (CBackground* b = Drawable(args)) b->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0xFFFFFF, Alpha());
}
BUILTIN_DEFINITION(draw_background_stretched_ext) {
    if (CBackground* b = Drawable(args))
        b->DrawStretched(F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}
BUILTIN_DEFINITION(draw_background_part) {
    if (CBackground* b = Drawable(args))
        b->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1, 1, 0xFFFFFF, Alpha());
}
BUILTIN_DEFINITION(draw_background_part_ext) {
    if (CBackground* b = Drawable(args))
        b->DrawPart(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                    C(args, 9), F(args, 10));
}
// Four colours come from arguments 10 to 13, and the single alpha for all of them from 14.
BUILTIN_DEFINITION(draw_background_general) {
    if (CBackground* b = Drawable(args))
        b->DrawGeneral(F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                       F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13), F(args, 14));
}
// Tiles both ways over the whole room: a room of 640 by 480 passes the area 0, 0, 640, 480.
BUILTIN_DEFINITION(draw_background_tiled) {
    if (CBackground* b = Drawable(args))
        b->DrawTiled(F(args, 1), F(args, 2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), 0xFFFFFF, Alpha());
}
BUILTIN_DEFINITION(draw_background_tiled_ext) {
    if (CBackground* b = Drawable(args))
        b->DrawTiled(F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0, 0, RoomWidth(), RoomHeight(),
                     C(args, 5), F(args, 6));
}

}  // namespace

void InitBackgroundDrawFunctions() {
    // The first number is the argument count, one more than the highest index the handler reads:
    // draw_background_general reads up to args[14], so it has 15.
    static constexpr BuiltinRow kRows[] = {
        {"draw_background", F_draw_background, 3, 0},
        {"draw_background_ext", F_draw_background_ext, 8, 0},
        {"draw_background_stretched", F_draw_background_stretched, 5, 0},
        {"draw_background_stretched_ext", F_draw_background_stretched_ext, 7, 0},
        {"draw_background_part", F_draw_background_part, 7, 0},
        {"draw_background_part_ext", F_draw_background_part_ext, 11, 0},
        {"draw_background_general", F_draw_background_general, 15, 0},
        {"draw_background_tiled", F_draw_background_tiled, 3, 0},
        {"draw_background_tiled_ext", F_draw_background_tiled_ext, 7, 0},
    };
    Function_AddTable(kRows);
}
