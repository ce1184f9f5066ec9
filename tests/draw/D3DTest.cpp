// 3D drawing: the lights and their read-back, the primitive builder's pieces,
// the solid shapes, models saved, loaded, recorded and drawn, and a lit scene
// compared with a stored picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw/DrawWorld.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "draw/Draw_State.h"
#include "draw/Function_Graphic.h"
#include "draw/Model3D.h"
#include "draw/Prim3D.h"
#include "gfx/Function_Light.h"
#include "gfx/Light_State.h"
#include "gfx/TextureHandle.h"
#include "gfx/TexturePage.h"

namespace {

// A built-in's argument: a number (of any kind) or a text.
struct Arg {
    builtincall::Arg value;
    Arg() : value(0.0) {}
    Arg(double d) : value(d) {}
    // The literal 0 is also a null pointer constant, so without an exact int match an argument
    // written as 0 would be ambiguous between double and const char*.
    Arg(int i) : value(double(i)) {}
    Arg(unsigned i) : value(double(i)) {}
    Arg(const char* text) : value(std::string(text)) {}
};
using Args = std::vector<Arg>;

// Gives each test reset lights, primitives and draw state, a newly filled function table and a
// private folder tree, so tests running in one process don't see each other's globals or files.
// Built-ins are reached by name through Call, which leaves array results in values.
class D3DTest : public GfxTest {
protected:
    std::string folder;

    void SetUp() override {
        GfxTest::SetUp();
        LightState_Reset();
        Prim3D_Reset();
        DrawState_Reset();
        // The table is emptied first so that it holds just the names registered by the two calls
        // below.
        Function_Clear();
        Init3DDrawFunctions(false);
        InitLightFunctions(true);  // the readers of layer mode, to read back what the d3d_ names set
        // The process id and the test's name are both part of the path, so test processes running
        // side by side don't delete or overwrite each other's files.
        folder = (std::filesystem::temp_directory_path() /
                  ("d3dtest_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string() +
                 "/";
        // A folder left by an aborted run under the same process id would otherwise feed old
        // models into the load tests.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "save");
        std::filesystem::create_directories(folder + "program");
        FileArea_SetSaveFolder((folder + "save/").c_str());
        FileArea_SetProgramFolder((folder + "program/").c_str());
    }

    void TearDown() override {
        Model3D_DestroyAll();
        Prim3D_Reset();
        LightState_Reset();
        TexturePage_FreeAll();
        Function_Clear();
        // The save area stops pointing into the folder before the folder is deleted.
        FileArea_SetSaveFolder(nullptr);
        std::filesystem::remove_all(folder);
        // The base class was set up first, so it is taken down last, after the models, pages and
        // state built on top of it are gone.
        GfxTest::TearDown();
    }

    // Calls a built-in; the result's numbers are kept in values (one for a real).
    std::vector<double> values;
    // Returns the number when the built-in gives a real, otherwise NaN. For an array, the reals of
    // its first row go into values; for other kinds values stays empty. Each call replaces values,
    // so a test has to check them before the next call.
    double Call(const char* name, const Args& args) {
        TypedValue result = TypedValue_Undefined();
        std::vector<builtincall::Arg> plain;
        for (const Arg& a : args) plain.push_back(a.value);
        builtincall::Call(result, name, nullptr, nullptr, std::move(plain));
        values.clear();
        // NaN equals nothing, not even itself, so an EXPECT_EQ on the answer fails when the
        // built-in returned something other than a real.
        double answer = std::nan("");
        if (result.Kind() == VALUE_REAL) {
            answer = result.real;
            values.push_back(answer);
        } else if (result.Kind() == VALUE_ARRAY) {
            const RefArrayRow& row = result.arr->rows[0];
            for (int32_t i = 0; i < row.length; ++i) values.push_back(row.items[i].real);
        }
        // The array's items have been copied into values by now, so the result can be released.
        TypedValue_Free(result);
        // Tests provoke errors on purpose; clearing the latch keeps one refused call from leaving
        // it set for the next.
        g_ErrorFatalLatch = false;
        return answer;
    }
    // Starts an empty error log, so a message found afterwards must come from the calls that
    // follow. rel_csol has to be pointed at the new object too, because the old one has just been
    // deleted.
    void ClearErrors() {
        delete errorText;
        errorText = new TErrStreamConsole();
        rel_csol = errorText;
    }

    // Binary mode keeps line endings as they are on disk. A file that can't be opened gives an
    // empty string, which then fails the comparison in the test.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces the content of an existing file. The stream is a temporary, so the file is closed
    // and complete when the statement ends and can be loaded at once.
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Drawing may still be queued, so it is flushed before the back buffer is read.
    drawworld::Picture Picture() {
        GraphicsFlush();
        return test_picture::ReadBackBuffer();
    }
};


// ---- Lights ---------------------------------------------------------------------------------

TEST_F(D3DTest, LightsAreKeptForReadingBackAndRefuseNumbersOutsideTheEight) {
    Call("draw_light_get_ambient", {});
    // 4294967295 is 0xFFFFFFFF: after a reset the ambient is opaque white.
    EXPECT_EQ(values, std::vector<double>{4294967295.0});

    Call("d3d_light_define_direction", {2.0, 0.0, 0.0, -2.0, 255.0});
    // The direction is stored reversed and at unit length: (0, 0, -2) becomes (0, 0, 1). The
    // fourth component is 1 for a directional light and 0 once the number holds a point light.
    EXPECT_FLOAT_EQ(g_LightState.direction[2][2], 1.0f);
    EXPECT_FLOAT_EQ(g_LightState.direction[2][3], 1.0f);
    EXPECT_FLOAT_EQ(g_LightState.colour[2][0], 1.0f);
    EXPECT_FLOAT_EQ(g_LightState.colour[2][3], 1.0f);
    Call("draw_light_get", {2.0});
    // The row is enabled, kind (0 directional, 1 point), three numbers of direction or position, a
    // fourth number, and the colour. 4278190335 is 0xFF0000FF: the given red, 255, with full alpha
    // added.
    EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 0, 1, 1, 4278190335.0}));
    Call("d3d_light_enable", {2.0, 1.0});
    Call("draw_light_get", {2.0});
    EXPECT_EQ(values[0], 1.0);

