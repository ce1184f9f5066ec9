/*
 * Runs in-app purchases as a state machine between scripts and a replaceable store. Built-ins turn
 * into requests, and IAP_Dispatch runs, defers or drops each one according to g_IAPStatus. The
 * store answers later with maps posted to g_StoreEvents; IAP_ProcessQueue applies them to the
 * products, purchases and status, then fires an event so that the script can read the same map.
 * Only the event queue is guarded by the lock, so the built-ins and IAP_ProcessQueue must not run
 * at the same time on different threads.
 */
#include "services/Function_IAP.h"

#include <json-c/json.h>

#include <deque>
#include <optional>
#include <strings.h>
#include <vector>

#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/Mutex.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Json_Convert.h"
#include "services/IAP_Records.h"
#include "world/Step_Passes.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr int32_t kIapEvent = 66;

// Scripts see these values through iap_status. Activation runs from the two negative states and
// other requests from kAvailable; kActivating and kBusy defer whatever comes, and kRestoring drops
// it.
enum IAPStatusValue : int32_t {
    kNotActivated = -2,
    kUnavailable = -1,
    kActivating = 0,
    kAvailable = 1,
    kBusy = 2,
    kRestoring = 3,
};

// Holds its own copies of the texts, since a deferred request outlives the call that made it.
// purchaseIndex is a slot of g_Purchases and matters only to type 1.
struct IAPRequest {
    int32_t type = 0;  // 0 activate, 1 purchase, 2 consume, 3 product details, 4 restore
    std::string product;
    std::string payload;
    int32_t purchaseIndex = 0;
};

int32_t g_IAPStatus = kNotActivated;
std::vector<IAPProduct> g_Products;
// A slot's position is the purchase index scripts hold, so a consumed purchase is emptied in place
// and never erased; only IAP_Reset shortens the vector.
std::vector<std::optional<IAPPurchase>> g_Purchases;
std::deque<IAPRequest> g_Deferred;
// The queue owns its maps until IAP_ProcessQueue installs them as data structures or IAP_Reset
// releases them.
std::deque<CDS_Map*> g_StoreEvents;
Mutex g_IAPEventLock("comsiapevents");

// This platform's store: it has none, and says so when asked to activate.
class NoStore final : public IIAPStore {
public:
    // The answer takes the way of any store event, so the status stays kActivating until the next
    // IAP_ProcessQueue.
    void Request() override { IAP_PostStoreStatus(kUnavailable); }
};

// Starts a request without looking at the current status; that is the caller's part. The new
// status is set before the store is called, so a request dispatched during the call already meets
// it.
void IAP_Execute(const IAPRequest& request) {
    switch (request.type) {
        case 0:
            g_IAPStatus = kActivating;
            g_IAPStore->Request();
            break;
        case 1:
            g_IAPStatus = kBusy;
            g_IAPStore->Purchase(request.product.c_str(), request.payload.c_str(), request.purchaseIndex);
            break;
        case 2:
            g_IAPStatus = kBusy;
            g_IAPStore->Consume(request.product.c_str());
            break;
        case 3:
            g_IAPStatus = kBusy;
            g_IAPStore->ProductDetails(request.product.c_str());
            break;
        case 4:
            g_IAPStatus = kRestoring;
            g_IAPStore->Restore();
            break;
        default:
            g_IAPStatus = kAvailable;
            break;
    }
}

// Before activation, iap_restore_all is only logged, while iap_activate goes to the store and sets
// the status to 0; an iap_acquire made then waits in g_Deferred.
void IAP_Dispatch(int32_t kind, const IAPRequest& request) {
    switch (g_IAPStatus) {
        case kActivating:
        case kBusy:
            rel_csol->Output("BILLING: Request deferred, store isn't available right now\n");
            g_Deferred.push_back(request);
            break;
        case kAvailable:
            if (kind != 0) IAP_Execute(request);
            else rel_csol->Output("BILLING: Activate request ignored; Store has already loaded\n");
            break;
        case kNotActivated:
        case kUnavailable:
            if (kind == 0) IAP_Execute(request);
            else rel_csol->Output("BILLING: Request ignored; Store is not available\n");
            break;
        default:  // restoring: dropped
            break;
    }
}

