/*
 * Gives the board pieces thin helpers over the runtime's variables, functions and globals, and
 * holds the Destroy handler that a piece can run as its inherited one. The drawing and place
 * helpers work through the caller's Frame, so they act for its current self; the setters take a
 * target instance instead and ignore null. The end of a move and the power bars are passed on by
 * changing state and flags, not by calling the code that acts on them.
 */
#include "game/Game_Values.h"
#include "game/board_pieces/Pieces_Common.h"

#include "game/board_pieces/Pieces_Bindings.h"

#include "core/Code_Variable.h"
#include "core/MathEpsilon.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Variable_Access.h"

namespace game::pieces {

namespace {
constinit ksl::Code kStandardTileDestroy{"ksl_Object_obj_standard_tile_Destroy_0"};

using ksl::Fn;
using ksl::G;
using ksl::V;
}  // namespace

double Delta() { return ksl::Real(ksl::GlobalSlot(G::delta)); }

double RoomSpeed(ksl::Frame& f) { return f.Get(V::room_speed).Real(); }

void SetAlarm(CInstance* instance, int32_t alarm, double steps) {
    if (instance == nullptr) return;
    ksl::Value value = steps;
    Variable_SetById(instance, ksl::Id(V::alarm), alarm, &value.v);
}

void SetBuiltin(CInstance* instance, V variable, const ksl::Value& value) {
    if (instance == nullptr) return;
    // Variable_SetById takes a pointer to a writable value, so the const argument is copied first.
    ksl::Value copy = value;
    Variable_SetById(instance, ksl::Id(variable), ARRAY_INDEX_NO_INDEX, &copy.v);
}

CInstance* InstancePlace(ksl::Frame& f, double x, double y, int32_t object) {
    return ksl::InstanceById(f.Call(Fn::instance_place, {x, y, object}).Real());
}

void PlayEffect(ksl::Frame& f, int32_t sound, bool unlessPlaying) {
    if (!ksl::Equal(f.Global(G::sound_fx), 1)) return;
    if (unlessPlaying && f.Call(Fn::audio_is_playing, {sound}).Real() > 0.5) return;
    f.Call(Fn::audio_play_sound, {sound, 10, 0});
}

void DrawSpriteExt(ksl::Frame& f, double sprite, double frame, double x, double y, double xscale, double yscale,
                   double angle, double colour, double alpha) {
    f.Call(Fn::draw_sprite_ext, {sprite, frame, x, y, xscale, yscale, angle, colour, alpha});
}

// Opacity comes from the argument, not from the instance's image_alpha, which lets a caller fade
// an overlay on its own.
void DrawLikeSelf(ksl::Frame& f, double sprite, double alpha) {
    DrawSpriteExt(f, sprite, f.Get(V::image_index).Real(), f.Get(V::x).Real(), f.Get(V::y).Real(),
                  f.Get(V::image_xscale).Real(), f.Get(V::image_yscale).Real(), f.Get(V::image_angle).Real(),
                  f.Get(V::image_blend).Real(), alpha);
}

// A gap of exactly the epsilon still counts as equal: AtLeast and AtMost both hold, Above and
// Below do not.
bool AtLeast(double a, double b) { return a - b >= -g_MathEpsilon; }
bool AtMost(double a, double b) { return a - b <= g_MathEpsilon; }
bool Above(double a, double b) { return a - b > g_MathEpsilon; }
bool Below(double a, double b) { return a - b < -g_MathEpsilon; }

bool ReportEndOfMove(ksl::Frame& f) {
    TypedValue& status = f.Global(G::game_status);
    // The state moves on at once, so a second report before it changes again finds neither state,
    // changes nothing and returns false.
    if (Holds(status, MatchState::Play)) {
        ksl::Set(f.Global(G::end_turn), 1);
        Store(status, MatchState::PlayDelayed);
        return true;
    }
    if (Holds(status, MatchState::BallsFallingProcessingWaiting)) {
        Store(status, MatchState::BallsFallingProcessingRepeat);
        return true;
    }
    return false;
}

void RecalculatePowerBars(ksl::Frame& f, bool green) {
    ksl::With(f, green ? ksl::obj_hud_green_bar : ksl::obj_hud_red_bar,
              [&] { ksl::Set(ksl::Var(f.self, ksl::I::allow_bar_calc), 1); });
}

void StandardTileDestroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kStandardTileDestroy, self, other);
    f.Line(1);
    // The cached background still shows this piece's shadow: drop it, to be painted again without.
    const ksl::Value surface = ksl::Value::Of(f.Global(G::surf_bg));
    // Several pieces may be destroyed before the next repaint: the first frees the surface, the
    // others find none and must not free it again.
    if (f.Call(Fn::surface_exists, {surface}).Real() > 0.5) f.Call(Fn::surface_free, {surface});
}

}  // namespace game::pieces

namespace game {

std::span<const Binding> StandardTileBindings() {
    static const Binding bindings[] = {Handler(pieces::kStandardTileDestroy, pieces::StandardTileDestroy)};
    return bindings;
}

}  // namespace game
