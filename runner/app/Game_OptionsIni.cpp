// options.ini beside the game data: read once per run before the header is
// scanned. The file is read by its full path, not through the file areas: it
// belongs to the game file's folder, wherever that lies.
#include <string>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/IniFile.h"
#include "app/Game_OptionsRead.h"
#include "input/IO_VirtualKeys.h"

IniFile* g_OptionsIni = nullptr;

namespace {

const char* Lookup(void* ini, const char* section, const char* key) {
    return static_cast<IniFile*>(ini)->ReadString(section, key, nullptr);
}

}  // namespace

void OptionsIni_Load(const char* path) {
    OptionsIni_Free();
    int32_t size = 0;
    uint8_t* block = LoadSave_ReadFile(path, &size);
    if (block == nullptr) {
        dbg_csol->Output("!!!!No INI File %s\n", path);
        return;
    }
    std::string text(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
    MemoryManager::Free(block);
    dbg_csol->Output("%s file contents: %s\n", path, text.c_str());
    g_OptionsIni = new IniFile();
    g_OptionsIni->LoadFromString(text.c_str());
    // The buttons are made before the input starts; IO_Init keeps them.
    if (g_IOVirtualKeys == nullptr) IO_CreateVirtualKeys();
    IO_LoadVirtualButtons(*g_OptionsIni);
    ReadOptionsIni(Lookup, g_OptionsIni);
}

void OptionsIni_Free() {
    delete g_OptionsIni;
    g_OptionsIni = nullptr;
}
