/*
 * Loads shared libraries, keeps one record per defined function and calls those functions with
 * typed values split into texts and doubles. A definition resolves the library's path, reuses or
 * loads the module and appends a record, whose position in g_External is the index scripts later
 * pass to a call. Freeing one library only clears the module pointers in its records, so the
 * indexes of the others do not shift; DLL_FreeAll is what empties the list. InitExternalFunctions
 * registers the script built-ins that lead into these functions.
 */
#include "asset/External_Call.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asset/Extension_Callbacks.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/Number_Checked.h"
#include "core/TypedValue_Convert.h"
#include "data/File_Area.h"
#include "platform/dylib/Platform_Dylib.h"
#include "core/Error_Report.h"
#include "core/RunSettings.h"

bool& g_ExternalCallsOff = g_ExtCallsOff;

namespace {

struct ExternalFunction {
    // The path after ResolvePath; it is the key for reusing a loaded module and for DLL_Free.
    std::string path;
    // Records of one path share this handle. It is null once the library is freed, and a call then
    // answers 0.
    void* module = nullptr;
    std::string name;
    // Null in a record that only keeps its library reachable because the function was not found.
    void* entry = nullptr;
    int32_t argumentCount = 0;
    bool kinds[kExternalMaxArguments] = {};
    bool returnsString = false;
};

std::vector<std::unique_ptr<ExternalFunction>> g_External;

// The program area's file when it exists there, else the name as given (the
// system's library path then applies to bare names). The save area, which
// the game itself can write, is never a source of code.
std::string ResolvePath(const char* library) {
    char mapped[1024];
    if (BundleFile_MapPath(mapped, sizeof(mapped), library)) {
        // Opening the file only tests that it exists; the loader later opens the path itself.
        if (FILE* f = std::fopen(mapped, "rb")) {
            std::fclose(f);
            return mapped;
        }
    }
    return library;
}

// Whether a path names a file inside the save area (however it is spelt:
// relative, with "..", or through links).
bool InSaveArea(const std::string& path) {
    const char* save = GetSaveFolder();
    // A name without a slash is left to the system's library path, so it never counts as lying in
    // the save area.
    if (save == nullptr || *save == '\0' || path.find('/') == std::string::npos) return false;
    std::error_code error;
    // Both paths are brought to canonical form, which resolves links and ".." in the part that
    // exists, so different spellings of one place compare equal.
    std::filesystem::path folder = std::filesystem::weakly_canonical(save, error);
    if (error || folder.empty()) return false;
    // With "/a/save/" the last component is empty and would equal no component of a file below the
    // folder, so the loop would wrongly answer false.
    if (folder.filename().empty()) folder = folder.parent_path();  // the trailing separator
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, error);
    if (error) return true;  // a path that cannot be resolved is not trusted
    auto f = file.begin();
    // Whole components are compared, not text prefixes: for the folder /a/save, the file
    // /a/save/x.so is inside, while /a/save2/x.so differs at the second name.
    for (const auto& part : folder) {
        if (f == file.end() || *f != part) return false;
        ++f;
    }
    return true;
}

}  // namespace

int32_t DLL_Define(const char* library, const char* name, int32_t /*callType*/, int32_t argumentCount,
                   const bool* kinds, bool returnsString) {
    if (library == nullptr || name == nullptr || argumentCount < 0) return -1;
    if (argumentCount > kExternalMaxArguments) {
        dbg_csol->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name,
                         argumentCount);
        return -1;
    }
    // DLL_Call has only 4 text slots, and this check keeps them enough: up to 4 arguments hold at
    // most 4 strings, and longer lists hold none.
    if (argumentCount > 4) {
        bool strings = false;
        for (int32_t i = 0; i < argumentCount; ++i) {
            if (kinds != nullptr && kinds[i]) {
                dbg_csol->Output(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
                strings = true;
            }
        }
        if (strings) return -1;
    }
    const std::string path = ResolvePath(library);
    void* module = nullptr;
    // The newest record of the path decides. DLL_Free clears the handle in all records of a path,
    // so after a reload only the newer ones are live; a null found here leads to a fresh load
    // below.
    for (auto it = g_External.rbegin(); it != g_External.rend(); ++it) {
        if ((*it)->path == path) {
            module = (*it)->module;
            break;
        }
    }
    // This refusal and the next one concern a fresh load only, since a reused module already
    // passed them when it was loaded.
    if (module == nullptr && InSaveArea(path)) {
        rel_csol->Output("LoadLibraryA failed with error code %s\n", "a library in the save area is not loaded");
        return -1;
    }
    // A relative path the program area does not hold would be found from the
    // current folder, which is anyone's: it is not loaded. (A bare name goes
    // to the system's library path.)
    if (module == nullptr && path == library && !path.empty() && path[0] != '/' && path.find('/') != std::string::npos) {
        rel_csol->Output("LoadLibraryA failed with error code %s\n",
                         "a relative library name is loaded from the program area only");
        return -1;
    }
    if (module == nullptr) {
        char why[512];
        module = Dylib_Load(path.c_str(), why, sizeof(why));
        if (module == nullptr) {
            rel_csol->Output("LoadLibraryA failed with error code %s\n", why);
            return -1;
        }
    }
    void* entry = Dylib_Symbol(module, name);
    auto record = std::make_unique<ExternalFunction>();
    record->path = path;
    record->module = module;
    record->name = name;
    record->entry = entry;
    record->argumentCount = argumentCount;
    // A null kinds array makes every argument a number.
    for (int32_t i = 0; i < argumentCount; ++i) record->kinds[i] = kinds != nullptr && kinds[i];
    record->returnsString = returnsString;
    if (entry == nullptr) {
        // Keep the library reachable for later definitions without handing
        // out an index for a function it does not export.
        record->entry = nullptr;
        // The record still takes a position in the list. After one success at index 0 and one
        // failure, the next successful definition gets index 2.
        record->name.clear();
        record->argumentCount = -1;
        g_External.push_back(std::move(record));
        return -1;
    }
    g_External.push_back(std::move(record));
    // With calls switched off the library's code is not run for this either.
    if (Extension_WantsCallbacks(name) && !g_ExternalCallsOff) Extension_PassCallbacks(entry);
    return static_cast<int32_t>(g_External.size()) - 1;
}

