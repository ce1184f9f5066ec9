#include "audio/Audio_OggBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/audio/Platform_OggHeaders.h"

namespace {

// A book's or a stream's tables past any cost a stream may have.
constexpr int64_t kUnbearable = int64_t(1) << 62;
// The most used entries of one book (8 bytes of the decoding thread's stack each).
constexpr uint64_t kMostUsedEntries = uint64_t(1) << 17;

// A packet's bits, least significant first, as Vorbis packs them.
class VorbisBits {
public:
    VorbisBits(const std::vector<uint8_t>& packet, size_t firstByte) : bytes_(packet), bit_(firstByte * 8) {}
    // False past the end, as the library's reader.
    bool Read(int count, uint64_t& value) {
        if (bit_ + size_t(count) > bytes_.size() * 8) return false;
        value = 0;
        for (int i = 0; i < count;) {
            const int shift = int(bit_ & 7), take = std::min(8 - shift, count - i);
            value |= uint64_t(bytes_[bit_ >> 3] >> shift & ((1u << take) - 1)) << i;
            i += take;
            bit_ += size_t(take);
        }
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > bytes_.size() * 8 - bit_) return false;
        bit_ += size_t(count);
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t bit_;
};

int BitsOf(uint64_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1) ++bits;
    return bits;
}

// Whether q^dim <= entries, in at most 25 multiplications (q >= 2 passes
// entries < 2^24 by then) and without overflow.
bool PowerAtMost(uint64_t q, uint64_t dim, uint64_t entries) {
    if (q <= 1) return q == 0 || entries >= 1;
    uint64_t power = 1;
    for (uint64_t d = 0; d < dim; ++d) {
        if (power > entries / q) return false;
        power *= q;
    }
    return true;
}

// The largest q whose dim-th power is at most entries (the values of a
// lattice book, as the library counts them): the entry count for one
// dimension, else the floating-point root corrected by a step or two.
uint64_t LatticeValues(uint64_t entries, uint64_t dim) {
    if (entries == 0 || dim == 0) return 0;
    if (dim == 1) return entries;
    uint64_t q = uint64_t(std::max(1.0, std::floor(std::pow(double(entries), 1.0 / double(dim)))));
    while (q > 1 && !PowerAtMost(q, dim, entries)) --q;
    while (PowerAtMost(q + 1, dim, entries)) ++q;
    return q;
}

// After the books: the time transforms and floors are passed over, and each
// residue's table of partition values is counted: a vector of its phrase
// book's dimension for each of partitions^dimension values, which the
// library makes when it decodes (up to 64 residues may share one book).
// The library's reading of a residue checks its phrase book's
// partitions^dimension against the book's entries a dimension at a time:
// the whole dimension (up to 65,535) for one partition, else until the
// power passes 2^24, which counts to `steps`.
template <typename ShapeOf>
int64_t ResidueTableBytes(VorbisBits& bits, size_t books, ShapeOf shapeOf, int64_t& steps) {
    uint64_t count = 0, value = 0;
    if (!bits.Read(6, count)) return 0;
    for (uint64_t i = 0; i <= count; ++i)
        if (!bits.Read(16, value) || value != 0) return 0;
    if (!bits.Read(6, count)) return 0;
    for (uint64_t i = 0; i <= count; ++i) {
        uint64_t type = 0;
        if (!bits.Read(16, type)) return 0;
        if (type == 0) {
            uint64_t bookCount = 0;
            if (!bits.Skip(8 + 16 + 16 + 6 + 8) || !bits.Read(4, bookCount) || !bits.Skip(8 * (bookCount + 1))) return 0;
        } else if (type == 1) {
            uint64_t partitions = 0, maxClass = 0, rangeBits = 0;
            if (!bits.Read(5, partitions)) return 0;
            std::vector<uint64_t> classes(partitions);
            for (uint64_t& c : classes) {
                if (!bits.Read(4, c)) return 0;
                maxClass = std::max(maxClass, c + 1);
            }
            std::vector<uint64_t> classDim(maxClass);
            for (uint64_t c = 0; c < maxClass; ++c) {
                uint64_t subs = 0;
                if (!bits.Read(3, classDim[c]) || !bits.Read(2, subs)) return 0;
                ++classDim[c];
                if ((subs != 0 && !bits.Skip(8)) || !bits.Skip(8 * (uint64_t(1) << subs))) return 0;
            }
            if (!bits.Skip(2) || !bits.Read(4, rangeBits)) return 0;
            for (uint64_t c : classes)
                if (!bits.Skip(classDim[c] * rangeBits)) return 0;
        } else {
            return 0;
        }
    }
    if (!bits.Read(6, count)) return 0;
    int64_t total = 0;
    for (uint64_t i = 0; i <= count; ++i) {
        uint64_t type = 0, partitions = 0, groupBook = 0, stages = 0;
        if (!bits.Read(16, type) || type > 2 || !bits.Skip(24 + 24 + 24) || !bits.Read(6, partitions) ||
            !bits.Read(8, groupBook))
            return total;
        ++partitions;
        for (uint64_t p = 0; p < partitions; ++p) {
            uint64_t cascade = 0, more = 0, high = 0;
            if (!bits.Read(3, cascade) || !bits.Read(1, more) || (more != 0 && !bits.Read(5, high))) return total;
            for (uint64_t stage = cascade | high << 3; stage != 0; stage &= stage - 1) ++stages;
        }
        if (!bits.Skip(8 * stages) || groupBook >= books) return total;
        const auto [dim, entries] = shapeOf(groupBook);
        if (dim == 0) return total;  // the library refuses it
        steps += int64_t(partitions == 1 ? dim : std::min<uint64_t>(dim, 25));
        (void)entries;  // the library refuses more values than entries; they are counted all the same
        // One partition makes one value whatever the dimension (up to 65,535); more pass 2^32 within 32 steps.
        uint64_t partitionValues = 1;
        for (uint64_t d = 0; partitions > 1 && d < dim && partitionValues < (uint64_t(1) << 32); ++d)
            partitionValues *= partitions;
        total += int64_t(std::min(partitionValues, uint64_t(1) << 32) * (4 * dim + 16));
    }
    return total;
}

}  // namespace

