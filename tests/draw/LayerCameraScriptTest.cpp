// Layer and camera scripts drawn on a real device: the instance they run on
// (the room's blank instance, or the global object with script objects on;
// without either they do not run), the event values they see and that those
// values are put back afterwards; a view surface a camera script frees while
// it is the target. Also the Pre-Draw pass, which sees 3D mode off in the
// newer layout.
#include "DrawWorld.h"

#include "asset/Script_Main.h"
#include "draw/Function_Layer.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Surface_Main.h"
#include "world/Instance_Base.h"
#include "world/Room_Layers.h"
#include "world/Script_Instances.h"

namespace {

struct Seen {
    CInstance* self;
    int32_t object, type, number;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_Seen;

void RecordScript(CInstance* self, CInstance*, TypedValue*, int32_t, TypedValue**) {
    g_Seen.push_back({self, g_CurrentEventObject, g_CurrentEventType, g_CurrentEventNumber});
}

// Frees the surface named here (while it is a view's target).
int32_t g_SurfaceToFree = -1;
void FreeSurfaceScript(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {
    SurfaceFreeDirect(g_SurfaceToFree, false);
}
// The surfaces that were the target when this ran.
std::vector<int32_t> g_Targets;
void RecordTargetScript(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {
    g_Targets.push_back(Surface_SlotId(0));
}

const ScriptTable kScriptRows[] = {
    {"scr_record", reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(RecordScript))},
    {"scr_free_surface", reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(FreeSurfaceScript))},
    {"scr_record_target", reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(RecordTargetScript))}};

class ScriptedDraw : public CameraDrawWorld {
protected:
    bool scriptObjectMode = false;
    bool madeGlobal = false;

    // View i, visible, showing the whole room on the whole target through a camera of its own.
    RoomView& ShowWholeRoomThroughView(int32_t i) {
        RoomView& view = room->views[i];
        view = RoomView{};
        view.visible = true;
        view.width = float(width);
        view.height = float(height);
        view.portWidth = width;
        view.portHeight = height;
        view.cameraId = Camera_CreateFromRoomView(view)->id;
        return view;
    }

    void SetUp() override {
        CameraDrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("layer_get_id", &id)) InitLayerFunctions();
        scriptObjectMode = g_ScriptObjectMode;
        g_NewerLayout = g_Transform.newerLayout = true;
        g_LayerTargetRoom = -1;
        g_MaxRoomLayerID = 0;
        g_LastLayerID = 0;
        Layers_Init();
        g_Seen.clear();
        // Scripts 0 to 2 run RecordScript, FreeSurfaceScript and RecordTargetScript.
        g_ScriptTable = kScriptRows;
        g_ScriptTableCount = 3;
        game.scripts = {gamedata::Script{"scr_record", 0}, gamedata::Script{"scr_free_surface", 1},
                        gamedata::Script{"scr_record_target", 2}};
        bytes = gamedata::WriteContainer(game);
        auto [scpt, length] = eventworld::FindChunk(bytes, "SCPT");
        Script_Init();
        ASSERT_TRUE(Script_Load(bytes.data() + scpt, length, ChunkContext{bytes.data(), uint32_t(bytes.size()), false}));
        ASSERT_TRUE(Script_Prepare());
        if (g_pGlobal == nullptr) {
            GlobalObject_Create();
            madeGlobal = true;
        }
        MakeDevice(width, height);
    }
    void TearDown() override {
        g_ScriptObjectMode = scriptObjectMode;
        if (madeGlobal) GlobalObject_Free();
        LayerScript_FreeInstance();
        CameraScript_FreeInstance();
        Script_Free();
        CameraDrawWorld::TearDown();
    }
    // Values a script must not leave changed behind it.
    static void SetEventValues() {
        g_CurrentEventObject = 77;
        g_CurrentEventType = 5;
        g_CurrentEventNumber = 3;
    }
    static void ExpectEventValuesBack() {
        EXPECT_EQ(g_CurrentEventObject, 77);
        EXPECT_EQ(g_CurrentEventType, 5);
        EXPECT_EQ(g_CurrentEventNumber, 3);
    }
    static CInstance* Global() { return static_cast<CInstance*>(static_cast<void*>(g_pGlobal)); }
    // A layer's begin and end scripts as one frame runs them on `self`: around every draw-type pass,
    // in the frame's order (Pre-Draw, Draw Begin, Draw, Draw End, Post-Draw, the three GUI passes).
    static std::vector<Seen> AroundEveryPass(CInstance* self, int32_t layer) {
        std::vector<Seen> seen;
        for (int32_t number : {76, 72, 0, 73, 77, 74, 64, 75})
            for (int twice = 0; twice < 2; ++twice) seen.push_back({self, layer, EV_DRAW, number});
        return seen;
    }
};

