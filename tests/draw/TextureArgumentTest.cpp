// Every built-in that takes a texture, given the handles the texture getters
// answer (pointer values: a sprite frame's page, a page entry, a surface's
// page): each takes them without an argument-type error and answers and draws
// exactly as with the same handle as a number; the drawing ones draw the
// texture (their picture differs from the untextured one).
#include <functional>
#include <string>
#include <vector>

#include "DrawWorld.h"
#include "draw/Function_Graphic.h"
#include "draw/Model3D.h"
#include "draw/Prim3D.h"
#include "gfx/Function_Shader.h"
#include "gfx/Function_Vertex.h"
#include "gfx/Light_State.h"
#include "gfx/TextureHandle.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"

namespace {

using TaArgs = std::vector<TypedValue>;

TypedValue TaReal(double value) { return TypedValue_FromReal(value); }

class TextureArguments : public DrawWorld {
protected:
    void SetUp() override {
        width = height = 32;
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("texture_set_stage", &id)) InitShaderFunctions();
        if (!Function_Find("vertex_format_begin", &id)) InitVertexFormatFunctions();
        if (!Function_Find("vertex_submit", &id)) InitVertexBufferFunctions();
        if (!Function_Find("d3d_draw_block", &id)) Init3DDrawFunctions(false);
        LightState_Reset();
        Prim3D_Reset();
        ASSERT_NO_FATAL_FAILURE(BeginDeviceFrame());
    }
    void TearDown() override {
        Model3D_DestroyAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Prim3D_Reset();
        LightState_Reset();
        if (g_Display.device != nullptr) End_Frame(false);
        DrawWorld::TearDown();
    }

    // Calls a built-in with these values; the answer is left in `result`.
    void TaCall(TypedValue& result, const char* name, TaArgs args) {
        builtincall::CallWithValues(result, name, std::move(args));
    }
    double TaNumber(const char* name, TaArgs args) {
        TypedValue result = TypedValue_Undefined();
        TaCall(result, name, std::move(args));
        const double d = result.Kind() == VALUE_REAL ? result.real : -999;
        TypedValue_Free(result);
        return d;
    }
    // What the answer holds, as text: a real, an array's reals, or its kind.
    static std::string TaDescribe(const TypedValue& v) {
        if (v.Kind() == VALUE_REAL) return std::to_string(v.real);
        if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->rowCount > 0) {
            std::string text = "[";
            const RefArrayRow& row = v.arr->rows[0];
            for (int32_t i = 0; i < row.length; ++i)
                text += (row.items[i].Kind() == VALUE_REAL ? std::to_string(row.items[i].real) : "?") + " ";
            return text + "]";
        }
        return "kind " + std::to_string(int(v.Kind()));
    }
};

struct TaCase {
    const char* name;
    // Calls the built-in with the texture value; answers its result as text.
    std::function<std::string(const TypedValue& texture)> run;
    bool draws;  // what it drew differs from the untextured picture
};

