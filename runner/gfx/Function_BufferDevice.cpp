/*
 * Moves bytes from vertex buffers into byte buffers, and pixels between byte buffers and surfaces.
 * The vertex built-ins first check the source, then cut any requested range to the vertices that
 * exist, and only then copy count times stride bytes. The surface built-ins find both the buffer
 * and the surface before handing over to the transfer call. InitBufferDeviceFunctions ties the
 * five functions to their built-in names.
 */
#include "gfx/Function_BufferDevice.h"

#include <cstdint>
#include <string>

#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "gfx/Buffer_Surface.h"
#include "gfx/Surface_Main.h"
#include "gfx/VertexBuffer_Main.h"
#include "core/Error_Report.h"

namespace {

void Report(const std::string& text) { Error_Report(text.c_str(), false); }

// The vertex buffer of argument 0 when it can give vertices; otherwise says
// why under the built-in's name. verb: "create buffer from" or "copy from".
bool UsableVertexBuffer(TypedValue* args, const char* name, const char* missing, const char* verb,
                        VertexBufferInfo* info) {
    const std::string prefix = std::string(name) + ": ";
    // The lookup fills info, so it has to succeed before the frozen and empty tests can read it.
    if (!VertexBuffer_Lookup(QBGetInt32(args, 0), info)) {
        Report(prefix + missing);
        return false;
    }
    if (info->frozen) {
        Report(prefix + "Can't " + verb + " frozen vertex buffer.");
        return false;
    }
    // Later code relies on these bounds: VertexRange needs at least one vertex, and the copies
    // need a positive stride and a data pointer.
    if (info->vertexCount < 1 || info->stride < 1 || info->data == nullptr) {
        Report(prefix + "Can't " + verb + " empty vertex buffer.");
        return false;
    }
    return true;
}

// Cuts a first vertex and count to the vertices that exist; false after
// saying why when they name none.
bool VertexRange(const char* name, const VertexBufferInfo& info, int32_t first, int32_t* count) {
    // The count is judged before the start, so a call with both wrong reports only the count.
    if (*count < 1) {
        Report(std::string(name) + ": Specified number of verts invalid.");
        return false;
    }
    if (first < 0 || first >= info.vertexCount) {
        Report(std::string(name) + ": Specified start vertex out of range.");
        return false;
    }
    // first is already below vertexCount, so at least one vertex remains: 20 asked from vertex 90
    // of 100 becomes 10. Subtracting avoids the overflow that first + count could have.
    if (*count > info.vertexCount - first) *count = info.vertexCount - first;
    return true;
}

// A new buffer holding count vertices from first; its index or -1.
int32_t BufferOfVertices(const VertexBufferInfo& info, int32_t first, int32_t count, int32_t type,
                         int32_t alignment) {
    // The product is taken in 64 bits because it can pass the int32 limit: 60 million vertices of
    // 36 bytes need 2.16 billion. In that case no buffer is created and the index is -1.
    const int64_t bytes = int64_t{count} * info.stride;
    const int32_t index = bytes <= INT32_MAX ? CreateBuffer(static_cast<int32_t>(bytes), type, alignment) : -1;
    IBuffer* buffer = GetBufferFromIndex(index);
    if (buffer == nullptr) {
        Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return index;
    }
    // The source offset is in bytes: first 10 with a stride of 24 starts 240 bytes in.
    CopyMemoryToBuffer(buffer, info.data + int64_t{first} * info.stride, static_cast<int32_t>(bytes), 0,
                       static_cast<int32_t>(bytes), 0, false, false, false);
    return index;
}

// Both ends are allowed, so 1 and 1024 pass while 0 and 1025 are reported.
bool AlignmentAllowed(const char* name, int32_t alignment) {
    if (alignment >= 1 && alignment <= 1024) return true;
    Report(std::string(name) + ": Illegal alignment size");
    return false;
}

// The buffer and surface of an exchange; false after reporting which is missing.
bool SurfaceExchange(TypedValue* args, const char* name, IBuffer** buffer, SurfaceInfo* info) {
    const std::string prefix = std::string("Error in ") + name + "(): ";
    *buffer = GetBufferFromIndex(QBGetInt32(args, 0));
    if (*buffer == nullptr) {
        Error_Report((prefix + "Illegal Buffer Index").c_str(), false);
        return false;
    }
    // The surface is looked up only once the buffer is found, so when both are bad just the buffer
    // is reported.
    const SurfaceRecord* record = Surface_Get(QBGetInt32(args, 1));
    if (record == nullptr) {
        Error_Report((prefix + "surface does not exist").c_str(), false);
        return false;
    }
    *info = SurfaceInfo{record->width, record->height, record->texture};
    return true;
}

// Arguments 2 to 4 are read and passed on only after both the buffer and the surface are found.
BUILTIN_DEFINITION(buffer_get_surface) {
    IBuffer* buffer;
    SurfaceInfo info;
    if (SurfaceExchange(args, "buffer_get_surface", &buffer, &info))
        Buffer_GetSurface(buffer, info, QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4));
}
BUILTIN_DEFINITION(buffer_set_surface) {
    IBuffer* buffer;
    SurfaceInfo info;
    if (SurfaceExchange(args, "buffer_set_surface", &buffer, &info)) Buffer_SetSurface(buffer, info, QBGetInt32(args, 3));
}

}  // namespace

