/*
 * Gathers buffer saves or loads into entries, starts requests for them and does the file work when
 * a request is polled. Outside a group each save or load starts its own request at once; between
 * begin and end the entries collect in g_Pending, and end starts one request for them all.
 * Starting a request hands the entries over to it, and its destructor frees them. The poll
 * function handles every entry in one call and marks the request complete, after which the process
 * function builds the map that reports the outcome.
 */
#include "data/Buffer_AsyncGroup.h"

#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/File_Area.h"
#include "data/File_Builtins.h"

namespace {

constexpr int32_t kSaveLoadEvent = 72;

// What the built-ins gather before a request starts. A non-null groupName is the only sign that a
// group is open, and at most one of the two entry lists is in use because the save and load
// built-ins refuse to mix.
struct PendingState {
    char* groupName = nullptr;
    AsyncGroupEntry* saves = nullptr;
    AsyncGroupEntry* loads = nullptr;
    std::string subtitle;
    std::string slotTitle;
    bool showDialog = false;
    int32_t padIndex = 0;
    int32_t slotSize = 0;
};
PendingState g_Pending;

// Null text is copied as an empty string, so entry and group names can be used as strings without
// a null test.
char* CopyText(const char* text) {
    const size_t length = std::strlen(text ? text : "") + 1;
    char* copy = static_cast<char*>(MEMORY_ALLOC(length));
    std::memcpy(copy, text ? text : "", length);
    return copy;
}

// The next pointer is read before the entry that holds it is deleted.
void FreeEntries(AsyncGroupEntry* entry) {
    while (entry) {
        AsyncGroupEntry* next = entry->next;
        MemoryManager::Free(entry->fileName);
        MemoryManager::Free(entry->data);
        delete entry;
        entry = next;
    }
}

// Reads a file for a load entry: the group folder before the bare name, the
// save area before the program area. A file found that cannot be read fails
// the entry; it is never passed over for another file of the name.
uint8_t* ReadForLoad(const std::string& groupPath, const char* name, int32_t* size) {
    FileRead found = FileRead::Missing;
    uint8_t* bytes = FileArea_ReadFile(groupPath.c_str(), size, &found);
    if (found == FileRead::Missing) bytes = FileArea_ReadFile(name, size, &found);
    return bytes;
}

// Inside an open group the entry just waits and the result stays at the -1 the caller set.
// Otherwise the list, holding the one new entry, starts at once under the group name "default".
void StartOrKeep(TypedValue& result, bool save) {
    if (g_Pending.groupName) return;
    AsyncGroupEntry* entries = save ? g_Pending.saves : g_Pending.loads;
    FileBuiltin_SetReal(result, AsyncSaveLoad_StartRequest(save, entries, "default", 0));
}

BUILTIN_DEFINITION(buffer_save_async) {
    FileBuiltin_SetReal(result, -1.0);
    if (g_Pending.loads) {
        Error_RuntimeError("mixing async save and loads in the same group");
        return;
    }
    IBuffer* buffer = GetBufferFromIndex(QBGetInt32(args, 0));
    const char* name = QBGetString(args, 1);
    const int32_t offset = QBGetInt32(args, 2);
    int32_t size = QBGetInt32(args, 3);
    // Only bytes that lie inside the buffer are copied.
    if (!buffer || offset < 0 || offset > buffer->size || size < 0) size = 0;
    else if (size > buffer->size - offset) size = buffer->size - offset;
    // With a buffer of 100 bytes, offset 90 and size 20, only 10 bytes are kept. A missing buffer
    // or a bad range gives size 0, yet the entry is still made. No buffer reference is needed,
    // because the bytes are copied now and later changes to the buffer do not reach the save.
    auto* entry = new AsyncGroupEntry{g_Pending.saves, BufferRef{}, CopyText(name), nullptr, size, offset};
    // An empty entry still asks for one byte, never for a block of size zero.
    entry->data = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(size > 0 ? size : 1)));
    if (size > 0) std::memcpy(entry->data, buffer->data + offset, size_t(size));
    // New entries go to the front, so the request later visits them newest first.
    g_Pending.saves = entry;
    StartOrKeep(result, true);
}

