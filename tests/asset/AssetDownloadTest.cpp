// Sprites and backgrounds added from an http:// address served on loopback:
// the index comes back at once, the pixels arrive when the completed request
// is delivered, and failed or undecodable downloads leave the slot empty.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "../world/LoopbackServer.h"
#include "AssetGfxFixture.h"
#include "asset/Background_Main.h"
#include "asset/Sprite_Main.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Http_Client.h"
#include "gfx/Image_Decode.h"

namespace {

// A 6 × 2 PNG: column x red = 40 × x, opaque.
std::string StripPng() {
    // Filled row by row as four bytes a pixel in RGBA order, 6 × 2 × 4 = 48 bytes. The red value
    // names the column, which lets a test tell from one pixel where a frame was cut.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) pixels.insert(pixels.end(), {uint8_t(40 * x), 0, 0, 255});
    // Test processes run side by side: each writes its own file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("asset_download_strip_" + std::to_string(getpid()) + ".png");
    // The writer takes a path, so the image goes through a file and is read back as bytes. EXPECT
    // is used because ASSERT cannot return from a function that yields a value.
    EXPECT_TRUE(write_png_file(path.c_str(), pixels.data(), 6, 2));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// The length is taken from the string's size, not from a terminator, so PNG bodies containing zero
// bytes are sent whole.
std::string Reply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Delivered {
    int32_t event;
    std::map<std::string, std::string> entries;  // numbers printed as integers
};

class AssetDownload : public AssetGfxTest {
protected:
    // Built anew for each test. A path not listed here, such as /missing.png, is what the tests
    // use to get a 404.
    LoopbackServer server{{{"/strip.png", Reply("200 OK", StripPng())},
                           {"/junk.png", Reply("200 OK", "this is not an image")}}};

    void TearDown() override {
        // Transfers must end before the request records and maps they may still use are freed; the
        // graphics fixture goes last.
        Http_WaitAll();
        AsyncRequest_FreeAll();
        DS_FreeAll();
        AssetGfxTest::TearDown();
    }

    // Waits for the transfers, then hands each completed request to its
    // completion as the asynchronous stage does, keeping the event number and map.
    std::vector<Delivered> Deliver() {
        Http_WaitAll();
        std::vector<Delivered> delivered;
        // Takes the head each time, and each pass unlinks it, so the loop ends once the list is
        // empty. Requests still queued from an earlier step would be delivered here too, which is
        // why the tests count the results.
        while (HTTP_REQ_CONTEXT* request = g_pHttpHead) {
            EXPECT_EQ(request->Status(), ASYNC_STATUS_COMPLETE);
            // Unlinked before the callback and the delete, so the list never points at a freed
            // request.
            AsyncRequest_Unlink(request);
            // The callback writes the map's index here; if no map is found for it, the entries
            // simply stay empty.
            int32_t map = -1;
            Delivered d{request->process(request, request->userData, &map), {}};
            if (CDS_Map* m = DS_GetMap(map)) {
                for (const CDS_MapNode* n = m->NextNode(nullptr); n; n = m->NextNode(n)) {
                    const TypedValue& v = n->entry->value;
                    d.entries[TypedValue_GetText(n->entry->key)] =
                        v.Kind() == VALUE_STRING ? TypedValue_GetText(v) : std::to_string(int64_t(v.real));
                }
                // The map is destroyed here once its entries have been copied as text, so none
                // pile up between deliveries.
                DS_DestroyMap(map);
            }
            delivered.push_back(std::move(d));
            delete request;  // frees the caller's request record through its destroy callback
        }
        return delivered;
    }
};

TEST_F(AssetDownload, SpriteArrivesWithItsFramesAndEventMap) {
    const std::string url = server.Url("/strip.png");
    // A new sprite goes at the end, so the count before the call is the index to expect.
    const int32_t before = Sprite_Count();
    const int32_t index = Sprite_Add(url.c_str(), 3, false, false, false, false, 1, 0);
    ASSERT_EQ(index, before);
    ASSERT_NE(Sprite_Data(index), nullptr);
    EXPECT_EQ(Sprite_Data(index)->frameCount, 0);  // empty until the download is delivered
    EXPECT_STREQ(Sprite_Name(index), ("__newsprite" + std::to_string(index)).c_str());

    const auto delivered = Deliver();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].event, 60);
    // The whole map is compared, so an unexpected extra entry fails as surely as a missing one.
    const std::map<std::string, std::string> expected = {
        {"filename", url}, {"id", std::to_string(index)}, {"http_status", "200"}, {"status", "0"}};
    EXPECT_EQ(delivered[0].entries, expected);