TEST_F(ScriptedDraw, LayerScriptsRunOnTheRoomsInstanceAroundEveryDrawTypePass) {
    const double layer = Real("layer_create", {100.0});
    Do("layer_script_begin", {layer, 0.0});
    Do("layer_script_end", {layer, 0.0});
    // Before the room's layers are bound there is no instance to run on.
    Frame();
    EXPECT_TRUE(g_Seen.empty());

    Room_StartLayers(room);
    CInstance* blank = g_LayerScriptInstance;
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->id, 0);
    SetEventValues();
    Frame();
    EXPECT_EQ(g_Seen, AroundEveryPass(blank, int32_t(layer)));
    ExpectEventValuesBack();

    // Script objects on: the global object is self.
    g_Seen.clear();
    g_ScriptObjectMode = true;
    Frame();
    EXPECT_EQ(g_Seen, AroundEveryPass(Global(), int32_t(layer)));
    g_ScriptObjectMode = false;

    // Leaving the room deletes the instance.
    Room_UnbindLayers(room);
    EXPECT_EQ(g_LayerScriptInstance, nullptr);
}

TEST_F(ScriptedDraw, CameraScriptsRunOnTheRoomsCameraInstanceWithTheCameraAsEventObject) {
    room->viewsEnabled = true;
    RoomView& view = ShowWholeRoomThroughView(0);
    Do("camera_set_begin_script", {double(view.cameraId), 0.0});
    Do("camera_set_end_script", {double(view.cameraId), 0.0});
    Frame();
    EXPECT_TRUE(g_Seen.empty());

    CameraScript_CreateInstance();
    CInstance* blank = g_CameraScriptInstance;
    ASSERT_NE(blank, nullptr);
    SetEventValues();
    Frame();
    // Only event_object changes while a camera script runs.
    const Seen onBlank{blank, view.cameraId, 5, 3};
    EXPECT_EQ(g_Seen, (std::vector<Seen>{onBlank, onBlank}));
    ExpectEventValuesBack();

    g_Seen.clear();
    g_ScriptObjectMode = true;
    Frame();
    const Seen onGlobal{Global(), view.cameraId, 5, 3};
    EXPECT_EQ(g_Seen, (std::vector<Seen>{onGlobal, onGlobal}));
}

// View 0 draws into a surface that its camera's begin script frees, which takes the surface off the
// target stack; view 1 then still draws into the application surface, which is still the target when
// its camera's begin script runs, and the frame leaves the stack as it found it.
TEST_F(ScriptedDraw, AViewSurfaceFreedByTheCameraScriptLeavesTheTargetStackAsItWas) {
    g_NewerLayout = g_Transform.newerLayout = true;
    room->viewsEnabled = true;
    for (int32_t i : {0, 1}) ShowWholeRoomThroughView(i);
    g_SurfaceToFree = room->views[0].surfaceId = SurfaceCreateDirect(32, 32);
    ASSERT_GE(g_SurfaceToFree, 0);
    Do("camera_set_begin_script", {double(room->views[0].cameraId), 1.0});
    Do("camera_set_begin_script", {double(room->views[1].cameraId), 2.0});
    CameraScript_CreateInstance();
    g_Targets.clear();
    Frame();
    EXPECT_FALSE(SurfaceExistsDirect(g_SurfaceToFree));
    EXPECT_EQ(g_Targets, (std::vector<int32_t>{g_AppSurface.id}));
    EXPECT_EQ(Surface_StackDepth(), 0);
}

TEST_F(ScriptedDraw, PreDrawSeesThreeDModeOffInTheNewerLayoutOnly) {
    // Event handlers come from the event table; the scripts above are not needed here.
    g_ScriptTable = eventworld::kTable.data();
    g_ScriptTableCount = eventworld::kCodes;
    const int32_t object = AddObject("obj_pre", {{8, 76, 1}});
    Load();
    std::vector<bool> seen;
    eventworld::g_Actions[1] = [&](CInstance*, CInstance*) { seen.push_back(g_Transform.mode3D); };
    Make(object, 0, 0);
    for (const bool newer : {true, false}) {
        g_NewerLayout = g_Transform.newerLayout = newer;
        Graphics_Set3DMode(true);
        Frame();
        EXPECT_TRUE(g_Transform.mode3D) << newer;  // the game's setting after the frame
        Graphics_Set3DMode(false);
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
