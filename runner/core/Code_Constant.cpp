/*
 * Keeps named constants in two parallel arrays, names and values, that share one index and one
 * count, and resolves asset names to numbers. Additions append to the end, and lookups scan from
 * the end, so a later entry hides an earlier one of the same name. Names defined by text pass
 * through trimming and validation before they reach the same append. Asset lookup asks the
 * registered finders first and falls back to the constants, so an asset hides a constant of its
 * name.
 */
#include "core/Code_Constant.h"

#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"

int32_t g_ConstantCount = 0;
char** g_ConstantNames = nullptr;
TypedValue* g_ConstantValues = nullptr;


namespace {

constexpr const char* kSourceTag = "Files/Code/Code_Constant";

TAssetFind g_AssetFinders[ASSET_FIND_KIND_COUNT] = {};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // Equal only when both texts ended together: "ab" against "abc" stops with '\0' against 'c'
    // and fails.
    return *a == *b;
}

// A byte is blank when, read as a signed byte, it is 32 or below (so bytes
// 128 to 255 count as blank as well).
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

}  // namespace

void Constant_Add(const char* name, const TypedValue& value) {
    const int32_t index = g_ConstantCount;
    // Both arrays grow by exactly one entry: additions are rare and happen
    // during start-up only.
    g_ConstantNames = static_cast<char**>(MemoryManager::Realloc(
        g_ConstantNames, sizeof(char*) * static_cast<size_t>(index + 1), kSourceTag, __LINE__));
    g_ConstantValues = static_cast<TypedValue*>(MemoryManager::Realloc(
        g_ConstantValues, sizeof(TypedValue) * static_cast<size_t>(index + 1), kSourceTag, __LINE__));
    const char* text = name != nullptr ? name : "";
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, kSourceTag, __LINE__, false));
    std::memcpy(copy, text, length + 1);
    g_ConstantNames[index] = copy;
    // The grown slot holds no constructed value yet, so it is reset to a valid empty one before
    // Assign treats it as a target.
    TypedValue_Reset(g_ConstantValues[index]);
    g_ConstantValues[index].Assign(value);
    // Raised last, once both arrays hold a complete entry at index.
    g_ConstantCount = index + 1;
}

void Constant_AddReal(const char* name, double value) { Constant_Add(name, TypedValue_FromReal(value)); }

bool Constant_IsValidName(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    if (!IsLetter(text[0]) && text[0] != '_') return false;
    for (const char* p = text + 1; *p != '\0'; ++p)
        if (!IsLetter(*p) && !IsDigit(*p) && *p != '_') return false;
    return true;
}

// The answer points into the value array: a later Constant_Add may move that array and
// Constants_Free releases it, so use or copy the value before either runs.
const TypedValue* Constant_Find(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = g_ConstantCount - 1; i >= 0; --i)
        if (EqualsIgnoringCase(g_ConstantNames[i], name)) return &g_ConstantValues[i];
    return nullptr;
}

const TypedValue* Constant_FindExact(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = g_ConstantCount - 1; i >= 0; --i)
        if (std::strcmp(g_ConstantNames[i], name) == 0) return &g_ConstantValues[i];
    return nullptr;
}

bool Constant_Define(const char* text, const char* /*valueText*/, std::string* failure) {
    const char* start = text != nullptr ? text : "";
    const char* end = start + std::strlen(start);
    while (start < end && IsBlank(*start)) ++start;
    while (end > start && IsBlank(end[-1])) --end;
    char name[1024];
    // At most 1023 bytes are copied, leaving room for the terminator; a 1024-byte name is cut to
    // 1023, and the length comparison below then rejects it.
    const size_t length = static_cast<size_t>(end - start) < sizeof name - 1 ? static_cast<size_t>(end - start)
                                                                               : sizeof name - 1;
    std::memcpy(name, start, length);
    name[length] = '\0';
    // A name longer than the buffer is never valid as cut: check the full length.
    if (static_cast<size_t>(end - start) != length || !Constant_IsValidName(name)) {
        // The fixed wording takes 29 bytes, so with a 1023-byte name and the terminator the
        // message needs 1053 of these 1056 bytes.
        char message[1024 + 32];
        std::snprintf(message, sizeof message, "Constant name %s  is not valid.", name);
        if (failure != nullptr) *failure = message;
        return false;
    }
    // The value text is not interpreted: every defined constant is real 0.
    Constant_AddReal(name, 0.0);
    return true;
}

bool Code_Constant_Prepare(const char* const* names, const char* const* valueTexts, int32_t count,
                           std::string* failure) {
    // Names defined before a failing one stay in the table.
    for (int32_t i = 0; i < count; ++i)
        if (!Constant_Define(names[i], valueTexts != nullptr ? valueTexts[i] : nullptr, failure)) return false;
    return true;
}

void Constants_Free() {
    for (int32_t i = 0; i < g_ConstantCount; ++i) {
        MemoryManager::Free(g_ConstantNames[i]);
        TypedValue_Free(g_ConstantValues[i]);
    }
    if (g_ConstantNames != nullptr) MemoryManager::Free(g_ConstantNames);
    if (g_ConstantValues != nullptr) MemoryManager::Free(g_ConstantValues);
    // Null pointers and a zero count let the next Constant_Add start afresh; the asset finders
    // stay registered.
    g_ConstantNames = nullptr;
    g_ConstantValues = nullptr;
    g_ConstantCount = 0;
}

void Asset_SetFinder(AssetFindKind kind, TAssetFind find) {
    if (kind < 0 || kind >= ASSET_FIND_KIND_COUNT) return;
    g_AssetFinders[kind] = find;
}

TAssetFind Asset_GetFinder(AssetFindKind kind) {
    return kind >= 0 && kind < ASSET_FIND_KIND_COUNT ? g_AssetFinders[kind] : nullptr;
}

bool Asset_GetIndex(const char* name, TypedValue* result) {
    // Releases what the result held before it is overwritten; from here a failed lookup leaves
    // real -1.
    TypedValue_Free(*result);
    *result = TypedValue_FromReal(-1.0);
    if (name == nullptr) return false;
    // Array order is the enum order, so a sprite wins over an object of the same name. Index 0
    // counts as found.
    for (TAssetFind find : g_AssetFinders) {
        if (find == nullptr) continue;
        const int32_t index = find(name);
        if (index >= 0) {
            *result = TypedValue_FromReal(index);
            return true;
        }
    }
    const TypedValue* value = Constant_FindExact(name);
    if (value == nullptr) return false;
    result->Assign(*value);
    return true;
}
