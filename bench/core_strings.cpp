// Strings: appends, replace-all, search and case mapping against std::string.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchTiming.h"
#include "core/Function_String.h"
#include "core/TypedValue.h"
#include "core/ValueOperators.h"

namespace {

TypedValue Text(const std::string& s) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_SetString(v, s.c_str());
    return v;
}

void Call(TBuiltinFunction f, std::initializer_list<TypedValue> in, TypedValue& result) {
    TypedValue args[4];
    int n = 0;
    for (const TypedValue& v : in) args[n++] = v;
    TypedValue_Free(result);
    f(result, nullptr, nullptr, n, args);
}

void Appends(long n) {
    TypedValue piece = Text("piece-");
    const std::string pieceText = "piece-";
    const bench::Pair t = bench::Compare([&] {
        TypedValue s = Text("");
        for (long i = 0; i < n; ++i) s.AddAssign(piece);
        bench::Keep(s);
        TypedValue_Free(s);
    },
        [&] {
        std::string s;
        for (long i = 0; i < n; ++i) s += pieceText;
        bench::Keep(s);
    });
    bench::LinePerItem("s += piece (per append)", n, t.ours, t.reference, static_cast<double>(n));
    TypedValue_Free(piece);
}

// s = s + piece: the sum is stored back into the string it started from, as
// compiled code does for that statement. The reference builds the same text
// with std::string's own rvalue sum (s = std::move(s) + piece), which reuses s.
void SumsAssignedBack(long n) {
    TypedValue piece = Text("piece-");
    const std::string pieceText = "piece-";
    const bench::Pair t = bench::Compare([&] {
        TypedValue s = Text("");
        for (long i = 0; i < n; ++i) TypedValue_Add(s, s, piece);
        bench::Keep(s);
        TypedValue_Free(s);
    },
        [&] {
        std::string s;
        for (long i = 0; i < n; ++i) s = std::move(s) + pieceText;
        bench::Keep(s);
    });
    bench::LinePerItem("s = s + piece (per append)", n, t.ours, t.reference, static_cast<double>(n));
    TypedValue_Free(piece);
}

void ReplaceAll(long bytes) {
    std::string text;
    while (static_cast<long>(text.size()) < bytes) text += "abcdefghi,";
    const long matches = static_cast<long>(text.size() / 10);
    TypedValue subject = Text(text), needle = Text(","), with = Text(";;"), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] { Call(F_string_replace_all, {subject, needle, with}, result); },
        [&] {
        std::string out;
        size_t at = 0;
        for (size_t hit; (hit = text.find(',', at)) != std::string::npos; at = hit + 1) {
            out.append(text, at, hit - at);
            out += ";;";
        }
        out.append(text, at);
        bench::Keep(out);
    });
    bench::LinePerItem("string_replace_all, a match per 10 bytes", bytes, t.ours, t.reference, static_cast<double>(matches));
    TypedValue_Free(subject), TypedValue_Free(needle), TypedValue_Free(with), TypedValue_Free(result);
}

void Pos(long bytes) {
    std::string text(static_cast<size_t>(bytes), 'a');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    text += "needle!";
    TypedValue subject = Text(text), needle = Text("needle!"), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] { Call(F_string_pos, {needle, subject}, result); },
        [&] { bench::Keep(text.find("needle!")); });
    bench::LineThroughput("string_pos, match at the end", bytes, t.ours, t.reference, static_cast<double>(bytes));
    TypedValue_Free(subject), TypedValue_Free(needle), TypedValue_Free(result);
}

void Upper(long bytes) {
    std::string text(static_cast<size_t>(bytes), 'a');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 7 ? 'a' + i % 26 : ' ');
    TypedValue subject = Text(text), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] { Call(F_string_upper, {subject}, result); },
        [&] {
        std::string out(text.size(), '\0');
        std::transform(text.begin(), text.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
        bench::Keep(out);
    });
    bench::LineThroughput("string_upper, ASCII text", bytes, t.ours, t.reference, static_cast<double>(bytes));
    TypedValue_Free(subject), TypedValue_Free(result);
}