    // A point light on the same number clears the direction, and the reverse.
    Call("d3d_light_define_point", {2.0, 10.0, 20.0, 30.0, 0.0, 0x00FF00});
    Call("draw_light_get", {2.0});
    // The light is still enabled, since defining it anew doesn't switch it off. The sixth number
    // is now the range, 0, and 4278255360 is 0xFF00FF00.
    EXPECT_EQ(values, (std::vector<double>{1, 1, 10, 20, 30, 0, 4278255360.0}));
    EXPECT_EQ(g_LightState.direction[2][3], 0.0f);
    Call("d3d_light_define_direction", {2.0, 3.0, 0.0, 0.0, 0xFF0000});
    EXPECT_EQ(g_LightState.posRange[2][0], 0.0f);
    Call("draw_light_get", {2.0});
    // (3, 0, 0) is reversed and scaled to (-1, 0, 0), and 4294901760 is 0xFFFF0000.
    EXPECT_EQ(values, (std::vector<double>{1, 0, -1, 0, 0, 1, 4294901760.0}));

    Call("d3d_light_define_ambient", {0x102030});
    Call("draw_light_get_ambient", {});
    // Unlike a light's colour, the ambient comes back without added alpha, exactly as it was
    // given.
    EXPECT_EQ(values, std::vector<double>{double(0x102030)});
    Call("d3d_set_lighting", {1.0});
    EXPECT_EQ(Call("draw_get_lighting", {}), 1);
    EXPECT_EQ(GPUState_GetRenderState(RS_Lighting), 1u);
    EXPECT_EQ(Errors(), "");

    for (const char* name : {"d3d_light_define_direction", "d3d_light_define_point", "d3d_light_enable"}) {
        const LightState before = g_LightState;
        // Light 8 is the first number past the end. The list has the six arguments of a point
        // light and is cut to five or two for the others, so the index is the one thing wrong with
        // each call.
        Args args = {8.0, 1.0, 1.0, 1.0, 1.0, 1.0};
        if (std::string(name) == "d3d_light_define_direction") args.resize(5);
        if (std::string(name) == "d3d_light_enable") args.resize(2);
        ClearErrors();
        Call(name, args);
        EXPECT_NE(Errors().find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos)
            << name;
        // Comparing the whole state shows that a refused call changed no light at all, not just
        // that it reported an error.
        EXPECT_EQ(std::memcmp(&before, &g_LightState, sizeof before), 0) << name;
    }
    ClearErrors();
    Call("draw_light_get", {-1.0});
    EXPECT_NE(Errors().find("draw_light_get() - light index out of range"), std::string::npos);
    // A refused read returns no array, so no numbers are collected.
    EXPECT_TRUE(values.empty());
    ClearErrors();
    Call("draw_light_get", {1.0, 2.0});
    EXPECT_NE(Errors().find("draw_light_get() - wrong number of arguments - should take light index"),
              std::string::npos);
}

