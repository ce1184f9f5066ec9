// What the services read from outside: a store's JSON answers (a product and
// a purchase), the product JSON a game hands to iap_activate, and the
// achievement cache file. The first byte picks the reader (0 product, 1
// purchase, 2 cache, any other iap_activate). Records written
// into a map come back from it; the queue of achievements keeps its limit.
#include <json-c/json.h>

#include <string>

#include "FuzzTargets.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "services/Achievement_Queue.h"
#include "services/Function_IAP.h"
#include "services/IAP_Records.h"

namespace {

void StoreJson(const std::string& text, bool product) {
    json_object* object = json_tokener_parse(text.c_str());
    if (object == nullptr) return;
    const int32_t map = CreateDsMap(0);
    if (product) {
        IAPProduct record;
        record.FromJson(object);
        FuzzCheck(record.ToMap(map), "a product record not written into its map");
        IAPProduct back;
        back.FromMap(map);
        // The map always holds an "id" (empty for a product without one).
        FuzzCheck(back.id.value_or("") == record.id.value_or("") && back.title == record.title,
                  "a product read back from its map differs");
    } else {
        IAPPurchase record;
        record.FromJson(object);
        FuzzCheck(record.ToMap(map), "a purchase record not written into its map");
    }
    json_object_put(object);
}

void Activate(const std::string& text) {
    int32_t id = -1;
    if (!Function_Find("iap_activate", &id)) {
        InitIAPFunctions();
        if (!Function_Find("iap_activate", &id)) return;
    }
    TypedValue argument = TypedValue_Undefined();
    TypedValue_SetString(argument, text.c_str());
    TypedValue* arguments[1] = {&argument};
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, 1, id, arguments);
    TypedValue_Free(result);
    TypedValue_Free(argument);
    IAP_Reset();
}

void AchievementCache(const uint8_t* data, size_t size) {
    Achievement_Clear();
    Achievement_ReadCache(data, size);
    FuzzCheck(Achievement_Entries().size() <= size_t(ACHIEVEMENT_QUEUE_LIMIT), "the achievement queue past its limit");
    Achievement_Clear();
}

}  // namespace

int Fuzz_Services(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0]) {
        case 0: StoreJson(text, true); break;
        case 1: StoreJson(text, false); break;
        case 2: AchievementCache(data + 1, size - 1); break;
        default: Activate(text); break;
    }
    DS_FreeAll();
    return 0;
}
