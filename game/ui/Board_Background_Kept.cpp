// The board's background as its draw leaves it on the application surface, kept for the frames after.
//
// Every frame of a match begins with the room's clear and the board's background surface drawn over
// it, blended: a full-screen pass of the rasteriser. While the background surface stays the same and
// lands texel for texel, that pass leaves the same pixels every frame; they are taken from the
// application surface once (in the second frame that draws a new surface: the first has its build
// to wait for), into a surface of their own, and later frames put them back with
// blending off (a copy of the surface, not a pass) in place of the pass. This rests on what the match
// room is: its clear colour is the room's and no code changes it, the background surface is the first
// thing drawn after the clear (the game's only Draw Begin), with the normal blend mode. A new
// background surface (made again, or lost with the device) is taken again; a view that is moved (the
// shake) or sized otherwise, or a draw alpha other than one, draws it as before.
//
// The copy covers every pixel of the application surface, every channel, so the room's colour clear
// before it is never seen: while frames are copied the room's clear is switched off, and a frame that
// cannot copy clears first itself (the same colour, the same planes) and gives the clear back to the
// room. A clear is a full-screen fill that the copy would otherwise have to wait for.
//
// The HUD strip drawn through the bloom shader is kept the same way (DrawHudBloom): the shader reads
// nine texels for every pixel of the strip, and the strip changes only when a score does.
//
// A background surface built in the room's creation (the match's set-up) has its kept pixels made
// there too, so that the room's first frame copies them: they are composed in the kept surface as the
// frame's clear and draw would leave them. That drawing is outside the drawing pass, where a clear
// does nothing, so the room's colour is laid as a rectangle with blending off.
#include <cstdint>
#include <utility>

#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::V;

struct KeptBoardBackground {
    double surface = -1;  // the kept pixels
    double from = -1;     // the background surface they were taken over
    double clearRoom = -1;  // the room whose colour clear is switched off while frames are copied
    double drawnOnce = -1;  // the background surface drawn whole in one frame so far, its pixels not taken
};
KeptBoardBackground g_KeptBoard;

constexpr double kBoardWidth = 1920, kBoardHeight = 1080;

bool KeptSurfaceExists(ksl::Frame& f, double id) {
    return id >= 0 && f.Call(Fn::surface_exists, {id}).Real() != 0;
}

// The background surface (1920 x 1080 at the room's corner) lands texel for texel on the application
// surface, unfaded: view 0 at the corner, the view, its port and the application surface all of its size.
bool BoardLandsWhole(ksl::Frame& f) {
    if (f.Call(Fn::draw_get_alpha).Real() != 1) return false;
    if (f.Get(V::view_xview, 0).Real() != 0 || f.Get(V::view_yview, 0).Real() != 0 ||
        f.Get(V::view_wview, 0).Real() != kBoardWidth || f.Get(V::view_hview, 0).Real() != kBoardHeight ||
        f.Get(V::view_wport, 0).Real() != kBoardWidth || f.Get(V::view_hport, 0).Real() != kBoardHeight)
        return false;
    const ksl::Value application = f.Get(V::application_surface);
    return f.Call(Fn::surface_get_width, {application}).Real() == kBoardWidth &&
           f.Call(Fn::surface_get_height, {application}).Real() == kBoardHeight;
}

// Draws the surface at the corner of the current target with blending off.
void CopyWhole(ksl::Frame& f, const ksl::Value& surface) {
    f.Call(Fn::draw_enable_alphablend, {0});
    f.Call(Fn::draw_surface_stretched, {surface, 0, 0, kBoardWidth, kBoardHeight});
    f.Call(Fn::draw_enable_alphablend, {1});
}

// Makes the kept surface the draw target (made first if missing), its pixels no longer any surface's
// until the caller has drawn them and says whose they are.
bool TargetKeptSurface(ksl::Frame& f, KeptBoardBackground& kept) {
    if (!KeptSurfaceExists(f, kept.surface))
        kept.surface = f.Call(Fn::surface_create, {kBoardWidth, kBoardHeight}).Real();
    kept.from = -1;
    return kept.surface >= 0 && f.Call(Fn::surface_set_target, {kept.surface}).Real() != 0;
}

// The room's clear is left out of the frames after a copy: the next copy covers it.
void TakeOverClear(ksl::Frame& f, KeptBoardBackground& kept) {
    if (kept.clearRoom >= 0 || f.Get(V::background_showcolour).Real() == 0) return;
    f.Set(V::background_showcolour, 0);
    kept.clearRoom = f.Get(V::room).Real();
}