// Many calls on short texts: what a call costs besides the bytes.
void UpperShort(long calls) {
    const std::string text = "Player One";
    TypedValue subject = Text(text), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] {
        for (long i = 0; i < calls; ++i) Call(F_string_upper, {subject}, result);
    },
        [&] {
        for (long i = 0; i < calls; ++i) {
            std::string out(text.size(), '\0');
            std::transform(text.begin(), text.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
            bench::Keep(out);
        }
    });
    bench::LinePerItem("string_upper of a 10-byte text (per call)", calls, t.ours, t.reference, static_cast<double>(calls));
    TypedValue_Free(subject), TypedValue_Free(result);
}

// ---- Mixed UTF-8, as a game's texts in other languages are ------------------

// Words of the languages a game is translated into: mostly ASCII letters with
// accented ones (two bytes), Cyrillic and Greek (two bytes a letter) and
// Japanese (three bytes a character).
const char* const kWords[] = {
    "joueur", "numéro", "gagné", "manche", "début", "réglages", "Größe", "Spieler", "überspringen", "Schlüssel",
    "niño", "señal", "¿listo?", "acción", "pontuação", "última", "Игрок", "победил", "раунд", "счёт", "Ελλάδα",
    "παίκτης", "プレイヤー", "勝利", "ラウンド", "score", "level", "bonus", "ÉTÉ", "ÇA", "Ärger", "ÑANDÚ", "ЁЖИК",
};

// `count` texts of about `bytes` bytes each, words drawn in a shuffled order.
std::vector<std::string> MixedTexts(long bytes, int count, uint32_t seed) {
    std::vector<std::string> texts;
    for (int t = 0; t < count; ++t) {
        std::string text;
        while (static_cast<long>(text.size()) < bytes) {
            seed = seed * 1664525u + 1013904223u;
            text += kWords[(seed >> 8) % std::size(kWords)];
            text += ' ';
        }
        texts.push_back(text);
    }
    return texts;
}

// Characters before byte `end` of well-formed UTF-8: the bytes that do not continue a sequence.
size_t CharactersBefore(std::string_view text, size_t end) {
    size_t count = 0;
    for (size_t i = 0; i < end; ++i) count += (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80;
    return count;
}

// The reference search: the byte search, then the characters before the match counted.
__attribute__((noinline)) long CountingSearch(std::string_view needle, std::string_view text) {
    const size_t at = text.find(needle);
    return at == std::string_view::npos ? 0 : static_cast<long>(CharactersBefore(text, at)) + 1;
}

// The calls' (needle, text) pairs, drawn as a game's searches fall: the
// texts in a shuffled order, each needle half the time a word of its text
// (at any place in it) and otherwise any word, most of them then absent.
std::vector<std::pair<uint32_t, uint32_t>> SearchPairs(const std::vector<std::string>& texts,
                                                        const std::vector<std::string>& needles, uint32_t seed) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (int round = 0; round < 64; ++round) {
        std::vector<uint32_t> order(texts.size());
        for (uint32_t t = 0; t < order.size(); ++t) order[t] = t;
        for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[next() % k]);
        for (uint32_t t : order) {
            uint32_t needle = next() % static_cast<uint32_t>(needles.size());
            if (next() % 2 == 0) {
                std::vector<std::string_view> words;
                std::string_view rest = texts[t];
                for (size_t space; (space = rest.find(' ')) != std::string_view::npos; rest.remove_prefix(space + 1))
                    words.push_back(rest.substr(0, space));
                const std::string_view word = words[next() % words.size()];
                needle = static_cast<uint32_t>(std::find(needles.begin(), needles.end(), word) - needles.begin());
            }
            pairs.emplace_back(needle, t);
        }
    }
    return pairs;
}