// Starts at most one deferred request. With two waiting, the first makes the status busy again and
// the second stays until that one's answer comes back here.
void StoreBecomesFree() {
    g_IAPStatus = kAvailable;
    if (g_Deferred.empty()) return;
    // A copy, because pop_front destroys the element that front refers to.
    const IAPRequest request = g_Deferred.front();
    g_Deferred.pop_front();
    rel_csol->Output("BILLING: Executing deferred request=%d\n", request.type);
    IAP_Execute(request);
}

// A product argument: a number from 0 to count - 1, or an exact id.
int32_t FindProduct(const TypedValue& v) {
    if (v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_INT64) {
        const double n = v.Kind() == VALUE_REAL ? v.real : v.Kind() == VALUE_INT64 ? double(v.i64) : double(v.i32);
        // The fraction is cut off: with 3 products, 2.7 gives 2, while 3 and -0.5 give -1. NaN
        // fails both comparisons and gives -1 too.
        if (n >= 0 && n < double(g_Products.size())) return static_cast<int32_t>(n);
        return -1;
    }
    if (v.Kind() != VALUE_STRING || TypedValue_GetText(v) == nullptr) return -1;
    // Case matters here, and the first product with the id wins.
    for (size_t i = 0; i < g_Products.size(); ++i)
        if (g_Products[i].id && *g_Products[i].id == TypedValue_GetText(v)) return static_cast<int32_t>(i);
    return -1;
}

// Takes the first empty slot before growing the vector: with slots 0 to 2 and slot 1 empty it
// returns 1, with all three full it returns 3. The index of a consumed purchase can therefore come
// to name a later one.
int32_t NewPurchase() {
    for (size_t i = 0; i < g_Purchases.size(); ++i) {
        if (!g_Purchases[i]) {
            g_Purchases[i].emplace();
            return static_cast<int32_t>(i);
        }
    }
    g_Purchases.emplace_back(IAPPurchase{});
    return static_cast<int32_t>(g_Purchases.size() - 1);
}

// The index must be one that FindProduct returned; it is not checked. A product without an id
// gives the empty text.
std::string ProductId(int32_t index) { return g_Products[index].id.value_or(""); }

// A data structure index as a list or JSON gives it: -1 for anything but a
// real in the int range (a store's JSON can hold any number).
int32_t StructureIndex(const TypedValue& v) {
    // The range is tested before the cast, as converting a double outside the range of int32_t is
    // undefined behaviour.
    return v.Kind() == VALUE_REAL && Real_FitsInt32(v.real) ? static_cast<int32_t>(v.real) : -1;
}

void AddProductsFromList(int32_t listIndex) {
    CDS_List* list = DS_GetList(listIndex);
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Size(); ++i) {
        const TypedValue* v = list->GetValue(i);
        const int32_t mapIndex = v != nullptr ? StructureIndex(*v) : -1;
        // Elements that hold no usable index are passed over, and the rest of the list is still
        // read.
        if (mapIndex < 0) continue;
        g_Products.emplace_back();
        g_Products.back().FromMap(mapIndex);
    }
}

// Each key of the outer JSON object is taken as a product id, and its value as the index of a
// nested map with the details. {"gold": {...}} adds a product whose id starts as "gold".
void AddProductsFromJson(const char* text) {
    const int32_t mapIndex = JsonDecodeText(text, -1);
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return;
    for (CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        g_Products.emplace_back();
        const char* key = e->key.Kind() == VALUE_STRING ? TypedValue_GetText(e->key) : nullptr;
        g_Products.back().id = key != nullptr ? key : "";
        // This index is the nested map's and hides the outer one of the same name, which is the
        // one destroyed after the loop.
        const int32_t mapIndex = StructureIndex(e->value);
        if (mapIndex >= 0) g_Products.back().FromMap(mapIndex);
    }
    map->Clear();
    DS_DestroyMap(mapIndex);
}

