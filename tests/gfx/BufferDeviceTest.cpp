// The buffer built-ins that make buffers from vertex-buffer bytes: vertex
// buffer 5 of the table holds the bytes of a byte array, vertices of a
// format of two floats. (Pixels between buffers and surfaces are tested with
// the surfaces, in tests/draw.)
#include <cstring>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "gfx/Buffer_Surface.h"
#include "gfx/Function_BufferDevice.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBuffer_Main.h"
#include "core/Error_Report.h"

namespace {

// Runs the buffer built-ins against a vertex buffer whose contents come from the globals here. A
// test sets the bytes, stride and frozen flag; Call then has Sync push them into vertex buffer 5,
// invokes the built-in with real arguments and hands back its real result. SetUp must have made
// buffer 5 first. Indices of buffers created along the way go into a list that TearDown frees.
std::vector<uint8_t> g_Vertices;
bool g_Frozen = false;
// Used only to work out the vertex count, and must match the 8-byte format that SetUp registers.
int32_t g_Stride = 8;

class BufferDevice : public GfxTest {
protected:
    std::vector<int32_t> buffers;

    void SetUp() override {
        GfxTest::SetUp();
        auto format = std::make_shared<CVertexFormat>();
        VertexFormat_AddElement(format.get(), kVertexFloat2, kUsagePosition, 1);
        VertexFormat_Register(format);
        // The tests use literal indices, so the numbering must start at 0: 5 is the last that
        // exists, while 6 and 7 serve as missing ones.
        for (int i = 0; i <= 5; ++i) ASSERT_EQ(VertexBuffer_New(256), i);
        VertexBuffer_Get(5)->finished = format;
    }

    void TearDown() override {
        for (int32_t b : buffers) FreeBuffer(b);
        TexturePage_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        g_Frozen = false;
        // The error cases go through the error reporter, so the latch is cleared to keep one
        // test's errors out of the next.
        g_ErrorFatalLatch = false;
        GfxTest::TearDown();
    }

    // Vertex buffer 5 as the test's bytes say.
    static void Sync() {
        CVertexBuffer* b = VertexBuffer_Get(5);
        ASSERT_TRUE(VertexBuffer_Reserve(b, g_Vertices.size(), 8));
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!g_Vertices.empty()) std::memcpy(b->data, g_Vertices.data(), g_Vertices.size());
        b->writePosition = uint32_t(g_Vertices.size());
        // Integer division counts whole vertices only: 24 bytes at stride 8 give 3.
        b->vertexCount = uint32_t(g_Vertices.size()) / uint32_t(g_Stride);
        b->frozen = g_Frozen;
    }

    int32_t NewBuffer(int32_t size, int32_t type) {
        buffers.push_back(CreateBuffer(size, type, 1));
        return buffers.back();
    }

    double Call(void (*f)(TypedValue&, CInstance*, CInstance*, int, TypedValue*), std::vector<double> args) {
        // Done on every call, so a change to the globals takes effect at the next built-in without
        // further setup.
        Sync();
        std::vector<TypedValue> argv;
        for (double a : args) argv.push_back(TypedValue_FromReal(a));
        // A value that is neither an index nor the -1 of a failure, so a result left unwritten
        // shows up.
        TypedValue result = TypedValue_FromReal(-99);
        f(result, nullptr, nullptr, int(argv.size()), argv.data());
        return result.real;
    }

};

