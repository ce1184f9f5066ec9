/*
 * Turns a text into lines, then measures them or draws them with the current font and alignments,
 * which are file-level state shared by all callers. Text is decoded to 16-bit characters, cut by
 * line ends or by width, and joined in a Layout with the font and line distance. Two templates
 * place the lines, one plain and one scaled and rotated, and hand each non-empty line to a small
 * function that calls the font. Measuring uses the same line breaking as drawing, so sizes agree
 * with the lines drawn for the same width argument.
 */
#include "draw/Graphics_Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset/Font_Main.h"
#include "core/Common_Text.h"
#include "core/Common_Utf8.h"
#include "core/MemoryManager.h"
#include "draw/Draw_State.h"

namespace {

// With -1 no font is chosen and Text_FontInUse falls back to the default font.
int32_t g_CurrentFont = -1;
// Horizontal: 0 left, 1 centre, 2 right. Vertical: 0 top, 1 middle, 2 bottom.
int32_t g_Halign = 0;
int32_t g_Valign = 0;

constexpr int32_t kNoWrap = 10000000;
constexpr char16_t CR = 13, LF = 10;

// The text after '#' and "\#" rewriting, as 16-bit characters.
std::u16string Decode(const char* text) {
    std::u16string out;
    // The '#' rewriting changes the characters in place, so it is given a copy and the caller's
    // text stays as it was.
    char* copy = String_Copy(text);
    const int32_t count = String_HashToNewline(copy);
    out.reserve(static_cast<size_t>(count));
    for (const char* p = copy; *p != 0;) out.push_back(static_cast<char16_t>(Utf8_DecodeNext(&p)));
    MemoryManager::Free(copy);
    return out;
}

void BreakAtLineEnds(const std::u16string& buffer, std::vector<std::u16string>& lines) {
    // A CR LF or LF CR pair ends one line: the second end of the pair, met
    // on an empty line, is skipped.
    char16_t remembered = buffer[0];
    // Start is where the current line begins. In "a", CR, LF, "b" the CR ends line "a" and the LF,
    // met right at the new start, is skipped: two lines. With LF, LF between them the second is no
    // pair, so an empty line is kept: three lines.
    size_t start = 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        const char16_t c = buffer[i];
        if (c != CR && c != LF) continue;
        if (i == start && ((c == LF && remembered == CR) || (c == CR && remembered == LF))) {
            start = i + 1;
            continue;
        }
        lines.emplace_back(buffer, start, i - start);
        remembered = c;
        start = i + 1;
    }
    // A line end at the very end of the text adds no empty line after it.
    if (start < buffer.size()) lines.emplace_back(buffer, start, buffer.size() - start);
}

// Wrapping: only CR ends a line; a word longer than the width is split where
// it stops fitting.
void BreakAtWidth(const std::u16string& buffer, int32_t width, CFontKS* font, std::vector<std::u16string>& lines) {
    // In each round s is the start of the line, f its first character that is no space, and e the
    // end of what fits. Spaces between s and f stay in the line but are not counted against the
    // width.
    const size_t n = buffer.size();
    size_t s = 0;
    while (s < n) {
        size_t f = s;
        while (f < n && buffer[f] == ' ') ++f;
        size_t e = f;
        int64_t sum = 0;
        while (sum < width && e < n && buffer[e] != CR) sum += font != nullptr ? font->GetGlyphAdvance(buffer[e++]) : 0;
        // The loop stops at the first character that reaches or passes the width, and one that
        // passes it is given back. With advances of 10 and a width of 35 the fourth character
        // makes 40, so three stay; at a width of 30 exactly three fit.
        if (sum > width) --e;
        if (e < n && buffer[e] == CR) {
            lines.emplace_back(buffer, s, e - s);
            s = e + 1;
            continue;
        }
        if (e == f && e != n) break;  // not even one character fits: the rest is not drawn
        size_t b = e, next;
        if (e == n || buffer[e] == ' ') {
            next = b + 1;
        } else {
            // The fitting part ends inside a word, so look back for the nearest space after s. If
            // there is none, b stays at s, which marks a word longer than the line.
            b = s;
            for (size_t i = e; i-- > s + 1;)
                if (buffer[i] == ' ') {
                    b = i;
                    break;
                }
            if (b == s) {
                // The word is split: the line ends at e and the next one
                // starts there (a space put in at e would be dropped again).
                b = e;
                next = e;
            } else {
                next = b + 1;
            }
        }
        // Kept from before the trimming below, to tell whether the break moved. With advances of
        // 10 and a width of 50, "ab  cd" breaks at the second space and is trimmed to "ab"; one
        // space is dropped and the next line is " cd".
        const size_t breakAt = b;
        while (b > s && buffer[b - 1] == ' ') --b;
        if (b != s) lines.emplace_back(buffer, s, b - s);
        // A break moved back over spaces drops one character after it.
        s = b == breakAt ? next : b + 1;
    }
}

