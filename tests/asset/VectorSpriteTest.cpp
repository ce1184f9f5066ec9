// Vector sprites: their data read from a sprite entry (header forms, mesh
// header versions, masks), damaged data refused, gradients, and frames drawn
// on a real device (placement, the last frame for -1, clipping layers through
// the stencil buffer, tiling).
#include <string>
#include <vector>

#include "AssetGfxFixture.h"
#include "asset/Sprite_Vector.h"
#include "gamedata/writer/SampleGame.h"
#include "gamedata/writer/VectorDataWriter.h"

namespace {

using gamedata::VectorData;

std::vector<uint8_t> Bytes(const VectorData& d) {
    std::vector<uint8_t> out;
    gamedata::ByteWriter w(out);
    gamedata::WriteVectorData(w, d);
    return out;
}

// A rectangle item of one colour (RGBA word as stored) from (x0, y0) to (x1, y1) in pixels.
gamedata::VectorItem Rectangle(float x0, float y0, float x1, float y1, uint32_t colour) {
    gamedata::VectorItem item = gamedata::VectorRectangle(1, 1, colour).items[0];
    item.groups[0].meshes[0].fillVertices = {x0 * 20, y0 * 20, x1 * 20, y0 * 20, x1 * 20, y1 * 20, x0 * 20, y1 * 20};
    return item;
}

gamedata::VectorObject Place(uint32_t item, int32_t depth, int32_t clipDepth = 0) {
    gamedata::VectorObject o;
    o.item = item;
    o.depth = depth;
    o.clipDepth = clipDepth;
    return o;
}

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;

// Each channel within 3 of the expected one: the tint's truncating products
// make a full channel 254, and its alpha 254 blends it to 253.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF);
        if (d > 3 || d < -3) return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

class VectorSprite : public AssetGfxTest {
protected:
    CSprite* LoadVector(const VectorData& data, int32_t originX = 0, int32_t originY = 0, bool precise = false) {
        gamedata::GameData game;
        gamedata::Sprite s;
        s.name = "spr_vector";
        s.extended = true;
        s.kind = 1;
        s.vector = data;
        s.originX = originX;
        s.originY = originY;
        s.precise = precise;
        s.width = 1, s.height = 1;
        game.sprites.push_back(s);
        EXPECT_TRUE(Load(game)) << DebugLog();
        return Sprite_Data(Sprite_Find("spr_vector"));
    }
};

TEST_F(VectorSprite, TheRectangleIsDrawnAboutTheEntrysOrigin) {
    CSprite* s = LoadVector(gamedata::VectorRectangle(64, 48, kWhite), 32, 24);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(s->width, 64);  // from the timeline's right and bottom bounds
    EXPECT_EQ(s->height, 48);
    EXPECT_EQ(s->frameCount, 1);
    s->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Near(At(68, 76), 0xFFFFFFu));
    EXPECT_TRUE(Near(At(131, 123), 0xFFFFFFu));
    EXPECT_EQ(At(66, 100), 0u);
    EXPECT_EQ(At(133, 100), 0u);
    EXPECT_EQ(At(100, 125), 0u);
    // Half the size and tinted blue (blue-green-red colour words).
    s->Draw(0, 300, 100, 0.5f, 0.5f, 0, 0xFF0000, 1);
    EXPECT_TRUE(Near(At(290, 95), 0x0000FFu));
    EXPECT_EQ(At(280, 100), 0u);
}

TEST_F(VectorSprite, FrameMinusOneIsTheLastFrame) {
    VectorData d;
    d.items = {Rectangle(0, 0, 10, 10, kRed), Rectangle(0, 0, 10, 10, kGreen)};
    d.bounds = {0, 4000, 0, 4000};
    d.frames.resize(2);
    d.frames[0].objects = {Place(0, 1)};
    d.frames[1].objects = {Place(1, 1)};
    CSprite* s = LoadVector(d);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->frameCount, 2);
    s->Draw(-1, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
    s->Draw(2, 80, 50, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Near(At(55, 55), 0x00FF00u));
    EXPECT_TRUE(Near(At(85, 55), 0xFF0000u));
}

