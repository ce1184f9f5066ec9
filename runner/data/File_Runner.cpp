#include "data/File_Runner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/Buffer_Standard.h"
#include "platform/system/Platform_Files.h"

namespace {

RunnerFile* NewHandle(Buffer_Standard* buffer, bool text, char* writeBackName) {
    auto* file = static_cast<RunnerFile*>(MEMORY_ALLOC(sizeof(RunnerFile)));
    file->buffer = buffer;
    file->text = text;
    file->writeBackName = writeBackName;
    file->writable = writeBackName != nullptr;
    file->refused = false;
    return file;
}

// Whether `bytes` more at the position keep the file within what the runner holds of one; a
// write past it marks the handle, which then is not written back and takes no further write
// (what it would hold is no longer what was written to it).
bool RoomFor(RunnerFile* file, int64_t bytes) {
    if (file->refused) return false;
    const int64_t end = int64_t(std::max(file->buffer->cursor, 0)) + bytes;
    if (end <= g_FileHeldMostBytes) return true;
    file->refused = true;
    return false;
}

}  // namespace

RunnerFile* RunnerFileOpen(const char* name, const char* mode, const char* writeBackName) {
    if (!name || !mode) return nullptr;
    bool text = false, readable = false, writable = false, append = false;
    for (const char* m = mode; *m; ++m) {
        switch (*m) {
            case 't': text = true; break;
            case 'r': readable = true; break;
            case 'w': writable = true; break;
            case 'a': writable = readable = append = true; break;
            case '+': writable = true; break;
            default: break;
        }
    }
    if (!readable && !writable) return nullptr;
    if (!writeBackName) writeBackName = name;
    // A file that stays as it is whatever is written (read-only to its owner) fails the open,
    // as it would in place; nothing written to the handle would ever reach it.
    if (writable && !SaveFile_MayReplace(writeBackName)) return nullptr;
    Buffer_Standard* buffer = nullptr;
    if (readable) {
        int32_t size = 0;
        FileRead found = FileRead::Missing;
        uint8_t* block = BundleFile_ReadFile(name, &size, &found);
        if (found == FileRead::Missing) block = SaveFile_ReadFile(name, &size, &found);
        // A file that is there but cannot be held is never taken for a missing one: a handle
        // that began empty would write only what is added over it at the close.
        if (found == FileRead::Unreadable) return nullptr;
        if (block) {
            buffer = new Buffer_Standard(size, BUFFER_GROW, 1);
            if (size > 0) std::memcpy(buffer->data, block, size_t(size));
            if (text && size >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) buffer->cursor = 3;
            MemoryManager::Free(block);
        }
    }
    char* keptName = nullptr;
    if (writable) {
        if (!buffer) buffer = new Buffer_Standard(0, BUFFER_GROW, 1);
        else if (append) buffer->cursor = buffer->size;
        const size_t length = std::strlen(writeBackName) + 1;
        keptName = static_cast<char*>(MEMORY_ALLOC(length));
        std::memcpy(keptName, writeBackName, length);
    }
    if (!buffer) return nullptr;
    return NewHandle(buffer, text, keptName);
}

RunnerFile* RunnerFileFromBytes(const void* bytes, int32_t length, bool text) {
    if (length < 0) length = 0;
    auto* buffer = new Buffer_Standard(length, BUFFER_GROW, 1);
    if (length > 0) std::memcpy(buffer->data, bytes, size_t(length));
    buffer->usedSize = length;
    return NewHandle(buffer, text, nullptr);
}

bool RunnerFileClose(RunnerFile* file) {
    if (!file) return true;
    bool ok = true;
    if (file->writable && file->writeBackName) {
        if (file->refused) {
            dbg_csol->Output("The file %s is not written: a write that would take it past the %lld bytes the "
                             "runner holds of a file was refused; it stays as it was\n",
                             file->writeBackName, static_cast<long long>(g_FileHeldMostBytes));
            ok = false;
        } else {
            const Buffer_Standard* b = file->buffer;
            const int32_t length = std::clamp(b->usedSize, 0, b->size);
            PlatformWriteOutcome outcome;
            if (!SaveFile_WriteFile(file->writeBackName, length > 0 ? b->data : nullptr, size_t(length), &outcome)) {
                dbg_csol->Output("The file %s could not be written: %s\n", file->writeBackName,
                                 SaveFile_FailureText(outcome).c_str());
                ok = false;
            }
        }
    }
    MemoryManager::Free(file->writeBackName);
    delete file->buffer;
    MemoryManager::Free(file);
    return ok;
}