// ---- Built-ins.

BUILTIN_DEFINITION(iap_activate) {
    // A real is the index of a list of product maps, a string is JSON text. The products are added
    // whatever the status, even if the request that follows is deferred or ignored.
    if (argc > 0 && args[0].Kind() == VALUE_REAL) AddProductsFromList(StructureIndex(args[0]));
    else if (argc > 0 && args[0].Kind() == VALUE_STRING) AddProductsFromJson(QBGetString(args, 0));
    IAP_Dispatch(0, IAPRequest{0, "", "", 0});
}

BUILTIN_DEFINITION(iap_status) { Builtin_SetReal(result, g_IAPStatus); }

// Returns the slot of the new purchase, or -1 for an unknown product. The number says nothing
// about success, which comes with a later purchase event.
BUILTIN_DEFINITION(iap_acquire) {
    const int32_t product = FindProduct(args[0]);
    if (product < 0) {
        if (args[0].Kind() == VALUE_STRING) {
            const char* id = TypedValue_GetText(args[0]);
            rel_csol->Output("BILLING(R): Error, product %s does not exist\n", id != nullptr ? id : "");
        } else {
            rel_csol->Output("BILLING(R): Error, product %d does not exist\n", QBGetInt32(args, 0));
        }
        Builtin_SetReal(result, -1);
        return;
    }
    const char* payload = QBGetString(args, 1);
    // The slot is taken before the dispatch because its index travels with the request and lets
    // OnPurchaseEvent find it again.
    const int32_t purchase = NewPurchase();
    g_Purchases[purchase]->product = ProductId(product);
    IAP_Dispatch(1, IAPRequest{1, ProductId(product), payload != nullptr ? payload : "", purchase});
    Builtin_SetReal(result, purchase);
}

BUILTIN_DEFINITION(iap_consume) {
    const int32_t product = FindProduct(args[0]);
    if (product < 0) {
        rel_csol->Output("BILLING(R): Error, product %d does not exist\n", -1);
        return;
    }
    IAP_Dispatch(2, IAPRequest{2, ProductId(product), "", 0});
}

BUILTIN_DEFINITION(iap_is_purchased) {
    const char* id = QBGetString(args, 0);
    for (const auto& p : g_Purchases) {
        // A purchase counts only with state 0 and an exactly equal product id; emptied slots are
        // skipped first.
        if (p && p->product && id != nullptr && *p->product == id && p->state == 0) {
            Builtin_SetReal(result, 1);
            return;
        }
    }
    Builtin_SetReal(result, 0);
}

BUILTIN_DEFINITION(iap_enumerate_products) {
    CDS_List* list = DS_GetList(QBGetInt32(args, 0));
    if (list == nullptr) {
        Error_Report("Data structure with index does not exist.", false);
        return;
    }
    // A product without an id is added as an empty text, so in a list that started empty the
    // positions match the product indices.
    for (const IAPProduct& p : g_Products) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, p.id.value_or("").c_str());
        list->Add(v);
        TypedValue_Free(v);
    }
}

BUILTIN_DEFINITION(iap_restore_all) { IAP_Dispatch(4, IAPRequest{4, "", "", 0}); }

void ReportNoMap() { Error_Report("Data structure with index does not exist.", false); }

BUILTIN_DEFINITION(iap_product_details) {
    const int32_t product = FindProduct(args[0]);
    if (product < 0) {
        Builtin_SetReal(result, 0);
        return;
    }
    // The map is filled at once with what is known now. The store's fuller answer arrives as a
    // product event, which sets verified and so ends these queries for the product.
    if (!g_Products[product].verified) IAP_Dispatch(3, IAPRequest{3, ProductId(product), "", 0});
    if (!g_Products[product].ToMap(QBGetInt32(args, 1))) ReportNoMap();
    Builtin_SetReal(result, 1);
}

