// In-app purchases over this platform's store (unavailable) and over a test
// store that answers with event maps: the status cycle, event 66 with
// iap_data, deferred requests, products from lists and JSON, and the records.
#include <json-c/json.h>

#include "world/EventWorld.h"

#include "core/Console.h"
#include "core/Function.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "services/Function_IAP.h"
#include "services/IAP_Records.h"
#include "app/Run_Step.h"
#include "world/Async_Stage.h"
#include "world/Variable_BuiltIn.h"
#include "core/Error_Report.h"
#include "support/ConsoleCapture.h"

using eventworld::g_Actions;

namespace {

// Runs the purchase built-ins against a store and checks what the game would see. A built-in call
// changes the status or records and may reach the store through g_IAPStore; the store's answer is
// only posted, and ProcessAsyncEvents applies it and fires event 66. The event's action copies the
// facts out of the g_IapData map into a Fired record, because that map is gone once the event
// ends. Tests therefore alternate between calls, stages and checks, and the status between two
// stages shows a request still in flight.
struct Fired {
    int32_t map;
    int32_t type;
    double status;
};

// Answers -999 when the map is missing, the key is absent or the value is not a real, so a failed
// lookup can't pass for the statuses 0, -1 or -2. The key is freed right after Find because the
// entry belongs to the map, not to the key.
double MapReal(int32_t index, const char* key) {
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return -999;
    TypedValue k = TypedValue_Undefined();
    TypedValue_SetString(k, key);
    CDS_MapEntry* e = map->Find(k);
    TypedValue_Free(k);
    return e != nullptr && e->value.Kind() == VALUE_REAL ? e->value.real : -999;
}

std::string MapText(int32_t index, const char* key) {
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return "<no map>";
    TypedValue k = TypedValue_Undefined();
    TypedValue_SetString(k, key);
    CDS_MapEntry* e = map->Find(k);
    TypedValue_Free(k);
    if (e == nullptr) return "<none>";
    return e->value.Kind() == VALUE_STRING && TypedValue_GetText(e->value) ? TypedValue_GetText(e->value) : "<not text>";
}

class IAP : public EventWorld, protected ErrorConsoleCapture {
protected:
    std::vector<Fired> fired;

    void SetUp() override {
        EventWorld::SetUp();
        DS_FreeAll();
        IAP_Reset();
        Function_Clear();
        InitIAPFunctions();
        const int32_t object = AddObject("oStore", {{EV_OTHER, 66, 1}});
        Load();
        Make(object);
        // The values are read while the event runs; afterwards only the index in g_IapData is
        // left, and it names no map.
        g_Actions[1] = [this](CInstance*, CInstance*) {
            fired.push_back({g_IapData, int32_t(MapReal(g_IapData, "type")), MapReal(g_IapData, "status")});
        };
        ErrorConsoleCapture::Start();
    }
    void TearDown() override {
        ErrorConsoleCapture::Stop();
        // A test may have pointed g_IAPStore at a store on its own stack, which is gone by now.
        // The platform's store goes back before IAP_Reset and before the next test can use the
        // pointer.
        g_IAPStore = &IAP_PlatformStore();
        IAP_Reset();
        Function_Clear();
        DS_FreeAll();
        EventWorld::TearDown();
    }
    // Looks a built-in up by name, calls it with pointers to the arguments and frees them
    // afterwards, so callers hand over values such as Text("gems") and keep nothing. The pointers
    // are taken once the vector is complete, which keeps them valid. A result that is not a real
    // comes back as -999.
    static double Real(const char* name, std::vector<TypedValue> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<TypedValue*> pointers;
        for (auto& a : args) pointers.push_back(&a);
        TypedValue result = TypedValue_Undefined();
        if (id >= 0) CallBuiltinByIndex(nullptr, nullptr, &result, int(args.size()), id, pointers.data());
        for (auto& a : args) TypedValue_Free(a);
        const double answer = result.Kind() == VALUE_REAL ? result.real : -999;
        TypedValue_Free(result);
        return answer;
    }
    static TypedValue Text(const char* text) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text);
        return v;
    }
    // A list of product maps {"id": ...}.
    static int32_t ProductList(std::vector<const char*> ids) {
        const int32_t list = DS_AllocListIndex();
        DS_InstallList(list, new CDS_List());
        // CreateDsMap takes a key, a real and a text for each entry, and a null text selects the
        // real. So "id" holds text here and "price" holds the real 0.5, which the product details
        // later show as "0.50".
        for (const char* id : ids)
            DS_GetList(list)->Add(TypedValue_FromReal(CreateDsMap(2, "id", 0.0, id, "price", 0.5, nullptr)));
        return list;
    }
};

