#include "world/Extension_Main.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "asset/Extension_Class.h"
#include "asset/External_Call.h"
#include "asset/Script_Main.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/Function.h"
#include "core/Function_GameNames.h"
#include "core/MemoryManager.h"
#include "core/Code_Constant.h"
#include "world/Instance_Class.h"
#include "core/Error_Report.h"
#include "gfx/Window_MessageBox.h"

namespace {

// How an id is served: a library function through its external-call record,
// or nothing on this platform.
constexpr int32_t kCallLibrary = 0;
constexpr int32_t kCallNothing = 2;

struct IdEntry {
    int32_t externalIndex = -1;
    int32_t callKind = kCallLibrary;
};

// Ids keep 500000 + id a valid function id.
constexpr uint32_t kLargestId = static_cast<uint32_t>(std::numeric_limits<int32_t>::max() - FUNCTION_ID_EXTENSION_BASE);

std::vector<std::unique_ptr<CExtensionPackage>> g_Packages;

// Id tables, filled at preparation. An id at most g_LargestId that no
// function uses has no entry and behaves as a library function without a
// record (its calls give the real 0). Kept sparse: ids come from the game
// data and need not be dense.
std::unordered_map<int32_t, IdEntry> g_Ids;
int32_t g_LargestId = -1;

// The entry of an id of the table, null outside it.
const IdEntry* Lookup(int32_t id) {
    static const IdEntry kUnused;
    if (id < 0 || id > g_LargestId) return nullptr;
    const auto found = g_Ids.find(id);
    return found != g_Ids.end() ? &found->second : &kUnused;
}

// The first id of each function name in search order, where the built-in lookup finds it.
void RebuildNameIndex() {
    FunctionNames_ClearExtensions();
    for (const auto& package : g_Packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            if (file == nullptr) continue;
            for (const auto& function : file->functions)
                if (function != nullptr) FunctionNames_AddExtension(function->name, function->id);
        }
    }
}

// ---- Reading -------------------------------------------------------------------

// Reads the package at offset; on a fault answers null with why filled.
class PackageReader {
public:
    PackageReader(const uint8_t* base, size_t size) : view_{base, size} {}

    std::unique_ptr<CExtensionPackage> Read(uint32_t offset, std::string& why) {
        view_.bad = false;  // a fault of an earlier package is not this one's
        auto package = std::make_unique<CExtensionPackage>();
        const uint32_t fileCount = view_.U32(offset + 12ull);
        if (!Text(offset, package->folder, "folder", why) || !Text(offset + 4ull, package->name, "name", why) ||
            !Text(offset + 8ull, package->className, "class name", why) ||
            !Fits(offset + 16ull, fileCount, "file table", why))
            return nullptr;
        package->SetFileCount(static_cast<int32_t>(fileCount));
        for (uint32_t f = 0; f < fileCount; ++f) {
            const uint32_t at = view_.U32(offset + 16ull + 4ull * f);
            if (at == 0) continue;  // the slot keeps an empty file
            if (!ReadFile(at, *package->files[f], why)) {
                why = "file " + std::to_string(f) + ": " + why;
                return nullptr;
            }
        }
        return package;
    }

private:
    SContainerView view_;

    // A text field; offset 0 gives no text.
    bool Text(uint64_t field, std::string& out, const char* what, std::string& why) {
        const uint32_t offset = view_.U32(field);
        const char* text = view_.Text(offset);
        if (view_.bad) {
            why = std::string(what) + " lies outside the game data";
            return false;
        }
        out = text != nullptr ? text : "";
        return true;
    }

    // count words from offset on lie inside the container.
    bool Fits(uint64_t offset, uint32_t count, const char* what, std::string& why) {
        if (view_.bad || offset > view_.size || (view_.size - offset) / 4 < count) {
            why = std::string(what) + (view_.bad ? " lies" : " of " + std::to_string(count) + " entries runs") +
                  " outside the game data";
            return false;
        }
        return true;
    }

    bool ReadFile(uint32_t offset, CExtensionFile& file, std::string& why) {
        const uint32_t functionCount = view_.U32(offset + 16ull);
        if (!Text(offset, file.fileName, "name", why) || !Text(offset + 4ull, file.finalFunction, "finalisation name", why) ||
            !Text(offset + 8ull, file.initFunction, "initialisation name", why) ||
            !Fits(offset + 20ull, functionCount, "function table", why))
            return false;
        file.kind = view_.I32(offset + 12ull);
        file.SetFunctionCount(static_cast<int32_t>(functionCount));
        for (uint32_t k = 0; k < functionCount; ++k) {
            if (!ReadFunction(view_.U32(offset + 20ull + 4ull * k), *file.functions[k], why)) {
                why = "function " + std::to_string(k) + ": " + why;
                return false;
            }
        }
        return true;
    }

