// Strings: appends, replace-all, search and case mapping against std::string.
#include <algorithm>
#include <cctype>
#include <string>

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

}  // namespace

int main() {
    bench::Header("Strings (reference: std::string)");
    for (long n : {1000L, 10000L, 100000L}) Appends(n);
    for (long n : {1000L, 10000L, 100000L}) SumsAssignedBack(n);
    for (long n : {10000L, 100000L, 1000000L}) ReplaceAll(n);
    for (long n : {100000L, 1000000L, 10000000L}) Pos(n);
    for (long n : {100000L, 1000000L, 10000000L}) Upper(n);
    for (long n : {1000L, 10000L, 100000L}) UpperShort(n);
    return 0;
}
