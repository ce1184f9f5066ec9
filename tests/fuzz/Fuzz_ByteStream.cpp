// Byte streams over outside bytes: hexadecimal text in and out, reads at
// positions the input seeks to, views, unscrambling and inflation (framed and
// raw). The written hexadecimal text of a stream always reads back to its bytes.
#include <cstring>
#include <string>

#include "FuzzTargets.h"
#include "core/ByteStream.h"
#include "core/MemoryManager.h"

namespace {

// The text is decoded into a second stream, whose size is compared first, so memcmp runs only when
// both hold count bytes. A null hex means there is nothing to compare or free.
void CheckHexRoundTrip(ByteStream& s) {
    char* hex = nullptr;
    const int32_t count = s.ToHex(&hex);
    if (hex == nullptr) return;
    ByteStream back(0);
    back.FromHex(hex);
    FuzzCheck(back.Size() == count && std::memcmp(back.Data(), s.Data(), static_cast<size_t>(count)) == 0,
              "hexadecimal text does not read back to its bytes");
    MemoryManager::Free(hex);
}

}  // namespace

int Fuzz_ByteStream(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    // At most 11 operations, each five bytes: a code, then a little-endian argument. They are
    // taken before the payload, and a short input fills them with zeros.
    const int ops = in.Byte() % 12;
    std::string opBytes;
    for (int i = 0; i < ops * 5; ++i) opBytes.push_back(static_cast<char>(in.Byte()));

    ByteStream s(0);
    if (mode & 1) {
        // The string copy supplies the terminating zero that raw input lacks; a zero byte inside
        // the input ends the text early.
        s.FromHex(std::string(reinterpret_cast<const char*>(in.Rest()), in.RestSize()).c_str());
    } else {
        s.Write(in.Rest(), static_cast<int32_t>(in.RestSize()));
        // Rewinds so that the operations start at the first byte written.
        s.SetPosition(0);
    }

    FuzzInput op(reinterpret_cast<const uint8_t*>(opBytes.data()), opBytes.size());
    for (int i = 0; i < ops; ++i) {
        const uint8_t code = op.Byte();
        const int32_t arg = static_cast<int32_t>(op.U32());
        switch (code % 9) {
            // Bit 7 of the code scales the offset past 32 bits: code 0x90 with argument 1 seeks to
            // 4294967296 with origin 0. Even the lowest argument fits, giving -2^63.
            case 0: s.Seek(static_cast<int64_t>(arg) * ((code & 0x80) ? INT64_C(0x100000000) : 1), (code >> 4) % 3); break;
            case 1: s.ReadInt32(); break;
            case 2: s.ReadReal(); break;
            case 3: MemoryManager::Free(s.ReadString()); break;
            case 4: {
                char scratch[64];
                // The mask gives 0 to 63 even for a negative argument, so the read fits scratch.
                s.Read(scratch, arg & 63);
                break;
            }
            case 5: {
                ByteStream view(0);
                // The remainder keeps its sign, so negative offsets down to -4095 are tried too.
                view.InitView(&s, arg % 4096, (code & 0x10) != 0);
                break;
            }
            case 6: s.Unscramble(arg, arg >> 8, arg >> 16); break;
            case 7: {
                ByteStream* out = ZDecompressStream(&s, 1 << 20);
                if (out != nullptr) {
                    FuzzCheck(out->Size() <= (1 << 21), "inflation passed its cap");
                    out->Delete();
                }
                break;
            }
            default: {
                ByteStream out(0);
                const int status = ByteStream_Inflate(&s, &out, 1 << 20);
                FuzzCheck(out.Position() <= (1 << 20), "inflation wrote past its cap");
                FuzzCheck(status <= 0, "inflation answered a positive status");
                break;
            }
        }
    }
    s.SetPosition(s.Size());
    CheckHexRoundTrip(s);
    return 0;
}