TEST_F(D3DTest, ShadersReceiveTheLightsColoursTimesEnabledAndTheAmbient) {
    Call("d3d_light_define_point", {1.0, 1.0, 2.0, 3.0, 50.0, 0x0000FF});
    Call("d3d_light_define_ambient", {0x336699});
    float ambient[4], direction[32], colour[32], posRange[32];
    LightState_ShaderValues(ambient, direction, colour, posRange);
    // Colours carry red in the low byte: 0x336699 gives red 0x99 at index 0 and blue 0x33 at index
    // 2.
    EXPECT_FLOAT_EQ(ambient[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(ambient[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(ambient[3], 0.0f);
    EXPECT_EQ(colour[4], 0.0f);  // not enabled yet
    // The arrays hold four floats per light, so light 1 begins at index 4 and its range is at 7.
    // Position and range are passed on even while the light is off; its colour alone is zeroed.
    EXPECT_EQ(posRange[7], 50.0f);
    Call("d3d_light_enable", {1.0, 1.0});
    LightState_ShaderValues(ambient, direction, colour, posRange);
    EXPECT_EQ(colour[4], 1.0f);
    EXPECT_EQ(colour[5], 0.0f);
}

// ---- The primitive builder ------------------------------------------------------------------

// The triangles a strip of n vertices makes, as a list, vertex i at x = i.
std::vector<float> StripAsList(int n) {
    // Odd triangles are written backwards so that all keep the same winding: four vertices give 0
    // 1 2, then 3 2 1. Fewer than three vertices give an empty list.
    std::vector<float> out;
    for (int i = 0; i + 2 < n; ++i) {
        const int t[3] = {i, i + 1, i + 2};
        for (int k = 0; k < 3; ++k) out.push_back(float(i % 2 == 0 ? t[k] : t[2 - k]));
    }
    return out;
}

// Tests that set x to the vertex number can use this to read back which vertex landed where.
std::vector<float> Xs(const RecorderList& l) {
    std::vector<float> out;
    for (const Vertex3D& v : l.vertices) out.push_back(v.x);
    return out;
}

TEST_F(D3DTest, LongPrimitivesGoOutInPiecesThatContinueSeamlessly) {
    // A triangle list sends 999 (a whole number of triangles) and keeps the last.
    Prim3D_Begin(4, -1);
    for (int i = 0; i < 1000; ++i) Prim3D_Vertex(float(i), 0, 0);
    // 1000 vertices are 333 triangles and one vertex over. Cutting in the middle of a triangle
    // would shift the corners of all the triangles after it.
    EXPECT_EQ(Prim3D_PendingCount(), 1);
    Prim3D_End();

    // Strips and fans cut anywhere give the triangles of one long primitive.
    for (int n : {1001, 1002, 2500}) {
        GraphicsRecorder strip;
        Prim3D_SetRecordingTarget(&strip);
        Prim3D_Begin(5, -1);
        for (int i = 0; i < n; ++i) Prim3D_Vertex(float(i), 0, 0);
        Prim3D_End();
        // A strip's winding alternates, so a piece that restarted on the wrong parity would come
        // out reversed, and one that didn't repeat the last vertices would lose triangles.
        // Comparing the full order catches both.
        EXPECT_EQ(Xs(strip.lists[kRecorderTriangles]), StripAsList(n)) << n;

        GraphicsRecorder fan;
        Prim3D_SetRecordingTarget(&fan);
        Prim3D_Begin(6, -1);
        for (int i = 0; i < n; ++i) Prim3D_Vertex(float(i), 0, 0);
        Prim3D_End();
        std::vector<float> expected;
        // Vertex 0 belongs to each triangle of a fan, so a piece after a cut has to begin with it
        // again, followed by the last rim vertex sent.
        for (int i = 0; i + 2 < n; ++i) expected.insert(expected.end(), {0.0f, float(i + 1), float(i + 2)});
        EXPECT_EQ(Xs(fan.lists[kRecorderTriangles]), expected) << n;
    }
    // A line strip of 1500: 999 lines, then 500 from vertex 999 on.
    GraphicsRecorder lines;
    Prim3D_SetRecordingTarget(&lines);
    Prim3D_Begin(3, -1);
    for (int i = 0; i < 1500; ++i) Prim3D_Vertex(float(i), 0, 0);
    Prim3D_End();
    std::vector<float> expected;
    // Each inner vertex ends one line and starts the next, so 1500 vertices make 1499 lines; a cut
    // that didn't repeat its last vertex would leave a gap.
    for (int i = 0; i + 1 < 1500; ++i) expected.insert(expected.end(), {float(i), float(i + 1)});
    EXPECT_EQ(Xs(lines.lists[kRecorderLines]), expected);
    // The recorder is a local of this test, so the builder must let go of it before it is
    // destroyed.
    Prim3D_SetRecordingTarget(nullptr);
}

TEST_F(D3DTest, VertexColoursMarkWhetherTheyTookTheDrawColour) {
    // Draw colours have red in the low byte while vertex colours are laid out as alpha, red,
    // green, blue, so 0x0000FF turns into 0xFFFF0000.
    SetDrawColourDirect(0x0000FF);  // red
    GraphicsRecorder r;
    Prim3D_SetRecordingTarget(&r);
    Prim3D_Begin(1, -1);
    Prim3D_Vertex(0, 0, 0);
    Prim3D_VertexColour(0, 0, 0, 0x0000FF, 0.5f);
    Prim3D_VertexColour(0, 0, 0, 0x00FF00, 2.0f);
    Prim3D_End();
    Prim3D_SetRecordingTarget(nullptr);
    const auto& v = r.lists[kRecorderPoints].vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);            // the draw colour, bit 0 clear
    // Alpha 0.5 is 127.5, cut to 0x7F. Red is already 0xFF, so setting its lowest bit changes
    // nothing here.
    EXPECT_EQ(v[1].colour, 0x7FFF0000u | 0x10000u);  // explicit: the lowest red bit set
    // Alpha 2 is clamped to 0xFF. The given red is 0, so the mark shows up as 0x01.
    EXPECT_EQ(v[2].colour, 0xFF01FF00u);
}

TEST_F(D3DTest, ShapesEmitTheirGeometryAndLeaveTextureRepeatAsFound) {
    GraphicsRecorder r;
    Prim3D_SetRecordingTarget(&r);
    Prim3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 24);
    // 12 bands of 50 strip vertices: 48 triangles each.
    EXPECT_EQ(r.lists[kRecorderTriangles].vertices.size(), size_t(12 * 48 * 3));
    EXPECT_FLOAT_EQ(r.lists[kRecorderTriangles].vertices[0].z, 10.0f);  // the first band starts at z2
    // The step count is held between 3 and 128, which is why 2 gives 3 and 500 gives 128.
    for (auto [steps, used] : {std::pair{2, 3}, {500, 128}, {24, 24}}) {
        GraphicsRecorder c;
        Prim3D_SetRecordingTarget(&c);
        // Each cap has as many triangles as steps and the side twice as many, so 24 steps give 96
        // triangles, or 288 vertices.
        Prim3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, steps);
        // Two fans of used + 2 vertices, a strip of 2 (used + 1).
        EXPECT_EQ(c.lists[kRecorderTriangles].vertices.size(), size_t((used * 2 + used * 2) * 3)) << steps;
    }
    GraphicsRecorder w;
    Prim3D_SetRecordingTarget(&w);
    // Repeat is switched off beforehand, so a shape that turns it on for its own drawing and
    // doesn't put it back is noticed.
    GPUState_SetRepeat(false);
    // Both ends share the same x and y, so the wall has no length and emits nothing.
    Prim3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1);
    EXPECT_TRUE(w.lists[kRecorderTriangles].vertices.empty());
    EXPECT_FALSE(GPUState_GetRepeat());
    Prim3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1);
    // The wall left the recorder empty, so these are the block's own vertices: 6 faces of 2
    // triangles with 3 corners each.
    EXPECT_EQ(w.lists[kRecorderTriangles].vertices.size(), 36u);
    EXPECT_FALSE(GPUState_GetRepeat());
    Prim3D_SetRecordingTarget(nullptr);
}

