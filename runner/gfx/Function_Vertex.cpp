// The vertex-format and vertex-buffer built-ins. The writers exist twice: a
// checked set that validates the arguments and finds each element in the
// format, and a set that only appends values (chosen by the release mode).
#include "gfx/Function_Vertex.h"

#include <cstring>
#include <string>

#include "core/Error_Report.h"
#include "core/Function.h"
#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "gfx/Texture_Argument.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBuffer_Main.h"
#include "gfx/VertexFormat_Main.h"

namespace {

// Reports are fatal unless the caller passes false. Callers still return or hand back a failure
// value afterwards, so none goes on with an argument it refused.
void VxReport(const char* text, bool fatal = true) { Error_Report(text, fatal); }
void VxReport(const std::string& text, bool fatal = true) { Error_Report(text.c_str(), fatal); }

// ---- Formats -----------------------------------------------------------------

void AddFixed(TypedValue& result, int argc, const char* name, int32_t type, int32_t usage) {
    Builtin_SetReal(result, -1);
    VertexFormatBuilder& b = g_VertexFormatBuilder;
    // The first problem found wins. b.open is tested before nextBit because the bit means
    // something only while a format is being built.
    const char* problem = argc != 0 ? "(): Illegal argument count"
                          : !b.open ? "(): haven't started a new format."
                          : b.nextBit == 0 ? "(): Too many elements"
                                           : nullptr;
    if (problem != nullptr) {
        VxReport(std::string(name) + problem, false);
        return;
    }
    VertexFormat_AddElement(b.open.get(), type, usage, b.nextBit);
    // Each element owns one bit: 1, 2, 4 and so on. Once the bit is shifted out at the top,
    // nextBit is 0, which the test above reads as too many elements.
    b.nextBit <<= 1;
}

BUILTIN_DEFINITION(vertex_format_begin) {
    Builtin_SetReal(result, -1);
    if (argc != 0) return VxReport("vertex_format_begin(): Illegal argument count", false);
    // One builder serves the whole program, so a second format cannot start until
    // vertex_format_end has cleared the first.
    if (g_VertexFormatBuilder.open)
        return VxReport("vertex_format_begin(): Can't start a new format, still creating another one.", false);
    g_VertexFormatBuilder.open = std::make_shared<CVertexFormat>();
    g_VertexFormatBuilder.nextBit = 1;
}
BUILTIN_DEFINITION(vertex_format_end) {
    Builtin_SetReal(result, -1);
    if (argc != 0) return VxReport("vertex_format_end(): Illegal argument count", false);
    VertexFormatBuilder& b = g_VertexFormatBuilder;
    if (!b.open) return VxReport("vertex_format_end(): Can't end format, you haven't started one yet.", false);
    // The declaration is built from the format that the registration hands back, and its id is
    // what scripts later pass to vertex_begin.
    CVertexFormat* f = VertexFormat_Register(b.open);
    VertexFormat_BuildDeclaration(f);
    Builtin_SetReal(result, f->id);
    // Cleared last: this drops the builder's share of the format, and with open empty again the
    // next vertex_format_begin is accepted.
    b = VertexFormatBuilder{};
}
BUILTIN_DEFINITION(vertex_format_delete) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return VxReport("vertex_format_delete(): Illegal argument count");
    if (args[0].Kind() != VALUE_REAL) return VxReport("vertex_format_delete(): Illegal argument type");
    VertexFormat_Delete(QBGetUint32(args, 0));
}
BUILTIN_DEFINITION(vertex_format_add_position) {
    AddFixed(result, argc, "vertex_format_add_position", kVertexFloat2, kUsagePosition);
}
BUILTIN_DEFINITION(vertex_format_add_position_3d) {
    AddFixed(result, argc, "vertex_format_add_position_3d", kVertexFloat3, kUsagePosition);
}
BUILTIN_DEFINITION(vertex_format_add_colour) {
    AddFixed(result, argc, "vertex_format_add_colour", kVertexColour, kUsageColour);
}
BUILTIN_DEFINITION(vertex_format_add_normal) {
    AddFixed(result, argc, "vertex_format_add_normal", kVertexFloat3, kUsageNormal);
}
BUILTIN_DEFINITION(vertex_format_add_textcoord) {
    AddFixed(result, argc, "vertex_format_add_textcoord", kVertexFloat2, kUsageTexcoord);
}
BUILTIN_DEFINITION(vertex_format_add_custom) {
    Builtin_SetReal(result, -1);
    VertexFormatBuilder& b = g_VertexFormatBuilder;
    if (!b.open) return VxReport("vertex_format_add_custom(): haven't started a new format.", false);
    if (b.nextBit == 0) return VxReport("vertex_format_add_custom(): Too many elements", false);
    // A missing argument counts as 0, which the range tests below refuse, so a short call ends in
    // a report and adds nothing.
    const int32_t type = argc > 0 ? QBGetInt32(args, 0) : 0;
    const int32_t usage = argc > 1 ? QBGetInt32(args, 1) : 0;
    if (type < 1 || type > 6) return VxReport("vertex_format_add_custom(): illegal types", false);
    if (usage < 1 || usage > kVertexUsageMax) return VxReport("vertex_format_add_custom(): illegal usage", false);
    VertexFormat_AddElement(b.open.get(), type, usage, b.nextBit);
    // Moves on only after the element was added, so a refused type or usage does not use up a bit.
    b.nextBit <<= 1;
}