// Gives the clear back to the room; `clearNow` also does this frame's clear, which the room left out.
void GiveBackClear(ksl::Frame& f, KeptBoardBackground& kept, bool clearNow) {
    if (kept.clearRoom < 0) return;
    if (f.Get(V::room).Real() == kept.clearRoom) {
        f.Set(V::background_showcolour, 1);
        if (clearNow) f.Call(Fn::draw_clear_alpha, {f.Get(V::background_colour), 1});
    }
    kept.clearRoom = -1;
}

}  // namespace

void DrawBoardBackground(ksl::Frame& f) {
    const ksl::Value background = ksl::Value::Of(f.Global(G::surf_bg));
    KeptBoardBackground& kept = g_KeptBoard;
    if (!BoardLandsWhole(f)) {
        GiveBackClear(f, kept, true);
        f.Call(Fn::draw_surface, {background, 0, 0});
        return;
    }
    if (kept.from == background.Real() && KeptSurfaceExists(f, kept.surface)) {
        CopyWhole(f, kept.surface);
        TakeOverClear(f, kept);
        return;
    }
    GiveBackClear(f, kept, true);
    f.Call(Fn::draw_surface, {background, 0, 0});
    // A new surface's first frame only draws it: taking the pixels there would hold the rest of that
    // frame's drawing until the rasteriser finished the surface's build and this draw. The next
    // frame that draws it takes them.
    if (kept.drawnOnce != background.Real()) {
        kept.drawnOnce = background.Real();
        return;
    }
    if (!TargetKeptSurface(f, kept)) return;
    CopyWhole(f, f.Get(V::application_surface));
    f.Call(Fn::surface_reset_target);
    kept.from = background.Real();
}

void KeepBoardBackgroundAhead(ksl::Frame& f) {
    const ksl::Value background = ksl::Value::Of(f.Global(G::surf_bg));
    if (!KeptSurfaceExists(f, background.Real())) return;
    KeptBoardBackground& kept = g_KeptBoard;
    // Should the pixels not be made here, the first frame's draw is already the surface's second.
    kept.drawnOnce = background.Real();
    if (!BoardLandsWhole(f)) return;
    if (!TargetKeptSurface(f, kept)) return;
    const ksl::Value colour = f.Get(V::background_colour);
    f.Call(Fn::draw_enable_alphablend, {0});
    f.Call(Fn::draw_rectangle_color, {-1, -1, kBoardWidth + 1, kBoardHeight + 1, colour, colour, colour, colour, 0});
    f.Call(Fn::draw_enable_alphablend, {1});
    f.Call(Fn::draw_surface, {background, 0, 0});
    f.Call(Fn::surface_reset_target);
    kept.from = background.Real();
}

namespace {

// The HUD strip as the bloom shader draws it, kept while the strip stays as it was drawn.
struct KeptBloom {
    double surface = -1;
    double from = -1;        // the HUD surface it was made from
    uint64_t drawing = 0;    // the strip's drawing it shows (g_HudStripDrawings then)
    uint64_t seen = 0;       // the strip's drawing last drawn through the shader, not kept yet
};
KeptBloom g_KeptBloom;
uint64_t g_HudStripDrawings = 1;

void DrawBloomed(ksl::Frame& f, const ksl::Value& hud, const ksl::Value& intensity, const ksl::Value& blurSize) {
    f.Call(Fn::shader_set, {ksl::shader_bloom});
    f.Call(Fn::shader_set_uniform_f, {intensity, 0.1});
    f.Call(Fn::shader_set_uniform_f, {blurSize, 0.002});
    f.Call(Fn::draw_surface, {hud, 0, 0});
    f.Call(Fn::shader_reset);
}

}  // namespace

void NoteHudStripDrawn() { ++g_HudStripDrawings; }

