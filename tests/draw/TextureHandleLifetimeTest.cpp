// The texture handle of a sprite made at run time lives as long as the frame
// it was asked for. Once the frames are remade (frames added, merged, alpha
// taken, assigned) or the sprite is deleted, the handle the game kept names
// nothing: the texture built-ins answer as for no texture, a primitive begun
// with it is refused, and it never comes to name a sprite made later. A
// primitive or model drawn across the end of its texture draws untextured.
// Run under the sanitizer preset too: every case here read freed memory once.
#include <functional>
#include <string>
#include <vector>

#include "DrawWorld.h"
#include "asset/Function_Sprite.h"
#include "draw/Function_Graphic.h"
#include "draw/Model3D.h"
#include "draw/Prim3D.h"
#include "gfx/Function_Shader.h"
#include "gfx/Light_State.h"
#include "gfx/TextureHandle.h"

namespace {

class TextureLifetime : public DrawWorld {
protected:
    void SetUp() override {
        width = height = 32;
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("texture_get_texel_width", &id)) InitShaderFunctions();
        if (!Function_Find("d3d_primitive_begin_texture", &id)) Init3DDrawFunctions(false);
        if (!Function_Find("sprite_create_from_surface", &id)) InitSpriteFunctions();
        LightState_Reset();
        Prim3D_Reset();
        ASSERT_NO_FATAL_FAILURE(BeginDeviceFrame());
        Do("draw_set_colour", {double(0xFFFFFF)});
    }
    void TearDown() override {
        Model3D_DestroyAll();
        Prim3D_Reset();
        LightState_Reset();
        if (g_Display.device != nullptr) End_Frame(false);
        DrawWorld::TearDown();
    }

    // A one-frame 6 x 5 sprite of one colour (blue-green-red), made from a
    // surface; its page is 8 x 8, so its coordinates are not the defaults.
    double Sprite(uint32_t colour) {
        const double surface = Real("surface_create", {6.0, 5.0});
        EXPECT_EQ(Real("surface_set_target", {surface}), 1);
        Do("draw_clear", {double(colour)});
        Do("surface_reset_target", {});
        const double sprite = Real("sprite_create_from_surface", {surface, 0.0, 0.0, 6.0, 5.0, 0.0, 0.0, 0.0, 0.0});
        Do("surface_free", {surface});
        return sprite;
    }
    // The handle as the game holds it: the pointer value the getter answers.
    TypedValue Texture(double sprite) {
        TypedValue t = TypedValue_Undefined();
        builtincall::CallWithValues(t, "sprite_get_texture", {TypedValue_FromReal(sprite), TypedValue_FromReal(0)});
        EXPECT_EQ(t.Kind(), VALUE_PTR);
        return t;
    }
    static double Number(const TypedValue& t) { return double(reinterpret_cast<intptr_t>(t.ptr)); }