// ---- Buffers: creation, builder, queries --------------------------------------

// A buffer that can be written or ended: exists and is not frozen.
CVertexBuffer* OpenBuffer(TypedValue* args) {
    CVertexBuffer* b = VertexBuffer_Get(QBGetInt32(args, 0));
    return b != nullptr && !b->frozen ? b : nullptr;
}

int32_t NewBufferOrReport(uint32_t size, const char* name) {
    const int32_t index = VertexBuffer_New(size);
    // The negative index is still returned after the report, and the create built-ins pass it on
    // as their result.
    if (index < 0) VxReport(std::string(name) + ": could not create vertex buffer");
    return index;
}

BUILTIN_DEFINITION(vertex_create_buffer) {
    if (argc != 0) {
        VxReport("vertex_create_buffer: Illegal argument count");
        return Builtin_SetReal(result, -1);
    }
    Builtin_SetReal(result, NewBufferOrReport(kVertexBufferDefaultSize, "vertex_create_buffer"));
}
BUILTIN_DEFINITION(vertex_create_buffer_ext) {
    uint32_t size = argc > 0 ? QBGetUint32(args, 0) : 0;
    // Small or missing sizes are raised to 256 bytes: a request for 100 gives 256.
    if (size < 256) size = 256;
    Builtin_SetReal(result, NewBufferOrReport(size, "vertex_create_buffer_ext"));
}
BUILTIN_DEFINITION(vertex_delete_buffer) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return VxReport("vertex_delete_buffer: Illegal argument count");
    const int32_t index = QBGetInt32(args, 0);
    if (VertexBuffer_Get(index) == nullptr) return VxReport("vertex_delete_buffer: Invalid vertex buffer specified");
    VertexBuffer_Destroy(index);
}
BUILTIN_DEFINITION(vertex_begin) {
    Builtin_SetReal(result, 0);
    if (argc != 2) return VxReport("vertex_begin: Illegal argument count");
    CVertexBuffer* b = OpenBuffer(args);
    if (b == nullptr) return VxReport("vertex_begin: Illegal vertex buffer specified.");
    VertexFormatRef format = VertexFormat_Ref(QBGetInt32(args, 1));
    if (!format) return VxReport("vertex_begin: Illegal vertex format specified.");
    // Starting again rewinds the counters and overwrites from the first byte; the memory already
    // reserved is kept.
    b->writtenMask = b->writePosition = b->elementCounter = b->vertexCount = 0;
    // Append counts against this number, so it is taken from the format before the reference is
    // moved away in the next line.
    b->elementCount = static_cast<uint32_t>(format->elements.size());
    b->builder = std::move(format);
}
BUILTIN_DEFINITION(vertex_end) {
    Builtin_SetReal(result, 0);
    if (argc != 1) return VxReport("vertex_end: Illegal argument count");
    CVertexBuffer* b = OpenBuffer(args);
    if (b == nullptr) return VxReport("vertex_end: Illegal vertex buffer specified.");
    // A nonzero mask means that Checked has put down some elements of a vertex but not the rest;
    // closing now would leave a vertex half filled.
    if (b->writtenMask != 0) return VxReport("vertex_end: Must finish writing vertex before end.");
    if (!b->builder) return;  // never begun: nothing to close
    // Moving the format from builder to finished changes the buffer's state: the writers need
    // builder and refuse from here on, while vertex_submit needs finished.
    b->finished = std::move(b->builder);
    b->builder.reset();
}
BUILTIN_DEFINITION(vertex_get_number) {
    Builtin_SetReal(result, 0);
    if (argc != 1) return VxReport("vertex_get_number: Illegal argument count");
    const CVertexBuffer* b = VertexBuffer_Get(QBGetInt32(args, 0));
    if (b == nullptr) return VxReport("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts completed vertices; one still being written is not included.
    Builtin_SetReal(result, b->vertexCount);
}
BUILTIN_DEFINITION(vertex_get_buffer_size) {
    Builtin_SetReal(result, -1);
    const CVertexBuffer* b = argc == 1 ? VertexBuffer_Get(QBGetInt32(args, 0)) : nullptr;
    // A report the game can go on after, as with the other queries.
    if (b == nullptr) return VxReport("Vertex Buffer index is out of range", false);
    // Answers the reserved capacity in bytes, which can be larger than what was written.
    Builtin_SetReal(result, b->capacity);
}

// A new vertex buffer holding count bytes of a byte buffer from offset (wrapping in a wrap buffer).
int32_t FromBytes(IBuffer* source, const VertexFormatRef& format, int64_t offset, uint64_t count, uint32_t minimum,
                  uint32_t vertices, const std::string& name) {
    // Refused before the count is narrowed to 32 bits, where a larger one would turn into a small
    // allocation.
    if (count > 0xFFFFFFFFu) {
        VxReport(name + ": could not create vertex buffer");
        return -1;
    }
    const int32_t index = VertexBuffer_New(count < minimum ? minimum : uint32_t(count));
    CVertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) {
        VxReport(name + ": could not create vertex buffer");
        return -1;
    }
    const uint64_t size = source->size > 0 ? uint64_t(source->size) : 0;
    // Copies in pieces, each ending at the source's end at the latest. In a wrap buffer of 100
    // bytes, 30 bytes from offset 90 are copied as 10 bytes from 90 and then 20 from 0. For the
    // other kinds the caller must make sure that offset + count lies within size, or the loop has
    // no valid bytes left to advance by.
    for (uint64_t done = 0; done < count;) {
        const uint64_t at = uint64_t(offset) + done;
        const uint64_t from = source->type == BUFFER_WRAP && size != 0 ? at % size : at;
        uint64_t n = count - done;
        if (from + n > size) n = size - from;
        std::memcpy(b->data + done, source->data + from, size_t(n));
        done += n;
    }
    // Setting finished here makes the buffer ready for vertex_submit or vertex_freeze without a
    // vertex_begin and vertex_end.
    b->finished = format;
    b->writePosition = uint32_t(count);
    b->vertexCount = vertices;
    return index;
}

