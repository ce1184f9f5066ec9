/*
 * Converts images between 8-bit RGBA in memory and two byte formats: PNG, through libpng's
 * simplified API, and a "RAW " blob with a 16-byte header. The encoders throw when the pixel
 * buffer does not match the stated size, while the decoders return false and put the reason in
 * error. Both decoders check the dimensions from the data against the limits before they size the
 * pixel buffer, so a damaged header cannot ask for a huge allocation. The functions share no
 * state.
 */
#include "gamedata/writer/ImageCodec.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace gamedata {

std::vector<uint8_t> EncodePng(const Image& image) {
    // libpng gets only a pointer and the dimensions, so the buffer must hold exactly width *
    // height * 4 bytes or it would read past the end.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        throw std::invalid_argument("PNG page: image size and pixel count disagree");
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = uint32_t(image.width);
    img.height = uint32_t(image.height);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and only stores the number of bytes needed in size.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(std::string("PNG encoding failed: ") + img.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(std::string("PNG encoding failed: ") + img.message);
    // The second call sets size to the bytes really written, so the vector is cut to that length.
    out.resize(size);
    return out;
}

bool DecodePng(const uint8_t* data, size_t size, Image& out, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    // The length is tested first because png_sig_cmp reads eight bytes.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = "not a PNG image";
        return false;
    }
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        error = std::string("damaged PNG: ") + img.message;
        return false;
    }
    // Only the header has been read at this point. The side limit alone is not enough: 16384x16384
    // passes it but has 268435456 pixels, above the limit of 16777216.
    if (img.width == 0 || img.height == 0 || img.width > kMaxImageSide || img.height > kMaxImageSide ||
        uint64_t(img.width) * img.height > kMaxImagePixels) {
        png_image_free(&img);
        error = "PNG image size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                " out of range";
        return false;
    }
    // Replaces the format found in the file, so that libpng converts palette, grey or 16-bit input
    // to four bytes a pixel.
    img.format = PNG_FORMAT_RGBA;
    out.width = int32_t(img.width);
    out.height = int32_t(img.height);
    out.rgba.assign(size_t(img.width) * img.height * 4, 0);
    // out already has its new size here, so after a failure its contents must not be used.
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        error = std::string("damaged PNG: ") + img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeRaw(const Image& image, uint32_t kind) {
    if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        throw std::invalid_argument("RAW page: image size and pixel count disagree");
    std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
    // Writes the lowest byte first whatever the byte order of the host; get32 in DecodeRaw is the
    // inverse.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(image.width));
    put32(uint32_t(image.height));
    put32(kind);
    if (kind == 0) {
        out.insert(out.end(), image.rgba.begin(), image.rgba.end());
    } else if (kind == 1) {
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            uint32_t r = image.rgba[i] >> 4, g = image.rgba[i + 1] >> 4, b = image.rgba[i + 2] >> 4,
                     a = image.rgba[i + 3] >> 4;
            // Keeps the top four bits of each channel, alpha lowest and blue highest. Red 255,
            // green 128, blue 16, alpha 255 become 15, 8, 1, 15, so the texel is 0x18FF, stored as
            // FF 18.
            uint16_t texel = uint16_t(a | (r << 4) | (g << 8) | (b << 12));
            out.push_back(uint8_t(texel));
            out.push_back(uint8_t(texel >> 8));
        }
    } else {
        throw std::invalid_argument("RAW page: texel kind must be 0 or 1");
    }
    return out;
}

bool DecodeRaw(const uint8_t* data, size_t size, Image& out, uint32_t& kind, std::string& error) {
    auto get32 = [&](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    if (size < 16 || std::memcmp(data, "RAW ", 4) != 0) {
        error = "not a RAW blob";
        return false;
    }
    uint32_t w = get32(4), h = get32(8);
    kind = get32(12);
    if (kind > 1) {
        error = "RAW blob texel kind " + std::to_string(kind) + " unknown";
        return false;
    }
    if (w > kMaxImageSide || h > kMaxImageSide || uint64_t(w) * h > kMaxImagePixels) {
        error = "RAW blob size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
        return false;
    }
    uint64_t texels = uint64_t(w) * h * (kind == 0 ? 4 : 2);
    // size is at least 16 by now, so the subtraction cannot wrap. Extra bytes after the texels are
    // accepted.
    if (texels > size - 16) {
        error = "RAW blob texels run past the end of the data";
        return false;
    }
    out.width = int32_t(w);
    out.height = int32_t(h);
    out.rgba.resize(size_t(w) * h * 4);
    const uint8_t* t = data + 16;
    if (kind == 0) {
        std::memcpy(out.rgba.data(), t, out.rgba.size());
    } else {
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            uint16_t texel = uint16_t(t[2 * i] | t[2 * i + 1] << 8);
            uint8_t a = texel & 15, r = (texel >> 4) & 15, g = (texel >> 8) & 15, b = (texel >> 12) & 15;
            // Multiplying by 17 spreads 0-15 evenly over 0-255: 15 gives 255 and 8 gives 136, so a
            // green of 128 comes back from kind 1 as 136.
            out.rgba[4 * i] = uint8_t(r * 17);
            out.rgba[4 * i + 1] = uint8_t(g * 17);
            out.rgba[4 * i + 2] = uint8_t(b * 17);
            out.rgba[4 * i + 3] = uint8_t(a * 17);
        }
    }
    return true;
}

}  // namespace gamedata