TEST_F(D3DTest, APageEntrysTextureMapsOntoItsRectangleOfThePage) {
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    const int32_t page = TexturePage_CreateFromPixels(64, 64, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                      uint32_t(pixels.size() * 4));
    ASSERT_GE(page, 0);
    // The entry covers 32 x 16 texels, starting at (16, 8) of the page.
    TexturePageEntry entry{16, 8, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(page)};
    const double handle = TextureHandle_FromEntry(&entry);
    // The texture's real size is asked for, because the coordinates are fractions of the texture
    // and not of the 64 x 64 pixels handed in.
    const float w = float(GPUTexture_Width(TexturePage_GetTexture(page)));
    const float h = float(GPUTexture_Height(TexturePage_GetTexture(page)));
    for (float repeat : {1.0f, 2.0f}) {
        GraphicsRecorder r;
        Prim3D_SetRecordingTarget(&r);
        Prim3D_DrawBlock(0, 0, 0, 1, 1, 1, handle, repeat, repeat);
        Prim3D_SetRecordingTarget(nullptr);
        const auto& v = r.lists[kRecorderTriangles].vertices;
        ASSERT_EQ(v.size(), 36u);
        EXPECT_FLOAT_EQ(v[0].u, 16.0f / w);
        EXPECT_FLOAT_EQ(v[0].v, 8.0f / h);
        // Repeats stretch the mapping past the entry's rectangle and don't wrap within it. On a
        // texture 64 wide, a repeat of 1 ends at 48 / 64 = 0.75 and a repeat of 2 at 80 / 64 =
        // 1.25.
        EXPECT_FLOAT_EQ(v[2].u, (16.0f + repeat * 32.0f) / w);
        EXPECT_FLOAT_EQ(v[2].v, (8.0f + repeat * 16.0f) / h);
    }
    // A page index is not mapped.
    GraphicsRecorder r;
    Prim3D_SetRecordingTarget(&r);
    Prim3D_DrawBlock(0, 0, 0, 1, 1, 1, TextureHandle_FromPage(page), 2, 2);
    Prim3D_SetRecordingTarget(nullptr);
    EXPECT_FLOAT_EQ(r.lists[kRecorderTriangles].vertices[2].u, 2.0f);
}

