#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "game/GameCode_Rows.h"

namespace game {
namespace {

std::vector<std::string> MakeFrameNames() {
    // Indexed by event type, so the upper bound of 11 in the check below must follow the length of
    // this list.
    static const char* const kEventNames[] = {"Create", "Destroy", "Alarm",    "Step",       "Collision", "Keyboard",
                                              "Mouse",  "Other",   "Draw",     "KeyPress",   "KeyRelease", "Trigger"};
    std::vector<std::string> names;
    for (const char* script : kScriptNames) names.push_back(std::string("ksl_Script_") + script);
    for (const ObjectEvents& object : kObjectEvents) {
        std::vector<std::pair<int, int>> events;
        std::istringstream in(object.events);
        std::string item;
        while (in >> item) {
            int type = -1, number = -1;
            if (std::sscanf(item.c_str(), "%d:%d", &type, &number) != 2 || type < 0 || type > 11) {
                std::fprintf(stderr, "game: bad event \"%s\" of %s\n", item.c_str(), object.name);
                std::abort();
            }
            events.emplace_back(type, number);
        }
        // Pairs compare as integers, type first, so 9:65 comes before 10:37, which a sort of the
        // text would reverse. For the first object, "0:0 2:0 2:1 2:2" gives Create_0, Alarm_0,
        // Alarm_1 and Alarm_2 as ids 176 to 179, and the next object starts at 180.
        std::stable_sort(events.begin(), events.end());
        for (const auto& [type, number] : events)
            names.push_back(std::string("ksl_Object_") + object.name + "_" + kEventNames[type] + "_" +
                            std::to_string(number));
    }
    names.push_back("ksl_Room_room_init_Create");
    // One event too many or too few would shift the id of every later row; the total of 176
    // scripts, 415 events and one room row catches that.
    if (names.size() != size_t(kCodeCount)) {
        std::fprintf(stderr, "game: the code rows number %zu, not %d\n", names.size(), kCodeCount);
        std::abort();
    }
    return names;
}

const std::vector<std::string>& FrameNames() {
    static const std::vector<std::string> names = MakeFrameNames();
    return names;
}

// The stand-ins of unwritten rows: one per code id, so that each can name its row.
void ReportUnwritten(int32_t codeId) {
    static std::set<int32_t> reported;
    // insert reports true only for an id not seen before, which keeps a handler that runs
    // repeatedly from repeating its message.
    if (reported.insert(codeId).second)
        dbg_csol->Output("game: %s is not written yet; it does nothing\n", FrameNames()[size_t(codeId)].c_str());
}

template <int32_t Id>
void UnwrittenHandler(CInstance*, CInstance*) {
    ReportUnwritten(Id);
}

// An unwritten script leaves its caller's result as it was.
template <int32_t Id>
void UnwrittenScript(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {
    ReportUnwritten(Id);
}

// Expands to one distinct function per id, since the handler signature has no parameter that could
// carry the id.
template <int32_t... Ids>
constexpr std::array<TCompiledCode, sizeof...(Ids)> HandlerStandIns(std::integer_sequence<int32_t, Ids...>) {
    return {&UnwrittenHandler<Ids>...};
}
template <int32_t... Ids>
constexpr std::array<ksl::ScriptFn, sizeof...(Ids)> ScriptStandIns(std::integer_sequence<int32_t, Ids...>) {
    return {&UnwrittenScript<Ids>...};
}

struct Table {
    std::vector<ScriptTable> rows;
    std::vector<bool> unwritten;
};

[[noreturn]] void Disagree(const std::string& what) {
    std::fprintf(stderr, "game: the script table and the game's code disagree: %s\n", what.c_str());
    std::abort();
}

// The binding functions called here must not ask for the table themselves: its static is still
// being initialised, and re-entering that is undefined behaviour.
Table MakeTable() {
    // Covers the script ids as well, so it can be indexed by code id without subtracting 176.
    static constexpr auto kHandlerStandIns = HandlerStandIns(std::make_integer_sequence<int32_t, kCodeCount>{});
    static constexpr auto kScriptStandIns = ScriptStandIns(std::make_integer_sequence<int32_t, kScriptCount>{});
    const std::vector<std::string>& names = FrameNames();
    Table table;
    table.rows.resize(size_t(kCodeCount), ScriptTable{nullptr, nullptr});
    table.unwritten.assign(size_t(kCodeCount), false);
    // Borrowed pointers: they hold because FrameNames() never changes its strings after building
    // them.
    for (size_t i = 0; i < names.size(); ++i) table.rows[i].name = names[i].c_str();

    auto bind = [&](int32_t codeId, TCompiledCode function, bool standIn) {
        ScriptTable& row = table.rows[size_t(codeId)];
        // A null function marks a row as still free, which is also what the last pass tests.
        if (row.function != nullptr) Disagree(names[size_t(codeId)] + " is bound twice");
        row.function = function;
        table.unwritten[size_t(codeId)] = standIn;
    };
    for (std::span<const Binding> list :
         {MatchBindings(), UiBindings(), BoardBindings(), BoardPiecesBindings(), PlayersBindings(),
          EffectsBindings(), HudBindings(), MenuBindings(), FrontEndScreenBindings()})
        for (const Binding& binding : list) {
            int32_t codeId = -1;
            for (size_t i = 0; i < names.size() && codeId < 0; ++i)
                if (names[i] == binding.frameName) codeId = int32_t(i);
            if (codeId < 0) Disagree(std::string("no row is named ") + binding.frameName);
            // Caught here, because a null would leave the row looking unbound.
            if (binding.function == nullptr) Disagree(std::string(binding.frameName) + " has no function");
            bind(codeId, binding.function, false);
        }
    for (const UnwrittenRange& range : UnwrittenRows())
        for (int32_t id = range.first; id <= range.last; ++id) {
            // Both ends of a range are included. The check must precede the array lookups below,
            // which have none of their own.
            if (id < 0 || id >= kCodeCount) Disagree("an unwritten row outside the table");
            TCompiledCode standIn =
                id < kScriptCount ? reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(kScriptStandIns[size_t(id)]))
                                  : kHandlerStandIns[size_t(id)];
            bind(id, standIn, true);
        }
    for (size_t i = 0; i < table.rows.size(); ++i)
        if (table.rows[i].function == nullptr) Disagree(names[i] + " is neither written nor listed as unwritten");
    return table;
}

const Table& TheTable() {
    static const Table table = MakeTable();
    return table;
}

}  // namespace

std::string FrameName(int32_t codeId) {
    if (codeId < 0 || codeId >= kCodeCount) return {};
    return FrameNames()[size_t(codeId)];
}

const ScriptTable* ScriptTableRows() { return TheTable().rows.data(); }

// An id outside the table answers false without building it.
bool IsUnwritten(int32_t codeId) {
    return codeId >= 0 && codeId < kCodeCount && TheTable().unwritten[size_t(codeId)];
}

// Takes the bare script name, without the "ksl_Script_" prefix, and compares text rather than
// pointers; it must not be null. The index found is also the row, as scripts come first. The cast
// undoes the one made when the row was bound.
ksl::ScriptFn ScriptByName(const char* name) {
    for (int32_t i = 0; i < kScriptCount; ++i)
        if (std::string_view(kScriptNames[i]) == name)
            return reinterpret_cast<ksl::ScriptFn>(reinterpret_cast<void (*)()>(ScriptTableRows()[i].function));
    Disagree(std::string("no script is named ") + name);
}

}  // namespace game
