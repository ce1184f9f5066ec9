// Vertex formats and vertex buffers through their built-ins, on the real
// device: layouts, the checked and the appending writers, submitting (whole,
// split, frozen), byte buffers to vertex buffers, and the misuses that are
// reported and change nothing.
#include <cstring>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "gfx/Function_BufferDevice.h"
#include "gfx/Function_Vertex.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"
#include "support/BuiltinLookup.h"

namespace {

// Runs the vertex built-ins by name, as a game would call them, on top of the device that GfxTest
// sets up. Buffers, formats, the function table and the error flags are global, so every test has
// to leave them cleared for the next one.
class VertexBufferTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        Function_Clear();
        InitVertexBufferFunctions();
        InitVertexFormatFunctions();
    }
    void TearDown() override {
        // Buffers and formats go before the base fixture is torn down, the reverse of the order in
        // SetUp. A format left behind would also keep slot 0 taken, and the first id would no
        // longer be 0x1000000.
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Function_Clear();
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        GfxTest::TearDown();
    }

    // Passes every argument as a real, ids included; these are small enough for a double to hold
    // exactly. The self and other instances are null, so only built-ins that need neither can be
    // called this way.
    double Call(const char* name, std::vector<double> args) {
        const TBuiltinFunction f = FindBuiltin(name).function;
        std::vector<TypedValue> argv;
        for (double a : args) argv.push_back(TypedValue_FromReal(a));
        // Starts at -99 so that a built-in which leaves its result alone can be told from one that
        // answers 0 or -1.
        TypedValue result = TypedValue_FromReal(-99);
        f(result, nullptr, nullptr, int(argv.size()), argv.data());
        // Each report is shown, fatal ones too: the test reads them all.
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        return result.real;
    }
    // The text reported since the mark.
    std::string Since(size_t mark) const { return Errors().substr(mark); }

    // position (2 floats), colour, texture coordinate
    int32_t Format20() {
        // The order of these calls fixes the layout: position at byte 0, colour at 8, texture
        // coordinate at 12, 20 bytes in all. Tests that read the raw block rely on these offsets.
        Call("vertex_format_begin", {});
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
        Call("vertex_format_add_textcoord", {});
        return int32_t(Call("vertex_format_end", {}));
    }
    // A buffer of n vertices of a 20-byte format: a triangle list covering (x0, y0)-(x1, y1) in one colour.
    int32_t Rectangle(int32_t format, float x0, float y0, float x1, float y1, double colour) {
        const int32_t b = int32_t(Call("vertex_create_buffer", {}));
        Call("vertex_begin", {double(b), double(format)});
        // Two triangles that share the diagonal from (x1, y0) to (x0, y1), three corners each, as
        // a triangle list needs.
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const auto& c : corners) {
            Call("vertex_position", {double(b), c[0], c[1]});
            // The colour has red in its low byte, so 0x0000FF is red and 0xFF0000 is blue; the
            // alpha of 1 makes it opaque.
            Call("vertex_colour", {double(b), colour, 1.0});
            Call("vertex_texcoord", {double(b), 0.0, 0.0});
        }
        Call("vertex_end", {double(b)});
        return b;
    }
};