int64_t OggBounds_MostDecodedBytes(const uint8_t* bytes, size_t length, const OggIndex& index) {
    // Every packet a page ends may give half of the largest long block of any link, in frames of the
    // most channels of any link: never below what the decoder can give from the pages.
    int64_t packets = 0;
    for (const OggIndexPage& page : index.pages) {
        if (bytes == nullptr || page.at + page.length > length) continue;
        const uint8_t* header = bytes + page.at;
        for (size_t s = 0; s < header[26]; ++s) packets += header[27 + s] < 255;
    }
    int32_t channels = 1, longBlock = 64;
    for (const OggIndexLink& link : index.links) {
        channels = std::max(channels, link.codec->channels);
        longBlock = std::max(longBlock, link.codec->longBlock);
    }
    return packets * (std::min(longBlock, 8192) / 2) * channels * 2;
}

int64_t OggBounds_SetupPacketTableBytes(const std::vector<uint8_t>& setup, int64_t* dimensionSteps) {
    int64_t stepsHere = 0;
    int64_t& steps = dimensionSteps != nullptr ? *dimensionSteps : stepsHere;
    steps = 0;
    if (setup.size() < 7 || setup[0] != 5 || std::memcmp(setup.data() + 1, "vorbis", 6) != 0) return 0;
    VorbisBits bits(setup, 7);
    uint64_t books = 0;
    if (!bits.Read(8, books)) return 0;
    int64_t total = 0;
    struct Book {
        uint64_t dim, entries;
    };
    std::vector<Book> shapes;
    for (uint64_t b = 0; b <= books; ++b) {
        uint64_t sync = 0, dim = 0, entries = 0, ordered = 0, used = 0;
        if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dim) || !bits.Read(24, entries)) return total;
        if (BitsOf(dim) + BitsOf(entries) > 24 || !bits.Read(1, ordered)) return total;
        if (ordered == 0) {
            uint64_t sparse = 0;
            if (!bits.Read(1, sparse)) return total;
            for (uint64_t e = 0; e < entries; ++e) {
                uint64_t flag = 1, codeLength = 0;
                if (sparse && !bits.Read(1, flag)) return total;
                if (flag && !bits.Read(5, codeLength)) return total;
                used += flag;
                if (used > kMostUsedEntries) return kUnbearable;
            }
        } else {
            uint64_t codeLength = 0, run = 0;
            if (!bits.Read(5, codeLength)) return total;
            for (uint64_t e = 0; e < entries; e += run, ++codeLength) {
                if (codeLength + 1 > 32 || !bits.Read(BitsOf(entries - e), run) || run > entries - e) return total;
            }
            used = entries;
        }
        // The library makes a book's decode tables with 8 bytes of stack a used entry: a book past
        // 2^17 (no encoder makes one of more than 2^16) is past any cost a stream may have. Judged
        // as soon as the code lengths are read, before the lookup's values are counted.
        if (used > kMostUsedEntries) return kUnbearable;
        uint64_t lookup = 0, values = 0;
        if (!bits.Read(4, lookup) || lookup > 2) return total;
        if (lookup != 0) {
            uint64_t ignored = 0, valueBits = 0;
            if (!bits.Read(32, ignored) || !bits.Read(32, ignored) || !bits.Read(4, valueBits) || !bits.Read(1, ignored))
                return total;
            values = lookup == 1 ? LatticeValues(entries, dim) : entries * dim;
            // The library counts a lattice's values by trying its floating-point root and the
            // integers beside it, a pass over the dimensions each.
            if (lookup == 1) steps += int64_t(2 * dim);
            if (!bits.Skip(values * (valueBits + 1))) return total;
        }
        // Code lengths a byte an entry; codes, sort and decode tables about 20 bytes a used entry
        // (8 of them on the stack while the tables are made); the values 4 bytes each; with a
        // lookup, a vector of dim floats for each used entry.
        total += int64_t(entries + 20 * used + 4 * values + (lookup != 0 ? 4 * used * dim : 0));
        shapes.push_back({dim, entries});
    }
    return total + ResidueTableBytes(
                       bits, shapes.size(),
                       [&](uint64_t b) { return std::pair<uint64_t, uint64_t>(shapes[b].dim, shapes[b].entries); },
                       steps);
}