    double Answer(const char* name, const TypedValue& t) {
        TypedValue result = TypedValue_Undefined();
        builtincall::CallWithValues(result, name, {t});
        const double d = result.Kind() == VALUE_REAL ? result.real : -999;
        TypedValue_Free(result);
        return d;
    }
    std::vector<double> Uvs(const TypedValue& t) {
        TypedValue result = TypedValue_Undefined();
        builtincall::CallWithValues(result, "texture_get_uvs", {t});
        std::vector<double> uvs;
        if (result.Kind() == VALUE_ARRAY && result.arr != nullptr && result.arr->rowCount > 0)
            for (int32_t i = 0; i < result.arr->rows[0].length; ++i) uvs.push_back(result.arr->rows[0].items[i].real);
        TypedValue_Free(result);
        return uvs;
    }
    // Begins a textured triangle list with the value; the errors it reported.
    std::string Begin2D(const TypedValue& t) {
        const size_t before = Errors().size();
        TypedValue result = TypedValue_Undefined();
        builtincall::CallWithValues(result, "draw_primitive_begin_texture", {TypedValue_FromReal(4), t});
        return Errors().substr(before);
    }
    void Begin3D(const TypedValue& t) {
        TypedValue result = TypedValue_Undefined();
        builtincall::CallWithValues(result, "d3d_primitive_begin_texture", {TypedValue_FromReal(4), t});
    }
    // The three corners of a triangle over the picture, with texture coordinates.
    static constexpr double kCorners[3][4] = {{0, 0, 0, 0}, {32, 0, 1, 0}, {0, 32, 0, 1}};
    void Vertices2D() {
        for (const auto& c : kCorners) Do("draw_vertex_texture", {c[0], c[1], c[2], c[3]});
    }
    void Vertices3D() {
        for (const auto& c : kCorners) Do("d3d_vertex_texture", {c[0], c[1], 0.0, c[2], c[3]});
    }
    void DrawModel(double model, const TypedValue& t) {
        TypedValue result = TypedValue_Undefined();
        builtincall::CallWithValues(result, "d3d_model_draw",
                                    {TypedValue_FromReal(model), TypedValue_FromReal(0), TypedValue_FromReal(0),
                                     TypedValue_FromReal(0), t});
    }
    // Everything the game can do with a handle that names nothing: the
    // default coordinates, texel size 1, no page, and a primitive refused.
    void ExpectNamesNothing(const TypedValue& t) {
        EXPECT_EQ(Uvs(t), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
        EXPECT_EQ(Answer("texture_get_texel_width", t), 1.0);
        EXPECT_EQ(Answer("texture_get_texel_height", t), 1.0);
        EXPECT_EQ(Answer("texture_exists", t), 0.0);
        EXPECT_NE(Begin2D(t).find("Illegal texture supplied."), std::string::npos);
        EXPECT_TRUE(g_ErrorFatalLatch);
        g_ErrorFatalLatch = false;
    }
    drawworld::Picture Cleared(const std::function<void()>& draw) {
        Do("draw_clear", {0.0});
        draw();
        GraphicsFlush();
        return BackBuffer();
    }
};

TEST_F(TextureLifetime, AHandleKeptPastItsFramesNamesNothingAndNoLaterSprite) {
    struct Change {
        const char* name;
        // Changes the sprite (and may make others); answers whether the sprite lives on.
        std::function<bool(double sprite)> run;
    };
    const std::vector<Change> changes = {
        {"frames added",
         [&](double s) {
             const double surface = Real("surface_create", {6.0, 5.0});
             Do("sprite_add_from_surface", {s, surface, 0.0, 0.0, 6.0, 5.0, 0.0, 0.0});
             Do("surface_free", {surface});
             return true;
         }},
        {"merged", [&](double s) { Do("sprite_merge", {s, Sprite(0x00FF00)}); return true; }},
        {"alpha taken", [&](double s) { Do("sprite_set_alpha_from_sprite", {s, Sprite(0xFFFFFF)}); return true; }},
        {"assigned", [&](double s) { Do("sprite_assign", {s, Sprite(0x00FF00)}); return true; }},
        {"deleted", [&](double s) { Do("sprite_delete", {s}); return false; }},
        // The new sprite's frame takes the freed page and entry's places: the old handle must not name it.
        {"deleted, another made",
         [&](double s) {
             Do("sprite_delete", {s});
             Sprite(0xFF0000);
             return false;
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const double sprite = Sprite(0x0000FF);
        const TypedValue kept = Texture(sprite);
        ASSERT_GE(Number(kept), kTextureHandleEntryBase);
        const std::vector<double> live = {0, 0, 0.75, 0.625, 0, 0, 1, 1};
        EXPECT_EQ(Uvs(kept), live);
        EXPECT_EQ(Answer("texture_get_texel_width", kept), 0.125);
        const bool lives = change.run(sprite);
        ExpectNamesNothing(kept);
        // Every sprite there is now answers handles of its own, none of them the kept one.
        for (int32_t i = 0; i < Sprite_Count(); ++i) {
            if (Sprite_Data(i) == nullptr) continue;
            const TypedValue other = Texture(i);
            EXPECT_NE(Number(other), Number(kept)) << "sprite " << i;
            EXPECT_EQ(Uvs(other), live) << "sprite " << i;
        }
        EXPECT_EQ(Sprite_Data(int32_t(sprite)) != nullptr, lives);
        // Asked again, the handle is still nothing.
        ExpectNamesNothing(kept);
    }
}

// A primitive keeps what it needs from its begin: the sprite deleted before
// the vertices and the end leaves a primitive drawn untextured, also when a
// new sprite has taken the freed page's place. Models recorded with the
// handle draw untextured likewise.
TEST_F(TextureLifetime, PrimitivesAndModelsDrawnAcrossTheEndOfTheirTextureDrawUntextured) {
    struct Way {
        const char* name;
        std::function<void(const TypedValue& t, const std::function<void()>& between)> draw;
    };
    const double model = Real("d3d_model_create", {});
    Do("d3d_model_primitive_begin", {model, 4.0});
    for (const auto& c : kCorners) Do("d3d_model_vertex_texture", {model, c[0], c[1], 0.0, c[2], c[3]});
    Do("d3d_model_primitive_end", {model});
    const std::vector<Way> ways = {
        {"2D",
         [&](const TypedValue& t, const std::function<void()>& between) {
             EXPECT_EQ(Begin2D(t), "");
             between();
             Vertices2D();
             Do("draw_primitive_end", {});
         }},
        {"3D",
         [&](const TypedValue& t, const std::function<void()>& between) {
             Begin3D(t);
             between();
             Vertices3D();
             Do("d3d_primitive_end", {});
         }},
        // The model records its vertices with the handle at its first draw and keeps them for later draws.
        {"model",
         [&](const TypedValue& t, const std::function<void()>& between) {
             DrawModel(model, t);
             between();
             Do("draw_clear", {0.0});
             DrawModel(model, t);
         }},
    };
    const TypedValue none = TypedValue_FromReal(-1);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const drawworld::Picture untextured = Cleared([&] { way.draw(none, [] {}); });
        const double sprite = Sprite(0x0000FF);
        const TypedValue t = Texture(sprite);
        const drawworld::Picture textured = Cleared([&] { way.draw(t, [] {}); });
        EXPECT_EQ(textured.At(2, 2), kRed);
        ASSERT_FALSE(textured.pixels == untextured.pixels);
        const drawworld::Picture deleted = Cleared([&] { way.draw(t, [&] { Do("sprite_delete", {sprite}); }); });
        EXPECT_TRUE(deleted.pixels == untextured.pixels);
        const double again = Sprite(0x0000FF);
        const TypedValue u = Texture(again);
        const drawworld::Picture replaced = Cleared([&] {
            way.draw(u, [&] {
                Do("sprite_delete", {again});
                Sprite(0xFF0000);
            });
        });
        EXPECT_TRUE(replaced.pixels == untextured.pixels) << "drew " << std::hex << replaced.At(2, 2);
        EXPECT_FALSE(g_ErrorFatalLatch);
        for (int32_t i = Sprite_Count() - 1; i >= 0; --i) Sprite_Delete(i);
    }
    // The model keeps no recordings for handles that name nothing once it records another.
    const TypedValue fresh = Texture(Sprite(0x00FF00));
    DrawModel(model, fresh);
    std::vector<double> keys;
    for (const GraphicsRecorder* r : Model3D_Get(int32_t(model))->recorders) keys.push_back(r->textureKey);
    EXPECT_EQ(keys, (std::vector<double>{-1, Number(fresh)}));
}

}  // namespace