TEST_F(BufferDevice, BuffersFromVertexBuffersCopyWholeVerticesAndSayWhatIsWrong) {
    g_Stride = 8;
    g_Vertices.resize(3 * 8);
    // Each byte holds its own offset, so a value read back tells where it came from; vertex 2
    // starts with 16.
    for (size_t i = 0; i < g_Vertices.size(); ++i) g_Vertices[i] = uint8_t(i);

    const int32_t whole = int32_t(Call(F_buffer_create_from_vertex_buffer, {5, BUFFER_FIXED, 1}));
    ASSERT_GE(whole, 0);
    // The built-in made this buffer, not NewBuffer, so it must be listed here to be freed.
    buffers.push_back(whole);
    IBuffer* w = GetBufferFromIndex(whole);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size, 24);
    EXPECT_EQ(w->data[23], 23);

    // From vertex 1, asking for five: the two that exist.
    const int32_t part = int32_t(Call(F_buffer_create_from_vertex_buffer_ext, {5, BUFFER_GROW, 4, 1, 5}));
    ASSERT_GE(part, 0);
    buffers.push_back(part);
    IBuffer* p = GetBufferFromIndex(part);
    // Three vertices less the one skipped leaves 2 * 8 = 16 bytes.
    EXPECT_EQ(p->size, 16);
    EXPECT_EQ(p->data[0], 8);

    // Into a grow buffer past its end: it grows; into a wrap buffer: it wraps.
    const int32_t grow = NewBuffer(4, BUFFER_GROW);
    Call(F_buffer_copy_from_vertex_buffer, {5, 2, 1, double(grow), 2});
    IBuffer* g = GetBufferFromIndex(grow);
    // Vertex 2 is bytes 16 to 23, written at offsets 2 to 9, so at least 10 bytes are needed;
    // growth may give more.
    ASSERT_GE(g->size, 10);
    EXPECT_EQ(g->data[2], 16);
    EXPECT_EQ(g->data[9], 23);
    const int32_t wrap = NewBuffer(10, BUFFER_WRAP);
    Call(F_buffer_copy_from_vertex_buffer, {5, 0, 1, double(wrap), 6});
    IBuffer* r = GetBufferFromIndex(wrap);
    EXPECT_EQ(r->size, 10);
    // Offsets 6 to 9 take bytes 0 to 3, and bytes 4 to 7 continue at offset 0.
    EXPECT_EQ(r->data[6], 0);
    EXPECT_EQ(r->data[0], 4);  // byte 4 of the vertices wrapped to the start
    EXPECT_EQ(Errors(), "");

    struct Case {
        void (*f)(TypedValue&, CInstance*, CInstance*, int, TypedValue*);
        std::vector<double> args;
        bool frozen;
        const char* text;
    };
    // The bytes still hold three vertices, so start vertex 3 is the first out of range.
    const Case cases[] = {
        {F_buffer_create_from_vertex_buffer, {6, 0, 1}, false,
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {F_buffer_create_from_vertex_buffer, {5, 0, 1}, true,
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {F_buffer_create_from_vertex_buffer, {5, 0, 2000}, false,
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {F_buffer_create_from_vertex_buffer_ext, {5, 0, 1, 0, 0}, false,
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {F_buffer_create_from_vertex_buffer_ext, {5, 0, 1, 3, 1}, false,
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {F_buffer_copy_from_vertex_buffer, {7, 0, 1, double(grow), 0}, false,
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {F_buffer_copy_from_vertex_buffer, {5, 0, 1, double(grow), 0}, true,
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {F_buffer_copy_from_vertex_buffer, {5, -1, 1, double(grow), 0}, false,
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {F_buffer_copy_from_vertex_buffer, {5, 0, 1, 99, 0}, false,
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const Case& c : cases) {
        g_Frozen = c.frozen;
        // Error text accumulates, so the search below starts here and an earlier message cannot
        // satisfy a later case.
        const size_t before = Errors().size();
        const double result = Call(c.f, c.args);
        // Only the creating built-ins are held to returning -1; for the copy, the message alone is
        // checked.
        if (c.f != F_buffer_copy_from_vertex_buffer) {
            EXPECT_EQ(result, -1) << c.text;
        }
        EXPECT_NE(Errors().find(c.text, before), std::string::npos) << c.text;
    }
    g_Frozen = false;
    // With no bytes, Sync sets both the write position and the vertex count to zero.
    g_Vertices.clear();
    Call(F_buffer_create_from_vertex_buffer, {5, 0, 1});
    EXPECT_NE(Errors().find("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."),
              std::string::npos);
}

}  // namespace