// Holds the font together with the lines, so that they are measured and drawn with the font they
// were broken for.
struct Layout {
    CFontKS* font = nullptr;
    std::vector<std::u16string> lines;
    int32_t separation = 0;
};

Layout MakeLayout(const char* text, int32_t separation, int32_t width) {
    Layout layout;
    layout.font = Text_FontInUse();
    layout.lines = Text_BreakLines(text, width, layout.font);
    // A negative separation becomes the font's line height, while 0 is kept as given. Without a
    // font the negative value stays, so callers must check the font before using it.
    layout.separation = separation < 0 && layout.font != nullptr ? layout.font->TextHeight() : separation;
    return layout;
}

// No length is passed, so the zero that c_str puts at the end marks where the line stops. The font
// must not be null.
int32_t LineWidth(CFontKS* font, const std::u16string& line) {
    return font->TextWidth(reinterpret_cast<const uint16_t*>(line.c_str()));
}

// The pointer belongs to the string and is good only while that line is alive and unchanged.
const uint16_t* Chars(const std::u16string& line) { return reinterpret_cast<const uint16_t*>(line.c_str()); }

}  // namespace

void Text_SetFont(int32_t font) {
    // An unknown id is not kept: the choice falls back to -1 and the default font is made right
    // away.
    if (Font_Exists(font)) {
        g_CurrentFont = font;
        return;
    }
    g_CurrentFont = -1;
    Font_CreateDefault();
}

int32_t Text_GetFont() { return g_CurrentFont; }
// Values outside 0 to 2 become 0 and are not moved to the nearest limit, so 3 means left, not
// right.
void Text_SetHalign(int32_t align) { g_Halign = align >= 0 && align <= 2 ? align : 0; }
void Text_SetValign(int32_t align) { g_Valign = align >= 0 && align <= 2 ? align : 0; }
int32_t Text_GetHalign() { return g_Halign; }
int32_t Text_GetValign() { return g_Valign; }

void Text_InitState() {
    g_CurrentFont = -1;
    g_Halign = g_Valign = 0;
    DrawState_Reset();
}

void Text_ResetState() {
    // A pointer to the default font taken earlier from Text_FontInUse must not be used after this.
    Font_FreeDefault();
    Text_InitState();
}

CFontKS* Text_FontInUse() {
    // The id is looked up on each call, so if the chosen font is gone the default one is used,
    // although Text_GetFont still returns the old id.
    CFontKS* font = Font_Data(g_CurrentFont);
    return font != nullptr ? font : Font_CreateDefault();
}

std::vector<std::u16string> Text_BreakLines(const char* text, int32_t width, CFontKS* font) {
    std::vector<std::u16string> lines;
    // Null and empty text both give no lines, which the measuring functions turn into 0.
    if (text == nullptr) return lines;
    const std::u16string buffer = Decode(text);
    if (buffer.empty()) return lines;
    if (width < 0) BreakAtLineEnds(buffer, lines);
    else BreakAtWidth(buffer, width, font, lines);
    return lines;
}

