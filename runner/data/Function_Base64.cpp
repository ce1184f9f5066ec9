#include "data/Function_Base64.h"

#include <cstring>
#include <vector>

#include "core/Function.h"
#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "data/Base64.h"

namespace {

// base64_encode (text): the Base64 form of the text's bytes.
BUILTIN_DEFINITION(base64_encode) {
    const char* text = QBGetString(args, 0);
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    // A third longer than the text: refused before it is made when past the bound of a text.
    // Encoded straight into the text made.
    TypedValue made = TypedValue_Undefined();
    if (char* encoded = Text_MakeBlock(made, Base64_EncodedSize(length) - 1)) Base64_Encode(text, length, encoded);
    TypedValue_Release(result);
    result = made;
}

// base64_decode (text): the decoded bytes as a text, up to the first zero byte among them.
BUILTIN_DEFINITION(base64_decode) {
    const char* text = QBGetString(args, 0);
    if (text == nullptr) text = "";
    std::vector<char> bytes(std::strlen(text) / 4 * 3 + 4);
    Base64_Decode(text, bytes.size(), bytes.data(), true);
    TypedValue_SetString(result, bytes.data());
}

}  // namespace

void InitBase64Functions() {
    static constexpr BuiltinRow kRows[] = {
        {"base64_encode", F_base64_encode, 1, 0, READS_ONLY},
        {"base64_decode", F_base64_decode, 1, 0, READS_ONLY},
    };
    Function_AddTable(kRows);
}