// Follows the status from -2 before activation to 0 while the answer is waiting, then to -1 once
// the stage has applied it. The requests made after that are answered at once with a line on the
// error console.
TEST_F(IAP, OnThisPlatformActivationGoesToUnavailableWithEvent66AndLaterRequestsAreIgnored) {
    const int32_t list = ProductList({"gold", "gems", "vip"});
    EXPECT_EQ(Real("iap_status"), -2);
    Real("iap_activate", {TypedValue_FromReal(list)});
    EXPECT_EQ(Real("iap_status"), 0);
    EXPECT_TRUE(fired.empty());
    ProcessAsyncEvents();
    EXPECT_EQ(Real("iap_store_status"), -1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].type, 0);
    EXPECT_EQ(fired[0].status, -1);
    EXPECT_EQ(g_IapData, fired[0].map);
    EXPECT_EQ(DS_GetMap(fired[0].map), nullptr);  // the map lived for its event only

    // The ignored request still creates purchase record 0, which the details below show with
    // product "gems" and status -2. The two unknown products answer -1 and create none, so record
    // 1 does not exist.
    EXPECT_EQ(Real("iap_acquire", {Text("gems"), Text("p")}), 0);
    EXPECT_EQ(TakeErrors(), "BILLING: Request ignored; Store is not available\n");
    EXPECT_EQ(Real("iap_acquire", {Text("nothing"), Text("p")}), -1);
    EXPECT_EQ(TakeErrors(), "BILLING(R): Error, product nothing does not exist\n");
    EXPECT_EQ(Real("iap_acquire", {TypedValue_FromReal(3), Text("p")}), -1);
    EXPECT_EQ(TakeErrors(), "BILLING(R): Error, product 3 does not exist\n");
    // The second activation repeats the cycle and appends the list again.
    Real("iap_activate", {TypedValue_FromReal(list)});
    // Products are appended without a check for duplicates: 3 from the first activation and 3 more
    // make 6.
    EXPECT_EQ(IAP_ProductCount(), 6);
    ProcessAsyncEvents();
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(Real("iap_status"), -1);

    const int32_t details = CreateDsMap(0);
    // A real argument selects by position from 0, so 1 is "gems" in gold, gems, vip. The list gave
    // no title, so that key is left out of the map instead of being set empty.
    EXPECT_EQ(Real("iap_product_details", {TypedValue_FromReal(1), TypedValue_FromReal(details)}), 1);
    EXPECT_EQ(MapText(details, "id"), "gems");
    EXPECT_EQ(MapText(details, "price"), "0.50");
    EXPECT_EQ(MapText(details, "title"), "<none>");
    EXPECT_EQ(MapReal(details, "verified"), 0);
    EXPECT_EQ(Real("iap_purchase_details", {TypedValue_FromReal(0), TypedValue_FromReal(details)}), 1);
    EXPECT_EQ(MapText(details, "product"), "gems");
    EXPECT_EQ(MapReal(details, "status"), -2);
    EXPECT_EQ(Real("iap_purchase_details", {TypedValue_FromReal(1), TypedValue_FromReal(details)}), 0);
    EXPECT_EQ(Real("iap_is_purchased", {Text("gems")}), 0);
}

