/*
 * Computes MD5 and SHA-1 digests of strings and files for scripts. Each built-in fetches its
 * argument through DigestArgument, runs the bytes through a digest type and stores the hexadecimal
 * text as its result. Md5Digest and Sha1Digest have the same shape, a constructor, Add and Finish,
 * and the templates DigestBytes and DigestFile rely on nothing else. Strings are hashed either as
 * 16-bit units or as their stored bytes, so one text has different digests in the two forms.
 */
#include "services/Function_Digest.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/Common_Utf8.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "data/MD5.h"
#include "data/SHA1.h"

namespace {

// The 16-bit form of a text: each character's code point as two little-endian bytes.
std::vector<uint8_t> DigestUtf16Bytes(const char* text) {
    std::vector<uint8_t> bytes;
    const char* cursor = text;
    while (*cursor != '\0') {
        // Moves the cursor past the character it decodes, which is what ends the loop at the
        // terminator; the terminator itself is not hashed.
        const uint16_t c = Utf8_DecodeNext(&cursor);
        // Low byte first: "A" (U+0041) gives 41 00 and the euro sign (U+20AC) gives AC 20.
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

// Good for one digest: Finish closes the context, so it comes once, after the last Add.
struct Md5Digest {
    Md5Context context;
    Md5Digest() { Md5Init(&context); }
    void Add(const void* bytes, size_t length) { Md5Update(&context, bytes, length); }
    std::string Finish() {
        // 16 digest bytes make 32 hex digits, plus the terminator.
        char hex[33];
        Md5Final(&context);
        Md5_HexText(&context, hex);
        return hex;
    }
};

struct Sha1Digest {
    Sha1Context context;
    Sha1Digest() { Sha1Init(&context); }
    void Add(const void* bytes, size_t length) { Sha1Input(&context, bytes, length); }
    std::string Finish() {
        // 20 digest bytes make 40 hex digits, plus the terminator.
        char hex[41];
        // Unlike the MD5 side, closing can fail here, and the text is then empty.
        if (Sha1Result(&context) == 0) return "";
        Sha1_HexText(&context, hex);
        return hex;
    }
};

// Turns a null text into an empty one, because the callers walk it or build a std::string from it,
// and neither may be given null.
const char* DigestArgument(TypedValue* args) {
    const char* text = QBGetString(args, 0);
    return text != nullptr ? text : "";
}

// A file of the save area is read in pieces, so a large file needs no buffer of
// its size; one of the program area comes whole from the file layer. A file
// that cannot be read gives the empty text.
template <class Digest>
std::string DigestFile(const char* name) {
    Digest digest;
    // The save area wins over a program file of the same name. Once the file is found there, a
    // failure to map or open it gives the empty text without trying the other area.
    if (SaveFile_Exists(name)) {
        char path[2048];
        if (!SaveFile_MapPath(path, sizeof path, name)) return "";
        FILE* file = FOpenUtf8(path, "rb");
        if (file == nullptr) return "";
        uint8_t piece[2048];
        bool failed = false;
        for (;;) {
            // A count of 0 means either the end or an error, so ferror decides. A file of 5000
            // bytes comes as 2048, 2048, 904 and then 0.
            const size_t got = std::fread(piece, 1, sizeof piece, file);
            if (got == 0) {
                failed = std::ferror(file) != 0;
                break;
            }
            digest.Add(piece, got);
        }
        std::fclose(file);
        // After a read error the digest covers only part of the file, so it is thrown away.
        return failed ? "" : digest.Finish();
    }
    if (!BundleFile_Exists(name)) return "";
    int32_t size = 0;
    uint8_t* bytes = BundleFile_ReadFile(name, &size);
    if (bytes == nullptr) return "";
    digest.Add(bytes, static_cast<size_t>(size));
    // The buffer is this function's to release, and only after Add has read it.
    MemoryManager::Free(bytes);
    return digest.Finish();
}

// An empty text is still run through the digest, whereas an unreadable file never reaches Finish.
template <class Digest>
std::string DigestBytes(const void* bytes, size_t length) {
    Digest digest;
    digest.Add(bytes, length);
    return digest.Finish();
}

BUILTIN_DEFINITION(md5_string_unicode) {
    const std::vector<uint8_t> bytes = DigestUtf16Bytes(DigestArgument(args));
    TypedValue_SetString(result, DigestBytes<Md5Digest>(bytes.data(), bytes.size()).c_str());
}

BUILTIN_DEFINITION(md5_string_utf8) {
    const std::string text = DigestArgument(args);
    TypedValue_SetString(result, DigestBytes<Md5Digest>(text.data(), text.size()).c_str());
}

BUILTIN_DEFINITION(md5_file) { TypedValue_SetString(result, DigestFile<Md5Digest>(DigestArgument(args)).c_str()); }

BUILTIN_DEFINITION(sha1_string_unicode) {
    const std::vector<uint8_t> bytes = DigestUtf16Bytes(DigestArgument(args));
    TypedValue_SetString(result, DigestBytes<Sha1Digest>(bytes.data(), bytes.size()).c_str());
}

BUILTIN_DEFINITION(sha1_string_utf8) {
    const std::string text = DigestArgument(args);
    TypedValue_SetString(result, DigestBytes<Sha1Digest>(text.data(), text.size()).c_str());
}

BUILTIN_DEFINITION(sha1_file) { TypedValue_SetString(result, DigestFile<Sha1Digest>(DigestArgument(args)).c_str()); }

}  // namespace

void InitDigestFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"md5_string_unicode", F_md5_string_unicode, 1, 0, READS_ONLY},
        {"md5_string_utf8", F_md5_string_utf8, 1, 0, READS_ONLY},
        {"md5_file", F_md5_file, 1, 0},
        {"sha1_string_unicode", F_sha1_string_unicode, 1, 0, READS_ONLY},
        {"sha1_string_utf8", F_sha1_string_utf8, 1, 0, READS_ONLY},
        {"sha1_file", F_sha1_file, 1, 0},
    };
    Function_AddTable(kRows);
}
