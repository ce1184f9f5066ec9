// The captioned text buttons' base, the main menu with its option, settings and exit states, and the
// statistics screen's buttons: helpers the menu's files share and their binding lists.
#pragma once

#include <span>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"

namespace game {

// A text of the current language (undefined when the key is missing).
ksl::Value Menu_LangText(ksl::Frame& f, const char* key);

// A text button's Create: its caption, whether its panel is drawn, its colour and size, then the
// base's Create.
void Menu_ButtonCreate(ksl::Frame& f, const ksl::Value& title, double background, double red, double green,
                       double blue, double size = 1);

// A back, exit or no button's keys: Escape, and Backspace only on Android, act as a click one step
// later.
void Menu_ShortcutKey(ksl::Frame& f, bool androidOnly);

// The typed comparison of two values: the same kind and the same text or number.
bool Menu_Same(const TypedValue& a, const TypedValue& b);

std::span<const Binding> TextButtonBindings();
std::span<const Binding> MenuControlBindings();
std::span<const Binding> MenuOptionBindings();
std::span<const Binding> MenuSettingsExitBindings();
std::span<const Binding> StatsButtonBindings();

}  // namespace game
