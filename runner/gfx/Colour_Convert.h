// Colour conversions of the colour built-ins, particles and coloured text.
// A colour of the game is red + 256 x green + 65536 x blue; an HSV triple is
// three bytes hue, saturation, value (hue 255 stands for 360 degrees).
#pragma once

#include <cstdint>

void Colour_SetBytes(uint8_t* record, int32_t a, int32_t b, int32_t c);
void Colour_SetRGBBytes(uint8_t* record, int32_t a, int32_t b, int32_t c);
int32_t Colour_BytesToInt(const uint8_t* bytes);
// out: hue, saturation, value from a word 0x00RRGGBB.
void Colour_RGBToHSV(uint8_t* out, uint32_t rgb);
// out: blue, green, red from hue, saturation, value.
void Colour_HSVToRGB(uint8_t* out, const uint8_t* hsv);
void Colour_GetHSV(uint8_t* out, uint32_t colour);
uint32_t Colour_MakeHSV(const uint8_t* hsv);
// Channel-wise a x (1 - t) + b x t, rounded half to even; top byte 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t);
// Draw colour (blue-green-red) and alpha 0..1 as an ARGB vertex colour.
uint32_t Colour_ToARGB(uint32_t colour, double alpha);
