// Text layout and drawing: the current font and alignments, breaking a text
// into lines (line ends, the '#' line break, word wrapping at a width),
// measuring, and drawing line by line through the font in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFontKS;

void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHalign(int32_t align);
void Text_SetValign(int32_t align);
int32_t Text_GetHalign();
int32_t Text_GetValign();
// Font -1, both alignments left/top, drawing colour black and opaque.
void Text_InitState();
// Frees the default font, then Text_InitState.
void Text_ResetState();

// The chosen font when it exists, else the default font (made on first need).
CFontKS* Text_FontInUse();

// Breaks UTF-8 text into UTF-16 lines; width < 0: no wrapping.
std::vector<std::u16string> Text_BreakLines(const char* text, int32_t width, CFontKS* font);

int32_t Text_StringWidth(const char* text, int32_t separation, int32_t width);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t width);

// Separation or width below 0: the line height, no wrapping. Colours are
// game colours (blue-green-red), alpha 0..1.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                          float yScale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                                float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha);

void InitTextFunctions();