// One row of a search: `Ours` called as a game calls it, with a needle and
// a text of the pairs in turn (their number a power of two), against
// `Reference` on the same pairs; the sums of their answers must agree.
template <TBuiltinFunction Ours, long (*Reference)(std::string_view, std::string_view)>
void SearchRow(const char* name, const char* work, long bytes, const std::vector<std::string>& texts,
               const std::vector<std::string>& needles, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    const size_t pairMask = pairs.size() - 1;
    std::vector<TypedValue> textValues, needleValues;
    for (const std::string& t : texts) textValues.push_back(Text(t));
    for (const std::string& n : needles) needleValues.push_back(Text(n));
    const long calls = std::max(2000L, 20000000L / std::max(bytes, 16L));
    TypedValue result = TypedValue_Undefined();
    double oursSum = 0, referenceSum = 0;
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < calls; ++i) {
                const auto [n, x] = pairs[size_t(i) & pairMask];
                TypedValue args[2] = {needleValues[n], textValues[x]};
                Ours(result, nullptr, nullptr, 2, args);
                sum += result.real;
            }
            oursSum = sum;
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < calls; ++i) {
                const auto [n, x] = pairs[size_t(i) & pairMask];
                sum += double(Reference(needles[n], texts[x]));
            }
            referenceSum = sum;
        });
    if (oursSum != referenceSum) std::fprintf(stderr, "%s answers differ: %g against %g\n", name, oursSum, referenceSum);
    bench::LinePerItem(work, bytes, t.ours, t.reference, static_cast<double>(calls));
    for (TypedValue& v : textValues) TypedValue_Free(v);
    for (TypedValue& v : needleValues) TypedValue_Free(v);
}

// string_pos of words (found at any place, or absent) in texts of mixed
// UTF-8, each call another text and another word.
void PosMixed(long bytes) {
    constexpr int kTexts = 64;
    const std::vector<std::string> texts = MixedTexts(bytes, kTexts, static_cast<uint32_t>(bytes));
    std::vector<std::string> needles;
    for (const char* w : kWords) needles.push_back(w);
    needles.push_back("absent");
    needles.push_back("ничего");
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = SearchPairs(texts, needles, static_cast<uint32_t>(bytes) * 5 + 1);
    SearchRow<F_string_pos, CountingSearch>("string_pos", "string_pos, mixed UTF-8 (per call)", bytes, texts, needles,
                                            pairs);
}

// The reference count: the byte search from one character after each match
// start (matches may overlap), on well-formed text.
__attribute__((noinline)) long CountingMatches(std::string_view needle, std::string_view text) {
    long count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at)) {
        ++count;
        ++at;
        while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return count;
}

