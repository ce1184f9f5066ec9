// What the pictures the process holds keep that no data of their files paid for: a GIF's clear
// screen around small frames, which a few bytes can claim (a 35-byte file, 34 MiB). One budget
// for every picture held, taken when such a picture is kept and given back when it goes; a
// picture the budget cannot take is refused. Safe on any thread.
#pragma once

#include <cstdint>

// The budget: 256 MiB of unpaid bytes held at once.
constexpr uint64_t kImageUnpaidBudget = uint64_t(256) << 20;
// A picture kept is held twice at least: as its pixels and as the texture made from them (which the
// driver may hold in the process, rounded up to a power of two), so its unpaid bytes count twice.
constexpr uint64_t kImageKeptCopies = 2;

// The unpaid bytes of a kept copy of a picture; given back when the charge ends.
class ImageCharge {
public:
    ImageCharge() = default;
    // A copy of the pixels holds the bytes again; it is counted even past the budget (the copy is the
    // game's own ask), so that later pictures are refused instead.
    ImageCharge(const ImageCharge& other);
    ImageCharge(ImageCharge&& other) noexcept : bytes(other.bytes) { other.bytes = 0; }
    ImageCharge& operator=(ImageCharge other) noexcept;
    ~ImageCharge() { Release(); }

    // Takes `bytes` from the budget into *out (whose earlier charge ends); false, nothing taken, when
    // the budget cannot give them beside `replacing`, the charges the new picture's holder gives back
    // once it has it (what a sprite or background being replaced holds).
    static bool Take(uint64_t bytes, ImageCharge* out, uint64_t replacing = 0);
    // Moves up to `bytes` of this charge into a new one (a frame's share of a strip's).
    ImageCharge Part(uint64_t bytes);
    uint64_t Bytes() const { return bytes; }
    void Release();

private:
    uint64_t bytes = 0;
};

// The unpaid bytes the pictures held take now.
uint64_t ImageBudget_Held();

// ImageCharge::Take for the clear screen of a picture of screenWidth x screenHeight made whole (or a
// frame resized to such a screen): false, with the console line that names the screen, when the
// budget cannot give the bytes.
bool ImageCharge_TakeScreen(uint64_t bytes, uint32_t screenWidth, uint32_t screenHeight, ImageCharge* out,
                            uint64_t replacing = 0);
