#include "data/File_Runner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/Buffer_Standard.h"

RunnerFile* RunnerFileOpen(const char* name, const char* mode) {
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
    Buffer_Standard* buffer = nullptr;
    if (readable) {
        int32_t size = 0;
        uint8_t* block = BundleFile_ReadFile(name, &size);
        if (!block) block = SaveFile_ReadFile(name, &size);
        if (block) {
            buffer = new Buffer_Standard(size, BUFFER_GROW, 1);
            if (size > 0) std::memcpy(buffer->data, block, size_t(size));
            if (text && size >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) buffer->cursor = 3;
            MemoryManager::Free(block);
        }
    }
    char* writeBackName = nullptr;
    if (writable) {
        if (!buffer) buffer = new Buffer_Standard(0, BUFFER_GROW, 1);
        else if (append) buffer->cursor = buffer->size;
        const size_t length = std::strlen(name) + 1;
        writeBackName = static_cast<char*>(MEMORY_ALLOC(length));
        std::memcpy(writeBackName, name, length);
    }
    if (!buffer) return nullptr;
    auto* file = static_cast<RunnerFile*>(MEMORY_ALLOC(sizeof(RunnerFile)));
    file->buffer = buffer;
    file->text = text;
    file->writeBackName = writeBackName;
    file->writable = writable;
    return file;
}

void RunnerFileClose(RunnerFile* file) {
    if (!file) return;
    if (file->writable && file->writeBackName) file->buffer->Save(file->writeBackName, 0, file->buffer->usedSize);
    MemoryManager::Free(file->writeBackName);
    delete file->buffer;
    MemoryManager::Free(file);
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
    return file ? file->buffer->WriteData(data, elementSize, count) : 0;
}

int32_t RunnerFileWriteText(RunnerFile* file, const char* text) {
    if (!file || !text || !*text) return 0;
    std::string converted;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) converted.push_back('\r');
        converted.push_back(*p);
    }
    file->buffer->WriteData(converted.data(), 1, int32_t(converted.size()));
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