BUILTIN_DEFINITION(vertex_create_buffer_from_buffer) {
    const std::string name = "vertex_create_buffer_from_buffer";
    Builtin_SetReal(result, -1);
    if (argc != 2) return VxReport(name + ": Illegal argument count");
    IBuffer* source = GetBufferFromIndex(QBGetInt32(args, 0));
    if (source == nullptr) return VxReport(name + ": specified buffer doesn't exists");
    VertexFormatRef format = VertexFormat_Ref(QBGetInt32(args, 1));
    if (!format) return VxReport(name + ": specified vertex format doesn't exist");
    const uint32_t used = source->usedSize > 0 ? uint32_t(source->usedSize) : 0;
    // Only whole vertices are counted: 100 used bytes with a stride of 12 give 8, although all 100
    // bytes are copied. A stride of 0 gives no vertices instead of a division by zero.
    const uint32_t vertices = format->stride != 0 ? used / format->stride : 0;
    Builtin_SetReal(result, FromBytes(source, format, 0, used, 256, vertices, name));
}
BUILTIN_DEFINITION(vertex_create_buffer_from_buffer_ext) {
    const std::string name = "vertex_create_buffer_from_buffer_ext";
    Builtin_SetReal(result, -1);
    if (argc != 4) return VxReport(name + ": Illegal argument count");
    IBuffer* source = GetBufferFromIndex(QBGetInt32(args, 0));
    if (source == nullptr) return VxReport(name + ": specified buffer doesn't exists");
    VertexFormatRef format = VertexFormat_Ref(QBGetInt32(args, 1));
    if (!format) return VxReport(name + ": specified vertex format doesn't exist");
    // Both numbers are read as 64-bit so that large or negative ones reach the range test below
    // unchanged.
    const int64_t offset = QBGetInt64(args, 2);
    const int64_t vertices = QBGetInt64(args, 3);
    const uint64_t bytes = vertices > 0 ? uint64_t(vertices) * format->stride : 0;
    // Bytes that are not in the byte buffer are never read.
    const bool wraps = source->type == BUFFER_WRAP && source->size > 0;
    // A fixed buffer must hold the whole range: with 100 bytes, two vertices of 12 bytes at offset
    // 90 end at 114 and are refused. A wrap buffer accepts them, since FromBytes goes round. An
    // empty source is refused whenever there are bytes to copy, because that loop could never
    // advance.
    if (offset < 0 || vertices < 0 || vertices > 0xFFFFFFFF || (bytes != 0 && source->size <= 0) ||
        (!wraps && uint64_t(offset) + bytes > uint64_t(source->size > 0 ? source->size : 0)))
        return VxReport(name + ": the vertices lie outside the buffer");
    // With a minimum of 0 the new buffer asks for exactly the bytes of its vertices, unlike the
    // call without offset, which asks for at least 256.
    Builtin_SetReal(result, FromBytes(source, format, offset, bytes, 0, uint32_t(vertices), name));
}