// ---- Models ---------------------------------------------------------------------------------

TEST_F(D3DTest, AModelSavedAndLoadedIsTheSameModel) {
    const double m = Call("d3d_model_create", {});
    // Models are numbered from 0, and TearDown destroys them all, so the first one here gets 0
    // whichever tests ran before.
    EXPECT_EQ(m, 0);
    Call("d3d_model_block", {m, 1.5, 2.25, -3.125, 4, 5, 6, 1, 2});
    Call("d3d_model_cylinder", {m, 0, 0, 0, 10, 10, 10, 1, 1, 1.0, 24.0});
    Call("d3d_model_primitive_begin", {m, 4.0});
    Call("d3d_model_vertex_normal_texture_colour", {m, 1, 2, 3, 0, 0, 1, 0.5, 0.25, double(0xABCDEF), 0.5});
    Call("d3d_model_primitive_end", {m});
    // The models folder doesn't exist yet; the save has to create it.
    Call("d3d_model_save", {m, "models/thing.d3d"});
    const std::string saved = ReadText(folder + "save/models/thing.d3d");
    // The text is a version, the number of records, then one line per record: its kind and ten
    // numbers with four decimals, unused ones written as 0. The five records are the block, the
    // cylinder, the begin, the vertex and the end.
    const std::vector<std::string> expectedLines = {
        "100",
        "5",
        "10     1.5000     2.2500    -3.1250     4.0000     5.0000     6.0000     1.0000     2.0000     0.0000     0.0000",
        "11     0.0000     0.0000     0.0000    10.0000    10.0000    10.0000     1.0000     1.0000     1.0000    24.0000",
    };
    std::istringstream lines(saved);
    std::string line;
    for (const std::string& expected : expectedLines) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, expected);
    }

    const double loaded = Call("d3d_model_create", {});
    EXPECT_EQ(Call("d3d_model_load", {loaded, "models/thing.d3d"}), 1);
    const CModel3D* copy = Model3D_Get(int32_t(loaded));
    ASSERT_EQ(copy->records.size(), 5u);
    EXPECT_EQ(copy->records[1].kind, 11);
    // The closed flag and the steps are saved as 1.0000 and 24.0000, but have to come back as
    // integers because those slots are read through the integer member.
    EXPECT_EQ(copy->records[1].values[8].i, 1);
    EXPECT_EQ(copy->records[1].values[9].i, 24);
    // The colour passes through the file as a decimal number and must return with no bit lost.
    EXPECT_EQ(copy->records[3].values[8].i, 0xABCDEF);
    EXPECT_EQ(copy->SaveText(), saved);
}