BUILTIN_DEFINITION(iap_purchase_details) {
    int32_t index = -1;
    // A string is looked up as an order id, anything else is taken as a slot index.
    if (args[0].Kind() == VALUE_STRING) {
        const char* order = TypedValue_GetText(args[0]);
        for (size_t i = 0; i < g_Purchases.size() && order != nullptr; ++i)
            if (g_Purchases[i] && g_Purchases[i]->order && *g_Purchases[i]->order == order) {
                index = static_cast<int32_t>(i);
                break;
            }
    } else {
        index = QBGetInt32(args, 0);
    }
    // An emptied slot is treated like an index out of range. The range tests must come first, as
    // they protect the access to the slot.
    if (index < 0 || index >= static_cast<int32_t>(g_Purchases.size()) || !g_Purchases[index]) {
        Builtin_SetReal(result, 0);
        return;
    }
    if (!g_Purchases[index]->ToMap(QBGetInt32(args, 1))) ReportNoMap();
    Builtin_SetReal(result, 1);
}

BUILTIN_DEFINITION(iap_deprecated) { Error_Show("IAP routine has been deprecated", true); }

// ---- Store events.

const TypedValue* EventValue(CDS_Map* map, const char* key) {
    // The key is a temporary, freed after the search. The pointer returned leads into the map and
    // is valid only while that entry exists.
    TypedValue name = TypedValue_Undefined();
    TypedValue_SetString(name, key);
    CDS_MapEntry* entry = map->Find(name);
    TypedValue_Free(name);
    return entry != nullptr ? &entry->value : nullptr;
}

// The JSON object an event carries, taken out of the map; the caller releases it.
json_object* TakeEventJson(CDS_Map* map) {
    // The entry holds the object's address as a 64-bit integer, which is read before the entry is
    // deleted. Deleting it keeps the address out of the map the script gets, and a second call
    // returns null, so the object cannot be released twice.
    const TypedValue* v = EventValue(map, "json");
    json_object* object = nullptr;
    if (v != nullptr && v->Kind() == VALUE_INT64) object = reinterpret_cast<json_object*>(static_cast<intptr_t>(v->i64));
    TypedValue name = TypedValue_Undefined();
    TypedValue_SetString(name, "json");
    map->Delete(name);
    TypedValue_Free(name);
    return object;
}

// Updates the product with the answer's id, or adds one if none has it. An answer without an id
// changes no product and reports index -1.
void OnProductEvent(CDS_Map* map) {
    json_object* object = TakeEventJson(map);
    IAPProduct answer;
    answer.FromJson(object);
    int32_t index = -1;
    if (answer.id) {
        for (size_t i = 0; i < g_Products.size() && index < 0; ++i)
            if (g_Products[i].id == answer.id) index = static_cast<int32_t>(i);
        if (index < 0) {
            g_Products.emplace_back();
            index = static_cast<int32_t>(g_Products.size() - 1);
        }
        g_Products[index].CopyTexts(answer);
        g_Products[index].verified = true;
    }
    map->AddKeyValue("product", 0, answer.id ? answer.id->c_str() : nullptr);
    map->AddKeyValue("index", index, nullptr);
    if (object != nullptr) json_object_put(object);
}

// Two missing texts do not match here, whereas == on two empty optionals would be true.
bool SameNoCase(const IAPText& a, const IAPText& b) { return a && b && strcasecmp(a->c_str(), b->c_str()) == 0; }

