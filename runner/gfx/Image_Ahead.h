// Encoded images decoded on worker threads before they are asked for, so that
// a container's texture pages decode side by side instead of one after another.
#pragma once

#include <cstdint>

// Starts decoding the PNG images among images[0..count) (sizes alike) on a few
// worker threads; other formats are left to their taker.
void ImageAhead_Start(const uint8_t* const* images, const uint32_t* sizes, int32_t count);
// The pixels of an image started ahead, unscaled, once decoded (waiting for
// them while a worker decodes it): a memory-manager block the caller frees.
// nullptr when the image was not started, no worker has reached it yet (the
// caller decodes it meanwhile) or it did not decode (the caller's own decode
// tells why).
uint8_t* ImageAhead_Take(const uint8_t* image, uint32_t size, int32_t* width, int32_t* height);
// Frees the block kept, faulted in, for the device's first copy of a page
// (waiting for the worker that touches it): call right before that copy is
// made, so that it takes the block's place. Nothing after the first call.
void ImageAhead_FreeSpare();
// Waits for the workers and frees the pixels nobody took.
void ImageAhead_Finish();