// A store that is ready and sells: each request is answered at the next stage.
std::vector<std::string> g_StoreCalls;
// Only posts status 0; the game's status changes when the next stage takes it. That gap is what
// lets a test make requests while the store is busy.
void ReadyStore() {
    g_StoreCalls.push_back("activate");
    IAP_PostStoreStatus(0);
}
// Builds an event map the way a store back end would and passes it on without freeing it. The
// parsed JSON object travels under "json" as a pointer stored in a 64-bit integer, and it isn't
// released here either.
void PostJson(int32_t type, const char* json) {
    CDS_Map* map = new CDS_Map();
    map->AddKeyValue("type", type, nullptr);
    map->Add(TypedValue_FromReal(0), TypedValue_FromReal(0));  // a key of the back end's own
    TypedValue key = TypedValue_Undefined();
    TypedValue_SetString(key, "json");
    map->Add(key, TypedValue_FromInt64(reinterpret_cast<intptr_t>(json_tokener_parse(json))));
    TypedValue_Free(key);
    IAP_PostStoreEvent(map);
}
// Answers a purchase with event type 2 and sends back the index it was given as "purchaseIndex",
// beside the product, order and token. The time carries a fraction, .9, so that the test can see
// it dropped.
void SellingPurchase(const char* product, const char*, int32_t index) {
    g_StoreCalls.push_back(std::string("buy ") + product);
    const std::string json = std::string("{\"productId\":\"") + product + "\",\"orderId\":\"o1\",\"purchaseToken\":\"t1\"," +
                             "\"purchaseState\":0,\"purchaseTime\":1700000000123.9,\"purchaseIndex\":" +
                             std::to_string(index) + "}";
    PostJson(2, json.c_str());
}
// Answers with event type 3. "consumed" is the text "TRUE", not a JSON truth value.
void SellingConsume(const char* product) {
    g_StoreCalls.push_back(std::string("consume ") + product);
    PostJson(3, (std::string("{\"productId\":\"") + product + "\",\"token\":\"t1\",\"consumed\":\"TRUE\"}").c_str());
}
struct SellingStore final : IIAPStore {
    void Request() override { ReadyStore(); }
    void Purchase(const char* product, const char* payload, int32_t index) override {
        SellingPurchase(product, payload, index);
    }
    void Consume(const char* product) override { SellingConsume(product); }
};

// A store's JSON or a game's argument may hold any number where a map or a
// list index belongs: one past the int range names no structure.
TEST_F(IAP, IndicesPastTheIntRangeNameNoStructure) {
    const int32_t gold = CreateDsMap(2, "title", 0.0, "Gold bar", "price", 2.0, nullptr);
    // Each JSON key is a product id and each number the index of the map that describes it. 1e10
    // and -1e300 don't fit an int, so those two products exist with their id alone, while "gold"
    // takes its title from a real map.
    const std::string json = "{\"big\": 1e10, \"gold\": " + std::to_string(gold) + ", \"small\": -1e300}";
    Real("iap_activate", {Text(json.c_str())});
    ASSERT_EQ(IAP_ProductCount(), 3);
    const int32_t details = CreateDsMap(0);
    for (const char* id : {"big", "small"}) {
        EXPECT_EQ(Real("iap_product_details", {Text(id), TypedValue_FromReal(details)}), 1) << id;
        EXPECT_EQ(MapText(details, "id"), id);
        EXPECT_EQ(MapText(details, "title"), "<none>") << id;
    }
    EXPECT_EQ(Real("iap_product_details", {Text("gold"), TypedValue_FromReal(details)}), 1);
    EXPECT_EQ(MapText(details, "title"), "Gold bar");
    Real("iap_activate", {TypedValue_FromReal(1e12)});  // a list number past the int range
    EXPECT_EQ(IAP_ProductCount(), 3);
}

