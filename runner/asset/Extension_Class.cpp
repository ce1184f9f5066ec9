/*
 * Holds the sizing and lookup code for the nested records of an extension package, its files and
 * their functions and constants. Resizing keeps the entries below the new count and gives the rest
 * default values. Lookups walk files and functions in order, and the pointer they return stays
 * owned by the file's list, so shrinking that list past the function leaves the pointer dangling.
 */
#include "asset/Extension_Class.h"

#include <algorithm>

#include "core/Common_Random.h"

namespace {

// Shrinks or grows a record list to n entries of new default records.
template <typename T>
void Resize(std::vector<std::unique_ptr<T>>& list, int32_t n) {
    // A negative count becomes 0 before the cast. Cast directly, -1 would turn into a huge size_t
    // and the loop below would add entries until memory ran out.
    const size_t count = static_cast<size_t>(std::max(n, 0));
    if (list.size() > count) list.resize(count);
    while (list.size() < count) list.push_back(std::make_unique<T>());
}

}  // namespace

CExtensionFunction::CExtensionFunction() { std::fill(std::begin(argumentTypes), std::end(argumentTypes), EXTENSION_TYPE_NUMBER); }

int32_t CExtensionFunction::GetArgumentType(int32_t index) const {
    if (index < 0 || index >= kExtensionArgumentSlots) return EXTENSION_TYPE_NUMBER;
    return argumentTypes[index];
}

void CExtensionFunction::SetArgumentType(int32_t index, int32_t type) {
    if (index >= 0 && index < kExtensionArgumentSlots) argumentTypes[index] = type;
}

void CExtensionFile::SetFunctionCount(int32_t n) { Resize(functions, n); }
void CExtensionFile::SetConstantCount(int32_t n) { Resize(constants, n); }

const CExtensionFunction* CExtensionFile::FindFunction(const char* name) const {
    for (const auto& function : functions)
        if (function != nullptr && function->name == name) return function.get();
    return nullptr;
}

CExtensionPackage::CExtensionPackage() : folder("temp" + std::to_string(Random_Int(999))) {}

void CExtensionPackage::SetFileCount(int32_t n) { Resize(files, n); }

const CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
    for (const auto& file : files) {
        if (file == nullptr) continue;
        if (const CExtensionFunction* found = file->FindFunction(name)) return found;
    }
    return nullptr;
}