BUILTIN_DEFINITION(buffer_load_async) {
    FileBuiltin_SetReal(result, -1.0);
    if (g_Pending.saves) {
        Error_RuntimeError("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = QBGetInt32(args, 0);
    const char* name = QBGetString(args, 1);
    const int32_t offset = QBGetInt32(args, 2);
    const int32_t size = QBGetInt32(args, 3);
    // The size is stored unchecked because the file's length is unknown until it is read;
    // AsyncSaveLoad_Process limits it then.
    g_Pending.loads =
        new AsyncGroupEntry{g_Pending.loads, Buffer_Ref(index), CopyText(name), nullptr, size, offset};
    StartOrKeep(result, false);
}

BUILTIN_DEFINITION(buffer_async_group_begin) {
    if (g_Pending.groupName) {
        Error_RuntimeError("only one buffer group at a time");
        return;
    }
    const char* name = QBGetString(args, 0);
    // The name becomes one folder in the file paths, so separators are refused along with
    // whitespace. An empty name passes.
    if (!name || std::strpbrk(name, " \t\r\n\\/")) {
        Error_RuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_Pending.groupName = CopyText(name);
}

BUILTIN_DEFINITION(buffer_async_group_option) {
    FileBuiltin_SetReal(result, 0.0);
    const char* option = FileBuiltin_Text(args, 0);
    if (!option) return;
    // Only subtitle, slottitle and showdialog answer 1; the other known options are handled but
    // answer 0, as an unknown one does. No open group is required, and the stored values outlast
    // the group's end until BufferAsync_Reset.
    double answer = 0.0;
    if (std::strcmp(option, "subtitle") == 0) {
        const char* t = QBGetString(args, 1);
        g_Pending.subtitle = t ? t : "";
        answer = 1.0;
    } else if (std::strcmp(option, "slottitle") == 0) {
        const char* t = QBGetString(args, 1);
        g_Pending.slotTitle = t ? t : "";
        answer = 1.0;
    } else if (std::strcmp(option, "showdialog") == 0) {
        g_Pending.showDialog = QBGetBool(args, 1);
        answer = 1.0;
    } else if (std::strcmp(option, "temprloc") == 0) {
        if (const char* t = QBGetString(args, 1)) Whitelist_Add(WriteWhitelist, t, true);
    } else if (std::strcmp(option, "savepadindex") == 0) {
        g_Pending.padIndex = QBGetInt32(args, 1);
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        g_Pending.slotSize = QBGetInt32(args, 1);
    } else {
        dbg_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
    FileBuiltin_SetReal(result, answer);
}

BUILTIN_DEFINITION(buffer_async_group_end) {
    FileBuiltin_SetReal(result, -1.0);
    if (!g_Pending.groupName) {
        Error_RuntimeError("no matching buffer_group_begin");
        return;
    }
    if (g_Pending.loads) {
        FileBuiltin_SetReal(result, AsyncSaveLoad_StartRequest(false, g_Pending.loads, g_Pending.groupName, 1));
    } else if (g_Pending.saves) {
        FileBuiltin_SetReal(result, AsyncSaveLoad_StartRequest(true, g_Pending.saves, g_Pending.groupName, 1));
    } else {
        Error_RuntimeError("no content in group to save");
    }
    // Freed only after the request has made its own copy. This also runs when the group was empty,
    // so a new group can begin after that error.
    MemoryManager::Free(g_Pending.groupName);
    g_Pending.groupName = nullptr;
}

}  // namespace

// The base constructor gets append as false, so the request goes to the head of the list. The
// group name is copied because the caller frees its own soon after.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool isSave, AsyncGroupEntry* list, const char* group,
                                                         int32_t flag)
    : HTTP_REQ_CONTEXT(nullptr, 0, PostBufferAsyncResult, nullptr, nullptr, false),
      entries(list),
      groupName(CopyText(group)),
      save(isSave),
      groupFlag(flag) {
    poll = AsyncSaveLoad_Process;
}

// The request has no cleanup function, so its entries are released here, reached through the
// virtual destructor when the list deletes it by base pointer.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    FreeEntries(entries);
    MemoryManager::Free(groupName);
}

// Takes ownership of the entries in every case, so a caller must not use them afterwards. It
// returns the request's id, the same number the result map carries under "id", or -1 for a refused
// load.
int32_t AsyncSaveLoad_StartRequest(bool save, AsyncGroupEntry* entries, const char* groupName, int32_t groupFlag) {
    // Forgotten before anything can fail, so that g_Pending never names entries that are freed
    // below or belong to a request.
    g_Pending.saves = nullptr;
    g_Pending.loads = nullptr;
    if (!save) {
        int32_t files = 0, inBundle = 0;
        for (AsyncGroupEntry* e = entries; e; e = e->next) {
            dbg_csol->Output("LOAD: checking file %s\n", e->fileName);
            ++files;
            if (BundleFile_Exists(e->fileName)) ++inBundle;
        }
        dbg_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, inBundle);
        // All or none of the files may be in the bundle: of three files, counts of 0 and 3 pass
        // while 1 and 2 are refused.
        if (inBundle != 0 && inBundle != files) {
            FreeEntries(entries);
            Error_RuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(save, entries, groupName, groupFlag))->id;
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* base) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // A finished request may be polled again before delivery; its files must not be written or
    // read twice.
    if (request->Status() == ASYNC_STATUS_COMPLETE) return;
    if (request->save) {
        char folder[1024];
        if (!SaveFile_MapPath(folder, sizeof folder, request->groupName) && request->entries) request->resultStatus = 0;
        // A failed entry does not stop the ones after it. The status only ever drops from 1 to 0,
        // so one failure marks the whole request.
        for (AsyncGroupEntry* e = request->entries; e; e = e->next) {
            const std::string path = std::string(folder) + "/" + e->fileName;
            if (!*folder || !SaveFile_WriteFile(path.c_str(), e->data, size_t(e->size))) request->resultStatus = 0;
        }
    } else {
        for (AsyncGroupEntry* e = request->entries; e; e = e->next) {
            // For group "slot1" and file "a.dat" this is "slot1/a.dat". A load outside a group
            // tries "default/a.dat" first, the folder name that a save outside a group uses.
            const std::string groupPath = std::string(request->groupName) + "/" + e->fileName;
            int32_t size = 0;
            uint8_t* bytes = ReadForLoad(groupPath, e->fileName, &size);
            // The buffer must still be the one the entry was made for.
            IBuffer* buffer = Buffer_Resolve(e->buffer);
            if (!bytes || !buffer) {
                request->resultStatus = 0;
            } else {
                // A negative size or one beyond the file means the whole file: for a file of 50
                // bytes, sizes -1 and 100 both copy 50, and 20 copies 20.
                const int32_t count = e->size < 0 || e->size > size ? size : e->size;
                if (CopyMemoryToBuffer(buffer, bytes, size, 0, count, e->offset, true, false, false) < 0)
                    request->resultStatus = 0;
            }
            MemoryManager::Free(bytes);
        }
    }
    // Set last, once resultStatus is settled. A failed request completes too and reports its
    // failure through "status".
    request->SetStatus(ASYNC_STATUS_COMPLETE);
}

// Runs after the poll has finished, and builds a new map instead of filling the request's own
// resultMap.
int32_t PostBufferAsyncResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    *mapIndex = CreateDsMap(3, "id", double(request->id), nullptr, "status", double(request->resultStatus), nullptr,
                            "error", double(request->error), nullptr);
    return kSaveLoadEvent;
}

// Requests already started own their entries and are not touched. The fresh PendingState also puts
// every group option back to its default.
void BufferAsync_Reset() {
    FreeEntries(g_Pending.saves);
    FreeEntries(g_Pending.loads);
    MemoryManager::Free(g_Pending.groupName);
    g_Pending = PendingState();
}

void InitBufferAsyncFunctions() {
    // The first number in a row matches how many arguments the built-in reads, so the two have to
    // change together.
    static constexpr BuiltinRow kRows[] = {
        {"buffer_save_async", F_buffer_save_async, 4, 0},
        {"buffer_load_async", F_buffer_load_async, 4, 0},
        {"buffer_async_group_begin", F_buffer_async_group_begin, 1, 0},
        {"buffer_async_group_option", F_buffer_async_group_option, 2, 0},
        {"buffer_async_group_end", F_buffer_async_group_end, 0, 0},
    };
    Function_AddTable(kRows);
}
