// The match controller's pieces: the state blocks its step event dispatches to, the ticks of its
// alarms, and the waits and titles they start. Every function runs inside one of the controller's
// events, with the controller as the frame's self.
#pragma once

#include <initializer_list>

#include "game/Game_Values.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"

namespace game::match {

// A wait of `seconds` as an alarm count: room_speed x seconds / delta (the alarm rounds it).
double Steps(ksl::Frame& f, double seconds);
void SetAlarm(ksl::Frame& f, int32_t alarm, double seconds);

// A script that another part of the game writes, called by its name.
ksl::Value CallScript(ksl::Frame& f, const char* name, std::initializer_list<ksl::Value> arguments = {});
// A title over the board, or a plain wait, that ends in `next` (script_create_title / _delay).
void Title(ksl::Frame& f, MatchState title, MatchState next, const ksl::Value& seconds);
void Delay(ksl::Frame& f, MatchState state, MatchState next, double seconds);
// The length of most titles.
ksl::Value TitleDelay(ksl::Frame& f);

// A global compared as the game's code compares it (reals within the epsilon, texts exactly).
inline bool GlobalIs(ksl::Frame& f, ksl::G global, double value) { return ksl::Equal(f.Global(global), value); }
inline bool GlobalIs(ksl::Frame& f, ksl::G global, int value) { return ksl::Equal(f.Global(global), value); }
inline bool GlobalIs(ksl::Frame& f, ksl::G global, const char* text) { return ksl::Equal(f.Global(global), text); }

void SetState(ksl::Frame& f, MatchState state);
bool StateIs(ksl::Frame& f, MatchState state);

// The controller's create event: a whole match's set-up and its first board.
void SetUpMatch(ksl::Frame& f);
// Builds the board's background surface, and the pixels its draw over the room's clear leaves, in the
// step that makes the room (which shows nothing) rather than in the match's first frames, which then
// copy them; obj_surface_control builds it again, as before, when what it shows has changed by then.
void MakeBackgroundAhead(ksl::Frame& f);

// The state blocks of the step event.
void PlayBlock(ksl::Frame& f);
void CpuPlayBlock(ksl::Frame& f);
void ChoosingBallBlock(ksl::Frame& f);
void SelectingBallBlock(ksl::Frame& f);
void SelectingBallEndBlock(ksl::Frame& f);
void EndContinuesBlock(ksl::Frame& f);
void RemoveBlocksBlock(ksl::Frame& f);
void ScanFromBottomRightBlock(ksl::Frame& f, MatchState processing);
void BallsToBonusesBlock(ksl::Frame& f);
void LevelIsOverBlock(ksl::Frame& f);
void NextRoundBeginDelayedBlock(ksl::Frame& f);
void NextRoundBeginBlock(ksl::Frame& f);
void NewRoundBeginNextBlock(ksl::Frame& f);
void GameOverBeginBlock(ksl::Frame& f);
void GameOverScreenshotBlock(ksl::Frame& f);

// Alarm ticks: one step of the end-of-round scan of the current state; one tick of the
// first-move animation; leaving the match.
void ScanTick(ksl::Frame& f);
void FirstMoveTick(ksl::Frame& f);
void LeaveMatch(ksl::Frame& f);

}  // namespace game::match