TEST_F(D3DTest, LoadingPrefersTheSaveAreaAndRefusesWhatIsNoModel) {
    const int32_t m = Model3D_Create();
    // The two files differ in record count, one here and two in the save area, so the size checked
    // below tells which was loaded.
    WriteText(folder + "program/m.d3d", "100\n1\n2 1 1 1\n");
    // Carriage returns, short lines and a missing final newline are all accepted here.
    WriteText(folder + "save/m.d3d", "100\r\n2\r\n2 1 2\r\n2 5");
    EXPECT_EQ(Call("d3d_model_load", {double(m), "m.d3d"}), 1);
    const CModel3D* model = Model3D_Get(m);
    ASSERT_EQ(model->records.size(), 2u);
    // Values missing from a line keep those of the line before.
    EXPECT_EQ(model->records[1].values[0].f, 5.0f);
    // The second line gives only the 5, so the 2 is carried over from the line above.
    EXPECT_EQ(model->records[1].values[1].f, 2.0f);
    EXPECT_EQ(model->records[1].values[2].f, 0.0f);

    EXPECT_EQ(Call("d3d_model_load", {double(m), "none.d3d"}), 0);
    EXPECT_NE(DebugLog().find("d3d_model_load - unable to find file none.d3d\n"), std::string::npos);

    // Damaged files load nothing: a wrong version, a count beyond the lines,
    // a hostile count, a kind no record has, a number that is not one.
    for (const char* text : {"101\n1\n2 1 2 3\n", "100\n3\n2 1 2 3\n", "100\n99999999999\n2 1 2 3\n",
                             "100\n-4\n", "100\n1\n77 1 2 3\n", "100\n1\n3 1 2 3 nan 1\n", "100\n1\n3 1 2 3 1e30 1\n"}) {
        // In the last two texts the bad number sits in the colour slot of a kind 3 record, which
        // must become an integer: nan has no integer value and 1e30 is far too large.
        WriteText(folder + "save/bad.d3d", text);
        EXPECT_EQ(Model3D_Load(m, "bad.d3d"), false) << text;
        // The model held two records after the good load, so a failed load leaves it empty and
        // doesn't keep the earlier content. The pointer stays valid because loading works on the
        // same model.
        EXPECT_TRUE(model->records.empty()) << text;
    }
    WriteText(folder + "save/empty.d3d", "");
    EXPECT_FALSE(Model3D_Load(m, "empty.d3d"));
    // Bad model numbers do nothing.
    EXPECT_FALSE(Model3D_Save(7, "x.d3d"));
    EXPECT_FALSE(Model3D_Load(-1, "m.d3d"));
    Model3D_Draw(12, 0, 0, 0, -1);
    // A name climbing out of the save area is refused.
    Call("d3d_model_block", {double(m), 0, 0, 0, 1, 1, 1, 1, 1});
    // The model has a record and a valid number, so the path is what gets the save refused.
    EXPECT_FALSE(Model3D_Save(m, "../outside.d3d"));
    EXPECT_FALSE(std::filesystem::exists(folder + "outside.d3d"));
}

