// The step's asynchronous stage runs the services' part itself: a store answer posted from any
// thread fires its event in the next stage, before the events of the requests the stage walks, with
// nothing registered beforehand.
#include "world/EventWorld.h"

#include "app/Run_Step.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "services/Function_IAP.h"

using eventworld::g_Actions;

namespace {

// A request that is complete at once and answers event 72 with an empty map.
struct CompletedRequestForStage : HTTP_REQ_CONTEXT {
    static int32_t Build(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
        *map = CreateDsMap(0);
        return 72;
    }
    CompletedRequestForStage() : HTTP_REQ_CONTEXT("http://127.0.0.1/x", 0, Build, nullptr, nullptr, false) {
        SetStatus(ASYNC_STATUS_COMPLETE);
    }
};

class AsyncStageServices : public EventWorld {
protected:
    std::vector<int32_t> fired;

    void SetUp() override {
        EventWorld::SetUp();
        DS_FreeAll();
        IAP_Reset();
        const int32_t object = AddObject("oStageListener", {{EV_OTHER, 66, 1}, {EV_OTHER, 72, 1}});
        Load();
        Make(object);
        g_Actions[1] = [this](CInstance*, CInstance*) { fired.push_back(g_CurrentEventNumber); };
    }
    void TearDown() override {
        AsyncRequest_FreeAll();
        IAP_Reset();
        DS_FreeAll();
        EventWorld::TearDown();
    }
};

TEST_F(AsyncStageServices, StoreEventsFireBeforeTheRequestsEventsInOneStage) {
    new CompletedRequestForStage();
    IAP_PostStoreStatus(-1);
    ProcessAsyncEvents();
    EXPECT_EQ(fired, (std::vector<int32_t>{66, 72}));
    EXPECT_EQ(IAP_Status(), -1);  // the store's answer was applied as well as fired
    fired.clear();
    ProcessAsyncEvents();  // both were taken: nothing fires again
    EXPECT_TRUE(fired.empty());
}

}  // namespace
