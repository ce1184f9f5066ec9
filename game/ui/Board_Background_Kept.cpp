// The board's background as its draw leaves it on the application surface, kept for the frames after.
//
// Every frame of a match begins with the room's clear and the board's background surface drawn over
// it, blended: a full-screen pass of the rasteriser. While the background surface stays the same and
// lands texel for texel, that pass leaves the same pixels every frame; they are taken from the
// application surface once, into a surface of their own, and later frames put them back with
// blending off (a copy of the surface, not a pass) in place of the pass. This rests on what the match
// room is: its clear colour is the room's and no code changes it, the background surface is the first
// thing drawn after the clear (the game's only Draw Begin), with the normal blend mode. A new
// background surface (made again, or lost with the device) is taken again; a view that is moved (the
// shake) or sized otherwise, or a draw alpha other than one, draws it as before.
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

}  // namespace

void DrawBoardBackground(ksl::Frame& f) {
    const ksl::Value background = ksl::Value::Of(f.Global(G::surf_bg));
    if (!BoardLandsWhole(f)) {
        f.Call(Fn::draw_surface, {background, 0, 0});
        return;
    }
    KeptBoardBackground& kept = g_KeptBoard;
    if (kept.from == background.Real() && KeptSurfaceExists(f, kept.surface)) {
        CopyWhole(f, kept.surface);
        return;
    }
    f.Call(Fn::draw_surface, {background, 0, 0});
    if (!KeptSurfaceExists(f, kept.surface))
        kept.surface = f.Call(Fn::surface_create, {kBoardWidth, kBoardHeight}).Real();
    kept.from = -1;
    if (kept.surface < 0 || f.Call(Fn::surface_set_target, {kept.surface}).Real() == 0) return;
    CopyWhole(f, f.Get(V::application_surface));
    f.Call(Fn::surface_reset_target);
    kept.from = background.Real();
}

void FreeKeptBoardBackground(ksl::Frame& f) {
    if (KeptSurfaceExists(f, g_KeptBoard.surface)) f.Call(Fn::surface_free, {g_KeptBoard.surface});
    g_KeptBoard = {};
}

}  // namespace game