void DLL_Call(int32_t index, int32_t argumentCount, const TypedValue* arguments, TypedValue& result) {
    // The old value is released and replaced by the real 0 first, so each early return below
    // already leaves a valid result.
    TypedValue_Free(result);
    result = TypedValue_FromReal(0.0);
    if (index < 0 || index >= static_cast<int32_t>(g_External.size())) return;
    const ExternalFunction& record = *g_External[static_cast<size_t>(index)];
    // The equal count also bounds the loop below, because a recorded count is at most 16, the size
    // of the numbers array.
    if (record.entry == nullptr || record.module == nullptr || argumentCount != record.argumentCount) return;
    if (g_ExternalCallsOff) return;
    const char* texts[4] = {};
    double numbers[kExternalMaxArguments] = {};
    int textCount = 0, numberCount = 0;
    // Texts and numbers are packed separately, each in argument order: string, number, string
    // gives texts {a0, a2} and numbers {a1}. The way they were interleaved is not passed on.
    for (int32_t i = 0; i < argumentCount; ++i) {
        const TypedValue& a = arguments[i];
        if (record.kinds[i]) {
            const char* text = nullptr;
            // A value that is neither a string nor a pointer reaches the library as a null text.
            if (a.Kind() == VALUE_STRING) text = TypedValue_GetText(a);
            else if (a.Kind() == VALUE_PTR) text = static_cast<const char*>(a.ptr);
            texts[textCount++] = text;
        } else {
            // A string given where a number was declared counts as 0; its text is not parsed.
            numbers[numberCount++] = a.Kind() == VALUE_STRING ? 0.0 : TypedValue_ToReal(a);
        }
    }
    if (record.returnsString) {
        const char* text = Dylib_CallReturningText(record.entry, texts, numbers);
        TypedValue_Reset(result);
        // A null answer still gives a value of string kind, not the real 0 that marks a refused
        // call.
        if (text != nullptr) TypedValue_SetString(result, text);
        else result.kind = VALUE_STRING;
    } else {
        result = TypedValue_FromReal(Dylib_CallReturningNumber(record.entry, texts, numbers));
    }
}

// Compares with the stored path exactly, so the caller must pass the resolved form, as
// F_external_free does.
void DLL_Free(const char* library) {
    if (library == nullptr) return;
    bool released = false;
    for (auto& record : g_External) {
        if (record->path != library || record->module == nullptr) continue;
        // All live records of a path share one handle, so it is released at the first match and
        // merely cleared in the others.
        if (!released) Dylib_Free(record->module);
        released = true;
        record->module = nullptr;
    }
}

void DLL_FreeAll() {
    // Distinct handles are gathered first, because several records can share one and it must be
    // released once.
    std::vector<void*> modules;
    for (auto& record : g_External) {
        if (record->module == nullptr) continue;
        bool seen = false;
        for (void* m : modules) seen = seen || m == record->module;
        if (!seen) modules.push_back(record->module);
    }
    for (void* m : modules) Dylib_Free(m);
    // Indexes handed out before this no longer name anything, and the next definition starts again
    // at 0.
    g_External.clear();
}