int32_t RunnerFileTell(RunnerFile* file) { return file ? file->buffer->cursor : 0; }

int32_t RunnerFileSeek(RunnerFile* file, int32_t offset, int32_t origin) {
    if (!file) return 0;
    if (origin < 0 || origin > 2) return file->buffer->cursor;
    return file->buffer->Seek(origin, offset);
}

int32_t RunnerFileRead(void* destination, int32_t elementSize, int32_t count, RunnerFile* file) {
    return file ? file->buffer->ReadData(destination, elementSize, count) : 0;
}

int32_t RunnerFileWrite(const void* data, int32_t elementSize, int32_t count, RunnerFile* file) {
    if (!file) return 0;
    const int64_t bytes = int64_t(elementSize) * count;
    if (bytes > 0 && !RoomFor(file, bytes)) return 0;
    const int32_t written = file->buffer->WriteData(data, elementSize, count);
    if (bytes > 0 && written != bytes) file->refused = true;
    return written;
}

int32_t RunnerFileWriteText(RunnerFile* file, const char* text) {
    if (!file || !text || !*text) return 0;
    // The converted length is known before anything is made: a text the file cannot take is
    // refused before a copy of it is.
    const size_t length = std::strlen(text);
    size_t added = text[0] == '\n' ? 1 : 0;
    for (const char* p = std::strchr(text + 1, '\n'); p; p = std::strchr(p + 1, '\n'))
        if (p[-1] != '\r') ++added;
    const size_t total = length + added;
    if (total > size_t(INT32_MAX) || !RoomFor(file, int64_t(total))) {
        file->refused = true;
        return 0;
    }
    std::string converted;
    converted.reserve(total);
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) converted.push_back('\r');
        converted.push_back(*p);
    }
    if (file->buffer->WriteData(converted.data(), 1, int32_t(converted.size())) != int32_t(converted.size())) {
        file->refused = true;
        return 0;
    }
    return int32_t(converted.size());
}

int32_t RunnerFileGetChar(RunnerFile* file) {
    if (!file) return 255;
    IBuffer* b = file->buffer;
    if (b->cursor < 0) b->cursor = 0;
    if (b->cursor >= b->size) {
        if (b->cursor < INT32_MAX) ++b->cursor;  // a cursor sought to the largest int stays there
        return 255;
    }
    return b->data[b->cursor++];
}

bool RunnerFileEof(RunnerFile* file) { return !file || file->buffer->cursor >= file->buffer->size; }

bool RunnerFileEoln(RunnerFile* file) {
    if (RunnerFileEof(file)) return true;
    const uint8_t c = file->buffer->data[std::max(file->buffer->cursor, 0)];
    return c == '\r' || c == '\n';
}

int32_t RunnerFileReadReal(RunnerFile* file, double* out) {
    if (!file) return 0;
    IBuffer* b = file->buffer;
    if (b->cursor < 0) b->cursor = 0;
    while (b->cursor < b->size && std::isspace(b->data[b->cursor])) ++b->cursor;
    // Find the extent of a decimal number without reading past the data.
    const uint8_t* p = b->data + b->cursor;
    const int32_t room = b->size - b->cursor;
    int32_t n = 0;
    if (n < room && (p[n] == '+' || p[n] == '-')) ++n;
    int32_t digits = 0;
    while (n < room && std::isdigit(p[n])) ++n, ++digits;
    if (n < room && p[n] == '.') {
        ++n;
        while (n < room && std::isdigit(p[n])) ++n, ++digits;
    }
    if (digits == 0) return 0;
    if (n < room && (p[n] == 'e' || p[n] == 'E')) {
        int32_t e = n + 1;
        if (e < room && (p[e] == '+' || p[e] == '-')) ++e;
        if (e < room && std::isdigit(p[e])) {
            while (e < room && std::isdigit(p[e])) ++e;
            n = e;
        }
    }
    const std::string number(reinterpret_cast<const char*>(p), size_t(n));
    if (out) *out = std::strtod(number.c_str(), nullptr);
    b->cursor += n;
    return n;
}
