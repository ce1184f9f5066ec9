// The game's script table: one row per code id, a frame name and the compiled function.
//
// Code ids 0-175 are the scripts (script index = code id), 176-590 the event handlers object by
// object, 591 the creation code of room_init. Every row is bound exactly once: either to the
// function written for it (the binding lists of the game's folders, found by frame name) or, while
// it is still to be written, to a stand-in listed in GameCode_Unwritten.cpp that logs its frame
// name once when it runs and does nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Code_Unit.h"
#include "game/ksl/Ksl_Frame.h"
#include "gamedata/swapem/SwapemScriptNames.h"

namespace game {

constexpr int32_t kScriptCount = 176;
constexpr int32_t kObjectCount = 136;
constexpr int32_t kFirstHandlerCodeId = 176;
constexpr int32_t kRoomInitCreationCodeId = 591;
constexpr int32_t kCodeCount = 592;

struct ObjectEvents {
    const char* name;
    const char* events;
};
// The scripts' names, shared with the game's data description.
using swapem::kScriptNames;
static_assert(swapem::kScriptNameCount == kScriptCount);
extern const ObjectEvents kObjectEvents[kObjectCount];

// A written row: its frame name and its function.
struct Binding {
    const char* frameName;
    TCompiledCode function;
};
inline Binding Handler(const ksl::Code& code, TCompiledCode function) { return {code.name, function}; }
// Scripts are kept in the table under the handlers' pointer type, as the runner reads them back.
inline Binding Script(const ksl::Code& code, ksl::ScriptFn function) {
    return {code.name, reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(function))};
}

// A range of code ids whose rows are still to be written.
struct UnwrittenRange {
    int32_t first, last;
    const char* what;
};
std::span<const UnwrittenRange> UnwrittenRows();

// The written rows of each folder of the game.
std::span<const Binding> MatchBindings();
std::span<const Binding> UiBindings();
std::span<const Binding> BoardBindings();
std::span<const Binding> BoardPiecesBindings();
std::span<const Binding> PlayersBindings();
std::span<const Binding> EffectsBindings();
std::span<const Binding> HudBindings();
std::span<const Binding> MenuBindings();
std::span<const Binding> FrontEndScreenBindings();

// The frame name of a row ("" outside the table).
std::string FrameName(int32_t codeId);
// The table (592 rows), built on first use. A row bound twice or not at all stops the program with
// a message naming it: the game's code and its table disagree.
const ScriptTable* ScriptTableRows();
// True when the row runs the stand-in of an unwritten row.
bool IsUnwritten(int32_t codeId);
// The function of a script row, by script name: for calls into scripts that other parts of the
// game write (the row's stand-in until they do). An unknown name stops the program.
ksl::ScriptFn ScriptByName(const char* name);

}  // namespace game