TEST_F(VertexBufferTest, FormatsLayTheirElementsOutAndTakeFreedSlots) {
    const int32_t f = Format20();
    EXPECT_EQ(f, 0x1000000);
    const CVertexFormat* format = VertexFormat_Get(f);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->elements.size(), 3u);
    EXPECT_EQ(format->elements[0].offset, 0u);
    EXPECT_EQ(format->elements[1].offset, 8u);
    EXPECT_EQ(format->elements[2].offset, 12u);
    EXPECT_EQ(format->stride, 20u);
    EXPECT_EQ(format->usageMask, 7u);
    EXPECT_EQ(VertexFormat_Get(5), nullptr);
    EXPECT_EQ(VertexFormat_Get(-1), nullptr);

    // 32 elements at most.
    Call("vertex_format_begin", {});
    // Fills the format to its limit. The 33rd element is then refused, yet the format stays open
    // and can still be ended with the 32 it has.
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {double(kVertexFloat1), 5.0});
    Call("vertex_format_add_normal", {});
    EXPECT_NE(Errors().find("vertex_format_add_normal(): Too many elements"), std::string::npos);
    const int32_t big = int32_t(Call("vertex_format_end", {}));
    EXPECT_EQ(VertexFormat_Get(big)->elements.size(), 32u);

    // Misuse is reported, answered -1 and changes nothing.
    EXPECT_EQ(Call("vertex_format_end", {}), -1);
    EXPECT_NE(Errors().find("vertex_format_end(): Can't end format, you haven't started one yet."), std::string::npos);
    // The same arguments are used again after the next begin. Here the missing begin is what gets
    // reported, there the illegal type.
    Call("vertex_format_add_custom", {7.0, 1.0});
    EXPECT_NE(Errors().find("vertex_format_add_custom(): haven't started a new format."), std::string::npos);
    Call("vertex_format_begin", {});
    Call("vertex_format_add_custom", {7.0, 1.0});
    EXPECT_NE(Errors().find("vertex_format_add_custom(): illegal types"), std::string::npos);
    Call("vertex_format_add_custom", {1.0, 15.0});
    EXPECT_NE(Errors().find("vertex_format_add_custom(): illegal usage"), std::string::npos);
    Call("vertex_format_begin", {});
    EXPECT_NE(Errors().find("vertex_format_begin(): Can't start a new format, still creating another one."),
              std::string::npos);
    // Closes the format that the refused second begin left open, so that Format20 can begin a new
    // one below.
    Call("vertex_format_end", {});

    // Slot 0 freed: the next format takes it and its id again.
    Call("vertex_format_delete", {double(f)});
    EXPECT_EQ(VertexFormat_Get(f), nullptr);
    EXPECT_EQ(Format20(), 0x1000000);
}

TEST_F(VertexBufferTest, CheckedWritersPutEachValueAtItsOwnOffsetAndRefuseWhatTheFormatLacks) {
    const int32_t f = Format20();
    const int32_t b = int32_t(Call("vertex_create_buffer", {}));
    Call("vertex_begin", {double(b), double(f)});
    // The elements are written in another order than the format lists them. The vertex counts only
    // when the last missing one, the position, is there, which is why the number is still 0 after
    // the texture coordinate.
    Call("vertex_colour", {double(b), double(0x3366FF), 1.5});  // alpha above 1 gives 255
    Call("vertex_texcoord", {double(b), 0.25, 0.75});
    EXPECT_EQ(Call("vertex_get_number", {double(b)}), 0);
    Call("vertex_position", {double(b), 10, 20});
    EXPECT_EQ(Call("vertex_get_number", {double(b)}), 1);
    const CVertexBuffer* vb = VertexBuffer_Get(b);
    float floats[2];
    uint32_t colour = 0;
    std::memcpy(floats, vb->data, 8);
    std::memcpy(&colour, vb->data + 8, 4);
    EXPECT_EQ(floats[0], 10.0f);
    EXPECT_EQ(floats[1], 20.0f);
    // 0x3366FF holds blue 0x33, green 0x66 and red 0xFF. With alpha cut to 0xFF and red and blue
    // exchanged it is stored as 0xFFFF6633.
    EXPECT_EQ(colour, 0xFFFF6633u);  // red (low byte of the game's colour) into bits 16-23
    std::memcpy(floats, vb->data + 12, 8);
    EXPECT_EQ(floats[1], 0.75f);

    // Starts the second vertex, at byte 20. Its colour can be read at 20 + 8 although the vertex
    // is not complete, and an alpha below 0 is stored as 0.
    Call("vertex_colour", {double(b), 0.0, -0.2});
    std::memcpy(&colour, vb->data + 20 + 8, 4);
    EXPECT_EQ(colour >> 24, 0u);
    // The error text only grows, so the checks below look at what was added after this point.
    const size_t mark = Errors().size();
    Call("vertex_colour", {double(b), 0.0, 1.0});
    EXPECT_NE(Since(mark).find("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"),
              std::string::npos);
    Call("vertex_position_3d", {double(b), 1, 2, 3});
    EXPECT_NE(Since(mark).find("VERTEX BUILDER: Vertex format does not contain selected type.\n\n"),
              std::string::npos);
    // The second vertex has only its colour by now, so the buffer cannot be ended.
    Call("vertex_end", {double(b)});
    EXPECT_NE(Since(mark).find("vertex_end: Must finish writing vertex before end."), std::string::npos);
    Call("vertex_position", {double(b + 1), 1, 2});
    EXPECT_NE(Since(mark).find("VERTEX BUILDER: Illegal vertex buffer specified."), std::string::npos);
    Call("vertex_position", {double(b), 1});
    EXPECT_NE(Since(mark).find("VERTEX BUILDER: Illegal argument count"), std::string::npos);

    // Sizes: the default, the minimum, and a bad index answered without ending anything.
    EXPECT_EQ(Call("vertex_get_buffer_size", {double(b)}), 32768);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {10})}), 256);
    const size_t before = Errors().size();
    EXPECT_EQ(Call("vertex_get_buffer_size", {99}), -1);
    EXPECT_NE(Since(before).find("Vertex Buffer index is out of range"), std::string::npos);
    EXPECT_FALSE(g_ErrorFatalLatch);
}

