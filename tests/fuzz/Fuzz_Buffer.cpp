// Binary buffers made from outside bytes: typed reads, peeks, seeks, copies and
// fills driven by the input, then Base64 decoding of the rest into the buffer
// and straight into a block. Sizes and offsets the input gives are kept below
// 64 KiB so that a legal request for gigabytes is not mistaken for a fault.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "data/Base64.h"
#include "data/Buffer_Fast.h"
#include "data/Buffer_Standard.h"

namespace {

int32_t Small(uint32_t v) { return static_cast<int32_t>(v % (1u << 16)) - (1 << 10); }

void CheckShape(const IBuffer& b) {
    FuzzCheck(b.usedSize >= 0 && b.usedSize <= b.size, "a buffer's used size left its block");
    FuzzCheck(b.size == 0 || b.data != nullptr, "a buffer with a size has no block");
}

}  // namespace

int Fuzz_Buffer(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int32_t type = in.Byte() % 5;
    const int32_t alignment = in.Byte();
    const int ops = in.Byte() % 16;
    std::vector<uint8_t> ops_bytes;
    for (int i = 0; i < ops * 9; ++i) ops_bytes.push_back(in.Byte());
    const std::vector<uint8_t> content(in.Rest(), in.Rest() + in.RestSize());

    const int32_t length = static_cast<int32_t>(content.size());
    std::unique_ptr<IBuffer> owned(type == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(length, alignment))
                                                       : new Buffer_Standard(length, type, alignment));
    IBuffer& buffer = *owned;
    for (size_t i = 0; i < content.size() && i < static_cast<size_t>(buffer.size); ++i) buffer.data[i] = content[i];
    TypedValue value = TypedValue_Undefined();
    FuzzInput op(ops_bytes.data(), ops_bytes.size());
    for (int i = 0; i < ops; ++i) {
        const uint8_t code = op.Byte();
        const uint32_t a = op.U32();
        const uint32_t b = op.U32();
        const int32_t valueType = static_cast<int32_t>(a % 14);
        // Writes take a value of the kind the type asks for (another kind is a
        // game's error, which ends the run).
        TypedValue_Free(value);
        if (valueType == BUFFER_STRING || valueType == BUFFER_TEXT)
            TypedValue_MakeString(value, "fuzz");
        else
            value = TypedValue_FromReal(static_cast<int32_t>(b) / 256.0);
        switch (code % 8) {
            case 0: buffer.Read(valueType, &value); break;
            case 1: buffer.Peek(Small(b), valueType, &value); break;
            case 2: buffer.Seek(static_cast<int32_t>(code >> 3) % 3, Small(b)); break;
            case 3: buffer.Write(valueType, &value); break;
            case 4: buffer.Fill(Small(a), Small(b) & 0xFFFF, valueType, &value); break;
            case 5: buffer.Copy(Small(a), Small(b) & 0xFFFF, &buffer, Small(a >> 8)); break;
            case 6: buffer.Resize(Small(b) & 0xFFFFF); break;
            default: buffer.Poke(Small(b), valueType, &value); break;
        }
        CheckShape(buffer);
    }
    TypedValue_Free(value);

    // The rest as Base64 text: into the buffer, and on its own.
    const std::string text(content.begin(), content.end());
    buffer.Base64Decode(text.c_str(), Small(content.empty() ? 0 : content[0]) & 0xFFF, -1);
    CheckShape(buffer);
    std::vector<uint8_t> decoded(text.size() * 3 / 4 + 4, 0xEE);
    const size_t written = Base64_Decode(text.c_str(), decoded.size(), decoded.data(), true);
    FuzzCheck(written < decoded.size(), "Base64 wrote past its destination");
    std::vector<char> encoded(Base64_EncodedSize(written));
    Base64_Encode(decoded.data(), written, encoded.data());
    std::vector<uint8_t> again(written + 4);
    FuzzCheck(Base64_Decode(encoded.data(), again.size(), again.data(), false) == written &&
                  std::equal(again.begin(), again.begin() + static_cast<long>(written), decoded.begin()),
              "Base64 of decoded bytes does not decode to them");
    return 0;
}