// A layer with clip depth 5 at depth 2 masks the objects of depths 3 to 5;
// the object at depth 6 is drawn after the layer was removed.
TEST_F(VectorSprite, ClippingLayersMaskTheDepthsTheyCover) {
    VectorData d;
    d.items = {Rectangle(0, 0, 20, 20, kWhite), Rectangle(0, 0, 60, 60, kGreen), Rectangle(40, 0, 60, 60, kBlue)};
    d.bounds = {0, 1200, 0, 1200};
    d.frames.resize(1);
    d.frames[0].objects = {Place(0, 2, 5), Place(1, 3), Place(2, 6)};
    CSprite* s = LoadVector(d);
    ASSERT_NE(s, nullptr);
    s->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Near(At(110, 110), 0x00FF00u));  // inside the mask: the green object
    EXPECT_EQ(At(130, 110), 0u);                 // outside the mask: green is clipped away
    EXPECT_TRUE(Near(At(150, 150), 0x0000FFu));  // depth 6 is not clipped
    // The stencil test is off again afterwards.
    EXPECT_EQ(GPUState_GetRenderState(RS_StencilTest), 0u);
}

TEST_F(VectorSprite, TilingOverAnAreaDrawsEnoughColumns) {
    VectorData d;
    d.items = {Rectangle(0, 0, 20, 10, kWhite)};
    d.bounds = {0, 600, 0, 200};  // in twentieths: each tile 30 wide, 20 of it filled
    d.frames.resize(1);
    d.frames[0].objects = {Place(0, 1)};
    CSprite* s = LoadVector(d);
    ASSERT_NE(s, nullptr);
    s->DrawTiled(0, 0, 200, 1, 1, true, false, 0, 0, 100, 480, 0xFFFFFF, 1);
    int runs = 0;
    for (int x = 0; x < 200; ++x)
        if (At(x, 205) != 0 && (x == 0 || At(x - 1, 205) == 0)) ++runs;
    EXPECT_EQ(runs, 5);  // ceiling(100 / 30) + 1
    EXPECT_EQ(At(140, 205), 0u);
}

TEST_F(VectorSprite, HeaderFormsAndMeshHeaderVersions) {
    VectorData d = gamedata::VectorRectangle(10, 10, kWhite);
    for (uint32_t version : {4u, 5u, 6u}) {
        d.versionStored = version != 4;
        d.version = version;
        gamedata::VectorMesh& m = d.items[0].groups[0].meshes[0];
        m.fillFringeEdges.clear();
        m.fillFringeNormals.clear();
        m.lineFringeEdges.clear();
        m.lineFringeNormals.clear();
        if (version >= 5) {
            m.fillFringeEdges = {0, 1, 1, 2};
            m.fillFringeNormals = {0, -1, 1, 0, 1, 1, 0, 1};
        }
        if (version >= 6) {
            m.lineVertices = {0, 0, 20, 0, 20, 20};
            m.lineTriangles = {0, 1, 2};
            m.lineFringeEdges = {0, 2};
            m.lineFringeNormals = {0, -1, 1, 0, 1, 1};
            d.items[0].groups[0].lineColours = {kRed};
            m.lineIndex = 0;
        }
        const std::vector<uint8_t> bytes = Bytes(d);
        std::string why;
        std::unique_ptr<SVectorSprite> v(Vector_Read(bytes.data(), bytes.data() + bytes.size(), &why));
        ASSERT_NE(v, nullptr) << version << ": " << why;
        const SVectorMesh& read = v->items[0].groups[0].meshes[0];
        EXPECT_EQ(read.fillVertices.size(), 8u);
        EXPECT_EQ(read.fillTriangles.size(), 6u);
        EXPECT_EQ(read.fillFringeEdges.size(), version >= 5 ? 4u : 0u);
        EXPECT_EQ(read.lineFringeEdges.size(), version >= 6 ? 2u : 0u);
        EXPECT_FLOAT_EQ(v->bounds[1], 10.0f);
    }
    // 0x80000000: no JPEG tables, the version in the next word.
    d.versionStored = true;
    d.version = 6;
    const std::vector<uint8_t> bytes = Bytes(d);
    EXPECT_EQ(bytes[3], 0x80);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
}