TEST_F(D3DTest, DrawingRecordsOncePerTextureAndRecoloursOnlyTheDrawColoursVertices) {
    const int32_t m = Model3D_Create();
    // Kind 0 begins a primitive and its value is the primitive's type, 5 being a strip; kind 2 is
    // a plain vertex, 3 a vertex with its own colour and alpha, and 1 ends the primitive.
    Model3D_AddRecord(m, 0, {5});
    for (int i = 0; i < 5; ++i) Model3D_AddRecord(m, 2, {double(i), 0, 0});
    Model3D_AddRecord(m, 1, {});
    Model3D_AddRecord(m, 0, {1});
    Model3D_AddRecord(m, 3, {0, 0, 0, double(0x00FF00), 1});
    Model3D_AddRecord(m, 1, {});
    SetDrawColourDirect(0x0000FF);
    Model3D_Draw(m, 0, 0, 0, -1);
    CModel3D* model = Model3D_Get(m);
    ASSERT_EQ(model->recorders.size(), 1u);
    GraphicsRecorder* first = model->recorders[0];
    // A strip of 5: (V0 V1 V2) (V3 V2 V1) (V2 V3 V4).
    EXPECT_EQ(Xs(first->lists[kRecorderTriangles]), (std::vector<float>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
    // The draw colour at recording time is remembered, so that a later draw can tell whether the
    // vertices that took it are out of date.
    EXPECT_EQ(first->recordedColour, 0xFFFF0000u);

    std::vector<uint32_t> pixels(4, 0xFFFFFFFFu);
    const int32_t page =
        TexturePage_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(pixels.size() * 4));
    Model3D_Draw(m, 0, 0, 0, TextureHandle_FromPage(page));
    // Recordings are kept per texture, so a new texture adds a second one and leaves the first in
    // place.
    ASSERT_EQ(model->recorders.size(), 2u);

    SetDrawColourDirect(0xFF0000);  // blue
    Model3D_Draw(m, 0, 0, 0, -1);
    // The colour changed but the texture is one already recorded, so the first recording is
    // recoloured in place.
    EXPECT_EQ(model->recorders.size(), 2u);
    // Blue is 0xFF, but the lowest bit is cleared on vertices that follow the draw colour, giving
    // 0xFE.
    EXPECT_EQ(first->lists[kRecorderTriangles].vertices[0].colour, 0xFF0000FEu);
    EXPECT_EQ(first->lists[kRecorderPoints].vertices[0].colour, 0xFF01FF00u);  // its own colour stays
    // Recolouring happens when a recording is drawn. This one wasn't drawn since the change, so it
    // is still red.
    EXPECT_EQ(model->recorders[1]->lists[kRecorderTriangles].vertices[0].colour, 0xFFFF0000u);

    // Coloured vertices only: the recorded colour is 0 and no later colour changes them.
    const int32_t own = Model3D_Create();
    Model3D_AddRecord(own, 0, {1});
    Model3D_AddRecord(own, 3, {0, 0, 0, double(0x123456), 1});
    Model3D_AddRecord(own, 1, {});
    Model3D_Draw(own, 0, 0, 0, -1);
    GraphicsRecorder* r = Model3D_Get(own)->recorders[0];
    EXPECT_EQ(r->recordedColour, 0u);
    SetDrawColourDirect(0x00FF00);
    Model3D_Draw(own, 0, 0, 0, -1);
    // 0x123456 has red 0x56, green 0x34 and blue 0x12. The mark for an own colour raises the red
    // to 0x57.
    EXPECT_EQ(r->lists[kRecorderPoints].vertices[0].colour, 0xFF573412u);
    EXPECT_EQ(Errors(), "");
}

TEST_F(D3DTest, AModelDrawsFromItsOwnBuffersAtItsPlaceInTheDrawColour) {
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    const int32_t m = Model3D_Create();
    // Two triangles form a square from 0 to 40, so a draw at (100, 100) covers 100 to 140 in both
    // directions.
    Model3D_AddRecord(m, 0, {4});
    for (auto [x, y] : {std::pair{0, 0}, {40, 0}, {0, 40}, {40, 0}, {40, 40}, {0, 40}})
        Model3D_AddRecord(m, 2, {double(x), double(y), 0});
    Model3D_AddRecord(m, 1, {});
    SetDrawColourDirect(0x0000FF);
    Call("d3d_model_draw", {m, 100, 100, 0, -1});
    // The count is taken after the first draw, so the difference below belongs to the second
    // alone.
    const uint64_t calls = Device()->GetStats().drawCalls;
    SetDrawColourDirect(0x00FF00);
    Call("d3d_model_draw", {m, 200, 100, 0, -1});
    EXPECT_EQ(Device()->GetStats().drawCalls, calls + 1);  // one list, one call
    EXPECT_EQ(Pixel(120, 120) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(220, 120) & 0xFFFFFF, 0x00FF00u);
    // (20, 20) would be covered if the position were ignored, and (160, 120) lies in the gap
    // between the two squares.
    EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(160, 120) & 0xFFFFFF, 0u);
    // The world matrix is as it was.
    float world[16];
    Graphics_GetMatrix(kMatrixWorld, world);
    // Element 12 is the x translation, which would still be 200 if the draw had left its own
    // matrix behind.
    EXPECT_EQ(world[12], 0.0f);
    EXPECT_EQ(Errors(), "");
}

TEST_F(D3DTest, TheGroupsNamesFollowTheLayerModeAndTheSwitchesPassTheirArguments) {
    int32_t id;
    EXPECT_TRUE(Function_Find("d3d_start", &id));
    EXPECT_TRUE(Function_Find("d3d_model_floor", &id));
    Call("d3d_set_fog", {1, 255.5, 10.9, 20.9});
    // The colour is rounded, 255.5 to 256, while the fog distances below lose their fractions:
    // 10.9 becomes 10 and 20.9 becomes 20.
    EXPECT_EQ(g_GPUStateSide.fogColour & 0xFFFFFF, 0x000100u);  // 256: ties to even
    EXPECT_EQ(g_GPUStateSide.fogStart, 10.0f);
    EXPECT_EQ(g_GPUStateSide.fogEnd, 20.0f);
    EXPECT_EQ(Call("d3d_start", {}), 1);
    EXPECT_TRUE(g_Transform.mode3D);
    EXPECT_EQ(Call("d3d_end", {}), 1);
    EXPECT_EQ(Call("draw_flush", {}), 0);
    EXPECT_EQ(Call("draw_texture_flush", {}), 0);
    // d3d_primitive_begin is the textured begin with no texture.
    GraphicsRecorder a, b;
    Prim3D_SetRecordingTarget(&a);
    Call("d3d_primitive_begin", {4});
    for (int i = 0; i < 3; ++i) Call("d3d_vertex_texture", {i, 0, 0, 0.5, 0.5});
    Call("d3d_primitive_end", {});
    Prim3D_SetRecordingTarget(&b);
    Call("d3d_primitive_begin_texture", {4, -1});
    for (int i = 0; i < 3; ++i) Call("d3d_vertex_texture", {i, 0, 0, 0.5, 0.5});
    Call("d3d_primitive_end", {});
    Prim3D_SetRecordingTarget(nullptr);
    ASSERT_EQ(a.lists[kRecorderTriangles].vertices.size(), 3u);
    // Whole vertices are compared byte for byte, so a difference in colour or normal counts as
    // well as one in position.
    EXPECT_EQ(std::memcmp(a.lists[kRecorderTriangles].vertices.data(), b.lists[kRecorderTriangles].vertices.data(),
                          3 * sizeof(Vertex3D)),
              0);
    EXPECT_EQ(a.lists[kRecorderTriangles].vertices[2].u, 0.5f);

    // The names registered in SetUp would still be found otherwise, and the checks for missing
    // names would fail.
    Function_Clear();
    Init3DDrawFunctions(true);
    EXPECT_FALSE(Function_Find("d3d_start", &id));
    EXPECT_FALSE(Function_Find("d3d_light_enable", &id));
    EXPECT_FALSE(Function_Find("d3d_model_create", &id));
    EXPECT_TRUE(Function_Find("draw_light_get", &id));
    EXPECT_TRUE(Function_Find("draw_set_lighting", &id));
    Function_Clear();
    Init3DDrawFunctions(false);
    EXPECT_FALSE(Function_Find("draw_light_get", &id));
    EXPECT_TRUE(Function_Find("d3d_set_lighting", &id));
}

