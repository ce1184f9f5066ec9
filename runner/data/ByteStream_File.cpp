// Filling a byte stream from a file of the save area or, failing that, the
// program area: the file areas belong to this layer, so this one member of
// the core's byte stream lives here.
#include <cstring>

#include "core/ByteStream.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"

void ByteStream::LoadFile(const char* name, int32_t skip) {
    Free();
    uint8_t* file = nullptr;
    int32_t length = 0;
    if (SaveFile_Exists(name))
        file = SaveFile_ReadFile(name, &length);
    else if (BundleFile_Exists(name))
        file = BundleFile_ReadFile(name, &length);
    if (file == nullptr) return;
    // A skip outside the file takes nothing (or everything), never bytes outside the block.
    if (skip < 0) skip = 0;
    int32_t size = skip < length ? length - skip : 0;
    m_View = false;
    m_Data = size > 0 ? static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(size))) : nullptr;
    if (size > 0) std::memcpy(m_Data, file + skip, static_cast<size_t>(size));
    m_Size = size;
    MemoryManager::Free(file);
}
