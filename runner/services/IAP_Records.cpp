/*
 * Moves store products and purchases between JSON objects, ds_maps and the two record types.
 * Reading merges: a field the source does not supply keeps the value it had, so one product can be
 * filled from several sources in turn. Writing replaces: the target map is emptied first and then
 * holds this record alone. Maps are named by index and looked up on each call, and an index that
 * names no map leaves the record unchanged or makes the write answer false.
 */
#include "services/IAP_Records.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "data/DS_Map.h"
#include "data/DS_Tables.h"

namespace {

bool NameIs(const char* name, const char* wanted) { return strcasecmp(name, wanted) == 0; }

// An absent text is stored as an empty one. A caller that wants the key left out must test the
// text first, as IAPProduct::ToMap does for all but "id".
void MapAdd(CDS_Map* map, const char* key, const IAPText& text) {
    map->AddKeyValue(key, 0, text ? text->c_str() : "");
}

// A ds_map value as a text, when it is one.
const char* MapText(CDS_Map* map, const char* key) {
    // The key is a temporary value that must be freed after the search, whether or not an entry
    // was found. The text returned belongs to the map's entry, so the caller copies it before the
    // map changes.
    TypedValue name = TypedValue_Undefined();
    TypedValue_SetString(name, key);
    CDS_MapEntry* entry = map->Find(name);
    TypedValue_Free(name);
    if (entry == nullptr || entry->value.Kind() != VALUE_STRING) return nullptr;
    const char* text = TypedValue_GetText(entry->value);
    return text != nullptr ? text : "";
}

// Answers the entry's value whatever its kind, which lets FromMap take a price as a number or as a
// text. The pointer is into the map and is not the caller's to free.
const TypedValue* MapValue(CDS_Map* map, const char* key) {
    TypedValue name = TypedValue_Undefined();
    TypedValue_SetString(name, key);
    CDS_MapEntry* entry = map->Find(name);
    TypedValue_Free(name);
    return entry != nullptr ? &entry->value : nullptr;
}

}  // namespace

void IAPProduct::FromJson(json_object* object) {
    if (object == nullptr || !json_object_is_type(object, json_type_object)) return;
    json_object_object_foreach(object, key, value) {
        // A JSON null arrives from json-c as a null pointer, so it is skipped along with numbers,
        // objects and other kinds that are not strings.
        if (value == nullptr || !json_object_is_type(value, json_type_string)) continue;
        const std::string text = json_object_get_string(value);
        if (NameIs(key, "productId")) id = text;
        else if (NameIs(key, "title")) title = text;
        else if (NameIs(key, "price")) price = text;
        else if (NameIs(key, "description")) description = text;
        else if (NameIs(key, "type")) type = text;
    }
}

void IAPProduct::FromMap(int32_t mapIndex) {
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return;
    if (const char* t = MapText(map, "id")) id = t;
    if (const char* t = MapText(map, "title")) title = t;
    if (const char* t = MapText(map, "description")) description = t;
    if (const TypedValue* p = MapValue(map, "price")) {
        // A price of 1.5 becomes "1.50". A value that is neither a real nor a string leaves the
        // price as it was.
        if (p->Kind() == VALUE_REAL) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", p->real);
            price = text;
        } else if (p->Kind() == VALUE_STRING) {
            price = TypedValue_GetText(*p) ? TypedValue_GetText(*p) : "";
        }
    }
    if (const char* t = MapText(map, "type")) type = t;
    else if (const char* t2 = MapText(map, "itemType")) type = t2;
}

bool IAPProduct::ToMap(int32_t mapIndex) const {
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return false;
    // Clearing drops keys from an earlier product, so a missing title shows as a missing key and
    // not as the last product's title.
    map->Clear();
    MapAdd(map, "id", id);
    if (title) MapAdd(map, "title", title);
    if (description) MapAdd(map, "description", description);
    if (price) MapAdd(map, "price", price);
    if (type) MapAdd(map, "type", type);
    map->AddKeyValue("verified", verified ? 1 : 0, nullptr);
    return true;
}

// The verified flag is left alone. A text the other product lacks becomes absent here too, since
// the optionals are assigned whole.
void IAPProduct::CopyTexts(const IAPProduct& other) {
    id = other.id;
    title = other.title;
    description = other.description;
    price = other.price;
    type = other.type;
}

// The index is handed back and not kept in the record; the caller uses it to tell which purchase
// the answer speaks of.
int32_t IAPPurchase::FromJson(json_object* object) {
    int32_t purchaseIndex = -1;
    if (object == nullptr || !json_object_is_type(object, json_type_object)) return purchaseIndex;
    json_object_object_foreach(object, key, value) {
        if (value == nullptr) continue;
        // Unlike the product's reader this takes values of other kinds: json-c gives a number as
        // its text, so an order id of 12 is stored as "12".
        if (NameIs(key, "orderId")) order = json_object_get_string(value);
        else if (NameIs(key, "productId")) product = json_object_get_string(value);
        else if (NameIs(key, "purchaseToken")) token = json_object_get_string(value);
        else if (NameIs(key, "developerPayload")) payload = json_object_get_string(value);
        else if (NameIs(key, "receipt")) receipt = json_object_get_string(value);
        else if (NameIs(key, "purchaseState")) state = json_object_get_int(value);
        else if (NameIs(key, "response")) response = json_object_get_int(value);
        else if (NameIs(key, "purchaseTime")) {
            // Whole milliseconds since 1970 need more than 32 bits; the
            // fraction goes.
            const double t = std::trunc(json_object_get_double(value));
            // The bound lies just under the largest 64-bit value, about 9.22e18, because casting a
            // double outside that range is undefined. Infinite, NaN and larger times become 0;
            // 1700000000123.7 becomes 1700000000123.
            time = std::isfinite(t) && std::fabs(t) < 9.2e18 ? static_cast<int64_t>(t) : 0;
        } else if (NameIs(key, "purchaseIndex")) {
            purchaseIndex = json_object_get_int(value);
        }
    }
    return purchaseIndex;
}

bool IAPPurchase::ToMap(int32_t mapIndex) const {
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return false;
    map->Clear();
    // All five texts are written, empty when absent, so a game can read these keys without testing
    // for them.
    MapAdd(map, "product", product);
    MapAdd(map, "order", order);
    MapAdd(map, "receipt", receipt);
    MapAdd(map, "payload", payload);
    MapAdd(map, "token", token);
    map->AddKeyValue("status", state, nullptr);
    // Map numbers are doubles, which hold whole numbers exactly up to 2^53, far above present-day
    // times in milliseconds.
    map->AddKeyValue("time", static_cast<double>(time), nullptr);
    map->AddKeyValue("response", response, nullptr);
    return true;
}