    const CSprite* sprite = Sprite_Data(index);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->frameCount, 3);
    // The 6-pixel strip divided into 3 frames gives 2 pixels each.
    EXPECT_EQ(sprite->width, 2);
    EXPECT_EQ(sprite->height, 2);
    EXPECT_EQ(sprite->xOrigin, 1);
    ASSERT_EQ(sprite->frameBitmaps.size(), 3u);
    // The third frame starts at column 4 of the strip.
    EXPECT_EQ(sprite->frameBitmaps[2]->GetData(nullptr)[0] & 0x00FFFFFFu, 160u << 16);
    EXPECT_EQ(sprite->index, index);
    // The generated name must still lead to the same slot after the delivery has filled it.
    EXPECT_EQ(Sprite_Find(Sprite_Name(index)), index);
    EXPECT_EQ(DebugLog().find("Failed to decode"), std::string::npos);
}

TEST_F(AssetDownload, SpriteFailuresLeaveTheSlotEmpty) {
    // The two failures differ in the log: a 404 is expected to pass without the decode message,
    // while a 200 with a body that is no image must produce it.
    struct Case {
        const char* path;
        const char* httpStatus;
        bool logged;
    } cases[] = {{"/missing.png", "404", false}, {"/junk.png", "200", true}};
    for (const Case& c : cases) {
        const std::string url = server.Url(c.path);
        const int32_t index = Sprite_Add(url.c_str(), 1, false, false, false, false, 0, 0);
        ASSERT_GE(index, 0) << c.path;
        // Delivering inside the loop leaves one request at a time, so the results belong to this
        // case alone.
        const auto delivered = Deliver();
        ASSERT_EQ(delivered.size(), 1u) << c.path;
        EXPECT_EQ(delivered[0].event, 60) << c.path;
        EXPECT_EQ(delivered[0].entries.at("http_status"), c.httpStatus) << c.path;
        EXPECT_EQ(delivered[0].entries.at("status"), "0") << c.path;  // bytes arrived either way
        ASSERT_NE(Sprite_Data(index), nullptr) << c.path;
        EXPECT_EQ(Sprite_Data(index)->frameCount, 0) << c.path;
        // Checks both ways, that the message is present when expected and absent when not. The
        // address in the text ties it to this case, not to an earlier one in the same log.
        EXPECT_EQ(DebugLog().find("Failed to decode data in Sprite_Add " + url + "\n") != std::string::npos, c.logged)
            << c.path << DebugLog();
    }
}

TEST_F(AssetDownload, SpriteReplaceDownloadsIntoAnEmptiedSlot) {
    const int32_t index = Sprite_AddEmpty();
    // Adding and then deleting leaves an index that is within range but holds no sprite.
    ASSERT_TRUE(Sprite_Delete(index));
    const std::string url = server.Url("/strip.png");
    // False here does not mean refused: the download has been started and its result arrives
    // through Deliver.
    EXPECT_FALSE(Sprite_Replace(index, url.c_str(), 2, false, false, false, false, 0, 0));
    // An index equal to the count is one past the end. It also answers false, but must start
    // nothing, as the single delivery below confirms.
    EXPECT_FALSE(Sprite_Replace(Sprite_Count(), url.c_str(), 2, false, false, false, false, 0, 0));
    ASSERT_NE(Sprite_Data(index), nullptr);  // filled at once, empty until delivered
    const auto delivered = Deliver();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].entries.at("id"), std::to_string(index));
    EXPECT_EQ(Sprite_Data(index)->frameCount, 2);
    // Two frames this time, so each is 6 / 2 = 3 wide.
    EXPECT_EQ(Sprite_Data(index)->width, 3);
}