// string_count of the same words in the same texts as PosMixed; with
// `letters`, of one character instead (the spaces between words, a letter in
// or outside ASCII, a comma that no text holds), as a game counts words or
// a letter's uses.
void CountMixed(long bytes, bool letters = false) {
    constexpr int kTexts = 64;
    const std::vector<std::string> texts = MixedTexts(bytes, kTexts, static_cast<uint32_t>(bytes));
    std::vector<std::string> needles;
    if (letters) {
        for (const char* c : {" ", "e", "r", "\xC3\xA9", "\xD0\xB8", "\xE3\x83\xAC", ","}) needles.push_back(c);
    } else {
        for (const char* w : kWords) needles.push_back(w);
        needles.push_back("absent");
        needles.push_back("ничего");
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    if (letters) {
        uint32_t seed = static_cast<uint32_t>(bytes) * 7 + 3;
        for (int i = 0; i < 64 * kTexts; ++i) {
            seed = seed * 1664525u + 1013904223u;
            pairs.emplace_back((seed >> 8) % needles.size(), (seed >> 20) % kTexts);
        }
    } else {
        pairs = SearchPairs(texts, needles, static_cast<uint32_t>(bytes) * 5 + 1);
    }
    SearchRow<F_string_count, CountingMatches>(
        "string_count", letters ? "string_count of a character, mixed UTF-8" : "string_count, mixed UTF-8 (per call)",
        bytes, texts, needles, pairs);
}

// The reference case mapping: one pass, each character decoded, mapped by
// the C library's towupper_l / towlower_l and encoded into a new string.
__attribute__((noinline)) std::string MapOnePass(std::string_view text, bool upper, locale_t locale) {
    std::string out;
    out.resize(text.size() + text.size() / 2 + 3);
    char* w = out.data();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    while (p < end) {
        uint32_t c = *p;
        if (c < 0x80) {
            ++p;
        } else if ((c & 0x20) == 0) {
            c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else {
            c = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            p += 3;
        }
        c = upper ? towupper_l(c, locale) : towlower_l(c, locale);
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *w++ = static_cast<char>(0xC0 | (c >> 6));
            *w++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *w++ = static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
            *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

// string_upper and string_lower of mixed UTF-8 texts, another text each call.
void CaseMixed(long bytes, bool upper) {
    constexpr int kTexts = 64;
    const std::vector<std::string> texts = MixedTexts(bytes, kTexts, static_cast<uint32_t>(bytes) * 3 + upper);
    std::vector<TypedValue> values;
    for (const std::string& t : texts) values.push_back(Text(t));
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const long calls = std::max(1000L, 4000000L / bytes);
    TBuiltinFunction f = upper ? F_string_upper : F_string_lower;
    TypedValue result = TypedValue_Undefined();
    size_t oursBytes = 0, referenceBytes = 0;
    const bench::Pair t = bench::Compare(
        [&] {
            size_t sum = 0;
            for (long i = 0; i < calls; ++i) {
                Call(f, {values[size_t(i) % kTexts]}, result);
                sum += size_t(result.str->length);
            }
            oursBytes = sum;
        },
        [&] {
            size_t sum = 0;
            for (long i = 0; i < calls; ++i) sum += MapOnePass(texts[size_t(i) % kTexts], upper, locale).size();
            referenceBytes = sum;
        });
    if (oursBytes != referenceBytes)
        std::fprintf(stderr, "case mapping lengths differ: %zu against %zu\n", oursBytes, referenceBytes);
    bench::LinePerItem(upper ? "string_upper, mixed UTF-8 (per call)" : "string_lower, mixed UTF-8 (per call)", bytes,
                       t.ours, t.reference, static_cast<double>(calls));
    for (TypedValue& v : values) TypedValue_Free(v);
    TypedValue_Free(result);
    freelocale(locale);
}

}  // namespace

// bench_core_strings [NAME]: only the rows whose work holds NAME ("mixed": the UTF-8 rows).

// ---- Needles that almost match everywhere ------------------------------------

// The text "a...a" and a needle "a...ab" of a sixteenth of its bytes (or its
// last `tail` bytes changed): a search that compares the needle in full at
// every place reads the text's bytes times the needle's. The reference is
// libc's memmem (linear in the worst case).
struct NearMatches {
    std::string text, needle;
    explicit NearMatches(long bytes, const char* end = "") : text(static_cast<size_t>(bytes), 'a') {
        needle = std::string(static_cast<size_t>(bytes / 16) - 1, 'a') + "b";
        text += end;
    }
    size_t Reference() const {
        const void* hit = memmem(text.data(), text.size(), needle.data(), needle.size());
        return hit == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(hit) - text.data()) + 1;
    }
};

void PosNearMatches(long bytes, int repeats) {
    const NearMatches near(bytes);
    TypedValue subject = Text(near.text), needle = Text(near.needle), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] { Call(F_string_pos, {needle, subject}, result); },
        [&] { bench::Keep(near.Reference()); }, repeats);
    bench::LineThroughput("string_pos, a..ab (1/16 of it) in a..a", bytes, t.ours, t.reference, static_cast<double>(bytes));
    TypedValue_Free(subject), TypedValue_Free(needle), TypedValue_Free(result);
}

void CountNearMatches(long bytes, int repeats) {
    const NearMatches near(bytes);
    TypedValue subject = Text(near.text), needle = Text(near.needle), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] { Call(F_string_count, {needle, subject}, result); },
        [&] { bench::Keep(near.Reference()); }, repeats);
    bench::LineThroughput("string_count, a..ab (1/16 of it) in a..a", bytes, t.ours, t.reference, static_cast<double>(bytes));
    TypedValue_Free(subject), TypedValue_Free(needle), TypedValue_Free(result);
}

