/*
 * Finds a game's data, checks that it is a well-formed chunk container and turns its chunks into
 * the runner's tables. RunnerLoadGame comes first and sets the container's base and size;
 * ScanHeaderChunks then takes what the start-up needs early and starts the texture decoders;
 * LoadGameData hands the chunks to their readers. Several tables kept here are pointers into the
 * container, not copies, so it has to stay in memory while they are used. FreeGameData ends the
 * decoders, releases the memory and clears those pointers.
 */
#include "app/Game_Load.h"

#include "app/Chunk_Table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Code_CompiledFlag.h"
#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/File_ReadAgain.h"
#include "world/Instance_Base.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "world/Variable_BuiltIn.h"
#include "app/Code_Chunks.h"
#include "vm/VM_CodeUnits.h"
#include "app/Game_HeaderRead.h"
#include "core/Game_Header.h"
#include "app/Game_OptionsRead.h"
#include "core/Code_Constant.h"
#include "app/Builtin_Order.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Runner_Entry.h"
#include "gfx/Window_MessageBox.h"
#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "audio/Sound_Main.h"
#include "gfx/GPUTexture.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"
#include "platform/system/Platform_Heap.h"
#include "world/Room_Main.h"
#include "gfx/Camera_Main.h"
#include "world/Script_Instances.h"
#include "script/JS_Main.h"
#include "world/Constant_Builtin.h"
#include "services/Services_Variables.h"

CompiledCodeDescriptor* g_CompiledCode = nullptr;

// The container when it was read from a file, owned here and released by FreeGameData. It stays
// null for an embedded game, whose bytes are used in place; g_GameDataBase points at the data in
// both cases.
uint8_t* g_GameDataBlock = nullptr;
// The TPAG chunk as it lies in the container, kept until TXTR_Load has page ids to bind its
// entries to. TXTR_Load skips the binding while this is null, so TPAG has to be read before TXTR.
const uint8_t* g_TPAGBody = nullptr;
uint32_t g_TPAGSize = 0;
int32_t g_GlobalInitCount = 0;
// Points at the ids inside the container and is valid as long as the container is.
const int32_t* g_GlobalInitCode = nullptr;
const uint8_t* g_DebugInstBody = nullptr;
uint32_t g_DebugInstSize = 0;
// Indexed by TXTR entry; the value is the texture page's id, or -1 for an entry whose image lies
// outside the container.
int32_t* g_TexturePageIds = nullptr;
int32_t g_TexturePageIdCount = 0;