// ---- Writers -------------------------------------------------------------------

// The value a writer puts down: up to four words.
struct Value {
    uint32_t words[4];
    // In bytes, not words; the writers copy and advance by it.
    uint32_t size;
};

Value Floats(TypedValue* args, int first, int count) {
    Value v{{}, uint32_t(count) * 4};
    for (int i = 0; i < count; ++i) {
        const float f = QBGetFloat(args, first + i);
        // Copies the float's bit pattern into the word; an assignment would convert 1.5 to the
        // integer 1.
        std::memcpy(&v.words[i], &f, 4);
    }
    return v;
}
Value ColourWord(TypedValue* args) {
    const uint32_t colour = QBGetUint32(args, 1);
    // Alpha comes in as 0 to 1 and the fraction is cut off: 0.5 gives 127.5 and then 127. Values
    // outside the range end at 0 or 255.
    const double a = QBGetReal(args, 2) * 255.0;
    // NaN (an argument with no number) gives 0, as the integer getters answer it.
    const uint32_t alpha = a > 255.0 ? 255u : a > 0.0 ? uint32_t(a) : 0u;
    // Swaps the lowest and third bytes of the colour and puts alpha on top: 0x0000FF with alpha
    // 255 becomes 0xFFFF0000.
    return Value{{(colour & 0xFFu) << 16 | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu) | alpha << 24}, 4};
}
// Takes the word as given, without the byte swap of ColourWord.
Value Argb(TypedValue* args) { return Value{{QBGetUint32(args, 1)}, 4}; }
Value Bytes4(TypedValue* args) {
    uint32_t w = 0;
    // The first value lands in the lowest byte: 1, 2, 3, 4 give 0x04030201. The mask keeps a value
    // over 255 out of its neighbours, so 256 is stored as 0.
    for (int i = 0; i < 4; ++i) w |= (QBGetUint32(args, 1 + i) & 0xFFu) << (8 * i);
    return Value{{w}, 4};
}