    bool ReadFunction(uint32_t offset, CExtensionFunction& function, std::string& why) {
        if (offset == 0) {
            why = "no record";
            return false;
        }
        const uint32_t id = view_.U32(offset + 4ull);
        function.callType = view_.I32(offset + 8ull);
        function.returnType = view_.I32(offset + 12ull);
        const uint32_t argumentCount = view_.U32(offset + 20ull);
        if (!Text(offset, function.name, "name", why) ||
            !Text(offset + 16ull, function.externalName, "external name", why) ||
            !Fits(offset + 24ull, argumentCount, "argument types", why))
            return false;
        if (id > kLargestId) {
            why = "id " + std::to_string(id) + " is above " + std::to_string(kLargestId);
            return false;
        }
        function.id = static_cast<int32_t>(id);
        // Counts above the slots are kept (the definition refuses them);
        // types past the last slot are not stored.
        function.argumentCount = argumentCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                                     ? std::numeric_limits<int32_t>::max()
                                     : static_cast<int32_t>(argumentCount);
        for (uint32_t a = 0; a < argumentCount && a < kExtensionArgumentSlots; ++a)
            function.SetArgumentType(static_cast<int32_t>(a), view_.I32(offset + 24ull + 4ull * a));
        return true;
    }
};

// ---- Initialisation and finalisation --------------------------------------------

bool RunFileFunction(const CExtensionPackage& package, const std::string& name, bool initialisation) {
    // The script may keep its self in a value (script-object mode): the
    // instance goes the way every instance goes, never off the stack.
    struct Given {
        CInstance* instance = new CInstance(0.0f, 0.0f, 0, 0, false);
        ~Given() { Instance_Free(instance); }
    } given;
    CInstance& instance = *given.instance;
    TypedValue result;
    TypedValue_Reset(result);
    bool ok = true;
    const int32_t script = Script_Find(name.c_str());
    if (script >= 0) {
        if (!Script_Perform(script, &instance, &instance, 0, &result, nullptr)) {
            char text[1024];
            std::snprintf(text, sizeof text, "Could not run %s script %s", initialisation ? "initialization" : "finalization",
                          name.c_str());
            Error_Show(text, true);
            ok = false;
        }
    } else if (const CExtensionFunction* function = package.FindFunction(name.c_str())) {
        Extension_CallFunction(function->id, 0, nullptr, result);
    } else {
        char text[1024];
        std::snprintf(text, sizeof text, "Could not locate %s function %s", initialisation ? "initialization" : "finalization",
                      name.c_str());
        Error_Show(text, true);
        ok = false;
    }
    TypedValue_Free(result);
    return ok;
}

bool RunFileFunctions(bool initialisation) {
    for (size_t p = 0; p < g_Packages.size(); ++p) {
        const CExtensionPackage* package = g_Packages[p].get();
        if (package == nullptr) continue;
        for (size_t f = 0; f < package->files.size(); ++f) {
            const CExtensionFile* file = package->files[f].get();
            if (file == nullptr) continue;
            const std::string& name = initialisation ? file->initFunction : file->finalFunction;
            if (!name.empty() && !RunFileFunction(*package, name, initialisation)) return false;
        }
    }
    return true;
}

}  // namespace

bool Extension_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    const size_t containerSize = context.size;
    Extension_Free();
    if (body == nullptr || base == nullptr || size < 4) return true;
    uint32_t count;
    std::memcpy(&count, body, 4);
    if (count > (size - 4) / 4) {
        dbg_csol->Output("EXTN: %u packages do not fit in %u bytes\n", count, size);
        return false;
    }
    g_Packages.resize(count);
    PackageReader reader(base, containerSize);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, body + 4 + 4 * i, 4);
        if (offset == 0) continue;
        std::string why;
        g_Packages[i] = reader.Read(offset, why);
        if (g_Packages[i] == nullptr) dbg_csol->Output("EXTN: package %u refused: %s\n", i, why.c_str());
    }
    RebuildNameIndex();
    return true;
}