TEST_F(VertexBufferTest, AppendingWritersFollowTheWritingOrderAndGrowTheBlock) {
    const int32_t f = Format20();
    // Switches to the writers that put each value after the one before it, so the calls in the
    // loop must follow the order of the format. The switch takes no buffer and is set back at the
    // end of the test.
    SelectVertexWriterVariants(false);
    const int32_t b = int32_t(Call("vertex_create_buffer_ext", {256}));
    Call("vertex_begin", {double(b), double(f)});
    for (int i = 0; i < 20; ++i) {  // 400 bytes: the block grows past 256
        Call("vertex_position", {double(b), double(i), 0});
        // Unlike vertex_colour, this takes the colour in the stored order, alpha in the top byte,
        // and the vertex number in the low byte marks each vertex.
        Call("vertex_argb", {double(b), double(0xFF000000u + i)});
        Call("vertex_texcoord", {double(b), 0, 0});
    }
    Call("vertex_end", {double(b)});
    EXPECT_EQ(Call("vertex_get_number", {double(b)}), 20);
    EXPECT_GE(Call("vertex_get_buffer_size", {double(b)}), 400);
    uint32_t argb = 0;
    // The last vertex has its colour at 19 x 20 + 8 = 388, beyond the first 256 bytes, so it is
    // there only if the block has grown. Its value is 0xFF000000 + 19, that is 0xFF000013.
    std::memcpy(&argb, VertexBuffer_Get(b)->data + 19 * 20 + 8, 4);
    EXPECT_EQ(argb, 0xFF000013u);
    // Buffers that do not exist are skipped, not written.
    Call("vertex_position", {99, 1, 2});
    SelectVertexWriterVariants(true);
    EXPECT_EQ(Errors(), "");
}