namespace {

// The vertex buffer and alignment of the two creating built-ins, checked in their order.
bool CreationArguments(TypedValue* args, const char* name, VertexBufferInfo* info, int32_t* alignment) {
    // The vertex buffer is checked before the alignment is read, so its message comes first when
    // both are wrong.
    if (!UsableVertexBuffer(args, name, "Specified vertex buffer doesn't exist.", "create buffer from", info))
        return false;
    *alignment = QBGetInt32(args, 2);
    return AlignmentAllowed(name, *alignment);
}

}  // namespace

// The result is set to -1 before any check, so each early return answers -1. The whole vertex
// buffer is taken, from vertex 0.
void F_buffer_create_from_vertex_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, -1);
    VertexBufferInfo info;
    int32_t alignment;
    if (!CreationArguments(args, "buffer_create_from_vertex_buffer", &info, &alignment)) return;
    TypedValue_SetReal(result, BufferOfVertices(info, 0, info.vertexCount, QBGetInt32(args, 1), alignment));
}

// Arguments are the vertex buffer, buffer type, alignment, first vertex and count; the count may
// be cut by VertexRange before the buffer is sized.
void F_buffer_create_from_vertex_buffer_ext(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    constexpr const char* kName = "buffer_create_from_vertex_buffer_ext";
    TypedValue_SetReal(result, -1);
    VertexBufferInfo info;
    int32_t alignment;
    if (!CreationArguments(args, kName, &info, &alignment)) return;
    const int32_t first = QBGetInt32(args, 3);
    int32_t count = QBGetInt32(args, 4);
    if (!VertexRange(kName, info, first, &count)) return;
    TypedValue_SetReal(result, BufferOfVertices(info, first, count, QBGetInt32(args, 1), alignment));
}

// Writes into a buffer that already exists. The source and its range are checked before the
// destination, and the result is left untouched throughout.
void F_buffer_copy_from_vertex_buffer(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    constexpr const char* kName = "buffer_copy_from_vertex_buffer";
    VertexBufferInfo info;
    if (!UsableVertexBuffer(args, kName, "Illegal Vertex Buffer Index", "copy from", &info)) return;
    const int32_t first = QBGetInt32(args, 1);
    int32_t count = QBGetInt32(args, 2);
    if (!VertexRange(kName, info, first, &count)) return;
    IBuffer* destination = GetBufferFromIndex(QBGetInt32(args, 3));
    if (destination == nullptr) {
        Report(std::string(kName) + ": Illegal Destination Buffer Index");
        return;
    }
    const int64_t bytes = int64_t{count} * info.stride;
    // A copy too large for an int32 byte count is dropped without a message, leaving the
    // destination as it was.
    if (bytes > INT32_MAX) return;
    // Argument 4 goes where BufferOfVertices passes 0. The first flag is set for a grow buffer or
    // one of size 0, the second for a wrap buffer; any other destination gets neither.
    CopyMemoryToBuffer(destination, info.data + int64_t{first} * info.stride, static_cast<int32_t>(bytes), 0,
                       static_cast<int32_t>(bytes), QBGetInt32(args, 4),
                       destination->type == BUFFER_GROW || destination->size == 0, destination->type == BUFFER_WRAP,
                       false);
}

// Names and functions are paired by hand, so a built-in added to this group needs its own row.
void InitBufferDeviceFunctions() {
    static constexpr BuiltinFill kFills[] = {
        {"buffer_create_from_vertex_buffer", F_buffer_create_from_vertex_buffer},
        {"buffer_create_from_vertex_buffer_ext", F_buffer_create_from_vertex_buffer_ext},
        {"buffer_copy_from_vertex_buffer", F_buffer_copy_from_vertex_buffer},
        {"buffer_get_surface", F_buffer_get_surface},
        {"buffer_set_surface", F_buffer_set_surface},
    };
    Function_ReplaceTable(kFills);
}
