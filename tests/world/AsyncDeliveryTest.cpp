// Asynchronous results reaching instances through the step's stage: a request
// that reports progress fires its event at every stage, a completed one fires
// once, and the map async_load named during the event is gone afterwards.
#include "EventWorld.h"

#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "app/Run_Step.h"
#include "world/Async_Stage.h"

using eventworld::g_Actions;

namespace {

struct Seen {
    int32_t number;
    int32_t map;
    bool mapLive;  // the map existed while the event ran
};

// A request whose completion builds a one-entry map and answers event 72.
struct Request : HTTP_REQ_CONTEXT {
    static int32_t Build(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
        *map = CreateDsMap(1, "status", 0.0, nullptr);
        return 72;
    }
    Request() : HTTP_REQ_CONTEXT("http://127.0.0.1/x", 0, Build, nullptr, nullptr, false) {}
};

class AsyncDeliveryTest : public EventWorld {
protected:
    std::vector<Seen> seen;

    void SetUp() override {
        EventWorld::SetUp();
        DS_FreeAll();
        const int32_t object = AddObject("oListener", {{EV_OTHER, 62, 1}, {EV_OTHER, 72, 1}});
        Load();
        Make(object);
        g_Actions[1] = [this](CInstance*, CInstance*) {
            seen.push_back({g_CurrentEventNumber, g_AsyncLoad, DS_GetMap(g_AsyncLoad) != nullptr});
        };
    }
    void TearDown() override {
        AsyncRequest_FreeAll();
        DS_FreeAll();
        EventWorld::TearDown();
    }
};

TEST_F(AsyncDeliveryTest, ProgressFiresEveryStageAndCompletionOnceWithItsMapGoneAfterwards) {
    auto* request = new Request();
    request->SetStatus(ASYNC_STATUS_PROGRESS);
    for (int stage = 0; stage < 3; ++stage) ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.number, 62);
        EXPECT_TRUE(s.mapLive);
        EXPECT_EQ(DS_GetMap(s.map), nullptr);  // each progress map lived for its event only
    }
    EXPECT_EQ(g_pHttpHead, request);

    request->SetStatus(ASYNC_STATUS_COMPLETE);
    ProcessAsyncEvents();
    ProcessAsyncEvents();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].number, 72);
    EXPECT_TRUE(seen[3].mapLive);
    EXPECT_EQ(DS_GetMap(seen[3].map), nullptr);
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(g_pHttpHead, nullptr);
}

}  // namespace