// ---- A lit scene ----------------------------------------------------------------------------

TEST_F(D3DTest, ALitDepthTestedCubeOnATexturedFloorLooksAsStored) {
    // A checkerboard of 8 x 8 texels, light grey and dark grey.
    std::vector<uint32_t> pixels(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels[size_t(y * 8 + x)] = ((x / 4 + y / 4) % 2 == 0) ? 0xFFE0E0E0u : 0xFF606060u;
    const int32_t page =
        TexturePage_CreateFromPixels(8, 8, reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(pixels.size() * 4));
    ASSERT_GE(page, 0);
    Display_Clear(0xFF302020u, 1.0f, 0, 3);
    Call("d3d_start", {});
    // The eye is at (160, -260, 220) looking at (0, 0, 40) with z up, so the cube shows its top,
    // its x+ side and its y- side, the three faces counted below.
    Call("d3d_set_projection_ext", {160.0, -260.0, 220.0, 0.0, 0.0, 40.0, 0.0, 0.0, 1.0, 60.0, 640.0 / 480.0, 1.0,
                                    2000.0});
    Call("d3d_light_define_ambient", {0x303030});
    Call("d3d_light_define_direction", {0, -0.5, 0.3, -1.0, 0xFFFFFF});
    Call("d3d_light_enable", {0, 1});
    Call("d3d_set_lighting", {1});
    // The cube first: the floor drawn after it stays behind it by the depth test.
    SetDrawColourDirect(0x2080FF);  // orange
    Call("d3d_draw_block", {-50, -50, 0, 50, 50, 100, -1, 1, 1});
    SetDrawColourDirect(0xFFFFFF);
    Call("d3d_draw_floor", {-200, -200, 0, 200, 200, 0, TextureHandle_FromPage(page), 4, 4});
    // The picture is taken before lighting and 3D mode are switched off, so the flush inside it
    // still draws under the scene's state.
    const drawworld::Picture p = Picture();
    Call("d3d_set_lighting", {0});
    Call("d3d_end", {});
    // Each face lit by the ambient plus the light times the cosine of its
    // angle, the vertex colour standing for the diffuse material: the light
    // (0.5, -0.3, 1) / 1.158 away from the faces; ambient 0x30.
    const auto count = [&p](uint32_t rgb) {
        int n = 0;
        for (uint32_t px : p.pixels) {
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(int(px >> shift & 0xFF) - int(rgb >> shift & 0xFF)) <= 2;
            n += near ? 1 : 0;
        }
        return n;
    };
    // The top gets 1 / 1.158 = 0.864 of the light, and the ambient 48 is added without being
    // multiplied by the material. Green is 128 * 0.864 + 48 = 159, or 0x9F; red would be 268 and
    // stops at 255.
    EXPECT_GT(count(0xFF9F4C), 2000);  // the top: red saturated
    EXPECT_GT(count(0x9E673E), 2000);  // x+: 0.43 of the light
    EXPECT_GT(count(0x725138), 2000);  // y-: 0.26 of the light
    // The floor faces up like the cube's top and its colour is white, so the lighting saturates to
    // 1 and the texels appear unchanged.
    EXPECT_GT(count(0xE0E0E0), 10000);  // the floor, fully lit
    EXPECT_GT(count(0x606060), 10000);
    drawworld::ExpectMatchesGolden(p, "d3d_lit_cube");
    EXPECT_EQ(Errors(), "");
}

}  // namespace
