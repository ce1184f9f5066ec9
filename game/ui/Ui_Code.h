// The compiled scripts of the titles, settings and statistics files and the drawing utilities that
// other parts of the game call, and the binding lists of this folder.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"

namespace game {

// Whether the ini_open just called opened its file. One that is there but cannot be read is not
// opened; the settings and statistics scripts then read their defaults and write nothing, so the
// file stays as it is and no read or write asks for a file that is not open.
bool IniFileOpened();

void script_load_settings(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_save_settings(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args);
void script_save_game_options(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                              TypedValue** args);
void script_statistics_update(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                              TypedValue** args);
void script_statistics_reset(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                             TypedValue** args);


// The texts of the statistics table: a date as "05 <month> 2017" ("-- --- -----" for 0), a score
// padded to five digits ("" from 100000 on).
std::string DateText(ksl::Frame& f, const ksl::Value& date);
std::string ScoreText(ksl::Frame& f, const ksl::Value& score);

// Everything script_bg_surface_create reads to draw the board's background, in its drawing order:
// drawn from equal inputs, the picture is the same, so a caller keeps these beside the surface and
// builds it again only when they differ.
std::vector<double> BackgroundPictureInputs(ksl::Frame& f);

// Draws the board's background surface (surf_bg) at the room's corner, as the first draw after the
// room's clear: the pixels that draw leaves are kept and copied back in the frames after, while the
// surface is the same one and lands texel for texel (Board_Background_Kept.cpp says when).
void DrawBoardBackground(ksl::Frame& f);
// For a background surface (surf_bg) built outside the drawing pass (the room's creation, whose
// drawing the runner finishes before the room's first frame): makes the pixels DrawBoardBackground
// keeps, as the room's clear and the surface's draw would leave them, so that the first frame copies
// them. Where they cannot be made now (the surface would not land texel for texel) the first frame
// that draws the surface takes them, there being no build to wait for.
void KeepBoardBackgroundAhead(ksl::Frame& f);
// Forgets, without freeing, the surfaces kept by DrawBoardBackground, DrawHudBloom and
// PrepareBoardPicture. Leaving a match frees them, so as a match is set up any still named are a
// finished game's (a new game in the same process numbers its surfaces from the start again): one
// of this game's own may carry such a number now.
void ForgetKeptPictures();
// Frees what DrawBoardBackground keeps and a board picture drawn ahead (with the match's other surfaces).
void FreeKeptBoardBackground(ksl::Frame& f);
// The board's picture (what a build of the background surface draws first) drawn ahead into a
// surface of its own; the next build takes that surface when it would draw the same there, else -1
// (freed). FreeKeptBoardBackground frees one not taken.
void PrepareBoardPicture(ksl::Frame& f);
double TakeBoardPicture(ksl::Frame& f);
// Draws the HUD surface (surf_hud) at the room's corner through the bloom shader with the given
// uniforms. While it lands texel for texel, what the shader makes of the strip is kept in a surface
// of its own (in the second frame that draws a strip: the first draws it through the shader), made
// again only once the strip was drawn afresh (NoteHudStripDrawn) and otherwise drawn in its place,
// blended as the shader's draw is: the same pixels for one texel read a pixel where the shader reads
// nine. FreeKeptBoardBackground frees it with the match's other surfaces.
void DrawHudBloom(ksl::Frame& f, const ksl::Value& intensity, const ksl::Value& blurSize);
void NoteHudStripDrawn();

std::span<const Binding> SettingsFileBindings();
std::span<const Binding> TitleBindings();
std::span<const Binding> PauseBindings();
std::span<const Binding> TextOutlineBindings();
std::span<const Binding> FormatBindings();
std::span<const Binding> BlurBindings();
std::span<const Binding> BannerLayoutSurfaceBindings();
std::span<const Binding> StatisticsBindings();

}  // namespace game
