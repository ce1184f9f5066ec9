#include "platform/system/Platform_UnsafeText.h"

#include "platform/system/Platform_UrlHost.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>
#include <utf8proc.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <strings.h>
#include <vector>

namespace {

// The code point of the UTF-8 sequence at text[at] and its length; 0 for
// bytes that are not UTF-8 (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, past U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, *code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, *code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, *code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        *code = (*code << 6) | (byte(at + i) & 0x3F);
    }
    if (*code < least || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
    return length;
}

// The text's code points, none of them unsafe and every byte UTF-8.
bool SafeText(const std::string& text) {
    uint32_t code = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = DecodeUtf8(text, at, &code);
        if (length == 0 || Platform_UnsafeCodePoint(code)) return false;
        at += length;
    }
    return true;
}

// A punycode label's code points (the part after "xn--"), as a browser
// decodes them; false when it does not decode (a character no label holds, a
// digit sequence that overflows or runs past U+10FFFF). Host labels are
// short: one longer than any a name may have is refused unread.
bool DecodePunycode(const std::string& label, std::vector<uint32_t>* out) {
    constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    if (label.size() > 252) return false;
    out->clear();
    const size_t delimiter = label.rfind('-');
    size_t at = 0;
    if (delimiter != std::string::npos) {
        for (; at < delimiter; ++at) {
            const auto c = static_cast<unsigned char>(label[at]);
            if (c >= 0x80) return false;
            out->push_back(c);
        }
        ++at;
    }
    const auto adapt = [&](uint32_t delta, uint32_t points, bool first) {
        delta = first ? delta / kDamp : delta / 2;
        delta += delta / points;
        uint32_t k = 0;
        for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) delta /= kBase - kTMin;
        return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
    };
    uint64_t n = 128, i = 0;
    uint32_t bias = 72;
    while (at < label.size()) {
        const uint64_t old = i;
        uint64_t w = 1;
        for (uint32_t k = kBase;; k += kBase) {
            if (at >= label.size()) return false;
            const auto c = static_cast<unsigned char>(label[at++]);
            uint32_t digit;
            if (c >= 'a' && c <= 'z') digit = c - 'a';
            else if (c >= 'A' && c <= 'Z') digit = c - 'A';
            else if (c >= '0' && c <= '9') digit = c - '0' + 26;
            else return false;
            i += digit * w;
            const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
            if (i > 0x7FFFFFFF) return false;
            if (digit < t) break;
            w *= kBase - t;
            if (w > 0x7FFFFFFF) return false;
        }
        const uint64_t points = out->size() + 1;
        bias = adapt(static_cast<uint32_t>(i - old), static_cast<uint32_t>(points), old == 0);
        n += i / points;
        i %= points;
        if (n > 0x10FFFF) return false;
        out->insert(out->begin() + static_cast<std::ptrdiff_t>(i), static_cast<uint32_t>(n));
        ++i;
    }
    return true;
}

