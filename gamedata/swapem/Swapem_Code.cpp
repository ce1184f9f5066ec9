// The compiled-code rows: scripts 0-175 (script index = code id), then the event handlers object by
// object (ascending object index; within an object by event type, then event number), then
// room_init's creation code.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "gamedata/swapem/SwapemEvents.h"
#include "gamedata/swapem/SwapemTables.h"

namespace swapem {

// Both ends of the range are checked, so a value such as CodeRow's default -1 gives an empty
// string instead of reading outside the array. The names are pasted into the handler frame names
// built by CodeRows, so changing a spelling here renames every handler of that type.
const char* EventTypeName(int32_t type) {
    static const char* const names[] = {"Create", "Destroy", "Alarm", "Step", "Collision", "Keyboard",
                                        "Mouse", "Other", "Draw", "KeyPress", "KeyRelease", "Trigger"};
    // The 12 must equal the length of the array, and ParseEvents accepts types up to 11 for the
    // same reason; a new event type has to change all three.
    return type >= 0 && type < 12 ? names[type] : "";
}

// Turns one object's event text into a sorted list. Empty text gives an empty list, which is how
// obj_endmove_flash_green adds no handler of its own. Malformed text throws, with both the item
// and the whole text in the message. A repeated pair is kept, and would take two code ids.
std::vector<EventRef> ParseEvents(const char* text) {
    std::vector<EventRef> events;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        EventRef e;
        char colon = 0;
        std::istringstream one(item);
        // The reads run first, so the later tests see filled fields. "2:1" gives type 2 and number
        // 1, while "2-1" reads as two numbers but fails on the separator.
        if (!(one >> e.type >> colon >> e.number) || colon != ':' || e.type < 0 || e.type > 11)
            throw std::invalid_argument(std::string("bad event \"") + item + "\" in \"" + text + "\"");
        events.push_back(e);
    }
    // Code ids follow this order and not the order in the table text, so reordering pairs within a
    // row changes no id. The comparison is numeric: 10:84 comes after 8:77, where comparing text
    // would put it first.
    std::stable_sort(events.begin(), events.end(), [](const EventRef& a, const EventRef& b) {
        return a.type != b.type ? a.type < b.type : a.number < b.number;
    });
    return events;
}

// Builds the list so that a row's position equals its code id. The two size checks guard that
// numbering at its boundaries, since the handler ids are counted and not written down anywhere.
std::vector<CodeRow> CodeRows() {
    std::vector<CodeRow> rows;
    const auto& scripts = Scripts();
    // The three event fields are left at their default of -1, which marks the row as not being a
    // handler.
    for (size_t i = 0; i < scripts.size(); ++i)
        rows.push_back({int32_t(i), std::string("ksl_Script_") + scripts[i]});
    // This must hold before the handlers are added, because their ids continue from the current
    // size: one script too few would move every handler down by one.
    if (rows.size() != size_t(kFirstHandlerCodeId))
        throw std::logic_error("the script table must hold exactly 176 scripts");
    const auto& objects = Objects();
    for (size_t o = 0; o < objects.size(); ++o)
        for (const EventRef& e : ParseEvents(objects[o].events)) {
            CodeRow row;
            // Taken before the push, so the size is the index this row is about to get. The first
            // handler of object 0 sees 176 rows and becomes code id 176.
            row.codeId = int32_t(rows.size());
            row.frameName = std::string("ksl_Object_") + objects[o].name + "_" + EventTypeName(e.type) + "_" +
                            std::to_string(e.number);
            row.object = int32_t(o);
            row.eventType = e.type;
            row.eventNumber = e.number;
            rows.push_back(row);
        }
    // The handlers must number exactly 415 (591 - 176). An event added to or dropped from the
    // object table ends up here, and the message reports the last id actually used.
    if (rows.size() != size_t(kRoomInitCreationCodeId))
        throw std::logic_error("the event handlers must take code ids 176 to 590, not 176 to " +
                               std::to_string(rows.size() - 1));
    rows.push_back({kRoomInitCreationCodeId, "ksl_Room_room_init_Create"});
    return rows;
}

}  // namespace swapem
