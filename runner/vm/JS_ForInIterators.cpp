#include "vm/JS_ForInIterators.h"

#include <vector>

#include "vm/JS_Object.h"

namespace {

// A place of the table. Places are never given back: each keeps its serial,
// which moves on whenever its iterator is freed, so a value made for an
// earlier iterator of the place names nothing after. (A value kept through
// four billion iterators of its one place could name the last of them: a
// live iterator, never a freed one.)
struct ForInPlace {
    JSPropertyIterator* iterator = nullptr;  // owned; null while the place is free
    uint32_t serial = 1;
    bool busy = false;
};

struct ForInTable {
    std::vector<ForInPlace> places;
    std::vector<uint32_t> free;  // places without an iterator
    int32_t live = 0;
};
ForInTable g_ForIn;

// The value's payload: the place in the low half, its serial in the high half.
uint32_t PlaceOf(const TypedValue& value) { return static_cast<uint32_t>(static_cast<uint64_t>(value.i64)); }
uint32_t SerialOf(const TypedValue& value) { return static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32); }

// The place the value names while its iterator lives there; null otherwise.
ForInPlace* NamedPlace(const TypedValue& value) {
    if (value.Kind() != VALUE_ITERATOR) return nullptr;
    const uint32_t at = PlaceOf(value);
    if (at >= g_ForIn.places.size()) return nullptr;
    ForInPlace& place = g_ForIn.places[at];
    if (place.iterator == nullptr || place.serial != SerialOf(value)) return nullptr;
    return &place;
}

void Release(ForInPlace& place, uint32_t at) {
    delete place.iterator;
    place.iterator = nullptr;
    place.busy = false;
    if (++place.serial == 0) place.serial = 1;
    g_ForIn.free.push_back(at);
    --g_ForIn.live;
}

}  // namespace

TypedValue JS_ForIn_Make(QBObjectBase* object) {
    auto* iterator = new JSPropertyIterator();
    JS_PropertyIterator_Init(*iterator, object, JS_ENUMERABLE);
    iterator->walkPrototypes = true;
    uint32_t at;
    if (!g_ForIn.free.empty()) {
        at = g_ForIn.free.back();
        g_ForIn.free.pop_back();
    } else {
        at = static_cast<uint32_t>(g_ForIn.places.size());
        g_ForIn.places.emplace_back();
    }
    ForInPlace& place = g_ForIn.places[at];
    place.iterator = iterator;
    ++g_ForIn.live;
    TypedValue value;
    value.i64 = static_cast<int64_t>((static_cast<uint64_t>(place.serial) << 32) | at);
    value.flags = 0;
    value.kind = VALUE_ITERATOR;
    return value;
}

ForInStep JS_ForIn_Next(const TypedValue& value, TypedValue& name) {
    ForInPlace* place = NamedPlace(value);
    if (place == nullptr || place->busy) return ForInStep::Refused;
    // The walk may run getters, which may make iterators (the table grows and
    // its places move) or reach this one through a copy of its value: the
    // place is found again by its index afterwards, and refuses meanwhile.
    const uint32_t at = PlaceOf(value);
    JSPropertyIterator* iterator = place->iterator;
    place->busy = true;
    const bool found = JS_PropertyIterator_Next(*iterator, name);
    g_ForIn.places[at].busy = false;
    return found ? ForInStep::Name : ForInStep::End;
}

bool JS_ForIn_Free(const TypedValue& value) {
    ForInPlace* place = NamedPlace(value);
    if (place == nullptr || place->busy) return false;
    Release(*place, PlaceOf(value));
    return true;
}

void JS_ForIn_FreeAll() {
    if (g_ForIn.live == 0) return;
    for (uint32_t at = 0; at < g_ForIn.places.size(); ++at) {
        ForInPlace& place = g_ForIn.places[at];
        if (place.iterator != nullptr && !place.busy) Release(place, at);
    }
}

int32_t JS_ForIn_LiveCount() { return g_ForIn.live; }