// The same needle found once, at the end, and replaced (by characters: the
// text starts with a byte the UTF-8 walk reads as a sequence of its own).
void ReplaceNearMatches(long bytes, int repeats, bool damaged) {
    NearMatches near(bytes, "b");
    if (damaged) near.text = "\xF0" + near.text;
    TypedValue subject = Text(near.text), needle = Text(near.needle), with = Text("<>"), result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare([&] { Call(F_string_replace_all, {subject, needle, with}, result); },
        [&] {
        std::string out;
        size_t at = 0;
        for (const char* hit; (hit = static_cast<const char*>(memmem(near.text.data() + at, near.text.size() - at,
                                                                   near.needle.data(), near.needle.size()))) != nullptr;) {
            const size_t found = static_cast<size_t>(hit - near.text.data());
            out.append(near.text, at, found - at);
            out += "<>";
            at = found + near.needle.size();
        }
        out.append(near.text, at);
        bench::Keep(out);
    }, repeats);
    bench::LineThroughput(damaged ? "string_replace_all, a..ab, damaged text" : "string_replace_all, a..ab in a..ab", bytes,
                          t.ours, t.reference, static_cast<double>(bytes));
    TypedValue_Free(subject), TypedValue_Free(needle), TypedValue_Free(with), TypedValue_Free(result);
}

// Three sizes a factor of ten apart, each a sixteenth of its text long; fewer
// rounds for the largest (a search that is not linear takes minutes there).
void NearMatchRows(long largest) {
    bench::Header("Needles that almost match at every place (reference: memmem)");
    for (long n : {largest / 100, largest / 10, largest}) PosNearMatches(n, n == largest ? 1 : 3);
    for (long n : {largest / 100, largest / 10, largest}) CountNearMatches(n, n == largest ? 1 : 3);
    for (long n : {largest / 100, largest / 10, largest}) ReplaceNearMatches(n, n == largest ? 1 : 3, false);
    for (long n : {largest / 100, largest / 10, largest}) ReplaceNearMatches(n, n == largest ? 1 : 3, true);
}

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "mixed") == 0) {
        // One row alone (for profiling): "pos", "count", "letter", "upper" or "lower" and a size.
        const long n = std::atol(argv[3]);
        if (std::strcmp(argv[2], "pos") == 0) PosMixed(n);
        if (std::strcmp(argv[2], "count") == 0) CountMixed(n);
        if (std::strcmp(argv[2], "letter") == 0) CountMixed(n, true);
        if (std::strcmp(argv[2], "upper") == 0) CaseMixed(n, true);
        if (std::strcmp(argv[2], "lower") == 0) CaseMixed(n, false);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "near") == 0) {
        // The rows of needles that almost match everywhere alone; the largest text's bytes may be given.
        NearMatchRows(argc > 2 ? std::atol(argv[2]) : 4000000L);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "mixed") == 0) {
        bench::Header("Strings of mixed UTF-8 (reference: a byte search that counts characters or matches; a one-pass towupper loop)");
        for (long n : {6L, 16L, 160L, 1600L}) PosMixed(n);
        for (long n : {6L, 16L, 160L, 1600L}) CountMixed(n);
        for (long n : {16L, 160L, 1600L}) CountMixed(n, true);
        for (long n : {16L, 160L, 1600L}) CaseMixed(n, true);
        for (long n : {16L, 160L, 1600L}) CaseMixed(n, false);
        return 0;
    }
    bench::Header("Strings (reference: std::string)");
    for (long n : {1000L, 10000L, 100000L}) Appends(n);
    for (long n : {1000L, 10000L, 100000L}) SumsAssignedBack(n);
    for (long n : {10000L, 100000L, 1000000L}) ReplaceAll(n);
    for (long n : {100000L, 1000000L, 10000000L}) Pos(n);
    for (long n : {100000L, 1000000L, 10000000L}) Upper(n);
    for (long n : {1000L, 10000L, 100000L}) UpperShort(n);
    bench::Header("Strings of mixed UTF-8 (reference: a byte search that counts characters or matches; a one-pass towupper loop)");
    for (long n : {6L, 16L, 160L, 1600L}) PosMixed(n);
    for (long n : {6L, 16L, 160L, 1600L}) CountMixed(n);
    for (long n : {16L, 160L, 1600L}) CountMixed(n, true);
    for (long n : {16L, 160L, 1600L}) CaseMixed(n, true);
    for (long n : {16L, 160L, 1600L}) CaseMixed(n, false);
    NearMatchRows(4000000L);
    return 0;
}
