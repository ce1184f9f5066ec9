/*
 * Builds string values around a reference-counted holder. Text_MakeBlock asks the bound, then
 * makes the block and puts it in the value; the two makers fill such a block in a separate value
 * and swap it in at the end. Text_Adopt instead wraps a block that already exists.
 */
#include "core/Text_Make.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Watch_Output.h"

namespace {

// The value holds `holder` (one reference, passed on).
void HoldText(TypedValue& value, RefString* holder) {
    // Must come before the fields are overwritten, since they tell what there is to release.
    TypedValue_Release(value);
    value.flags = 0;
    value.kind = VALUE_STRING;
    value.i64 = 0;
    value.str = holder;
}

}  // namespace

// The value's former content is released on success, so a caller whose source may lie in that text
// must build in another value, as the makers below do.
char* Text_MakeBlock(TypedValue& value, size_t bytes, const char* maker) {
    if (!Text_Fits(bytes, maker)) {
        TypedValue_SetString(value, "");
        return nullptr;
    }
    RefString* holder = new RefString();
    holder->InitWithLength(bytes);  // within the bound: always made
    HoldText(value, holder);
    return holder->text;
}

void Text_EndAtZero(TypedValue& value) {
    if (value.Kind() != VALUE_STRING || value.str == nullptr || value.str->text == nullptr) return;
    const void* zero = std::memchr(value.str->text, 0, size_t(value.str->length));
    // Only the recorded length shrinks; the block keeps its size.
    if (zero != nullptr) value.str->length = static_cast<int32_t>(static_cast<const char*>(zero) - value.str->text);
}

// The bytes may belong to the value's own text: the new text is made apart
// and takes the value's place once written.
bool Text_MakeFromBytes(TypedValue& value, const char* bytes, size_t length, const char* maker) {
    if (bytes == nullptr) length = 0;
    if (length > 0) {
        const void* zero = std::memchr(bytes, 0, length);
        // Cut before the block is made, so it gets the exact size: five bytes with a 0 at index 2
        // make a text of 2.
        if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    }
    TypedValue made = TypedValue_Undefined();
    char* block = Text_MakeBlock(made, length, maker);
    if (block != nullptr && length > 0) std::memcpy(block, bytes, length);
    TypedValue_Release(value);
    value = made;
    // After a refusal the value holds the empty text, not its old content.
    return block != nullptr;
}

bool Text_MakeFromPieces(TypedValue& value, const std::string_view* pieces, size_t count, const char* maker) {
    size_t total = 0;
    // Once saturated the total stays at the largest size_t, which the bound then refuses.
    for (size_t i = 0; i < count; ++i) total = Text_AddBytes(total, pieces[i].size());
    TypedValue made = TypedValue_Undefined();
    char* block = Text_MakeBlock(made, total, maker);
    if (block != nullptr) {
        for (size_t i = 0; i < count; ++i) {
            if (!pieces[i].empty()) std::memcpy(block, pieces[i].data(), pieces[i].size());
            block += pieces[i].size();
        }
        // A 0 inside the pieces is looked for only after joining, so the block may be larger than
        // the text.
        Text_EndAtZero(made);
    }
    TypedValue_Release(value);
    value = made;
    return block != nullptr;
}

// No bound is asked here, so length must already fit the holder's 32-bit field.
void Text_Adopt(TypedValue& value, char* text, size_t length) {
    Watch_CountMade(length);  // made outside the holder's own makers: counted here, as they count theirs
    RefString* holder = new RefString();
    holder->text = text;
    // This one reference is the one HoldText hands to the value.
    holder->refCount = 1;
    holder->length = static_cast<int32_t>(length);
    HoldText(value, holder);
}
