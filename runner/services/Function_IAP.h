// In-app purchases: the game activates a store with its products, buys,
// consumes and restores them; the store back end answers with event maps that
// the asynchronous stage applies and fires as other event 66 (iap_data). This
// platform's back end answers an activation with "unavailable".
#pragma once

#include <cstdint>
#include <string>

class CDS_Map;

// A store back end: it takes the requests and answers through IAP_PostStoreStatus and
// IAP_PostStoreEvent. A request a back end does not take goes unanswered. The store is a
// platform's service, so it is one object: this platform's (IAP_PlatformStore) has no store and
// posts the status -1 on an activation; tests put their own in place.
class IIAPStore {
public:
    virtual ~IIAPStore() = default;
    virtual void Request() = 0;
    virtual void Purchase(const char* /*product*/, const char* /*payload*/, int32_t /*purchaseIndex*/) {}
    virtual void Consume(const char* /*product*/) {}
    virtual void ProductDetails(const char* /*product*/) {}
    virtual void Restore() {}
};
// The store in use, never null: a provider chosen at start-up rather than a layer above (this
// platform's, IAP_PlatformStore, from the start; tests put their own in place).
extern IIAPStore* g_IAPStore;
IIAPStore& IAP_PlatformStore();

// Registers the built-ins.
void InitIAPFunctions();
// A back end's answers, safe from any thread: a store status event, or any
// event map (owned by the queue from then on; "json" may hold a json-c
// object as a 64-bit integer, released once read).
void IAP_PostStoreStatus(int32_t status);
void IAP_PostStoreEvent(CDS_Map* event);
// Applies the queued store events and fires other event 66 for each (the asynchronous stage).
void IAP_ProcessQueue();
int32_t IAP_Status();
int32_t IAP_ProductCount();
// Forgets products, purchases, queues and the status (end of a run, tests).
void IAP_Reset();