namespace {

// The debug file's bytes. g_DebugFile and g_DebugInstBody point into them, so they are held until
// FreeGameData.
uint8_t* g_DebugBlock = nullptr;

struct ReaderSlot {
    // Four characters and the terminator.
    char tag[5];
    ChunkTableReader reader;
};
// Readers registered by other layers; a handful of tags, so a short list.
constexpr int kMaxReaders = 48;
// Slots below g_ReaderCount are in use; what lies above is stale and not looked at.
ReaderSlot g_Readers[kMaxReaders];
int g_ReaderCount = 0;
// Set by a test that chooses which asset tables are read (Chunk_ClearReaders).
bool g_OwnReadersOnly = false;

// Copies the bytes instead of casting the pointer, so p needs no alignment.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Compares exactly four bytes, because a tag inside a container has no terminator.
bool TagIs(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

// Visits every chunk of a checked container: fn(tag, body, size).
template <typename Fn>
void WalkChunks(const uint8_t* data, size_t size, Fn fn) {
    // The first 8 bytes are the container's own tag and length. From there each chunk is a 4-byte
    // tag, a 4-byte length and the body: a chunk at 8 with length 20 has its body at 16, and the
    // next header is at 36.
    size_t at = 8;
    while (at + 8 <= size) {
        const uint8_t* tag = data + at;
        uint32_t length = ReadU32(data + at + 4);
        // The loop condition guarantees size - at is at least 8, so the subtraction cannot wrap. A
        // chunk that runs past the end stops the walk without a word; this matters for debug
        // files, which do not go through Container_Check.
        if (length > size - at - 8) return;
        fn(tag, data + at + 8, length);
        at += 8 + static_cast<size_t>(length);
    }
}

// "WAD file" memory of a whole file, or null.
uint8_t* ReadWholeFile(const char* path, int32_t* size) {
    *size = 0;
    return LoadSave_ReadFile(path, size);
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as missing.
bool FileExists(const char* path) {
    FILE* f = FOpenUtf8(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// Keeps a u32 count and the table of u32 offsets that follows it.
bool KeepTable(const uint8_t* body, uint32_t size, uint32_t* count, const uint8_t** table) {
    if (size < 4) return false;
    uint32_t n = ReadU32(body);
    // Dividing the space avoids the overflow that n * 4 could have. A chunk of 20 bytes has room
    // for 4 offsets, so a count of 5 is refused, and the caller's count and table stay untouched.
    if (n > (size - 4) / 4) return false;
    *count = n;
    *table = body + 4;
    return true;
}

}  // namespace

// Notes where the code ids of the global initialisation lie; nothing is run or copied here. A
// count that does not fit leaves the earlier count and pointer as they were.
bool GLOB_Load(const uint8_t* body, uint32_t size, const ChunkContext&) {
    if (size < 4) return false;
    uint32_t count = ReadU32(body);
    if (count > (size - 4) / 4) {
        dbg_csol->Output("GLOB: %u code ids do not fit in %u bytes\n", count, size);
        return false;
    }
    g_GlobalInitCount = static_cast<int32_t>(count);
    g_GlobalInitCode = reinterpret_cast<const int32_t*>(body + 4);
    return true;
}

// Nothing is interpreted yet: the entries name textures by TXTR index, and the pages for those are
// made in TXTR_Load.
bool TPAG_Load(const uint8_t* body, uint32_t size, const ChunkContext&) {
    g_TPAGBody = body;
    g_TPAGSize = size;
    return true;
}

// Adds a reader that ProcessChunks prefers to the one in the chunk table. Registering a tag again
// replaces its reader in place, so a tag has at most one slot. A full list, or a new tag that is
// not four characters long, changes nothing.
void Chunk_RegisterReader(const char* tag, ChunkTableReader reader) {
    for (int i = 0; i < g_ReaderCount; ++i) {
        if (std::memcmp(g_Readers[i].tag, tag, 4) == 0) {
            g_Readers[i].reader = reader;
            return;
        }
    }
    if (g_ReaderCount >= kMaxReaders || std::strlen(tag) != 4) return;
    // Five bytes take the terminator along with the tag.
    std::memcpy(g_Readers[g_ReaderCount].tag, tag, 5);
    g_Readers[g_ReaderCount].reader = reader;
    ++g_ReaderCount;
}

// Null means that no reader was registered for the tag, and the caller falls back to the chunk
// table.
ChunkTableReader Chunk_FindReader(const char* tag) {
    for (int i = 0; i < g_ReaderCount; ++i)
        if (std::memcmp(g_Readers[i].tag, tag, 4) == 0) return g_Readers[i].reader;
    return nullptr;
}

// Besides emptying the list, this switches off the chunk table's asset readers, so asset chunks
// are then read just where a reader is registered afterwards. Table entries not marked as assets
// keep working.
void Chunk_ClearReaders() {
    g_ReaderCount = 0;
    g_OwnReadersOnly = true;
}

// Goes back to the chunk table for all tags; readers registered in the meantime are dropped too.
void Chunk_UseTable() {
    g_ReaderCount = 0;
    g_OwnReadersOnly = false;
}

// Follows the chain of chunk headers from the first to the end of the file without looking into
// the bodies. The reason is written to why on failure and left alone on success.
bool Container_Check(const uint8_t* data, size_t size, char* why, size_t whySize) {
    if (data == nullptr || size < 8) {
        std::snprintf(why, whySize, "the file holds %zu bytes, too few for a container", size);
        return false;
    }
    // The tag is accepted with its letters in either order; the lengths are read the same way for
    // both.
    if (!TagIs(data, "FORM") && !TagIs(data, "MROF")) {
        std::snprintf(why, whySize, "it does not begin with \"FORM\"");
        return false;
    }
    // The stored length leaves out the 8 header bytes: a file of 100 bytes declares 92. The sum is
    // made in 64 bits so that a length near the 32-bit limit cannot wrap to a small number.
    uint64_t declared = static_cast<uint64_t>(ReadU32(data + 4)) + 8;
    if (declared != size) {
        std::snprintf(why, whySize, "its header gives %llu bytes but the file holds %zu (truncated or damaged)",
                      static_cast<unsigned long long>(declared), size);
        return false;
    }
    // The last chunk must end exactly at size. One to seven bytes left over are reported as a
    // cut-off header.
    size_t at = 8;
    while (at < size) {
        if (size - at < 8) {
            std::snprintf(why, whySize, "a chunk header at offset %zu is cut off by the end of the file", at);
            return false;
        }
        uint32_t length = ReadU32(data + at + 4);
        // At least 8 bytes remain after the test above, so this difference cannot go below zero.
        if (length > size - at - 8) {
            std::snprintf(why, whySize, "chunk %.4s at offset %zu declares %u bytes but only %zu remain", data + at,
                          at, length, size - at - 8);
            return false;
        }
        at += 8 + static_cast<size_t>(length);
    }
    return true;
}

// Keeps pointers into block, which must therefore outlive g_DebugFile. The answer is true in each
// case, as a game runs without debug data too.
bool ProcessDebugChunks(const uint8_t* block, size_t size) {
    // Nothing of an earlier debug file is kept: its units would point into a block that is gone.
    g_DebugFile = {};
    g_DebugInstBody = nullptr;
    g_DebugInstSize = 0;
    // A block whose declared length does not match its size is treated as no debug file at all;
    // the fields stay cleared.
    if (block == nullptr || size < 8 || static_cast<uint64_t>(ReadU32(block + 4)) + 8 != size) return true;
    g_DebugFile.form = block;
    g_DebugFile.formSize = size;
    WalkChunks(block, size, [](const uint8_t* tag, const uint8_t* body, uint32_t length) {
        dbg_csol->Output("Process Chunk: %.4s   %u\n", reinterpret_cast<const char*>(tag), length);
        // An empty chunk sets nothing, so its pointer stays null instead of pointing at the next
        // chunk's header.
        if (length == 0) return;
        if (TagIs(tag, "DBGI")) {
            g_DebugFile.lines = body;
            g_DebugFile.linesSize = length;
        }
        if (TagIs(tag, "SCPT")) {
            g_DebugFile.sources = body;
            g_DebugFile.sourcesSize = length;
        }
        if (TagIs(tag, "INST")) {
            g_DebugInstBody = body;
            g_DebugInstSize = length;
        }
    });
    return true;
}

// Works in a fixed order: the descriptor, the game file's name, the folders taken from it,
// options.ini and the debug file beside it, and last the container. Each failure shows a message
// box and returns false before g_GameDataBase is set, so a refused container is not handed on.
bool RunnerLoadGame(FillCompiledCodeDescriptorFn fill) {
    dbg_csol->Output("RunnerLoadGame: %s\n", g_GameFile != nullptr ? g_GameFile : "(null)");
    // Allocated once and cleared, so with no fill function its fields read as zero and null: no
    // compiled scripts and no embedded data.
    if (g_CompiledCode == nullptr) {
        g_CompiledCode = static_cast<CompiledCodeDescriptor*>(MEMORY_ALLOC_CLEAR(sizeof(CompiledCodeDescriptor)));
    }
    if (fill != nullptr) fill(g_CompiledCode);
    CompiledCodeDescriptor* descriptor = g_CompiledCode;
    g_CodeCount = descriptor->codeCount;
    // A script table in the descriptor is what marks the code as compiled; codeCount is then the
    // length of that table as well.
    g_CodeIsCompiled = descriptor->scriptTable != nullptr;
    if (g_CodeIsCompiled) {
        g_ScriptTable = descriptor->scriptTable;
        g_ScriptTableCount = descriptor->codeCount;
    }

    bool embedded = descriptor->data != nullptr;
    if (embedded) {
        // An embedded game has no file of its own, so the executable's path stands in, and the
        // folder steps below work from it.
        Runner_SetGameFile(GetExecutablePath());
    } else if (g_GameFile != nullptr && g_GameFile[0] != '\0') {
        dbg_csol->Output("RunnerLoadGame() - %s\n", g_GameFile);
    } else {
        // No game file: there is no file dialog on this platform, so the run
        // ends here (a child game ends its game instead).
        ShowMessageBoxUTF8("Unable to find game!!: no game data (give -game FILE or put data.win beside the program)");
        return false;
    }
    std::string gameFile = g_GameFile;
    std::string folder;
    // The backslash is tried when the path has no forward slash. The folder keeps its separator:
    // "games/demo/data.win" gives "games/demo/". A bare "data.win" gives an empty folder, and then
    // neither the folders nor options.ini are touched here.
    size_t slash = gameFile.find_last_of('/');
    if (slash == std::string::npos) slash = gameFile.find_last_of('\\');
    if (slash != std::string::npos) folder = gameFile.substr(0, slash + 1);
    WorkingDirectory_Init(g_GameFile);
    if (!folder.empty()) {
        FileArea_SetWorkingFolder(folder.c_str());
        // The program area is the game file's folder: a game run with -game
        // finds its included files, audio groups and music beside its data;
        // an embedded game or data.win beside the runner has the runner's.
        FileArea_SetProgramFolder(folder.c_str());
    }

    if (!folder.empty()) {
        // Taken up to the separator, which is then written as '/': "games/demo/options.ini".
        std::string ini = gameFile.substr(0, slash) + "/options.ini";
        dbg_csol->Output("Checking if INIFile %s Exists\n", ini.c_str());
        if (FileExists(ini.c_str())) {
            OptionsIni_Load(ini.c_str());
        } else {
            dbg_csol->Output("!!!!No INI File %s\n", ini.c_str());
        }
    }
    size_t dot = gameFile.find_last_of('.');
    // The dot must come after the last separator to be the file's extension. "games/demo/data.win"
    // gives "games/demo/data.qbdebug", while "games/v1.2/data" has no extension and no debug file
    // is looked for.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string debugFile = gameFile.substr(0, dot) + ".qbdebug";
        int32_t debugSize = 0;
        if (FileExists(debugFile.c_str())) {
            g_DebugBlock = ReadWholeFile(debugFile.c_str(), &debugSize);
            if (g_DebugBlock != nullptr) ProcessDebugChunks(g_DebugBlock, static_cast<size_t>(debugSize));
        }
    }

    dbg_csol->Output("Reading File %s\n", g_GameFile);
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Embedded data is used where it lies, so g_GameDataBlock is not set and FreeGameData does not
    // free these bytes.
    if (embedded) {
        data = descriptor->data;
        size = descriptor->dataSize;
    } else {
        int32_t read = 0;
        MemoryManager::PushTag("WAD file");
        g_GameDataBlock = ReadWholeFile(g_GameFile, &read);
        // Popped before the result is looked at, so the tag does not stay in force when the read
        // fails.
        MemoryManager::PopTag();
        if (g_GameDataBlock != nullptr) {
            dbg_csol->Output("Loaded File %s(%d)\n", g_GameFile, read);
            data = g_GameDataBlock;
            size = static_cast<size_t>(read);
        } else {
            dbg_csol->Output("FAILED to load File %s\n", g_GameFile);
        }
    }
    if (data == nullptr) {
        char message[4200];
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", g_GameFile);
        ShowMessageBoxUTF8(message);
        return false;
    }
    char why[256];
    if (!Container_Check(data, size, why, sizeof why)) {
        char message[4500];
        std::snprintf(message, sizeof message, "The game data %s is damaged: %s", g_GameFile, why);
        ShowMessageBoxUTF8(message);
        return false;
    }
    // Set after the check has passed: the later walks and the container offsets they follow start
    // from these two.
    g_GameDataBase = data;
    g_GameDataSize = size;
    Runner_NoteReturnGame(g_GameFile);
    return true;
}

// An early pass over the container for what is needed before its chunks are read in full. False
// means that the variable or function chunk was refused; a code or string table that does not fit
// is logged and does not change the answer. Data that is missing or has the wrong length gives
// true with nothing scanned.
bool ScanHeaderChunks(const uint8_t* data, size_t size, const char** damage) {
    if (data == nullptr || size < 8 || static_cast<uint64_t>(ReadU32(data + 4)) + 8 != size) return true;
    bool sound = true;
    // The first refusal sets the reason and later ones leave it. The reasons are string literals,
    // so the caller may keep the pointer; damage itself may be null.
    auto refuse = [&](const char* what) {
        if (sound && damage != nullptr) *damage = what;
        sound = false;
    };
    WalkChunks(data, size, [&](const uint8_t* tag, const uint8_t* body, uint32_t length) {
        if (length == 0) return;
        if (TagIs(tag, "GEN7") || TagIs(tag, "GEN8") || TagIs(tag, "GENL")) {
            dbg_csol->Output("Get Header Information\n");
            // Sets the globals that describe the game, among them g_NewerLayout, g_GameDataVersion
            // and the script-object mode. It comes before the built-ins are registered and before
            // VARI and FUNC, whose context carries the layout flag.
            Header_Scan(body, length);
            // The save area follows the game's name from here on: the
            // high-score table is read from it while the built-ins register.
            if (g_GameHeader.gameName != nullptr) FileArea_SetGameName(g_GameHeader.gameName);
            // Set for all three tags at this point; ReadGen7Header changes it to 700 when it runs.
            g_HeaderGeneration = 800;
            dbg_csol->Output("InitKSLFunctions\n");
            InitKSLFunctions();
            // The table is emptied first, so constants of a game loaded earlier are not left among
            // the new ones.
            Constants_Free();
            Constants_RegisterBuiltIn(Run_ExternalCallsOff());
            // The platform services' families (os_, device_, browser_, ...) follow the built-in table.
            Services_AddConstants();
        } else if (TagIs(tag, "CODE")) {
            dbg_csol->Output("Code_Load()\n");
            // Records that the chunk is there, even when its entry table turns out not to fit; the
            // entry count and offsets then stay as they were.
            g_HasCodeChunk = true;
            if (!KeepTable(body, length, &g_CodeEntryCount, &g_CodeEntryOffsets))
                dbg_csol->Output("CODE: the entry table does not fit in %u bytes\n", length);
        } else if (TagIs(tag, "STRG")) {
            dbg_csol->Output("ID_STRG\n");
            uint32_t count = 0;
            const uint8_t* offsets = nullptr;
            // The container's base and size are stored beside the offsets.
            if (KeepTable(body, length, &count, &offsets)) g_GameStrings = {data, size, offsets, count};
            else dbg_csol->Output("STRG: the string table does not fit in %u bytes\n", length);
        } else if (TagIs(tag, "TXTR")) {
            // The texture pages start decoding on worker threads now, while the window and the
            // device are made; the pages are made from them when the chunk is read.
            std::vector<const uint8_t*> images;
            std::vector<uint32_t> sizes;
            TXTR_Images(body, length, data, static_cast<uint32_t>(size), &images, &sizes);
            TexturePage_DecodeChunksAhead(images.data(), sizes.data(), static_cast<int32_t>(images.size()));
        } else if (TagIs(tag, "VARI")) {
            dbg_csol->Output("VARI_Load()\n");
            // The walk goes in file order, so the layout flag is the one set by a header chunk
            // that came earlier in the file.
            const ChunkContext context{g_GameDataBase, static_cast<uint32_t>(g_GameDataSize), g_NewerLayout};
            if (!VARI_Load(body, length, context)) refuse("its variable table does not fit its chunk");
        } else if (TagIs(tag, "FUNC")) {
            const ChunkContext context{g_GameDataBase, static_cast<uint32_t>(g_GameDataSize), g_NewerLayout};
            if (!FUNC_LocalNamesFit(body, length, context)) refuse("its local-variable names do not fit their chunk");
        }
    });
    return sound;
}

// The answer is that of ProcessChunks: true unless a chunk's tag is missing from the chunk table.
bool LoadGameData() {
    dbg_csol->Output("LoadGameData()\n");
    const bool loaded = ProcessChunks(g_GameDataBase, static_cast<size_t>(g_GameDataSize));
    // A load that stopped before the texture pages would leave the decoders
    // started at the header scan reading the container.
    TexturePage_DecodeChunksAheadEnd();
    return loaded;
}

// Resets the asset and room modules first, because the chunk readers fill them, then sends each
// chunk to its reader. What a reader returns does not enter the answer, and an unknown tag does
// not stop the walk.
bool ProcessChunks(const uint8_t* data, size_t size) {
    dbg_csol->Output("initialise everything!\n");
    Sound_Clear();
    Sprite_Init();
    Background_Init();
    Path_Init();
    Script_Init();
    Font_Init();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    Option_Init();
    // Uses the flag from the header scan, since the header chunk itself is not read again until
    // the walk below.
    if (g_NewerLayout) {
        Camera_Reset();
        CameraScript_FreeInstance();
        Camera_CreateInternal();
    }

    if (g_CompiledCode != nullptr) {
        // Compiled code brings its own slot counts, and a positive one replaces the current count.
        // The counts are settled before GlobalObject_Create.
        if (g_CompiledCode->globalSlots > 0) g_GlobalVariableCount = g_CompiledCode->globalSlots;
        if (g_CompiledCode->instanceSlots > 0) g_InstanceVariableCount = g_CompiledCode->instanceSlots;
    }
    // The count is never below 2 from here on: 0 becomes 2, while 10 stays 10.
    if (g_InstanceVariableCount < 2) g_InstanceVariableCount = 2;
    GlobalObject_Create();

    // Without usable data the modules are still initialised, and that counts as success.
    if (data == nullptr || size < 8 || static_cast<uint64_t>(ReadU32(data + 4)) + 8 != size) return true;
    bool allKnown = true;
    WalkChunks(data, size, [&](const uint8_t* tag, const uint8_t* body, uint32_t length) {
        char name[5];
        // The tag in the container has no terminator, so a terminated copy is made for the log,
        // the memory tag and the reader lookup.
        std::memcpy(name, tag, 4);
        name[4] = '\0';
        dbg_csol->Output("Process Chunk: %s   %u\n", name, length);
        MemoryManager::PushTag(name);
        // Looked up before any registered reader, so a tag the table does not know goes unread
        // even if a reader was registered for it.
        const ChunkTableEntry* entry = ChunkTable_Find(tag);
        if (entry == nullptr) {
            dbg_csol->Output("unknown Chunk %s:%d\n", name, static_cast<int32_t>(ReadU32(tag)));
            allKnown = false;
        } else if (length > 0) {
            // A test may put a reader of its own in front of a tag.
            const ChunkContext context{data, static_cast<uint32_t>(size), g_NewerLayout};
            // The choice runs in order: a registered reader, then the table's reader unless it is
            // an asset's and Chunk_ClearReaders is in force. A chunk left without one is logged,
            // except when the table marks it as dealt with by the earlier scan.
            if (ChunkTableReader own = Chunk_FindReader(name)) {
                own(body, length, context);
            } else if (entry->read != nullptr && !(entry->asset && g_OwnReadersOnly)) {
                entry->read(body, length, context);
            } else if (!entry->preScanned) {
                dbg_csol->Output("No reader for chunk %s: skipped\n", name);
            }
        }
        MemoryManager::PopTag();
    });
    if (g_ScriptObjectMode) JS_AddResourceObject();
    // Comes after the walk, so the names are looked up once the chunk readers have run.
    if (g_CompiledCode != nullptr) Code_BindCompiledNames(g_CompiledCode);
    return allKnown;
}

// Fills two parallel lists with one place per TXTR entry. An entry that leads outside the
// container keeps null and size 0 instead of being left out, so index i means the same entry in
// TXTR_Load. A count that does not fit the chunk gives empty lists.
void TXTR_Images(const uint8_t* body, uint32_t size, const uint8_t* base, uint32_t dataSize,
                 std::vector<const uint8_t*>* images, std::vector<uint32_t>* sizes) {
    images->clear();
    sizes->clear();
    if (size < 4) return;
    const uint32_t count = ReadU32(body);
    if (count > (size - 4) / 4) return;
    images->assign(count, nullptr);
    sizes->assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = ReadU32(body + 4 + i * 4);
        // Offsets count from the container's start, not the chunk's. The record must have 8 bytes
        // inside, because the image's offset is its second word; comparing first keeps the
        // subtraction from wrapping.
        if (entry <= dataSize && dataSize - entry >= 8) {
            uint32_t image = ReadU32(base + entry + 4);
            if (image < dataSize) {
                // The image's own length is not looked up, so the size is an upper limit: the
                // smaller of the chunk's size and the bytes left in the container. With a chunk of
                // 1000 bytes, an image 600 bytes before the end gets 600, and one 5000 before it
                // gets 1000.
                uint32_t available = dataSize - image;
                (*images)[i] = base + image;
                (*sizes)[i] = size < available ? size : available;
            }
        }
    }
}

// Makes a texture page for each usable entry, gives the images' memory back where it can, and then
// turns the TPAG entries from texture indexes into page ids. A damaged table is logged and
// skipped, with true as the answer.
bool TXTR_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    if (size < 4) return true;
    uint32_t count = ReadU32(body);
    if (count > (size - 4) / 4) {
        dbg_csol->Output("TXTR: %u texture entries do not fit in %u bytes\n", count, size);
        return true;
    }
    if (g_TexturePageIds != nullptr) MemoryManager::Free(g_TexturePageIds);
    // The extra element keeps the size above zero when there are no textures.
    g_TexturePageIds = static_cast<int32_t*>(MEMORY_ALLOC_CLEAR(sizeof(int32_t) * (count + 1)));
    g_TexturePageIdCount = static_cast<int32_t>(count);
    // Each entry's image (nullptr for one outside the container), decoded side by side ahead of the pages
    // (started at the header scan already).
    std::vector<const uint8_t*> images;
    std::vector<uint32_t> sizes;
    TXTR_Images(body, size, base, static_cast<uint32_t>(g_GameDataSize), &images, &sizes);
    TexturePage_DecodeChunksAhead(images.data(), sizes.data(), static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = ReadU32(body + 4 + i * 4);
        int32_t page = -1;
        // A non-null image also means that its 8-byte record lies inside the container, so the
        // record's first word can be read here.
        if (images[i] != nullptr) {
            page = TexturePage_CreateFromChunk(images[i], sizes[i], (ReadU32(base + entry) & 1) != 0);
        } else if (entry > g_GameDataSize || g_GameDataSize - entry < 8) {
            dbg_csol->Output("TXTR: entry %u lies outside the container\n", i);
        }
        g_TexturePageIds[i] = page;
    }
    // The decoders must be done before the chunk's memory is given up below, since they read the
    // images from it.
    TexturePage_DecodeChunksAheadEnd();
    // The pages are on the device now; their images (here, in the chunk) are read again only when a
    // lost device must be refilled. The game's own container is read in place from the program's
    // file: those pages leave memory until then. A container read into the heap from its file gives
    // them back too, and they are read from the file again when needed, unless an image is held
    // otherwise than as the file has it (a raw one's channels are swapped in place).
    if (!g_CreateTexturesOnDemand) {
        // True when the chunk lies wholly inside the block read from the file. The block holds the
        // file from its first byte, so the distance from its start is also the chunk's offset in
        // the file.
        const bool readFromFile = g_GameDataBlock != nullptr && g_GameFile != nullptr && body >= g_GameDataBlock &&
                                  size_t(body - g_GameDataBlock) + size <= g_GameDataSize;
        bool asInFile = true;
        for (size_t i = 0; i < images.size(); ++i)
            if (images[i] != nullptr && !Image_IsPNGFile(images[i], sizes[i]))
                asInFile = false;
        if (readFromFile && asInFile)
            FileBytes_Drop(const_cast<uint8_t*>(body), size, g_GameFile, uint64_t(body - g_GameDataBlock));
        else
            Platform_ReleaseUntilTouched(body, size);
    }
    // Texture-page entries name a TXTR entry; after this they name the page.
    if (g_TPAGBody != nullptr && g_TPAGSize >= 4) {
        uint32_t entries = ReadU32(g_TPAGBody);
        // A count too large for the chunk is cut down, not refused: 84 bytes have room for 20
        // offsets, so a count of 50 becomes 20.
        if (entries > (g_TPAGSize - 4) / 4) entries = (g_TPAGSize - 4) / 4;
        for (uint32_t i = 0; i < entries; ++i) {
            uint32_t offset = ReadU32(g_TPAGBody + 4 + i * 4);
            // The index sits in bytes 20 and 21 of the record, so 22 bytes must lie inside the
            // container. An offset of 0 is passed over.
            if (offset == 0 || offset > g_GameDataSize || g_GameDataSize - offset < 22) continue;
            // This writes into the container, whose memory must be writable. Once rewritten, the
            // field holds a page id, so a second pass over the same bytes would take ids for TXTR
            // indexes.
            uint8_t* field = const_cast<uint8_t*>(base) + offset + 20;
            int16_t index;
            std::memcpy(&index, field, 2);
            if (index < 0 || index >= g_TexturePageIdCount) {
                dbg_csol->Output("what!!!!\n");
                continue;
            }
            // The record keeps its 16-bit field (rewritten when the id fits); the entry the runner
            // draws from takes the whole id.
            const int32_t id = g_TexturePageIds[index];
            // An id of 40000 is above 32767 and would not survive in 16 bits, so the field keeps
            // its old index and the whole id goes to TexturePageEntry_BindRecord. An id of -1 fits
            // and is written.
            if (id >= INT16_MIN && id <= INT16_MAX) {
                const auto page = static_cast<int16_t>(id);
                std::memcpy(field, &page, 2);
            }
            TexturePageEntry_BindRecord(base + offset, id);
        }
    }
    return true;
}

// Gives the compiled code's references their ids by name. Both lists end with a null pointer, and
// either list may be missing.
void Code_BindCompiledNames(CompiledCodeDescriptor* descriptor) {
    if (descriptor->variables != nullptr) {
        for (VariableRef** ref = descriptor->variables; *ref != nullptr; ++ref)
            (*ref)->id = Variable_Id((*ref)->name);
    }
    if (descriptor->functions != nullptr) {
        for (FunctionRef** ref = descriptor->functions; *ref != nullptr; ++ref) {
            int32_t id = -1;
            // Set to -1 again on failure, so the reference gets -1 whatever the lookup left in id.
            if (!Function_Find((*ref)->name, &id)) id = -1;
            (*ref)->id = id;
        }
    }
}

// Can be called with nothing loaded, or after a load that stopped half way, since each block is
// tested before it is freed. Pointers are nulled and counts zeroed so that the next load does not
// meet remains of this one.
void FreeGameData() {
    // The page decoders started at the header scan read the container: they
    // end before it goes, whichever way the run ends (a container refused
    // after the scan never reaches its pages).
    TexturePage_DecodeChunksAheadEnd();
    if (g_GameDataBlock != nullptr) {
        // Comes before the block is freed and before g_GameDataSize is cleared below, because it
        // needs both the address and the size. It pairs with FileBytes_Drop in TXTR_Load.
        FileBytes_Forget(g_GameDataBlock, g_GameDataSize);
        MemoryManager::Free(g_GameDataBlock);
    }
    g_GameDataBlock = nullptr;
    if (g_DebugBlock != nullptr) MemoryManager::Free(g_DebugBlock);
    g_DebugBlock = nullptr;
    if (g_CompiledCode != nullptr) MemoryManager::Free(g_CompiledCode);
    g_CompiledCode = nullptr;
    if (g_TexturePageIds != nullptr) MemoryManager::Free(g_TexturePageIds);
    g_TexturePageIds = nullptr;
    g_TexturePageIdCount = 0;
    OptionsIni_Free();
    // From here on the globals that pointed into the released blocks are cleared; left alone, they
    // would dangle.
    g_GameDataBase = nullptr;
    g_GameDataSize = 0;
    g_TPAGBody = nullptr;
    g_TPAGSize = 0;
    g_GlobalInitCount = 0;
    g_GlobalInitCode = nullptr;
    g_GameStrings = {};
    Code_FreeEntryBuffers();
    g_CodeEntryCount = 0;
    g_CodeEntryOffsets = nullptr;
    g_HasCodeChunk = false;
    g_DebugFile = {};
    g_DebugInstBody = nullptr;
    g_DebugInstSize = 0;
}