TEST_F(VertexBufferTest, LongListsAreSentInPiecesThatKeepWholePrimitivesAndStripsThatDoNotFitDrawNothing) {
    const int32_t f = Format20();
    const int32_t b = int32_t(Call("vertex_create_buffer", {}));
    CVertexBuffer* vb = VertexBuffer_Get(b);
    Call("vertex_begin", {double(b), double(f)});
    // 100,000 vertices written straight into the block, as a writer would leave them.
    ASSERT_TRUE(VertexBuffer_Reserve(vb, 100000u * 20u, 20));
    // The count and the byte position have to agree, 100000 x 20 bytes, because no writer has
    // moved them. The contents of the block do not matter, since only draw calls and capacities
    // are checked.
    vb->vertexCount = 100000;
    vb->writePosition = 100000u * 20u;
    Call("vertex_end", {double(b)});
    // With a pooled buffer per batch, each reservation gets a buffer of its own size.
    VertexBatch_SetMethod(1);
    const uint64_t before = DrawCalls();
    Call("vertex_submit", {double(b), 4, -1});
    // The last piece may still be waiting in the batch, so it is flushed before the draw calls are
    // counted.
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), before + 2);
    std::vector<uint32_t> pieces;
    // Walks the pool from its head, taking only buffers with this format's code, so that buffers
    // of other layouts do not count. The first piece is 65535 vertices, which is 21845 whole
    // triangles, and 100000 - 65535 = 34465 are left for the second.
    for (const PooledVertexBuffer* r = g_VertexBatch.poolHead; r != nullptr; r = r->next)
        if (r->code == VertexFormat_Get(f)->code) pieces.push_back(r->capacity);
    EXPECT_EQ(pieces, (std::vector<uint32_t>{65535, 34465}));

    const uint64_t strip = DrawCalls();
    // Kind 5 is a strip, whose triangles share vertices across any cut, so it is not sent in
    // pieces like the list. It is left out without a report.
    Call("vertex_submit", {double(b), 5, -1});
    GraphicsFlush();
    EXPECT_EQ(DrawCalls(), strip);
    EXPECT_EQ(Errors(), "");
}

TEST_F(VertexBufferTest, SubmittedAndFrozenBuffersDrawTheirVertices) {
    const int32_t f = Format20();
    const int32_t loose = Rectangle(f, 10, 10, 50, 50, double(0x0000FF));  // red
    const int32_t frozen = Rectangle(f, 60, 10, 100, 50, double(0x00FF00));  // green
    Call("vertex_freeze", {double(frozen)});
    EXPECT_TRUE(VertexBuffer_Get(frozen)->frozen);
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Call("vertex_submit", {double(loose), 4, -1});
    Call("vertex_submit", {double(frozen), 4, -1});
    // The points at (30, 30) and (80, 30) are the middles of the rectangles, where the two
    // triangles of each meet. (30, 70) lies below both.
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(80, 30), 0xFF00FF00u);
    EXPECT_EQ(Pixel(30, 70), 0xFF000000u);

    // A frozen buffer cannot be written, begun or drawn as a fan.
    const size_t mark = Errors().size();
    Call("vertex_submit", {double(frozen), 6, -1});
    EXPECT_NE(Since(mark).find("vertex_submit: Primitive type error."), std::string::npos);
    Call("vertex_begin", {double(frozen), double(f)});
    EXPECT_NE(Since(mark).find("vertex_begin: Illegal vertex buffer specified."), std::string::npos);

    // The device made again: the frozen buffer is frozen anew when next drawn.
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    VertexBuffer_ReleaseAllDevice();
    // The device copy is gone, so the vertices have to come from what the buffer keeps apart from
    // it.
    Call("vertex_submit", {double(frozen), 4, -1});
    EXPECT_EQ(Pixel(80, 30), 0xFF00FF00u);
}