// The standard IDNA mapping of a host as a browser's address reader sets it
// (UTS 46, nontransitional: hyphens and lengths not checked, bidirectional
// text and joiners checked), through ICU's tables. False when it refuses the
// host.
bool IcuMappedHost(const std::string& bytes, std::string* mapped) {
    static UIDNA* const mapping = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    // What a browser does not hold against a host: the hyphen rules, empty labels and the lengths
    // a name server would set.
    constexpr uint32_t kNotChecked = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                     UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    if (mapping == nullptr || bytes.size() > size_t(INT32_MAX / 4)) return false;
    std::string out(bytes.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uidna_nameToASCII_UTF8(mapping, bytes.data(), int32_t(bytes.size()), out.data(),
                                            int32_t(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
        out.assign(size_t(length), '\0');
        info = UIDNA_INFO_INITIALIZER;
        status = U_ZERO_ERROR;
        length = uidna_nameToASCII_UTF8(mapping, bytes.data(), int32_t(bytes.size()), out.data(),
                                        int32_t(out.size()), &info, &status);
    }
    if (U_FAILURE(status) || length < 0 || size_t(length) > out.size()) return false;
    if ((uint32_t(info.errors) & ~kNotChecked) != 0) return false;
    out.resize(size_t(length));
    *mapped = out;
    return true;
}

// Whether ICU's tables cannot judge the code point as a browser with newer
// tables does: unassigned in the Unicode version ICU was built with (a letter
// assigned since is a browser's host letter as any other), or refused by the
// IDNA status of that version where the tables of Unicode 15.1 take it (U+1806
// MONGOLIAN TODO SOFT HYPHEN).
bool UnknownToTables(UChar32 code) {
    if (!u_isdefined(code)) return true;
#if U_ICU_VERSION_MAJOR_NUM < 74
    if (code == 0x1806) return true;
#endif
    return false;
}

// A code point the mapping keeps as it is, of the same direction as `code`,
// that neither composes nor changes case and joins with nothing: what stands
// for a code point the tables do not know while the mapping checks the rest of
// the host (its other code points, each label's direction, its joiners). None
// (0) for a direction without one, or for what would be ignored in a host
// (an unassigned code point reserved as default-ignorable is so already).
UChar32 StandIn(UChar32 code) {
    if (u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return 0;
    switch (u_charDirection(code)) {
        case U_LEFT_TO_RIGHT: return 0x4E00;
        case U_RIGHT_TO_LEFT: return 0x05D0;
        case U_RIGHT_TO_LEFT_ARABIC: return 0x0621;
        case U_EUROPEAN_NUMBER_TERMINATOR: return 0x20AC;
        case U_OTHER_NEUTRAL: return 0x00A1;
        default: return 0;
    }
}

// The host as a browser maps it before it splits it into labels: the standard
// IDNA mapping, which folds case, turns fullwidth and other compatibility forms
// into their letters (U+FF58 and U+2179 into "x", U+FF0D into "-") and the
// ideographic full stops (U+3002, U+FF0E, U+FF61) into dots, with each label
// beyond ASCII as punycode. Symbols, emoji, dash punctuation and labels with
// hyphens at their edges or in places 3 and 4 are a browser's hosts too, so
// they are mapped, not refused. An ASCII host maps to itself but for case,
// which the label rule does not mind, so only one beyond ASCII is mapped.
// False when the mapping refuses the host (a character it disallows, an "xn--"
// label that does not decode, a label that breaks the checks a browser keeps):
// a host not read as a browser reads it is not one that can be judged.
//
// ICU's tables may be older than a browser's. A host they refuse only for code
// points they do not know is judged as its ASCII form would be, whose punycode
// labels are judged by their code points: each such code point is safe (the
// text was checked whole), and the rest of the host, each one replaced by its
// stand-in, is mapped and checked as any host is.
bool MappedHost(const std::string& bytes, std::string* mapped) {
    bool ascii = true;
    for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        *mapped = bytes;
        return true;
    }
    if (IcuMappedHost(bytes, mapped)) return true;
    std::string known;
    bool replaced = false;
    uint32_t code = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = DecodeUtf8(bytes, at, &code);
        if (length == 0) return false;
        if (UnknownToTables(UChar32(code))) {
            const UChar32 standIn = StandIn(UChar32(code));
            if (standIn == 0) return false;
            char encoded[U8_MAX_LENGTH];
            int32_t used = 0;
            U8_APPEND_UNSAFE(encoded, used, standIn);
            known.append(encoded, size_t(used));
            replaced = true;
        } else {
            known.append(bytes, at, length);
        }
        at += length;
    }
    return replaced && IcuMappedHost(known, mapped);
}

// A host as a browser reads it (its escapes already decoded): its bytes
// UTF-8 and safe, and, once mapped as a browser maps it, each "xn--" label
// decoding to safe code points.
bool SafeHost(const std::string& given) {
    if (!SafeText(given)) return false;
    std::string bytes;
    if (!MappedHost(given, &bytes)) return false;
    std::vector<uint32_t> points;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('.', start);
        if (end == std::string::npos) end = bytes.size();
        if (end - start >= 4 && strncasecmp(bytes.c_str() + start, "xn--", 4) == 0) {
            if (!DecodePunycode(bytes.substr(start + 4, end - start - 4), &points)) return false;
            for (uint32_t code : points)
                if (Platform_UnsafeCodePoint(code) || (code >= 0xD800 && code <= 0xDFFF)) return false;
        }
        start = end + 1;
    }
    return true;
}

// Whether every host the text names as an address, read as a browser reads
// it, is safe.
bool SafeHosts(const std::string& text) {
    for (const std::string& host : Platform_AddressHosts(text))
        if (!SafeHost(host)) return false;
    return true;
}

}  // namespace

bool Platform_UnsafeCodePoint(uint32_t code) {
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) return true;
    if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return true;
    return code <= 0x10FFFF && utf8proc_category(static_cast<utf8proc_int32_t>(code)) == UTF8PROC_CATEGORY_CF;
}

bool Platform_HoldsUnsafeCharacter(const std::string& text) { return !SafeText(text) || !SafeHosts(text); }
