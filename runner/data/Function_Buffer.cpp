// The buffer built-ins. Invalid indices and refused arguments are reported as
// non-fatal runtime errors and the built-in keeps its preset result.
#include <bit>
#include <cstring>

#include "core/Console.h"
#include "core/Function.h"
#include "data/Buffer_Manager.h"
#include "data/Buffer_AsyncGroup.h"
#include "data/Buffer_Standard.h"
#include "data/File_Area.h"
#include "data/Function_Buffer.h"
#include "platform/system/Platform_Files.h"
#include "core/Error_Report.h"

namespace {

[[gnu::noinline, gnu::cold]] void ReportMissing(const char* missing) {
    if (missing) Error_Report(missing, false);
}

// The buffer named by argument i, or nullptr after reporting the text.
inline IBuffer* BufferArg(TypedValue* args, int i, const char* missing = "Illegal Buffer Index") {
    IBuffer* buffer = GetBufferFromIndex(QBGetInt32(args, i));
    if (!buffer) [[unlikely]] ReportMissing(missing);
    return buffer;
}

// True for +0.0 and the positive reals below limit (itself positive): the
// bits of non-negative reals order as the reals do, while a set sign bit or a
// NaN orders above, so one integer test does the work of two. -0.0 and the
// negatives answer false and take the general path, which reads them the same.
inline bool Real_PositiveBelow(double d, double limit) {
    return std::bit_cast<uint64_t>(d) < std::bit_cast<uint64_t>(limit);
}

}  // namespace

void F_buffer_create(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, -1);
    const int32_t size = QBGetInt32(args, 0);
    const int32_t type = QBGetInt32(args, 1);
    const int32_t alignment = QBGetInt32(args, 2);
    if (size < 1) {
        Error_Report("buffer_create: Illegal size", false);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        Error_Report("buffer_create: Illegal alignment size", false);
        return;
    }
    TypedValue_SetReal(result, CreateBuffer(size, type, alignment));
}

void F_buffer_delete(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    const int32_t index = QBGetInt32(args, 0);
    IBuffer* buffer = GetBufferFromIndex(index);
    if (!buffer) return;
    if (buffer->useCount > 0) {
        Error_Report("Cannot delete buffer, it's in use", false);
        return;
    }
    FreeBuffer(index);
}

// buffer_write with any arguments: conversions, reports and all.
[[gnu::noinline]] static void BufferWriteGeneral(TypedValue& result, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) {
        TypedValue_SetReal(result, -1);
        return;
    }
    TypedValue_SetReal(result, buffer->Write(QBGetInt32(args, 1), &args[2]));
}

// buffer_write on a buffer already found, through its own Write.
[[gnu::noinline]] static void BufferWriteTo(TypedValue& result, IBuffer* buffer, int32_t type, TypedValue* args) {
    result = TypedValue_FromReal(buffer->Write(type, &args[2]));
}

// The usual call (two reals in range naming a live buffer, a result holding
// no storage) goes straight to the write; any other call takes the general path.
void F_buffer_write(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const TypedValue& index = args[0];
    const TypedValue& valueType = args[1];
    // Both kinds are VALUE_REAL (0) exactly when their bits together are clear.
    static_assert(VALUE_REAL == 0);
    if (((index.kind | valueType.kind) & KIND_MASK) == 0 && !TypedValue_IsOwningKind(result) &&
        Real_PositiveBelow(index.real, 2147483648.0) && Real_PositiveBelow(valueType.real, double(BUFFER_TEXT + 1))) {
        if (IBuffer* buffer = GetBufferFromIndex(static_cast<int32_t>(index.real))) {
            const int32_t type = static_cast<int32_t>(valueType.real);
            // A number that fits goes in place without the virtual call; the
            // rest leaves through a tail call so this path saves no registers.
            if (buffer->TryWriteNumber(type, &args[2])) [[likely]] {
                result = TypedValue_FromReal(0);
                return;
            }
            return BufferWriteTo(result, buffer, type, args);
        }
    }
    BufferWriteGeneral(result, args);
}

void F_buffer_read(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) {
        TypedValue_SetReal(result, 0);
        return;
    }
    if (buffer->Read(QBGetInt32(args, 1), &result) != 0) {
        if (result.Kind() == VALUE_REAL && result.real == -3.0)
            Error_Report("Attempting to read from outside the buffer, returning 0", false);
        TypedValue_SetReal(result, 0);
    }
}

void F_buffer_poke(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Poke(QBGetInt32(args, 1), QBGetInt32(args, 2), &args[3]);
}

void F_buffer_peek(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) {
        TypedValue_SetReal(result, 0);
        return;
    }
    buffer->Peek(QBGetInt32(args, 1), QBGetInt32(args, 2), &result);
}

void F_buffer_seek(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    TypedValue_SetReal(result, buffer ? buffer->Seek(QBGetInt32(args, 1), QBGetInt32(args, 2)) : -1);
}

void F_buffer_tell(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    TypedValue_SetReal(result, buffer ? buffer->cursor : -1);
}

void F_buffer_get_size(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    TypedValue_SetReal(result, buffer ? buffer->size : -1);
}

void F_buffer_resize(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Resize(QBGetInt32(args, 1));
}

void F_buffer_exists(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, GetBufferFromIndex(QBGetInt32(args, 0)) ? 1 : 0);
}

void F_buffer_sizeof(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, Buffer_SizeOf(QBGetInt32(args, 0)));
}

