// Secure map files: a map's JSON text, Base64-encoded, after an 80-character
// tag made from this machine's identifier, so that only the machine that
// wrote the data reads it back. The tag authenticates the machine; it does not
// hide the data.
#include "data/Function_SecureMap.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Base64.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Value.h"
#include "data/File_Area.h"
#include "data/Json_Build.h"
#include "data/Json_Convert.h"
#include "data/SHA1.h"
#include "platform/system/Platform_DeviceId.h"
#include "platform/system/Platform_Files.h"

namespace {

constexpr size_t kTagLength = 80;

void SetResult(TypedValue& result, double d) {
    DS_ReleaseValue(result);
    result = TypedValue_FromReal(d);
}

void DigestWithTerminator(const std::string& text, Sha1Context* context) {
    Sha1Init(context);
    Sha1Input(context, text.c_str(), text.size() + 1);
    Sha1Result(context);
}

// The tag and the Base64 text of the map's JSON text with its terminator;
// empty when the map's text could not be made (reported): nothing is written
// then, so a save already there is kept instead of replaced by an empty map.
std::string SecureMapBytes(int32_t mapIndex) {
    char* json = nullptr;
    if (!JsonEncodeMap(mapIndex, &json)) return std::string();
    char* tag = DsMapSecure_MakeTag();
    const char* text = json ? json : "{ }";
    const size_t length = std::strlen(text);
    std::string encoded(Base64_EncodedSize(length + 1), '\0');
    Base64_Encode(text, length + 1, encoded.data());
    encoded.resize(std::strlen(encoded.c_str()));
    std::string bytes = std::string(tag, kTagLength) + encoded;
    MemoryManager::Free(tag);
    MemoryManager::Free(json);
    return bytes;
}

int32_t LoadSecureMapText(const uint8_t* bytes, size_t size);

// The map held by the bytes after a checked tag: a new map index, or -1, also
// when a block the copies or the decode take cannot be had.
int32_t LoadSecureMap(const uint8_t* bytes, size_t size) {
    int32_t index = -1;
    try {
        JsonBuild_AllocationsThrow([&] { index = LoadSecureMapText(bytes, size); });
    } catch (const std::bad_alloc&) {
        index = -1;
    }
    return index;
}

int32_t LoadSecureMapText(const uint8_t* bytes, size_t size) {
    if (size < kTagLength) return -1;
    const std::string tag(reinterpret_cast<const char*>(bytes), kTagLength);
    if (!DsMapSecure_CheckTag(tag.c_str())) return -1;
    const std::string encoded(reinterpret_cast<const char*>(bytes) + kTagLength, size - kTagLength);
    std::string decoded((encoded.size() * 3) / 4 + 4, '\0');
    Base64_Decode(encoded.c_str(), decoded.size(), decoded.data(), true);
    return JsonDecodeText(decoded.c_str(), -1);
}

}  // namespace

char* DsMapSecure_MakeTag() {
    // Both digest inputs depend on the identifier alone: the identifier read
    // backwards, and the decimal text of its 32-bit FNV-1a hash.
    const std::string id = Platform_GetDeviceId();
    const std::string first(id.rbegin(), id.rend());
    uint32_t hash = 2166136261u;
    for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
    const std::string second = std::to_string(hash);
    Sha1Context a, b;
    DigestWithTerminator(first, &a);
    DigestWithTerminator(second, &b);
    char* tag = static_cast<char*>(MEMORY_ALLOC(kTagLength + 1));
    for (int i = 0; i < 5; ++i) std::snprintf(tag + i * 16, 17, "%08x%08x", a.state[i], b.state[i]);
    tag[kTagLength] = '\0';
    return tag;
}

bool DsMapSecure_CheckTag(const char* text) {
    if (!text) return false;
    char* tag = DsMapSecure_MakeTag();
    const bool same = std::strncmp(tag, text, kTagLength) == 0;
    MemoryManager::Free(tag);
    return same;
}

void F_ds_map_secure_save(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    SetResult(result, 0.0);
    const int32_t map = QBGetInt32(args, 0);
    const char* name = QBGetString(args, 1);
    const std::string bytes = SecureMapBytes(map);
    // The result stays 0 whatever happens; a failed write says what it left of the file already
    // there (whole, unless it had to be written in place and failed part way), as a lost save must
    // not pass unnoticed.
    PlatformWriteOutcome outcome;
    if (name && !bytes.empty() && !SaveFile_WriteFile(name, bytes.data(), bytes.size(), &outcome))
        dbg_csol->Output("ds_map_secure_save: could not write %s: %s\n", name, SaveFile_FailureText(outcome).c_str());
}

void F_ds_map_secure_load(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    SetResult(result, -1.0);
    const char* name = QBGetString(args, 0);
    if (!name) return;
    int32_t size = 0;
    uint8_t* block = SaveFile_Exists(name) ? SaveFile_ReadFile(name, &size) : BundleFile_ReadFile(name, &size);
    if (!block) return;
    SetResult(result, double(LoadSecureMap(block, size_t(size))));
    MemoryManager::Free(block);
}

void F_ds_map_secure_save_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    SetResult(result, 0.0);
    const int32_t map = QBGetInt32(args, 0);
    const int32_t buffer = QBGetInt32(args, 1);
    const std::string bytes = SecureMapBytes(map);
    if (bytes.empty()) return;
    TypedValue text = TypedValue_Undefined();
    TypedValue_MakeString(text, bytes.c_str());
    SetResult(result, double(BufferWriteByIndex(buffer, BUFFER_TEXT, &text)));
    TypedValue_Free(text);
}

void F_ds_map_secure_load_buffer(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    SetResult(result, -1.0);
    IBuffer* buffer = GetBufferFromIndex(QBGetInt32(args, 0));
    if (!buffer || buffer->size < 0) return;
    // The whole size counts, read at the cursor: what lies past the end of
    // the buffer is simply not there. The copy is a block of the load too.
    int32_t index = -1;
    try {
        JsonBuild_AllocationsThrow([&] {
            std::string bytes(size_t(buffer->size), '\0');
            const int32_t got = buffer->ReadData(bytes.data(), 1, buffer->size);
            bytes.resize(size_t(got > 0 ? got : 0));
            index = LoadSecureMap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        });
    } catch (const std::bad_alloc&) {
        index = -1;
    }
    SetResult(result, double(index));
}
