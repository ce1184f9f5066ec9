/*
 * Copies a ds_map into a sorted std::map, so the order of its walk does not matter.
 */
#include "support/MapEntries.h"

#include "core/TypedValue.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"

std::map<std::string, std::string> MapEntryTexts(int32_t index) {
    std::map<std::string, std::string> entries;
    CDS_Map* map = DS_GetMap(index);
    if (!map) return entries;
    for (const CDS_MapNode* n = map->NextNode(nullptr); n; n = map->NextNode(n)) {
        const TypedValue& v = n->entry->value;
        // The cast drops the fraction: 2.75 becomes "2".
        entries[TypedValue_GetText(n->entry->key)] =
            v.Kind() == VALUE_STRING ? TypedValue_GetText(v) : std::to_string(int64_t(v.real));
    }
    return entries;
}
