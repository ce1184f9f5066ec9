// What the board pieces and the falling ball share: alarms and variables of other instances, the
// sound effects, the place queries that answer an instance, the scripts of other parts of the game
// (reached by name, so that either side can be written first) and the end of a move.
#pragma once

#include <cstdint>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_World.h"

namespace game::pieces {

// A script that another part of the game writes, found in the table once, on its first call.
class OtherScript {
public:
    explicit constexpr OtherScript(const char* name) : name_(name) {}
    ksl::ScriptFn operator()() const {
        if (function_ == nullptr) function_ = ScriptByName(name_);
        return function_;
    }

private:
    const char* name_;
    mutable ksl::ScriptFn function_ = nullptr;
};

// The frame factor and the room's steps per second: alarms of k seconds are armed with
// RoomSpeed(f) * k / Delta().
double Delta();
double RoomSpeed(ksl::Frame& f);

// Built-in variables of an instance other than self.
void SetAlarm(CInstance* instance, int32_t alarm, double steps);
void SetBuiltin(CInstance* instance, ksl::V variable, const ksl::Value& value);

// instance_place as the game binds it: the first instance of the object met by self's box at
// (x, y), or null.
CInstance* InstancePlace(ksl::Frame& f, double x, double y, int32_t object);

// A sound effect at priority 10, played once, only while sound effects are on; `unlessPlaying`
// keeps it from starting again while an earlier one still sounds.
void PlayEffect(ksl::Frame& f, int32_t sound, bool unlessPlaying);

// draw_sprite_ext.
void DrawSpriteExt(ksl::Frame& f, double sprite, double frame, double x, double y, double xscale, double yscale,
                   double angle, double colour, double alpha);
// The instance's own sprite transform (frame, scales, angle, blend, alpha) applied to another sprite.
void DrawLikeSelf(ksl::Frame& f, double sprite, double alpha);

// Reals compared as the runtime does, within its epsilon.
bool AtLeast(double a, double b);
bool AtMost(double a, double b);
bool Above(double a, double b);
bool Below(double a, double b);

// Hands the end of a move to the match: "PLAY" becomes "PLAY_DELAYED" with end_turn = 1, and a ball
// made to fall again turns "BALLS_FALLING_PROCESSING_WAITING" into "..._REPEAT". True when one of
// the two was the state.
bool ReportEndOfMove(ksl::Frame& f);

// The side's power bars take up its power value at their next step.
void RecalculatePowerBars(ksl::Frame& f, bool green);

// The Destroy event of obj_standard_tile, which every piece in a cell inherits.
void StandardTileDestroy(CInstance* self, CInstance* other);

}  // namespace game::pieces