// The checked writer: usage 0 matches any usage.
void Checked(int argc, TypedValue* args, int expected, int32_t usage, int32_t type, const Value& value) {
    if (argc != expected) return VxReport("VERTEX BUILDER: Illegal argument count");
    CVertexBuffer* b = OpenBuffer(args);
    if (b == nullptr) return VxReport("VERTEX BUILDER: Illegal vertex buffer specified.");
    if (!b->builder) return VxReport("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    const CVertexFormat& f = *b->builder;
    // Room for the whole vertex is reserved once, at its first element. The later elements can
    // then be copied without another test, because writePosition stays at the vertex's start until
    // it is complete.
    if (b->writtenMask == 0 && !VertexBuffer_Reserve(b, uint64_t(b->writePosition) + f.stride, f.stride))
        return VxReport("VERTEX BUILDER: out of memory for the vertex buffer");
    bool passedOver = false;
    // Takes the first element of the right type and usage that this vertex does not have yet.
    // Elements may therefore be written in any order, and two texture coordinates of the same type
    // fill up in the order of the format.
    for (const VertexFormatElement& e : f.elements) {
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        if (b->writtenMask & e.bit) {
            passedOver = true;
            continue;
        }
        std::memcpy(b->data + b->writePosition + e.offset, value.words, value.size);
        b->writtenMask |= e.bit;
        // With bits 1 and 2 and a usageMask of 3, a colour write gives 2 and the position write
        // gives 3. The vertex is then complete, the mask starts again at 0, and the position moves
        // on by one stride.
        if (b->writtenMask == f.usageMask) {
            b->writtenMask = 0;
            ++b->vertexCount;
            b->writePosition += f.stride;
        }
        return;
    }
    // passedOver separates a repeated element from one that the format does not have at all.
    VxReport(passedOver ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                        : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// The writer that only appends; it checks only what keeps memory safe.
void Append(TypedValue* args, const Value& value) {
    CVertexBuffer* b = OpenBuffer(args);
    if (b == nullptr || !b->builder) return;
    // The sum is made in 64 bits so that a position near the 32-bit limit cannot wrap round and
    // pass as small.
    if (b->capacity < uint64_t(b->writePosition) + value.size &&
        !VertexBuffer_Reserve(b, uint64_t(b->writePosition) + value.size, b->builder->stride))
        return;
    std::memcpy(b->data + b->writePosition, value.words, value.size);
    // Moves on by the value's own size and not by the stride, so the script has to write its
    // values in the order and with the types of the format.
    b->writePosition += value.size;
    // Completes a vertex by counting writes: with an elementCount of 3, every third write adds one
    // and starts the counter again.
    if (++b->elementCounter >= b->elementCount) {
        ++b->vertexCount;
        b->elementCounter = 0;
    }
}

// The one list of writers: name, argument count with the buffer included, usage, type and value.
// The definitions, the registration rows and both variant tables are expanded from it, so a new
// writer is added here alone. The value expression uses args, which exists only inside the
// built-in's body.
#define VX_WRITERS(X)                                                                  \
    X(vertex_position, 3, kUsagePosition, kVertexFloat2, Floats(args, 1, 2))          \
    X(vertex_position_3d, 4, kUsagePosition, kVertexFloat3, Floats(args, 1, 3))       \
    X(vertex_colour, 3, kUsageColour, kVertexColour, ColourWord(args))                \
    X(vertex_argb, 2, kUsageColour, kVertexColour, Argb(args))                        \
    X(vertex_texcoord, 3, kUsageTexcoord, kVertexFloat2, Floats(args, 1, 2))          \
    X(vertex_normal, 4, kUsageNormal, kVertexFloat3, Floats(args, 1, 3))              \
    X(vertex_float1, 2, 0, kVertexFloat1, Floats(args, 1, 1))                         \
    X(vertex_float2, 3, 0, kVertexFloat2, Floats(args, 1, 2))                         \
    X(vertex_float3, 4, 0, kVertexFloat3, Floats(args, 1, 3))                         \
    X(vertex_float4, 5, 0, kVertexFloat4, Floats(args, 1, 4))                         \
    X(vertex_ubyte4, 5, 0, kVertexUbyte4, Bytes4(args))

// The count is tested before the value expression runs, because that expression reads the
// arguments before Checked is entered. The checked form demands the exact count, while the
// unchecked one ignores extra arguments and does nothing when there are too few.
#define VX_DEFINE(name, count, usage, type, value)                                          \
    BUILTIN_DEFINITION(name) {                                                              \
        Builtin_SetReal(result, 0);                                                         \
        if (argc != count) return VxReport("VERTEX BUILDER: Illegal argument count");       \
        Checked(argc, args, count, usage, type, value);                                     \
    }                                                                                       \
    BUILTIN_DEFINITION(name##_unchecked) {                                                  \
        Builtin_SetReal(result, 0);                                                         \
        if (argc < count) return;                                                           \
        Append(args, value);                                                                \
    }
VX_WRITERS(VX_DEFINE)
#undef VX_DEFINE

void Submit(TypedValue* args, CVertexBuffer* b) {
    // Reads arguments 1 and 2 itself, so both callers test the count first.
    VertexBuffer_Submit(b, QBGetInt32(args, 1), TextureArgument_PageTexture(args, 2));
}

BUILTIN_DEFINITION(vertex_submit) {
    Builtin_SetReal(result, -1);
    if (argc != 3) return VxReport("vertex_submit: Illegal argument count");
    CVertexBuffer* b = VertexBuffer_Get(QBGetInt32(args, 0));
    if (b == nullptr) return VxReport("vertex_submit: Illegal vertex buffer specified.");
    if (!b->finished) return VxReport("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t kind = QBGetInt32(args, 1);
    // A frozen buffer takes kinds 1 to 5, one that is not frozen also 6.
    if (kind < 1 || kind > (b->frozen ? 5 : 6)) return VxReport("vertex_submit: Primitive type error.");
    Submit(args, b);
}
BUILTIN_DEFINITION(vertex_submit_unchecked) {
    Builtin_SetReal(result, -1);
    // A short call leaves b null and kind 0, so nothing is read past the arguments and the call
    // ends without a report.
    CVertexBuffer* b = argc >= 3 ? VertexBuffer_Get(QBGetInt32(args, 0)) : nullptr;
    const int32_t kind = argc >= 3 ? QBGetInt32(args, 1) : 0;
    if (b != nullptr && b->finished && kind >= 1 && kind <= 6) Submit(args, b);
}
BUILTIN_DEFINITION(vertex_freeze) {
    Builtin_SetReal(result, -1);
    if (argc != 1) return VxReport("vertex_freeze: Illegal argument count");
    CVertexBuffer* b = OpenBuffer(args);
    if (b == nullptr) return VxReport("vertex_freeze: Illegal vertex buffer specified.");
    if (b->builder) return VxReport("vertex_freeze: must end the vertex builder first");
    // A buffer that holds no vertices or was never finished is passed over without a report and
    // stays writable. A failed freeze is reported as not fatal, so the game goes on.
    if (b->finished && b->vertexCount != 0 && !VertexBuffer_Freeze(b))
        VxReport("vertex_freeze: could not make the device buffer", false);
}
BUILTIN_DEFINITION(vertex_freeze_unchecked) {
    Builtin_SetReal(result, -1);
    CVertexBuffer* b = argc >= 1 ? OpenBuffer(args) : nullptr;
    // Same conditions as the checked form, except that an empty buffer is handed on as well and a
    // failure is not reported.
    if (b != nullptr && !b->builder && b->finished) VertexBuffer_Freeze(b);
}

}  // namespace

void InitVertexFormatFunctions() {
    // The textcoord and texcoord spellings lead to the same body, so reports name the first one
    // whichever the script used.
    static constexpr BuiltinRow kRows[] = {
        {"vertex_format_begin", F_vertex_format_begin, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_end", F_vertex_format_end, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_delete", F_vertex_format_delete, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_position", F_vertex_format_add_position, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_position_3d", F_vertex_format_add_position_3d, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_colour", F_vertex_format_add_colour, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_normal", F_vertex_format_add_normal, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_textcoord", F_vertex_format_add_textcoord, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_texcoord", F_vertex_format_add_textcoord, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_format_add_custom", F_vertex_format_add_custom, 2, 0},
    };
    Function_AddTable(kRows);
}

void InitVertexBufferFunctions() {
    // The rows hold the checked writers, submit and freeze; SelectVertexWriterVariants exchanges
    // them by name for the set that is wanted.
    static constexpr BuiltinRow kRows[] = {
        {"vertex_create_buffer", F_vertex_create_buffer, 0, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_create_buffer_ext", F_vertex_create_buffer_ext, 1, 0},
        {"vertex_delete_buffer", F_vertex_delete_buffer, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_begin", F_vertex_begin, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_end", F_vertex_end, 1, 0, false, false, CHECKS_ITS_COUNT},
#define VX_ROW(name, count, usage, type, value) {#name, F_##name, count, 0, false, false, CHECKS_ITS_COUNT},
        VX_WRITERS(VX_ROW)
#undef VX_ROW
        {"vertex_submit", F_vertex_submit, 3, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_freeze", F_vertex_freeze, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_get_number", F_vertex_get_number, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_get_buffer_size", F_vertex_get_buffer_size, 1, 0},
        {"vertex_create_buffer_from_buffer", F_vertex_create_buffer_from_buffer, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"vertex_create_buffer_from_buffer_ext", F_vertex_create_buffer_from_buffer_ext, 4, 0, false, false, CHECKS_ITS_COUNT},
    };
    Function_AddTable(kRows);
}

// Both tables list the same names, so choosing either one covers everything the other had set. A
// built-in with two forms that is not in VX_WRITERS needs a row in both.
void SelectVertexWriterVariants(bool checks) {
#define VX_CHECKED(name, count, usage, type, value) {#name, F_##name},
#define VX_UNCHECKED(name, count, usage, type, value) {#name, F_##name##_unchecked},
    static constexpr BuiltinFill kChecked[] = {
        VX_WRITERS(VX_CHECKED)
        {"vertex_submit", F_vertex_submit},
        {"vertex_freeze", F_vertex_freeze},
    };
    static constexpr BuiltinFill kUnchecked[] = {
        VX_WRITERS(VX_UNCHECKED)
        {"vertex_submit", F_vertex_submit_unchecked},
        {"vertex_freeze", F_vertex_freeze_unchecked},
    };
#undef VX_CHECKED
#undef VX_UNCHECKED
    // The tables have static storage, so the span still points at valid rows after this function
    // returns.
    Function_ReplaceTable(checks ? std::span<const BuiltinFill>(kChecked) : std::span<const BuiltinFill>(kUnchecked));
}