TEST_F(VertexBufferTest, DeletingAFormatInUseKeepsItsBuffersDrawing) {
    const int32_t f = Format20();
    const int32_t loose = Rectangle(f, 10, 10, 50, 50, double(0xFF0000));  // blue
    const int32_t frozen = Rectangle(f, 60, 10, 100, 50, double(0xFFFFFF));
    Call("vertex_freeze", {double(frozen)});
    Call("vertex_format_delete", {double(f)});
    // A new format in the freed slot, of another layout, does not confuse the old buffers.
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position_3d", {});
    // The new format gets the very id that the two buffers were begun with. They can draw
    // correctly only if they hold on to the old layout and do not look it up by id.
    EXPECT_EQ(Call("vertex_format_end", {}), f);
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Call("vertex_submit", {double(loose), 4, -1});
    Call("vertex_submit", {double(frozen), 4, -1});
    EXPECT_EQ(Pixel(30, 30), 0xFF0000FFu);
    EXPECT_EQ(Pixel(80, 30), 0xFFFFFFFFu);
    // New buffers cannot start with the deleted format's old id meaning the old format.
    EXPECT_EQ(VertexFormat_Get(f)->stride, 12u);
    EXPECT_EQ(Errors(), "");
}

TEST_F(VertexBufferTest, ByteBuffersBecomeVertexBuffersAndBackAndBadRangesAreRefused) {
    const int32_t f = Format20();
    const int32_t bytes = CreateBuffer(100, 0, 1);
    IBuffer* buffer = GetBufferFromIndex(bytes);
    // Each byte holds its own index, so a copied byte tells which offset it came from.
    for (int i = 0; i < 100; ++i) buffer->data[i] = uint8_t(i);
    // The bytes were stored directly, so the used size is set by hand.
    buffer->usedSize = 100;
    const int32_t vb = int32_t(Call("vertex_create_buffer_from_buffer", {double(bytes), double(f)}));
    ASSERT_GE(vb, 0);
    EXPECT_EQ(Call("vertex_get_number", {double(vb)}), 5);
    EXPECT_EQ(VertexBuffer_Get(vb)->writePosition, 100u);
    // The 100 bytes make 5 vertices, but the block has the minimum size of 256. The ext variant
    // below is sized exactly, 2 x 20 = 40.
    EXPECT_EQ(Call("vertex_get_buffer_size", {double(vb)}), 256);

    const int32_t ext = int32_t(Call("vertex_create_buffer_from_buffer_ext", {double(bytes), double(f), 20, 2}));
    ASSERT_GE(ext, 0);
    EXPECT_EQ(VertexBuffer_Get(ext)->data[0], 20);
    EXPECT_EQ(Call("vertex_get_buffer_size", {double(ext)}), 40);

    // Past the end of a fixed buffer: refused, nothing read.
    const size_t mark = Errors().size();
    // Two vertices from byte 90 would end at 90 + 2 x 20 = 130, past the 100 bytes; the next call
    // starts before the buffer.
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {double(bytes), double(f), 90, 2}), -1);
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {double(bytes), double(f), -4, 1}), -1);
    EXPECT_NE(Since(mark).find("vertex_create_buffer_from_buffer_ext: the vertices lie outside the buffer"),
              std::string::npos);
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer", {double(bytes), 5}), -1);
    EXPECT_NE(Since(mark).find("vertex_create_buffer_from_buffer: specified vertex format doesn't exist"),
              std::string::npos);

    // And back: the byte-buffer built-in finds the vertex buffer now.
    TypedValue args[3] = {TypedValue_FromReal(vb), TypedValue_FromReal(0), TypedValue_FromReal(1)};
    TypedValue result = TypedValue_FromReal(-99);
    // Called directly and not by name, because SetUp registers just the vertex buffer and vertex
    // format built-ins.
    F_buffer_create_from_vertex_buffer(result, nullptr, nullptr, 3, args);
    ASSERT_GE(result.real, 0);
    IBuffer* back = GetBufferFromIndex(int32_t(result.real));
    // The size follows the 5 vertices written, 5 x 20 bytes, and not the 256-byte block that holds
    // them.
    EXPECT_EQ(back->size, 100);
    EXPECT_EQ(back->data[99], 99);
    // TearDown frees vertex buffers and formats but no byte buffers, so the test gives back both
    // of its own.
    FreeBuffer(int32_t(result.real));
    FreeBuffer(bytes);
}

}  // namespace