void F_buffer_get_address(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    IBuffer* buffer = BufferArg(args, 0, "buffer_get_address: Illegal Buffer Index");
    if (!buffer) return;
    TypedValue_Release(result);
    result = TypedValue_FromPtr(buffer->data);
}

void F_buffer_fill(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Fill(QBGetInt32(args, 1), QBGetInt32(args, 4), QBGetInt32(args, 2), &args[3]);
}

void F_buffer_copy(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, 0);
    IBuffer* source = GetBufferFromIndex(QBGetInt32(args, 0));
    IBuffer* destination = GetBufferFromIndex(QBGetInt32(args, 3));
    if (!source || !destination) {
        Error_Report("Illegal Source Buffer Index", false);
        return;
    }
    if (source == destination) {
        Error_Report("Source and Destination buffers can't be the same", false);
        return;
    }
    source->Copy(QBGetInt32(args, 1), QBGetInt32(args, 2), destination, QBGetInt32(args, 4));
}

namespace {

// Saves a region as a whole file. The result says nothing whatever happens, so a failed write
// is said on the debug console, with what it left of the file already there.
void SaveRegion(IBuffer* buffer, const char* builtin, const char* name, int32_t offset, int32_t size) {
    PlatformWriteOutcome outcome;
    if (!buffer->Save(name, offset, size, &outcome))
        dbg_csol->Output("%s: could not write %s: %s\n", builtin, name ? name : "", SaveFile_FailureText(outcome).c_str());
}

}  // namespace

void F_buffer_save(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, 0);
    if (IBuffer* buffer = BufferArg(args, 0)) SaveRegion(buffer, "buffer_save", QBGetString(args, 1), 0, -1);
}

void F_buffer_save_ext(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0))
        SaveRegion(buffer, "buffer_save_ext", QBGetString(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3));
}

void F_buffer_load(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, -1);
    auto* buffer = new Buffer_Standard();
    if (buffer->Load(QBGetString(args, 0), 0, -1, 0)) {
        TypedValue_SetReal(result, Buffer_AddToTable(buffer));
    } else {
        delete buffer;
        Error_Report("Cannot load buffer file", false);
    }
}

void F_buffer_load_ext(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Load(QBGetString(args, 1), 0, -1, QBGetInt32(args, 2));
}

void F_buffer_load_partial(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(QBGetString(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4));
}

void F_buffer_md5(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->MD5(&result, QBGetInt32(args, 1), QBGetInt32(args, 2));
}

void F_buffer_sha1(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->SHA1(&result, QBGetInt32(args, 1), QBGetInt32(args, 2));
}

void F_buffer_base64_encode(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Base64Encode(&result, QBGetInt32(args, 1), QBGetInt32(args, 2));
}

void F_buffer_base64_decode(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    TypedValue_SetReal(result, -1);
    const char* text = QBGetString(args, 0);
    if (!text) {
        Error_Report("Cannot load buffer file", false);
        return;
    }
    auto* buffer = new Buffer_Standard();
    buffer->Base64Decode(text, 0, -1);
    TypedValue_SetReal(result, Buffer_AddToTable(buffer));
}

void F_buffer_base64_decode_ext(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Base64Decode(QBGetString(args, 1), QBGetInt32(args, 2), -1);
}

void InitBuffersFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"buffer_create", F_buffer_create, 3, 0},
        {"buffer_delete", F_buffer_delete, 1, 0},
        {"buffer_write", F_buffer_write, 3, 0},
        {"buffer_read", F_buffer_read, 2, 0},
        {"buffer_poke", F_buffer_poke, 4, 0},
        {"buffer_peek", F_buffer_peek, 3, 0},
        {"buffer_seek", F_buffer_seek, 3, 0},
        {"buffer_tell", F_buffer_tell, 1, 0},
        {"buffer_get_size", F_buffer_get_size, 1, 0},
        {"buffer_resize", F_buffer_resize, 2, 0},
        {"buffer_exists", F_buffer_exists, 1, 0},
        {"buffer_sizeof", F_buffer_sizeof, 1, 0},
        {"buffer_get_address", F_buffer_get_address, 1, 0},
        {"buffer_fill", F_buffer_fill, 5, 0},
        {"buffer_copy", F_buffer_copy, 5, 0},
        {"buffer_save", F_buffer_save, 2, 0},
        {"buffer_save_ext", F_buffer_save_ext, 4, 0},
        {"buffer_load", F_buffer_load, 1, 0},
        {"buffer_load_ext", F_buffer_load_ext, 3, 0},
        {"buffer_load_partial", F_buffer_load_partial, 5, 0},
        {"buffer_md5", F_buffer_md5, 3, 0},
        {"buffer_sha1", F_buffer_sha1, 3, 0},
        {"buffer_base64_encode", F_buffer_base64_encode, 3, 0},
        {"buffer_base64_decode", F_buffer_base64_decode, 1, 0},
        {"buffer_base64_decode_ext", F_buffer_base64_decode_ext, 3, 0},
        // The surface and vertex-buffer exchanges: the graphics layer fills them in
        // (gfx/Function_BufferDevice.h).
        {"buffer_get_surface", Builtin_Placeholder, 5, 0},
        {"buffer_set_surface", Builtin_Placeholder, 5, 0},
        {"buffer_create_from_vertex_buffer", Builtin_Placeholder, 3, 0},
        {"buffer_create_from_vertex_buffer_ext", Builtin_Placeholder, 5, 0},
        {"buffer_copy_from_vertex_buffer", Builtin_Placeholder, 5, 0},
    };
    Function_AddTable(kRows);
    // Then the asynchronous group built-ins.
    InitBufferAsyncFunctions();
}