TEST_F(AssetDownload, BackgroundArrivesOrStaysEmpty) {
    struct Case {
        const char* path;
        const char* httpStatus;
        // Also tells success from failure: 0 means that no bitmap is expected in the slot.
        int32_t width;
        bool logged;
    } cases[] = {{"/strip.png", "200", 6, false}, {"/missing.png", "404", 0, false}, {"/junk.png", "200", 0, true}};
    for (const Case& c : cases) {
        const std::string url = server.Url(c.path);
        const int32_t before = Background_Count();
        const int32_t index = Background_Add(url.c_str(), false, false, true);
        ASSERT_EQ(index, before) << c.path;
        ASSERT_NE(Background_Data(index), nullptr) << c.path;
        EXPECT_EQ(Background_Data(index)->width, 0) << c.path;
        const auto delivered = Deliver();
        ASSERT_EQ(delivered.size(), 1u) << c.path;
        EXPECT_EQ(delivered[0].event, 60) << c.path;
        const std::map<std::string, std::string> expected = {
            {"filename", url}, {"id", std::to_string(index)}, {"http_status", c.httpStatus}, {"status", "0"}};
        EXPECT_EQ(delivered[0].entries, expected) << c.path;
        // The index was handed out before the outcome was known, so a failed download keeps its
        // slot with width 0 and no bitmap.
        EXPECT_EQ(Background_Data(index)->width, c.width) << c.path;
        EXPECT_EQ(Background_Data(index)->bitmap != nullptr, c.width > 0) << c.path;
        EXPECT_EQ(DebugLog().find("Failed to decode background data in " + url + "\n") != std::string::npos, c.logged)
            << c.path << DebugLog();
    }
    // Replacing from a URL answers false at once and fills the slot when delivered.
    const int32_t target = Background_AddEmpty();
    // The false result is the same as for a failure; only the delivery that follows shows that the
    // slot was filled.
    EXPECT_FALSE(Background_Replace(target, server.Url("/strip.png").c_str(), false, false, true));
    ASSERT_EQ(Deliver().size(), 1u);
    EXPECT_EQ(Background_Data(target)->height, 2);
}

TEST_F(AssetDownload, RefusedOrUnreachableAddressesStillCompleteEmpty) {
    // Nothing listens on port 1: the transfer fails, the event reports no data.
    const int32_t index = Sprite_Add("http://127.0.0.1:1/x.png", 1, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    // Even a failed connection ends as a completed request with an event, so a game waiting for an
    // answer gets one.
    const auto delivered = Deliver();
    ASSERT_EQ(delivered.size(), 1u);
    // This entry reports whether a reply came, not whether it was good: the 404 cases above give
    // 0, a failed transfer gives -1.
    EXPECT_EQ(delivered[0].entries.at("status"), "-1");
    EXPECT_EQ(Sprite_Data(index)->frameCount, 0);
    // A custom completion's record is freed even when the client refuses the request.
    static int freed;
    // A static is initialised only once, so it is cleared here in case the test is repeated in the
    // same process.
    freed = 0;
    HttpRequestOptions options;
    options.url = "ftp://127.0.0.1/x";
    options.userData = &freed;
    options.destroyUserData = [](void* p) { ++*static_cast<int*>(p); };
    // Refused at the call itself, so no Deliver follows.
    EXPECT_EQ(Http_Start(options), -1);
    // The record was freed exactly once before Http_Start returned. After a refusal the caller
    // must therefore not free it again.
    EXPECT_EQ(freed, 1);
}

}  // namespace
