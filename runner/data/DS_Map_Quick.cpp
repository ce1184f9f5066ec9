#include "data/DS_Map.h"

#include "data/DS_Map_Parts.h"

using namespace ds_map_parts;

// ---- Quick calls of a map without its dense part ----------------------------------
//
// Each answers a finite real key as the built-in's quick path does (FindWhole
// with the key's word, then the found value or a new node), or leaves the call
// to the built-in (false, QUICK_UNSURE, nullptr) with nothing changed. Out of
// line: the dense part's inline tests stay short.

CDS_Map::QuickLook CDS_Map::HashedFindSlot(const TypedValue& key, const TypedValue** value) const {
    uint32_t word;
    TypedValue* found;
    TypedValue* storedKey;
    if (!RealWord(key, &word)) return QUICK_UNSURE;
    switch (FindWhole(key, word, &found, &storedKey)) {
        case Quick::FOUND: *value = found; return QUICK_FOUND;
        case Quick::MISSING: return QUICK_MISSING;
        default: return QUICK_UNSURE;
    }
}

const TypedValue* CDS_Map::HashedFindReal(const TypedValue& key) const {
    const TypedValue* found;
    return HashedFindSlot(key, &found) == QUICK_FOUND && found->Kind() == VALUE_REAL ? found : nullptr;
}

bool CDS_Map::HashedSet(const TypedValue& key, const TypedValue& value) {
    uint32_t word;
    TypedValue* found;
    TypedValue* storedKey;
    // (An epsilon that is no distance leaves every set to the built-in: a
    // find after it may then not give back the value just set.)
    if (!(g_DSEpsilon >= 0.0) || !RealWord(key, &word)) return false;
    uint32_t emptyAt;
    switch (FindWholeAt(key, word, &found, &storedKey, &emptyAt)) {
        case Quick::FOUND:
            // The stored key is this very real: it takes the key's flags and kind.
            if (m_numbers != nullptr) return false;
            if (storedKey) {
                storedKey->flags = key.flags;
                storedKey->kind = key.kind;
            }
            AssignFound(found, value);
            return true;
        case Quick::MISSING:
            // From the wall up (or with the dense part off) the key goes
            // straight to its chain and its index slot.
            if (!m_denseOff && word < m_denseWall)
                InsertWhole(key, word, value);
            else
                InsertHashed(key, word, value, emptyAt);
            return true;
        default: return false;
    }
}

bool CDS_Map::HashedCall(uint32_t op, const TypedValue& key, const TypedValue& value, TypedValue* answer) {
    if (op != MAP_QUICK_EXISTS && op != MAP_QUICK_ADD) return false;
    uint32_t word;
    TypedValue* found;
    TypedValue* storedKey;
    if (!RealWord(key, &word)) return false;
    const Quick look = FindWhole(key, word, &found, &storedKey);
    if (look == Quick::UNSURE) return false;
    if (op == MAP_QUICK_ADD && look == Quick::MISSING) {
        if (!(g_DSEpsilon >= 0.0)) return false;
        InsertWhole(key, word, value);
    }
    *answer = TypedValue_FromReal((look == Quick::FOUND) == (op == MAP_QUICK_EXISTS) ? 1.0 : 0.0);
    return true;
}