TEST_F(TextureArguments, EveryTextureBuiltInTakesTheGettersHandlesAsItTakesTheirNumbers) {
    // The textures: a sprite frame's page, the same frame as a page entry, a surface's page.
    const int32_t sprite = MakeSprite(8, 8, kRed, kGreen, kBlue, kWhite);
    const double surface = Real("surface_create", {16.0, 16.0});
    ASSERT_EQ(Real("surface_set_target", {surface}), 1);
    Do("draw_clear", {double(0x00FF00)});
    Do("surface_reset_target", {});
    TypedValue pageHandle = TypedValue_Undefined(), entryHandle = TypedValue_Undefined(),
               surfaceHandle = TypedValue_Undefined();
    TaCall(pageHandle, "sprite_get_texture", {TaReal(sprite), TaReal(0)});
    static TexturePageEntry entry{};
    CSprite* data = Sprite_Data(sprite);
    ASSERT_NE(data, nullptr);
    entry = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(data->frameTextures[0])};
    data->frameEntries.push_back(reinterpret_cast<const uint8_t*>(&entry));
    TaCall(entryHandle, "sprite_get_texture", {TaReal(sprite), TaReal(0)});
    TaCall(surfaceHandle, "surface_get_texture", {TaReal(surface)});
    for (const TypedValue* h : {&pageHandle, &entryHandle, &surfaceHandle}) ASSERT_EQ(h->Kind(), VALUE_PTR);
    ASSERT_GE(reinterpret_cast<intptr_t>(entryHandle.ptr), kTextureHandleEntryBase);

    // White, so that what the texture holds shows.
    Do("draw_set_colour", {double(0xFFFFFF)});
    // A textured triangle over the picture, three ways: a vertex buffer, a 3D model and free primitives.
    Do("vertex_format_begin", {});
    Do("vertex_format_add_position", {});
    Do("vertex_format_add_colour", {});
    Do("vertex_format_add_textcoord", {});
    const double format = Real("vertex_format_end", {});
    const double buffer = Real("vertex_create_buffer", {});
    Do("vertex_begin", {buffer, format});
    const double corners[3][4] = {{0, 0, 0, 0}, {32, 0, 1, 0}, {0, 32, 0, 1}};
    for (const auto& c : corners) {
        Do("vertex_position", {buffer, c[0], c[1]});
        Do("vertex_colour", {buffer, double(0xFFFFFF), 1.0});
        Do("vertex_texcoord", {buffer, c[2], c[3]});
    }
    Do("vertex_end", {buffer});
    const double model = Real("d3d_model_create", {});
    Do("d3d_model_primitive_begin", {model, 4.0});
    for (const auto& c : corners) Do("d3d_model_vertex_texture", {model, c[0], c[1], 0.0, c[2], c[3]});
    Do("d3d_model_primitive_end", {model});
    const std::string kNone;
    auto copy = [](const TypedValue& t) { return t; };  // pointers and reals own nothing
    auto box = [&](const char* name, std::vector<double> before, std::vector<double> after) {
        return [this, name, before, after, copy, kNone](const TypedValue& t) {
            TaArgs args;
            for (double d : before) args.push_back(TaReal(d));
            args.push_back(copy(t));
            for (double d : after) args.push_back(TaReal(d));
            TaNumber(name, std::move(args));
            return kNone;
        };
    };
    auto answer = [this, copy](const char* name, std::vector<double> before, std::vector<double> after) {
        return [this, name, before, after, copy](const TypedValue& t) {
            TaArgs args;
            for (double d : before) args.push_back(TaReal(d));
            args.push_back(copy(t));
            for (double d : after) args.push_back(TaReal(d));
            TypedValue result = TypedValue_Undefined();
            TaCall(result, name, std::move(args));
            std::string text = TaDescribe(result);
            TypedValue_Free(result);
            return text;
        };
    };
    const std::vector<TaCase> cases = {
        {"texture_set_stage", answer("texture_set_stage", {0}, {}), false},
        {"texture_get_texel_width", answer("texture_get_texel_width", {}, {}), false},
        {"texture_get_texel_height", answer("texture_get_texel_height", {}, {}), false},
        {"texture_get_uvs", answer("texture_get_uvs", {}, {}), false},
        {"texture_exists", answer("texture_exists", {}, {}), false},
        {"texture_get_width", answer("texture_get_width", {}, {}), false},
        {"texture_get_height", answer("texture_get_height", {}, {}), false},
        {"texture_preload", answer("texture_preload", {}, {}), false},
        {"texture_set_priority", answer("texture_set_priority", {}, {3}), false},
        {"vertex_submit", box("vertex_submit", {buffer, 4}, {}), true},
        {"d3d_model_draw", box("d3d_model_draw", {model, 0, 0, 0}, {}), true},
        {"draw_primitive_begin_texture",
         [&](const TypedValue& t) {
             TaNumber("draw_primitive_begin_texture", {TaReal(4), copy(t)});
             for (const auto& c : corners) Do("draw_vertex_texture", {c[0], c[1], c[2], c[3]});
             Do("draw_primitive_end", {});
             return kNone;
         },
         true},
        {"d3d_primitive_begin_texture",
         [&](const TypedValue& t) {
             TaNumber("d3d_primitive_begin_texture", {TaReal(4), copy(t)});
             for (const auto& c : corners) Do("d3d_vertex_texture", {c[0], c[1], 0.0, c[2], c[3]});
             Do("d3d_primitive_end", {});
             return kNone;
         },
         true},
        {"d3d_draw_block", box("d3d_draw_block", {2, 2, 0, 30, 30, 8}, {1, 1}), true},
        {"d3d_draw_floor", box("d3d_draw_floor", {2, 2, 0, 30, 30, 0}, {1, 1}), true},
        // Seen from above, a wall is an edge: it draws nothing to compare with.
        {"d3d_draw_wall", box("d3d_draw_wall", {2, 2, 0, 30, 30, 8}, {1, 1}), false},
        {"d3d_draw_cylinder", box("d3d_draw_cylinder", {2, 2, 0, 30, 30, 8}, {1, 1, 1, 16}), true},
        {"d3d_draw_cone", box("d3d_draw_cone", {2, 2, 0, 30, 30, 8}, {1, 1, 1, 16}), true},
        {"d3d_draw_ellipsoid", box("d3d_draw_ellipsoid", {2, 2, 0, 30, 30, 8}, {1, 1, 16}), true},
    };
    // Runs a case on a cleared picture: its answer, the picture it left, and the errors it reported.
    struct Outcome {
        std::string answer, errors;
        drawworld::Picture picture;
    };
    auto outcome = [&](const TaCase& c, const TypedValue& t) {
        Do("draw_clear", {0.0});
        const size_t before = Errors().size();
        Outcome o;
        o.answer = c.run(t);
        GraphicsFlush();
        o.picture = BackBuffer();
        o.errors = Errors().substr(before);
        return o;
    };
    const TypedValue none = TaReal(-1);
    for (const TaCase& c : cases) {
        const Outcome untextured = outcome(c, none);
        for (const TypedValue* handle : {&pageHandle, &entryHandle, &surfaceHandle}) {
            const double number = double(reinterpret_cast<intptr_t>(handle->ptr));
            SCOPED_TRACE(std::string(c.name) + " with handle " + std::to_string(number));
            const Outcome asNumber = outcome(c, TaReal(number));
            const Outcome asPointer = outcome(c, *handle);
            EXPECT_EQ(asPointer.errors, "");
            EXPECT_FALSE(g_ErrorFatalLatch);
            g_ErrorFatalLatch = false;
            EXPECT_EQ(asPointer.answer, asNumber.answer);
            EXPECT_TRUE(asPointer.picture.pixels == asNumber.picture.pixels);
            if (c.draws) {
                EXPECT_FALSE(asPointer.picture.pixels == untextured.picture.pixels);
            }
        }
    }
    // What the answers are: the texel sizes of the 8 x 8 page and of the 16 x 16 surface.
    EXPECT_EQ(TaNumber("texture_get_texel_width", {pageHandle}), 0.125);
    EXPECT_EQ(TaNumber("texture_get_texel_height", {entryHandle}), 0.125);
    EXPECT_EQ(TaNumber("texture_get_texel_width", {surfaceHandle}), 1.0 / 16);
    EXPECT_EQ(TaNumber("texture_exists", {surfaceHandle}), 1);
    EXPECT_EQ(TaNumber("texture_exists", {entryHandle}), 0);  // an entry is no page of its own
    data->frameEntries.clear();
}

}  // namespace
