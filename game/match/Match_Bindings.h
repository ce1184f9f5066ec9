// The written rows of the match flow, one list per file.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"

namespace game {

// Each of these returns a view, not a copy, so its rows must outlive the call, as the static array
// in LanguageFileBindings does. A new list must also be named in MatchBindings to reach the joined
// table.
std::span<const Binding> ColourSetBindings();
std::span<const Binding> LanguageFileBindings();
std::span<const Binding> GlobalStartBindings();
std::span<const Binding> StartUpBindings();
std::span<const Binding> DeltaControlBindings();
std::span<const Binding> ClickControlBindings();
std::span<const Binding> MouseBindings();
std::span<const Binding> BoardGeometryBindings();
std::span<const Binding> SideBindings();
std::span<const Binding> SetUpBindings();
std::span<const Binding> MainControlBindings();
std::span<const Binding> BallScoringBindings();
std::span<const Binding> DisplayObjectBindings();
std::span<const Binding> AdsObjectBindings();

}  // namespace game