TEST_F(VectorSprite, GradientColoursAndTheirImage) {
    SVectorFill f;
    f.stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
    const uint32_t mid = Vector_GradientColourAt(f, 128);  // weight (128 × 256) / 255 = 128
    EXPECT_EQ((mid >> 16) & 0xFF, 127u);
    EXPECT_EQ(mid & 0xFF, 127u);
    EXPECT_EQ(Vector_GradientColourAt(f, -5), 0xFFFF0000u);
    EXPECT_EQ(Vector_GradientColourAt(f, 300), 0xFF0000FFu);
    EXPECT_EQ(Vector_GradientColourAt(SVectorFill{}, 10), 0u);

    // A linear gradient from red to blue across a 100-pixel rectangle.
    VectorData d = gamedata::VectorRectangle(100, 20, kWhite);
    gamedata::VectorFill& g = d.items[0].groups[0].fills[0];
    g.type = 2;
    g.kind = 0;
    g.stops = {{0, kRed}, {255, kBlue}};
    // Gradient space -16384..16384 across the shape's 0..2000 twentieths.
    g.matrix = {32768.0f / 2000.0f, 0, -16384, 0, 1, 0};
    CSprite* s = LoadVector(d);
    ASSERT_NE(s, nullptr);
    s->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    const uint32_t left = At(102, 110), right = At(197, 110);
    EXPECT_GT(left >> 16 & 0xFF, 200u) << std::hex << left;
    EXPECT_GT(right & 0xFF, 200u) << std::hex << right;
}

TEST_F(VectorSprite, RunLengthMasksOfAPreciseSprite) {
    VectorData d = gamedata::VectorRectangle(4, 2, kWhite);
    d.maskWidth = 4, d.maskHeight = 2;
    d.masks = {{0x82, 0x04}};  // three solid pixels, then five clear
    CSprite* s = LoadVector(d, 0, 0, true);
    ASSERT_NE(s, nullptr) << DebugLog();
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(s->masks[0], (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s->width, 4);
}

// Damaged vector data: every fault is refused with its reason, and no cut of
// sound data reads past its end.
TEST_F(VectorSprite, DamagedDataIsRefused) {
    const VectorData good = gamedata::VectorRectangle(10, 10, kWhite);
    auto changed = [&](auto edit) {
        VectorData d = good;
        edit(d);
        return Bytes(d);
    };
    std::vector<float> many(65537 * 2, 0.0f);
    const struct {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {{}, "no vector data"},
        {{0x01, 0x00}, "ends early"},
        {changed([](VectorData& d) { d.jpegTables.assign(8, 1); }), ""},
        {changed([](VectorData& d) {
             d.items[0].groups[0].meshes[0].fillTriangles = {0, 1, 7};
         }),
         "index runs past its vertices"},
        {changed([&](VectorData& d) { d.items[0].groups[0].meshes[0].fillVertices = many; }), "more than 65,536"},
        {changed([](VectorData& d) { d.items[0].groups[0].meshes[0].fillIndex = 3; }), "does not have"},
        {changed([](VectorData& d) { d.frames[0].objects[0].item = 4; }), "names an item that does not exist"},
        {changed([](VectorData& d) {
             d.maskWidth = 100000, d.maskHeight = 100000;
             d.masks = {{0x80}};
         }),
         "mask size is damaged"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::string why;
        std::unique_ptr<SVectorSprite> v(Vector_Read(c.bytes.data(), c.bytes.data() + c.bytes.size(), &why));
        if (*c.reason == '\0') {  // the control: sound data with JPEG tables reads
            EXPECT_NE(v, nullptr) << why;
            continue;
        }
        EXPECT_EQ(v, nullptr) << i;
        EXPECT_NE(why.find(c.reason), std::string::npos) << i << ": " << why;
    }
    // Counts past the data: the item count, then every cut of the sound bytes.
    std::vector<uint8_t> bytes = Bytes(good);
    std::vector<uint8_t> bigCount = bytes;
    bigCount[8] = 0xFF, bigCount[9] = 0xFF, bigCount[10] = 0xFF;  // item count after the header and version
    std::string why;
    EXPECT_EQ(Vector_Read(bigCount.data(), bigCount.data() + bigCount.size(), &why), nullptr);
    EXPECT_NE(why.find("items run past"), std::string::npos) << why;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(Vector_Read(part.data(), part.data() + part.size(), &why), nullptr) << cut;
    }
}

}  // namespace
