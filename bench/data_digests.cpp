// CRC-32, SHA-1, MD5 and Base64 over large buffers against zlib and libcrypto.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "core/Common_Hash.h"
#include "data/Base64.h"
#include "data/MD5.h"
#include "data/SHA1.h"

#ifdef BENCH_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#endif

namespace {

// Fills the buffer from a linear congruential generator with a fixed seed, so every run measures
// the same bytes. Taking bits 16 to 23 avoids the low bits, which repeat after very few steps. The
// first seed is 1103527590, which gives the byte 0xC6.
std::vector<uint8_t> Data(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    uint32_t seed = 1;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

#ifdef BENCH_HAVE_LIBCRYPTO
// One-shot reference digest: EVP_Digest does its setup, update and finish in one call, matching
// the init, input and result steps timed on the other side.
void EvpDigest(const EVP_MD* md, const std::vector<uint8_t>& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out, &length, md, nullptr);
    bench::Keep(out);
}
#endif

// The input is built once, before any timing, and both sides of each row read it. Without
// BENCH_HAVE_LIBCRYPTO only the CRC-32 row is printed.
void Run(size_t bytes) {
    const std::vector<uint8_t> data = Data(bytes);
    const double n = static_cast<double>(bytes);
    const long size = static_cast<long>(bytes);

    bench::Pair t = bench::Compare([&] { bench::Keep(CRC32_Bytes(data.data(), data.size())); },
                                   [&] { bench::Keep(crc32_z(0, data.data(), data.size())); }, 3);
    bench::LineThroughput("CRC-32 (zlib)", size, t.ours, t.reference, n);

#ifdef BENCH_HAVE_LIBCRYPTO
    t = bench::Compare(
        [&] {
            // The context is made inside the lambda so that each call hashes from a fresh state.
            Sha1Context c;
            Sha1Init(&c);
            Sha1Input(&c, data.data(), data.size());
            Sha1Result(&c);
            bench::Keep(c.state);
        },
        [&] { EvpDigest(EVP_sha1(), data); }, 3);
    bench::LineThroughput("SHA-1 (libcrypto)", size, t.ours, t.reference, n);

    t = bench::Compare(
        [&] {
            Md5Context c;
            Md5Init(&c);
            Md5Update(&c, data.data(), data.size());
            Md5Final(&c);
            bench::Keep(c.digest);
        },
        [&] { EvpDigest(EVP_md5(), data); }, 3);
    bench::LineThroughput("MD5 (libcrypto)", size, t.ours, t.reference, n);

    std::string text(Base64_EncodedSize(bytes), '\0'), reference(Base64_EncodedSize(bytes), '\0');
    t = bench::Compare([&] { Base64_Encode(data.data(), data.size(), text.data()); },
                       [&] {
                           EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), data.data(),
                                           static_cast<int>(data.size()));
                       },
                       3);
    bench::LineThroughput("Base64 encode (libcrypto)", size, t.ours, t.reference, n);

    // EVP_DecodeBlock writes three bytes for every four characters and counts padding as data. For
    // 1048576 bytes that is 349526 groups, or 1048578 bytes, two past the input size.
    std::vector<uint8_t> decoded(bytes + 3);
    // Both decoders read the text that Base64_Encode left above, so the encode row must run first.
    t = bench::Compare([&] { Base64_Decode(text.c_str(), decoded.size(), decoded.data(), false); },
                       [&] {
                           EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<int>(std::strlen(text.c_str())));
                       },
                       3);
    bench::LineThroughput("Base64 decode (libcrypto)", size, t.ours, t.reference, n);
#endif
}

}  // namespace

int main() {
    bench::Header("CRC-32, digests and Base64 (reference: zlib, libcrypto)");
    for (size_t bytes : {1u << 20, 10u << 20, 100u << 20}) Run(bytes);
    return 0;
}