// The separation is unnamed because the distance between lines has no effect on the widest one.
int32_t Text_StringWidth(const char* text, int32_t, int32_t width) {
    CFontKS* font = Text_FontInUse();
    if (font == nullptr) return 0;
    int32_t widest = 0;
    for (const std::u16string& line : Text_BreakLines(text, width, font))
        widest = std::max(widest, LineWidth(font, line));
    return widest;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t width) {
    const Layout layout = MakeLayout(text, separation, width);
    if (layout.lines.empty() || layout.font == nullptr) return 0;
    // The first line counts with the font's height and each later one adds the separation: height
    // 16, separation 20 and three lines give 56. The sum is 64-bit and clamped, as a large
    // separation could overflow 32 bits.
    const int64_t height = layout.font->TextHeight() + int64_t{layout.separation} * (layout.lines.size() - 1);
    return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

namespace {

// Algorithm of both plain forms: one call per non-empty line.
template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, DrawLine drawLine) {
    const Layout layout = MakeLayout(text, separation, width);
    if (layout.font == nullptr) return;
    // Widened: a game may pass any separation.
    const auto block = int64_t{layout.separation} * static_cast<int64_t>(layout.lines.size());
    // The block counts a full separation for the last line too: three lines at 20 make 60, so
    // middle moves up by 30 and bottom by 60. The halving is done on integers, which keeps the
    // shift in whole pixels.
    if (g_Valign == 1) y -= static_cast<float>(block / 2);
    else if (g_Valign == 2) y -= static_cast<float>(block);
    for (const std::u16string& line : layout.lines) {
        if (!line.empty()) {
            const int32_t w = LineWidth(layout.font, line);
            const int32_t offset = g_Halign == 1 ? -(w / 2) : (g_Halign == 2 ? -w : 0);
            drawLine(layout.font, x + static_cast<float>(offset), y, Chars(line));
        }
        // Outside the test above, so an empty line draws nothing but still takes up its height.
        y += static_cast<float>(layout.separation);
    }
}

template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                          float yScale, float angle, DrawLine drawLine) {
    const Layout layout = MakeLayout(text, separation, width);
    if (layout.font == nullptr) return;
    const float a = angle * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // The step to the next line is turned with the text. At 90 degrees it is (separation, 0) at
    // scale 1: the text runs up the screen and the next line lies to its right.
    const float stepX = s * yScale * static_cast<float>(layout.separation);
    const float stepY = c * yScale * static_cast<float>(layout.separation);
    const auto count = static_cast<float>(layout.lines.size());
    if (g_Valign == 1) {
        // Vertical alignment goes back along the turned step, not straight up, and works in
        // fractions where the plain form uses whole pixels.
        x -= count * 0.5f * stepX;
        y -= count * 0.5f * stepY;
    } else if (g_Valign == 2) {
        x -= count * stepX;
        y -= count * stepY;
    }
    for (const std::u16string& line : layout.lines) {
        if (!line.empty()) {
            const float w = static_cast<float>(LineWidth(layout.font, line));
            const float o = g_Halign == 1 ? -(w * xScale * 0.5f) : (g_Halign == 2 ? -(w * xScale) : 0.0f);
            // The alignment offset runs along the line's own direction. For a width of 40 at
            // xScale 2, centred, o is -40; at 90 degrees the start therefore moves 40 down the
            // screen.
            drawLine(layout.font, x + o * c, y - o * s, Chars(line));
        }
        x += stepX;
        y += stepY;
    }
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
    // Colour and alpha are read once, so all lines of the text share them.
    const uint32_t colour = GetDrawGameColour();
    const auto alpha = static_cast<float>(GetDrawAlphaDirect());
    DrawLines(x, y, text, separation, width, [&](CFontKS* font, float lx, float ly, const uint16_t* line) {
        font->Draw(lx, ly, line, colour, alpha);
    });
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha) {
    // The draw state's colour and alpha are not consulted. The four colours go unchanged to each
    // line, so they apply per line and not across the block.
    DrawLines(x, y, text, separation, width, [&](CFontKS* font, float lx, float ly, const uint16_t* line) {
        font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                          float yScale, float angle) {
    const uint32_t colour = GetDrawGameColour();
    const auto alpha = static_cast<float>(GetDrawAlphaDirect());
    DrawLinesTransformed(x, y, text, separation, width, xScale, yScale, angle,
                         [&](CFontKS* font, float lx, float ly, const uint16_t* line) {
                             // Scale and angle are needed twice: the template uses them to place
                             // the line's start, the font to shape the characters.
                             font->DrawTransformed(lx, ly, line, xScale, yScale, angle, colour, alpha);
                         });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                                float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha) {
    DrawLinesTransformed(x, y, text, separation, width, xScale, yScale, angle,
                         [&](CFontKS* font, float lx, float ly, const uint16_t* line) {
                             font->DrawTransformedColour(lx, ly, line, xScale, yScale, angle, c1, c2, c3, c4, alpha);
                         });
}
