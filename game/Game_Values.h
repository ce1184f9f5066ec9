// The game's named values as its variables hold them. The runtime keeps each as the exact text of
// its table (saved games and the debugger show those texts); the code names them through the enums.
//
//   if (Holds(f.Global(G::current_turn), TurnColour::Green)) Store(f.Self(I::ball_color), TurnColour::Green);
#pragma once

#include "game/ksl/Ksl_Value.h"

namespace game {

// Whose turn it is, the colour of a ball, a player figure, a power bar.
enum class TurnColour { Green, Red };
// Who plays a side: the opponent chosen in the menu, the player of the current turn.
enum class Player { Human, Cpu };

inline constexpr const char* kTurnColourTexts[] = {"GREEN", "RED"};
inline constexpr const char* kPlayerTexts[] = {"HUMAN", "CPU"};

constexpr const char* TextOf(TurnColour colour) { return kTurnColourTexts[static_cast<int>(colour)]; }
constexpr const char* TextOf(Player player) { return kPlayerTexts[static_cast<int>(player)]; }

// True when the slot holds the value's text (false for anything that is not a string).
template <class E>
bool Holds(const TypedValue& slot, E value) {
    return ksl::Equal(slot, TextOf(value));
}
template <class E>
void Store(TypedValue& slot, E value) {
    ksl::Set(slot, TextOf(value));
}

}  // namespace game