void OnPurchaseEvent(CDS_Map* map) {
    json_object* object = TakeEventJson(map);
    IAPPurchase answer;
    const int32_t answerIndex = answer.FromJson(object);
    int32_t index = answerIndex;
    if (answer.product) {
        // The answer's own index is trusted only if it is in range, the slot is in use and it
        // names the same product. With 2 slots, an index of 4 fails and the searches below decide.
        const bool named = index >= 0 && index < static_cast<int32_t>(g_Purchases.size()) && g_Purchases[index] &&
                           SameNoCase(g_Purchases[index]->product, answer.product);
        if (!named) {
            index = -1;
            // The order id is tried first as the closer match, then a purchase of the same product
            // with state 0, and last a new slot.
            for (size_t i = 0; i < g_Purchases.size() && index < 0; ++i)
                if (g_Purchases[i] && answer.order && g_Purchases[i]->order == answer.order) index = int32_t(i);
            for (size_t i = 0; i < g_Purchases.size() && index < 0; ++i)
                if (g_Purchases[i] && g_Purchases[i]->product == answer.product && g_Purchases[i]->state == 0)
                    index = int32_t(i);
            if (index < 0) index = NewPurchase();
        }
        // Replaces the whole record, so anything the answer lacks is gone from the slot as well.
        g_Purchases[index] = answer;
    }
    map->AddKeyValue("index", index, nullptr);
    map->AddKeyValue("response", answer.response, nullptr);
    if (object != nullptr) json_object_put(object);
}

void OnConsumeEvent(CDS_Map* map) {
    json_object* object = TakeEventJson(map);
    IAPText product, token;
    bool consumed = false;
    if (object != nullptr && json_object_is_type(object, json_type_object)) {
        json_object_object_foreach(object, key, value) {
            // json-c hands a JSON null over as a null pointer, which must not reach the text calls
            // below.
            if (value == nullptr) continue;
            // The keys are matched without regard to case. json_object_get_string writes a boolean
            // true as "true", so consumed may come as a boolean or as a text.
            if (strcasecmp(key, "productId") == 0) product = json_object_get_string(value);
            else if (strcasecmp(key, "token") == 0) token = json_object_get_string(value);
            else if (strcasecmp(key, "consumed") == 0) consumed = strcasecmp(json_object_get_string(value), "true") == 0;
        }
    }
    if (product && consumed) {
        rel_csol->Output("BILLING(R): Product %s has been consumed\n", product->c_str());
        for (size_t i = 0; i < g_Purchases.size(); ++i) {
            auto& p = g_Purchases[i];
            // Product and token must both be present and equal; if either side has no token,
            // nothing is invalidated.
            if (p && p->product && p->token && token && *p->product == *product && *p->token == *token) {
                rel_csol->Output("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
                // Empties the slot without moving the others: after slot 1 is reset, the purchase
                // in slot 2 is still number 2.
                p.reset();
            }
        }
    }
    map->AddKeyValue("product", 0, product ? product->c_str() : nullptr);
    map->AddKeyValue("consumed", consumed ? 1 : 0, nullptr);
    if (object != nullptr) json_object_put(object);
}

// Event types are numbered apart from request types: 1 is a product answer here but a purchase in
// IAPRequest.
void ProcessEvent(CDS_Map* map) {
    const TypedValue* type = EventValue(map, "type");
    if (type == nullptr) return;
    // A type that is not a real becomes -1 and falls to the default, which changes nothing.
    switch (static_cast<int32_t>(type->Kind() == VALUE_REAL ? type->real : -1)) {
        case 0: {
            const TypedValue* status = EventValue(map, "status");
            // In an event, status 0 means that the store is ready, not kActivating. The -1 that
            // NoStore posts leads to kUnavailable, and deferred requests then stay queued.
            if (status != nullptr && status->Kind() == VALUE_REAL && status->real == 0) StoreBecomesFree();
            else g_IAPStatus = kUnavailable;
            break;
        }
        case 1:
            OnProductEvent(map);
            // During activation a product answer must not mark the store available; only the
            // status event ends that state.
            if (g_IAPStatus != kActivating) StoreBecomesFree();
            break;
        case 2:
            OnPurchaseEvent(map);
            // A restore can bring several purchases, so the status stays kRestoring until the type
            // 4 event frees the store.
            if (g_IAPStatus != kActivating && g_IAPStatus != kRestoring) StoreBecomesFree();
            break;
        case 3:
            OnConsumeEvent(map);
            StoreBecomesFree();
            break;
        case 4:
            StoreBecomesFree();
            break;
        default:
            break;
    }
}

// For events that never got a data structure index, so the map is deleted directly and not through
// DS_DestroyMap.
void ReleaseEvent(CDS_Map* map) {
    // A json object never read is released with its map.
    json_object* object = TakeEventJson(map);
    if (object != nullptr) json_object_put(object);
    delete map;
}

}  // namespace

