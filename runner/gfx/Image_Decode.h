// Image files in memory to 32-bit pixels, and 32-bit pixels to PNG files.
// Decoded pixels are rows from the top, width x 4 bytes, each pixel the word
// 0xAARRGGBB (bytes blue, green, red, alpha), straight alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ImageCharge;

// Largest side of an image the decoders accept; anything larger is refused
// before a byte of pixels is allocated.
constexpr int32_t kImageMaxSide = 16384;

// PNG: the pixels stay with the decoder until Image_ReleasePNGDecoder. A
// second call before the release answers the same pixels. Failure: nullptr,
// width and height -1.
// Whether the bytes start with a PNG file's eight-byte signature.
bool Image_IsPNGFile(const uint8_t* file, size_t size);
uint8_t* Image_DecodePNG(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height, bool applyTextureScale);
void Image_ReleasePNGDecoder();
// PNG to a new memory-manager block the caller frees (the decoder's own rows,
// not a copy), or nullptr with width and height -1. Safe on any thread; quiet
// leaves failures untold.
uint8_t* Image_DecodePNGOwned(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height,
                              bool applyTextureScale, bool quiet = false);
// PNG into the caller's block of width x height pixels (the size its header
// gives, unscaled); false when it does not decode to exactly that. blockBytes:
// what may be written at pixels when more than the pixels (a byte a row more
// lets an RGBA page inflate in one piece, below). Safe on any thread.
bool Image_DecodePNGInto(const uint8_t* file, uint32_t size, uint8_t* pixels, int32_t width, int32_t height,
                         bool quiet = false, size_t blockBytes = 0);
// The same for an 8-bit RGBA PNG without interlacing, done without libpng (the
// two above take this path first for such a file); false, the block's content
// unspecified, for any other file and any fault, which libpng then decodes or
// reports.
bool Image_DecodePNGStraight(const uint8_t* file, uint32_t size, uint8_t* pixels, int32_t width, int32_t height,
                             size_t blockBytes = 0);
// Loads what the decoders load on first use (the whole-block inflater), so that
// a worker's first decode does not wait on the loader while another thread
// loads libraries.
void Image_PrepareDecoders();
// Only the header: the size (divided by the texture scale when asked).
bool Image_DecodePNGForTexture(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height,
                               bool applyTextureScale, bool quiet = false);
// The global texture scale of texture_global_scale (1, 2, 4 or 8).
void Image_SetTextureScale(int32_t scale);
int32_t Image_GetTextureScale();
// Halves (or otherwise shrinks) by averaging 2 x 2 blocks; target may be source.
void Image_Downscale(int32_t targetWidth, int32_t targetHeight, uint8_t* target, int32_t sourceWidth,
                     int32_t sourceHeight, const uint8_t* source);

// JPEG and GIF: a new memory-manager block the caller frees, or nullptr. Both
// refuse a file whose size claims more than the data of its scans or images can
// make (a GIF's screen past a 4K screen's worth included), and JPEG stops a
// file whose scans would walk the image more often than their data pays for.
uint8_t* JPEG_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height);
uint8_t* GIF_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height);
// The blocks the last JPEG decode on this thread walked in its scans, each scan
// its components' blocks once (what a progressive file's time goes to): for
// measurements.
uint64_t JPEG_LastScanWalk();

// Writes pixels whose bytes run red, green, blue, alpha as an RGBA PNG file of
// that full name, through a temporary file renamed over it (a link or FIFO at
// the name is replaced, never followed); where no temporary file can be made
// beside it, a writable file there is written in place, the room for its new
// length set aside first so that a full disk leaves the old picture whole.
bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);
// The same into the save area (SaveFile_WriteFile): name as the game gave it,
// refused when it leads out of the area, never following a link inside it.
bool PNG_SaveToSaveArea(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
// The same PNG into out (emptied on failure).
bool PNG_EncodeMemory(const uint8_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>& out);

// Any of the formats above, told apart by their first bytes; a new
// memory-manager block the caller frees, or nullptr.
uint8_t* Image_DecodeAny(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height);
// The bytes of the decoded pixels that no data of the file paid for (a GIF's screen past what its
// images' data pays for; 0 for the other formats), which a kept picture takes from the process's
// budget (gfx/Image_Budget.h).
uint64_t Image_UnpaidBytes(const uint8_t* file, uint32_t size);
// Takes a file's unpaid bytes, once for each copy a kept picture is held in, from the budget into *charge (whose earlier charge ends); false, with a
// console line, when the budget cannot give them beside `replacing`, what the picture's holder gives
// back once it has the new one.
bool Image_ChargeUnpaid(const uint8_t* file, uint32_t size, ImageCharge* charge, uint64_t replacing = 0);
// Image_DecodeAny for a picture to be kept: its unpaid bytes taken into *charge first, refused with a
// console line when the budget cannot give them; the charge ends if the decode fails. The holder of
// the pixels (or of what is made of them) keeps the charge as long as it keeps them.
uint8_t* Image_DecodeHeld(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height, ImageCharge* charge,
                          uint64_t replacing = 0);

// A picture kept as the part of its screen that holds it: a GIF's first image (with the column and the
// row of the clear screen around it where the screen has them) and its place, the rest of the screen
// clear (0); any other picture whole, at (0, 0) on a screen of its size.
struct PlacedImage {
    int32_t width = -1, height = -1;  // the pixels'
    int32_t left = 0, top = 0;        // their place on the screen
    int32_t screenWidth = -1, screenHeight = -1;
    // The screen's pixels the file's data pays for (as Image_UnpaidBytes counts them); no bound but
    // the screen for formats other than GIF.
    uint64_t paidPixels = UINT64_MAX;
};
// A new memory-manager block of out->width x out->height pixels the caller frees, or nullptr with *out
// as it starts. Charges nothing: what it holds its data paid for.
uint8_t* Image_DecodePlaced(const uint8_t* file, uint32_t size, PlacedImage* out);
