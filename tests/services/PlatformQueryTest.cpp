// The platform queries a game makes before it decides how to run: the graphics
// adapters' facts, whether the machine is on a network, and the release-mode
// switch that trades the argument checks of the grid accessors and vertex
// writers for speed.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "data/DS_Grid.h"
#include "data/DS_Map.h"
#include "data/Function_Data_Structures.h"
#include "gfx/Function_Vertex.h"
#include "gfx/Graphics_Device.h"
#include "platform/gpu/Gpu.h"
#include "services/ServicesFixture.h"
#include "support/GlContext.h"
#include "support/MapEntries.h"

namespace {

class PlatformQueryTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Register();
        // The families whose checked forms the switch swaps.
        InitDSFunctions();
        InitVertexBufferFunctions();
    }
    void TearDown() override {
        SetReleaseMode(true);
        ServicesTest::TearDown();
    }
    static TBuiltinFunction Registered(const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        TBuiltinFunction function = nullptr;
        Function_GetInfo(id, nullptr, &function, nullptr, nullptr);
        return function;
    }
};

TEST_F(PlatformQueryTest, InfoMapDescribesEveryAdapterOfTheDevice) {
    ResetGraphicsModules();
    SDL_Window* window = gpu::CreateHiddenWindow(64, 64);
    ASSERT_NE(window, nullptr) << gpu::LastError();
    ASSERT_TRUE(GlContext_InitDevice(window, 64, 64, 0));
    ASSERT_FALSE(g_Display.adapters.empty());

    SvcValue info = Call("os_get_info");
    ASSERT_EQ(info.v.Kind(), VALUE_REAL);
    const int32_t map = static_cast<int32_t>(info.v.real);
    const std::map<std::string, std::string> entries = MapEntryTexts(map);
    EXPECT_EQ(entries.size(), 5 * g_Display.adapters.size());
    const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    for (size_t i = 0; i < g_Display.adapters.size(); ++i) {
        const std::string prefix = "video_adapter_" + std::to_string(i) + "_";
        SCOPED_TRACE(prefix);
        ASSERT_EQ(entries.count(prefix + "name"), 1u);
        EXPECT_EQ(entries.at(prefix + "name"), g_Display.adapters[i].description);
        EXPECT_EQ(entries.at(prefix + "device_name"), g_Display.adapters[i].deviceName);
        // With the device's context current the driver tells its version and identity.
        const std::string id = entries.at(prefix + "device_identifier");
        EXPECT_TRUE(std::regex_match(id, guid)) << id;
        EXPECT_NE(id, "{00000000-0000-0000-0000-000000000000}");
        const std::string high = entries.at(prefix + "driver_version_high");
        const std::string low = entries.at(prefix + "driver_version_low");
        EXPECT_NE(high + low, "00") << "no driver version read";
        EXPECT_GE(std::stod(low), 0.0);  // the low half is unsigned
    }
    // Two calls answer two maps of the same facts.
    SvcValue again = Call("os_get_info");
    EXPECT_NE(again.v.real, info.v.real);
    EXPECT_EQ(MapEntryTexts(static_cast<int32_t>(again.v.real)), entries);

    DsMapDestroyDirect(map);
    DsMapDestroyDirect(static_cast<int32_t>(again.v.real));
    Display_Shutdown();
    gpu::DestroyHiddenWindow(window);
    ResetGraphicsModules();
}

TEST_F(PlatformQueryTest, InfoMapIsEmptyWithoutAnAdapter) {
    ResetGraphicsModules();
    SvcValue info = Call("os_get_info");
    ASSERT_EQ(info.v.Kind(), VALUE_REAL);
    EXPECT_NE(GetDsMapFromIndex(static_cast<int32_t>(info.v.real)), nullptr);
    EXPECT_TRUE(MapEntryTexts(static_cast<int32_t>(info.v.real)).empty());
    DsMapDestroyDirect(static_cast<int32_t>(info.v.real));
}

// Whatever the machine's network, the answer is a truth value as a real, and
// it does not change between two calls made at once.
TEST_F(PlatformQueryTest, NetworkStateIsATruthValue) {
    SvcValue first = Call("os_is_network_connected");
    SvcValue second = Call("os_is_network_connected");
    ASSERT_EQ(first.v.Kind(), VALUE_REAL);
    EXPECT_TRUE(first.v.real == 0.0 || first.v.real == 1.0) << first.v.real;
    EXPECT_EQ(first.v.real, second.v.real);
}

TEST_F(PlatformQueryTest, ReleaseModeSwapsTheCheckedFormsAndBack) {
    const char* swapped[] = {"ds_grid_get",   "ds_grid_set",   "vertex_position", "vertex_position_3d",
                             "vertex_colour", "vertex_argb",   "vertex_texcoord", "vertex_normal",
                             "vertex_float1", "vertex_float2", "vertex_float3",   "vertex_float4",
                             "vertex_ubyte4", "vertex_submit", "vertex_freeze"};
    std::map<std::string, TBuiltinFunction> checked;
    for (const char* name : swapped) checked[name] = Registered(name);
    const TBuiltinFunction untouched = Registered("vertex_begin");
    EXPECT_FALSE(g_DSReleaseMode);

    SvcValue on = Call("ksl_release_mode", {SvcNum(1)});
    EXPECT_EQ(on.v.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(g_DSReleaseMode);
    for (const char* name : swapped) EXPECT_NE(Registered(name), checked[name]) << name;
    EXPECT_EQ(Registered("vertex_begin"), untouched);

    // Below one half keeps (or brings back) the checks.
    Call("ksl_release_mode", {SvcNum(0.49)});
    EXPECT_FALSE(g_DSReleaseMode);
    for (const char* name : swapped) EXPECT_EQ(Registered(name), checked[name]) << name;
}

}  // namespace