// The store is built on the first call, so the initialiser of g_IAPStore can use it without
// depending on the order of static construction.
IIAPStore& IAP_PlatformStore() {
    static NoStore store;
    return store;
}
// Can be pointed at another store, but never at null: IAP_Execute calls through it without a test.
IIAPStore* g_IAPStore = &IAP_PlatformStore();

// Takes over the map, which the caller must not use afterwards. The lock allows a store to post
// from another thread.
void IAP_PostStoreEvent(CDS_Map* event) {
    if (event == nullptr) return;
    g_IAPEventLock.Lock();
    g_StoreEvents.push_back(event);
    g_IAPEventLock.Unlock();
}

void IAP_PostStoreStatus(int32_t status) {
    CDS_Map* map = new CDS_Map();
    map->AddKeyValue("type", 0, nullptr);
    map->AddKeyValue("status", status, nullptr);
    IAP_PostStoreEvent(map);
}

// The waiting events are swapped out so that the lock is free while they are handled. A script run
// by FireAsyncEvent may call iap_activate, whose store posts again; that event waits for the next
// call.
void IAP_ProcessQueue() {
    g_IAPEventLock.Lock();
    std::deque<CDS_Map*> events;
    events.swap(g_StoreEvents);
    g_IAPEventLock.Unlock();
    for (CDS_Map* map : events) {
        const int32_t index = DS_AllocMapIndex();
        DS_InstallMap(index, map);
        // Applied before the event fires, so the script finds the new status and the keys added to
        // the map, such as index.
        ProcessEvent(map);
        g_IapData = index;
        FireAsyncEvent(kIapEvent);
        // The script may have destroyed the map, and its index may since belong to another one, so
        // only the same map is destroyed.
        if (DS_GetMap(index) == map) DS_DestroyMap(index);
    }
}

int32_t IAP_Status() { return g_IAPStatus; }
int32_t IAP_ProductCount() { return static_cast<int32_t>(g_Products.size()); }

// Returns to the state before activation but leaves g_IAPStore as it is. Events still waiting are
// released under the lock, with the JSON objects they carry.
void IAP_Reset() {
    g_IAPStatus = kNotActivated;
    g_Products.clear();
    g_Purchases.clear();
    g_Deferred.clear();
    g_IAPEventLock.Lock();
    for (CDS_Map* map : g_StoreEvents) ReleaseEvent(map);
    g_StoreEvents.clear();
    g_IAPEventLock.Unlock();
}

void InitIAPFunctions() {
    // iap_status and iap_store_status share a handler, and the five retired names lead to
    // iap_deprecated. The counts must cover the args each handler indexes, since most of them do
    // not test argc.
    static constexpr BuiltinRow kRows[] = {
        {"iap_activate", F_iap_activate, 1, 0},
        {"iap_status", F_iap_status, 0, 0},
        {"iap_acquire", F_iap_acquire, 2, 0},
        {"iap_consume", F_iap_consume, 1, 0},
        {"iap_is_purchased", F_iap_is_purchased, 1, 0},
        {"iap_enumerate_products", F_iap_enumerate_products, 1, 0},
        {"iap_restore_all", F_iap_restore_all, 0, 0},
        {"iap_product_details", F_iap_product_details, 2, 0},
        {"iap_purchase_details", F_iap_purchase_details, 2, 0},
        {"iap_store_status", F_iap_status, 0, 0},
        {"iap_event_queue", F_iap_deprecated, 0, 0},
        {"iap_product_status", F_iap_deprecated, 1, 0},
        {"iap_is_downloaded", F_iap_deprecated, 1, 0},
        {"iap_product_files", F_iap_deprecated, 2, 0},
        {"iap_files_purchased", F_iap_deprecated, 0, 0},
    };
    Function_AddTable(kRows);
}