void DrawHudBloom(ksl::Frame& f, const ksl::Value& intensity, const ksl::Value& blurSize) {
    const ksl::Value hud = ksl::Value::Of(f.Global(G::surf_hud));
    // Drawn anywhere but texel for texel, the shader's nine reads land elsewhere in the strip than
    // they do from a texel's centre.
    if (!BoardLandsWhole(f)) {
        DrawBloomed(f, hud, intensity, blurSize);
        return;
    }
    KeptBloom& kept = g_KeptBloom;
    if (kept.from != hud.Real() || kept.drawing != g_HudStripDrawings || !KeptSurfaceExists(f, kept.surface)) {
        // A strip's first frame draws it through the shader as it is: that frame often made the
        // strip (a room's first), and a strip redrawn every frame is never worth keeping.
        if (kept.seen != g_HudStripDrawings) {
            kept.seen = g_HudStripDrawings;
            DrawBloomed(f, hud, intensity, blurSize);
            return;
        }
        const double width = f.Call(Fn::surface_get_width, {hud}).Real();
        const double height = f.Call(Fn::surface_get_height, {hud}).Real();
        if (KeptSurfaceExists(f, kept.surface) && (f.Call(Fn::surface_get_width, {kept.surface}).Real() != width ||
                                                   f.Call(Fn::surface_get_height, {kept.surface}).Real() != height)) {
            f.Call(Fn::surface_free, {kept.surface});
            kept.surface = -1;
        }
        if (!KeptSurfaceExists(f, kept.surface)) kept.surface = f.Call(Fn::surface_create, {width, height}).Real();
        kept.from = -1;
        if (kept.surface < 0 || f.Call(Fn::surface_set_target, {kept.surface}).Real() == 0) {
            DrawBloomed(f, hud, intensity, blurSize);
            return;
        }
        // The shader's colours as they are, alpha too: blending is left for the draw below.
        f.Call(Fn::draw_clear_alpha, {0, 0});
        f.Call(Fn::draw_enable_alphablend, {0});
        DrawBloomed(f, hud, intensity, blurSize);
        f.Call(Fn::draw_enable_alphablend, {1});
        f.Call(Fn::surface_reset_target);
        kept.from = hud.Real();
        kept.drawing = g_HudStripDrawings;
    }
    f.Call(Fn::draw_surface, {kept.surface, 0, 0});
}

// The board's picture, drawn ahead into the surface the next build of the background will take.
// The match room's creation draws it before the board is dealt (the pieces it paints over it
// settle only then), so the rasteriser shades it while the deal runs; the build then paints only
// what lies over it. Drawn with the same draw alpha and the same target size it is what the build
// would draw first, and a build under another draw alpha draws it afresh.
namespace {

struct BoardPicture {
    double surface = -1;
    double alpha = 1;  // the draw alpha it was drawn with
};
BoardPicture g_BoardPicture;

}  // namespace

void PrepareBoardPicture(ksl::Frame& f) {
    // One left untaken (a match room that ended before its first build) is not reused: drawn afresh.
    if (KeptSurfaceExists(f, g_BoardPicture.surface)) f.Call(Fn::surface_free, {g_BoardPicture.surface});
    g_BoardPicture = {};
    const double surface = f.Call(Fn::surface_create, {kBoardWidth, kBoardHeight}).Real();
    if (surface < 0) return;
    if (f.Call(Fn::surface_set_target, {surface}).Real() == 0) {
        f.Call(Fn::surface_free, {surface});
        return;
    }
    f.Call(Fn::draw_background_stretched, {ksl::bg_game_main, 0, 0, kBoardWidth, kBoardHeight});
    f.Call(Fn::surface_reset_target);
    g_BoardPicture = {surface, f.Call(Fn::draw_get_alpha).Real()};
}

double TakeBoardPicture(ksl::Frame& f) {
    const BoardPicture picture = std::exchange(g_BoardPicture, {});
    if (!KeptSurfaceExists(f, picture.surface)) return -1;
    if (f.Call(Fn::draw_get_alpha).Real() != picture.alpha) {
        f.Call(Fn::surface_free, {picture.surface});
        return -1;
    }
    return picture.surface;
}

void ForgetKeptPictures() {
    g_KeptBoard = {};
    g_KeptBloom = {};
    g_BoardPicture = {};
}

void FreeKeptBoardBackground(ksl::Frame& f) {
    GiveBackClear(f, g_KeptBoard, false);
    if (KeptSurfaceExists(f, g_KeptBoard.surface)) f.Call(Fn::surface_free, {g_KeptBoard.surface});
    g_KeptBoard = {};
    if (KeptSurfaceExists(f, g_KeptBloom.surface)) f.Call(Fn::surface_free, {g_KeptBloom.surface});
    g_KeptBloom = {};
    if (KeptSurfaceExists(f, g_BoardPicture.surface)) f.Call(Fn::surface_free, {g_BoardPicture.surface});
    g_BoardPicture = {};
}

}  // namespace game