namespace {

// Each link's tables weighed into `weight`, every link's summed (no sum
// passes 2^62), for the `length` bytes read (the pages' bytes are known once
// all are read: Weighed judges by those). False, stopping the reading, at the first
// link past the most a chain may have, or once the sum passes what those
// bytes may cost: the refusal is certain, and the links after it would only
// cost the weighing's time.
OggLinkVisit WeighEach(OggSetupWeight& weight, uint64_t length) {
    return [&weight, length](const OggLinkHeaders& link) {
        if (weight.links >= OGG_MOST_LINKS) {
            weight.tooManyLinks = true;
            return false;
        }
        int64_t steps = 0;
        const int64_t tables = OggBounds_SetupPacketTableBytes(link.packets[2], &steps);
        ++weight.links;
        weight.dimensionSteps += steps;  // under 2^26 a link, and the weighing stops past the bound: no overflow
        weight.largestLink = std::max(weight.largestLink, tables);
        weight.tableBytes = tables >= kUnbearable - weight.tableBytes ? kUnbearable : weight.tableBytes + tables;
        const int64_t bytes = int64_t(std::min<uint64_t>(length, uint64_t(kUnbearable)));
        weight.tooSlowToRead = !OggBounds_StepsFit(weight.dimensionSteps, bytes);
        return !weight.tooSlowToRead && OggBounds_SetupFits(weight.tableBytes, bytes);
    };
}

// After the reading: the steps judged again by the bytes of the pages (the tables are judged by
// those where the verdict is made).
OggSetupWeight Weighed(OggSetupWeight weight, std::shared_ptr<OggIndex> index) {
    const int64_t bytes = int64_t(std::min<uint64_t>(index->pageBytes, uint64_t(kUnbearable)));
    weight.tooSlowToRead = weight.tooSlowToRead || !OggBounds_StepsFit(weight.dimensionSteps, bytes);
    weight.index = std::move(index);
    return weight;
}

}  // namespace

OggSetupWeight OggBounds_WeighSetups(const uint8_t* bytes, size_t length, const std::function<bool()>& giveUp) {
    OggSetupWeight weight;
    auto index = std::make_shared<OggIndex>();
    OggHeaders_IndexInMemory(bytes, bytes != nullptr ? length : 0, WeighEach(weight, length), *index, giveUp);
    return Weighed(weight, std::move(index));
}

OggSetupWeight OggBounds_WeighReadSetups(uint64_t length, const OggByteReader& read) {
    OggSetupWeight weight;
    auto index = std::make_shared<OggIndex>();
    OggHeaders_Index(length, read, WeighEach(weight, length), *index);
    return Weighed(weight, std::move(index));
}

bool OggBounds_SetupFits(int64_t tableBytes, int64_t fileBytes) {
    return tableBytes <= std::max<int64_t>(fileBytes, 0) * 256 + (int64_t(16) << 20);
}

bool OggBounds_StepsFit(int64_t dimensionSteps, int64_t fileBytes) {
    return dimensionSteps <= std::max<int64_t>(fileBytes, 0) * 16 + (int64_t(1) << 20);
}