bool Extension_Prepare() {
    for (auto& package : g_Packages) {
        if (package == nullptr) continue;
        if (package->folder == "QuibGames") {
            package.reset();
            continue;
        }
        for (const auto& file : package->files) {
            if (file == nullptr) continue;
            for (const auto& constant : file->constants) {
                std::string failure;
                if (constant != nullptr && !Constant_Define(constant->name.c_str(), constant->value.c_str(), &failure))
                    ShowMessageBoxUTF8(failure.c_str());
            }
        }
    }
    RebuildNameIndex();

    g_Ids.clear();
    g_LargestId = -1;
    for (const auto& package : g_Packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            if (file == nullptr) continue;
            for (const auto& function : file->functions) {
                if (function == nullptr) continue;
                if (function->id > g_LargestId) g_LargestId = function->id;
                if (file->kind == EXTENSION_KIND_LIBRARY) {
                    bool kinds[kExtensionArgumentSlots] = {};
                    for (int32_t a = 0; a < kExtensionArgumentSlots && a < function->argumentCount; ++a)
                        kinds[a] = function->GetArgumentType(a) == EXTENSION_TYPE_STRING;
                    const int32_t index = DLL_Define(file->fileName.c_str(), function->externalName.c_str(),
                                                     function->callType == EXTENSION_CALL_CDECL ? 0 : 1,
                                                     function->argumentCount, kinds,
                                                     function->returnType == EXTENSION_TYPE_STRING);
                    g_Ids[function->id] = {index, kCallLibrary};
                } else if (file->kind == EXTENSION_KIND_NONE) {
                    g_Ids[function->id] = {-1, kCallNothing};
                }
            }
        }
    }
    return true;
}

void Extension_Free() {
    FunctionNames_ClearExtensions();
    g_Packages.clear();
    g_Ids.clear();
    g_LargestId = -1;
}

int32_t Extension_PackageCount() { return static_cast<int32_t>(g_Packages.size()); }

CExtensionPackage* Extension_Package(int32_t index) {
    if (index < 0 || index >= Extension_PackageCount()) return nullptr;
    return g_Packages[static_cast<size_t>(index)].get();
}

int32_t Extension_FindFunction(const char* name) {
    return FunctionNames_FindExtension(name);
}

bool Extension_CallFunction(int32_t id, int32_t argumentCount, TypedValue* arguments, TypedValue& result) {
    const IdEntry* entry = Lookup(id);
    if (entry == nullptr) return false;
    if (entry->callKind == kCallLibrary) {
        DLL_Call(entry->externalIndex, argumentCount, arguments, result);
        return true;
    }
    return entry->callKind == kCallNothing;
}

bool CallExtensionFunction(int32_t functionId, int32_t argumentCount, TypedValue* arguments, TypedValue& result) {
    return Extension_CallFunction(functionId - FUNCTION_ID_EXTENSION_BASE, argumentCount, arguments, result);
}

TypedValue* CallExtensionByIndex(CInstance*, CInstance*, TypedValue* result, int argumentCount, int32_t functionId,
                                 TypedValue** arguments) {
    const IdEntry* entry = Lookup(functionId - FUNCTION_ID_EXTENSION_BASE);
    if (entry == nullptr || entry->callKind != kCallLibrary || result == nullptr) return result;
    // As a built-in is called: plain bit copies side by side (the library only
    // reads them and nothing of theirs is released), an empty result for the
    // call, and what the result held released only after it, since the result
    // may be one of the arguments and the copies still point at what it holds.
    const int count = argumentCount > 0 ? argumentCount : 0;
    TypedValue onStack[kExternalMaxArguments];
    TypedValue* values = onStack;
    if (count > kExternalMaxArguments) values = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * count));
    for (int i = 0; i < count; ++i) Builtin_CopyArgument(values[i], *arguments[i]);
    TypedValue previous;
    Builtin_CopyArgument(previous, *result);
    // An array the result owned stops being owned by it now, as a release would have left it.
    if (previous.Kind() == VALUE_ARRAY && previous.arr != nullptr && previous.arr->owner == result)
        previous.arr->owner = nullptr;
    TypedValue_Reset(*result);
    DLL_Call(entry->externalIndex, count, values, *result);
    if (TypedValue_IsOwningKind(previous)) TypedValue_Release(previous);
    if (values != onStack) MemoryManager::Free(values);
    return result;
}

bool Extension_CallInitFunctions() { return RunFileFunctions(true); }
bool Extension_CallFinalFunctions() { return RunFileFunctions(false); }

void Extension_CallFunctionFromCode(int32_t id, int32_t argumentCount, TypedValue* arguments, TypedValue* result) {
    Extension_CallFunction(id, argumentCount, arguments, *result);
}