// Takes the store through activation, a sale and two consumes. A request made at status 0 or 2 is
// held back, and it runs in the stage whose answer frees the store.
TEST_F(IAP, AReadyStoreSellsAndConsumesAndRequestsWaitWhileItIsBusy) {
    SellingStore store;
    g_IAPStore = &store;
    g_StoreCalls.clear();
    Real("iap_activate", {Text("{\"gold\": -1, \"gems\": -1}")});
    EXPECT_EQ(IAP_ProductCount(), 2);
    Real("iap_activate", {Text("{}")});  // while activating: deferred
    EXPECT_EQ(TakeErrors(), "BILLING: Request deferred, store isn't available right now\n");
    ProcessAsyncEvents();
    // The store became free and ran the deferred activation, which activates again.
    EXPECT_EQ(TakeErrors(), "BILLING: Executing deferred request=0\n");
    // The first answer freed the store, the deferred activation ran in the same stage and called
    // the store again. The status is therefore back at 0, and only the second stage brings it to
    // 1.
    EXPECT_EQ(g_StoreCalls, (std::vector<std::string>{"activate", "activate"}));
    EXPECT_EQ(Real("iap_status"), 0);
    ProcessAsyncEvents();
    EXPECT_EQ(Real("iap_status"), 1);

    const double purchase = Real("iap_acquire", {Text("gems"), Text("payload")});
    EXPECT_EQ(purchase, 0);
    EXPECT_EQ(Real("iap_status"), 2);
    Real("iap_consume", {Text("gold")});  // busy: waits for the purchase's answer
    EXPECT_EQ(TakeErrors(), "BILLING: Request deferred, store isn't available right now\n");
    fired.clear();
    ProcessAsyncEvents();
    // One event only: the deferred consume ran during this stage, but the answer it posted waits
    // for the next one.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].type, 2);
    EXPECT_EQ(Real("iap_is_purchased", {Text("gems")}), 1);
    const int32_t details = CreateDsMap(0);
    // A text argument finds the purchase by its order id, here the "o1" of the store's answer,
    // where a real would give its position.
    EXPECT_EQ(Real("iap_purchase_details", {Text("o1"), TypedValue_FromReal(details)}), 1);
    EXPECT_EQ(MapReal(details, "time"), 1700000000123.0);  // milliseconds, the fraction dropped
    EXPECT_EQ(MapText(details, "token"), "t1");
    // The deferred consume of "gold" ran: its answer names "gold" and invalidates nothing.
    EXPECT_EQ(g_StoreCalls.back(), "consume gold");
    ProcessAsyncEvents();
    EXPECT_EQ(Real("iap_is_purchased", {Text("gems")}), 1);
    EXPECT_EQ(Real("iap_status"), 1);
    Real("iap_consume", {Text("gems")});
    ProcessAsyncEvents();
    // The console text is searched, not compared whole, because the line about the deferred
    // request is still in it. Once invalidated, purchase 0 answers 0 for its details although the
    // index was used before.
    EXPECT_NE(TakeErrors().find("BILLING(R): Invalidating purchase 0\n"), std::string::npos);
    EXPECT_EQ(Real("iap_is_purchased", {Text("gems")}), 0);
    EXPECT_EQ(Real("iap_purchase_details", {TypedValue_FromReal(0), TypedValue_FromReal(details)}), 0);

    const int32_t list = DS_AllocListIndex();
    DS_InstallList(list, new CDS_List());
    Real("iap_enumerate_products", {TypedValue_FromReal(list)});
    ASSERT_EQ(DS_GetList(list)->Size(), 2);
    EXPECT_STREQ(TypedValue_GetText(*DS_GetList(list)->GetValue(0)), "gold");
}

TEST(IAPRecords, ProductsFromMapsAndJsonTakeOnlyTheirKindsOfValue) {
    DS_FreeAll();
    IAPProduct product;
    // "type" holds the real 5, which is not text and so is not taken; the type comes from
    // "itemType" instead.
    product.FromMap(CreateDsMap(3, "id", 0.0, "a", "type", 5.0, nullptr, "itemType", 0.0, "consumable"));
    EXPECT_EQ(product.type.value_or("<none>"), "consumable");
    EXPECT_FALSE(product.price.has_value());
    json_object* object = json_tokener_parse("{\"ProductID\":\"p\",\"price\":3,\"title\":null,\"Title\":\"T\"}");
    IAPProduct answer;
    answer.FromJson(object);
    // The JSON object is released before the checks, so the record must hold copies of its texts
    // and no pointers into the object.
    json_object_put(object);
    EXPECT_EQ(answer.id.value_or(""), "p");
    EXPECT_FALSE(answer.price.has_value());  // a JSON number sets no price
    EXPECT_EQ(answer.title.value_or(""), "T");
    IAPProduct only;
    only.id = "x";
    const int32_t map = CreateDsMap(1, "stale", 1.0, nullptr);
    ASSERT_TRUE(only.ToMap(map));
    // The "stale" entry is gone, which shows that ToMap clears the map before it fills it. Fields
    // without a value add no key.
    EXPECT_EQ(GetDsMapFromIndex(map)->Size(), 2);  // "id" and "verified"
    EXPECT_FALSE(only.ToMap(map + 100));
    DS_FreeAll();
}

}  // namespace

namespace {

// A fatal report changes state shared by the whole process: it sets the latch and moves
// g_PendingRoom to -400. The test saves the room and the console before the call and puts them
// back, since later tests would otherwise start with a run that is about to end.
TEST(IAPDeprecated, ADeprecatedRoutineStopsTheRunWithItsFatalError) {
    Function_Clear();
    InitIAPFunctions();
    TErrStreamConsole errors;
    tagIConsole* previous = rel_csol;
    rel_csol = &errors;
    g_ErrorFatalLatch = false;
    const int32_t pending = g_PendingRoom;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("iap_product_files", &id));
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, 0, id, nullptr);
    EXPECT_STREQ(errors.text, "ERROR!!! :: IAP routine has been deprecated\n");
    EXPECT_EQ(g_PendingRoom, -400);
    EXPECT_TRUE(g_ErrorFatalLatch);
    g_PendingRoom = pending;
    g_ErrorFatalLatch = false;
    rel_csol = previous;
    Function_Clear();
}

}  // namespace