namespace {

// Another kind of value reads as empty text, so DLL_Define is not given a null library or name
// from a script.
const char* TextArgument(const TypedValue& v) {
    const char* text = v.Kind() == VALUE_STRING ? TypedValue_GetText(v) : nullptr;
    return text != nullptr ? text : "";
}

void Defined(TypedValue& result, int32_t index) {
    // The failure is reported, and the -1 is still stored as the script's result.
    if (index < 0) Error_Report("Error defining an external function.", false);
    result = TypedValue_FromReal(index);
}

void F_external_define(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    result = TypedValue_FromReal(-1);
    // Arguments are library, name, call type, result type, count and then one type per argument.
    // For (lib, f, 0, 0, 2, 0, 1), argc is 7 and n is 2, which matches 7 - 5; a negative count
    // cannot match.
    const int32_t n = argc >= 5 ? Real_ToInteger<int32_t>(TypedValue_ToReal(args[4])) : -1;
    if (argc < 5 || n != argc - 5) {
        Error_Report("Wrong number of arguments to external_define()", false);
        return;
    }
    if (n > kExternalMaxArguments) {
        Error_Report("DLL functions can have at most 16 arguments", false);
        return;
    }
    bool kinds[kExternalMaxArguments] = {};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t type = Real_ToInteger<int32_t>(TypedValue_ToReal(args[5 + i]));
        // With more than 4 arguments, any type other than 0 is refused, not just the string type
        // 1.
        if (n > 4 && type != 0) {
            Error_Report("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        kinds[i] = type == 1;
    }
    Defined(result, DLL_Define(TextArgument(args[0]), TextArgument(args[1]),
                               Real_ToInteger<int32_t>(TypedValue_ToReal(args[2])), n, kinds,
                               Real_ToInteger<int32_t>(TypedValue_ToReal(args[3])) == 1));
}

// external_defineN: library, name, then N argument types (N <= 4) and the
// result type; from 5 on, only the result type (all arguments numbers).
template <int N>
void F_external_defineN(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    // For N = 2 the types are args[2] and args[3] and the result type is args[4], so 5 arguments
    // are needed. For N = 6 kTyped is 0, the result type is args[2] and 3 are enough.
    constexpr int kTyped = N <= 4 ? N : 0;
    if (argc < 3 + kTyped) {
        result = TypedValue_FromReal(-1);
        return;
    }
    bool kinds[kExternalMaxArguments] = {};
    for (int i = 0; i < kTyped; ++i) kinds[i] = Real_ToInteger<int32_t>(TypedValue_ToReal(args[2 + i])) == 1;
    const bool returnsString = Real_ToInteger<int32_t>(TypedValue_ToReal(args[2 + kTyped])) == 1;
    Defined(result, DLL_Define(TextArgument(args[0]), TextArgument(args[1]), 0, N, kinds, returnsString));
}

void F_external_call(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    if (argc < 1) {
        result = TypedValue_FromReal(0);
        return;
    }
    // One handler serves external_call0 to external_call8, since DLL_Call itself compares the
    // count with the record's.
    DLL_Call(Real_ToInteger<int32_t>(TypedValue_ToReal(args[0])), argc - 1, args + 1, result);
}

void F_external_free(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    // The name is resolved as it was at definition, so that it can equal the path kept in the
    // records.
    if (argc >= 1) DLL_Free(ResolvePath(TextArgument(args[0])).c_str());
    result = TypedValue_FromReal(0);
}

}  // namespace

void InitExternalFunctions() {
    // A game that may not reach outside the runner (the header says so, a game
    // started by another, "-steam") cannot name any of them: a game that does
    // fails its load, as for any name the runner does not have.
    if (Run_ExternalCallsOff()) return;
    // The third value of each row must agree with what its handler reads: 3 plus the typed
    // arguments for external_defineN, N plus the index for external_callN, and -1 for
    // external_define, whose length varies.
    static constexpr BuiltinRow kRows[] = {
        {"external_define", F_external_define, -1, 0},
        {"external_define0", F_external_defineN<0>, 3, 0},
        {"external_define1", F_external_defineN<1>, 4, 0},
        {"external_define2", F_external_defineN<2>, 5, 0},
        {"external_define3", F_external_defineN<3>, 6, 0},
        {"external_define4", F_external_defineN<4>, 7, 0},
        {"external_define5", F_external_defineN<5>, 3, 0},
        {"external_define6", F_external_defineN<6>, 3, 0},
        {"external_define7", F_external_defineN<7>, 3, 0},
        {"external_define8", F_external_defineN<8>, 3, 0},
        {"external_call0", F_external_call, 1, 0},
        {"external_call1", F_external_call, 2, 0},
        {"external_call2", F_external_call, 3, 0},
        {"external_call3", F_external_call, 4, 0},
        {"external_call4", F_external_call, 5, 0},
        {"external_call5", F_external_call, 6, 0},
        {"external_call6", F_external_call, 7, 0},
        {"external_call7", F_external_call, 8, 0},
        {"external_call8", F_external_call, 9, 0},
        {"external_free", F_external_free, 1, 0},
    };
    Function_AddTable(kRows);
}
