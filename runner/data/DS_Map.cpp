#include "data/DS_Map.h"

#include <cmath>
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Common_Hash.h"
#include "core/MemoryManager.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "platform/system/Platform_Heap.h"

namespace {

CHashMapTable* NewTable(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    CHashMapTable* table = new CHashMapTable;
    table->buckets = static_cast<CDS_MapBucket*>(
        MEMORY_ALLOC_CLEAR(sizeof(CDS_MapBucket) * static_cast<size_t>(bucketCount)));
    table->mask = bucketCount - 1;
    table->count = 0;
    return table;
}

// ---- Number keys ----------------------------------------------------------------
//
// Number keys compare by three rules (ValueCompare): reals and bools within the
// epsilon; a real against an int32 in single precision; a bool against an
// integer and a real against an int64 by truncation; integers exactly. The
// index keeps number keys in three groups sorted by value (reals and bools,
// int32, int64), so the keys that may equal a number lie in one value range per
// group, whose reach follows the rule that pairs the two kinds. Every key found
// in a range is still checked with the comparison itself. Keys whose value has
// no useful place in that order (NaN, infinities, beyond 2^52, and bools beyond
// the int32 range, which truncation saturates) are kept apart and always checked.

enum NumberGroup { GROUP_NONE = -1, GROUP_REAL = 0, GROUP_INT32 = 1, GROUP_INT64 = 2 };

constexpr double kExactLimit = 4503599627370496.0;  // 2^52: integers and their neighbours are exact
constexpr double kInt32Limit = 2147483648.0;

int GroupOf(const TypedValue& key) {
    switch (key.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return GROUP_REAL;
        case VALUE_INT32: return GROUP_INT32;
        case VALUE_INT64: return GROUP_INT64;
        default: return GROUP_NONE;
    }
}

double NumberOf(const TypedValue& key) {
    switch (key.Kind()) {
        case VALUE_INT32: return static_cast<double>(key.i32);
        case VALUE_INT64: return static_cast<double>(key.i64);
        default: return key.real;
    }
}

// True for a number key outside the ordered groups.
bool IsApart(const TypedValue& key) {
    const double v = NumberOf(key);
    if (!std::isfinite(v) || std::fabs(v) > kExactLimit) return true;
    return key.Kind() == VALUE_BOOL && std::fabs(v) >= kInt32Limit;
}

// How far from the value c of a query of kind `queryKind` the keys of a group
// that can equal it may lie, for the epsilon e (at least 0). Each reach covers
// its rule with room for the rounding of c - reach and c + reach.
double Reach(uint32_t queryKind, int group, double c, double e) {
    const double guard = std::fabs(c) * 1e-15 + 1e-300;
    // Single precision: |a - i| <= e (1 + 2^-23) + 2^-23 |c|; the 2 also covers truncation.
    const double single = e * (1 + 1e-6) + 2.5e-7 * std::fabs(c) + 2;
    const double truncation = 1 + guard;
    switch (queryKind) {
        case VALUE_REAL:
            return group == GROUP_REAL ? e * (1 + 1e-9) + guard : group == GROUP_INT32 ? single : truncation;
        case VALUE_BOOL:
            return group == GROUP_REAL ? e * (1 + 1e-9) + guard : truncation;
        case VALUE_INT32:
            return group == GROUP_REAL ? single : guard;
        default:  // int64
            return group == GROUP_REAL ? truncation : guard;
    }
}

// A distance as a float no larger than the true distance between the two
// values whose difference was rounded to d.
float GapBelow(double d) {
    d *= 1 - 1e-15;
    float f = static_cast<float>(d);
    if (static_cast<double>(f) > d) f = std::nextafter(f, 0.0f);
    return f;
}

}  // namespace

static_assert(sizeof(CDS_MapNode) + sizeof(CDS_MapEntry) <= 64, "a node block fills one cache line");

namespace {
constexpr int32_t kFirstRunBlocks = 8;
constexpr size_t kLargePageBytes = size_t{4} << 20;  // blocks from this size on are asked for with large pages

// Frees a run or an index table, with the large pages asked for it given up,
// so that the heap's reuse of its memory gets the system's usual pages.
void FreeLarge(void* memory, size_t bytes) {
    if (bytes >= kLargePageBytes) Platform_AdviseLargePages(memory, bytes, false);
    MemoryManager::Free(memory);
}

size_t RunBytes(int32_t capacity) { return size_t{64} * static_cast<size_t>(capacity) + 64; }
}  // namespace

CDS_Map::NodeBlock* CDS_Map::NewBlock(uint32_t* ref) {
    static_assert(sizeof(NodeBlock) == 64 && alignof(NodeBlock) == 64, "RunBytes counts 64-byte blocks");
    // The usual case first: no freed block waits, and the newest run has room.
    if (m_freeBlocks == nullptr && m_runCount != 0) [[likely]] {
        const NodeRun& newest = m_runs[m_runCount - 1];
        if (m_lastUsed < newest.capacity) [[likely]] {
            *ref = ((m_runCount - 1) << kRunBits) | static_cast<uint32_t>(m_lastUsed);
            NodeBlock* block = &newest.blocks[m_lastUsed++];
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block) + 4 * sizeof(NodeBlock)), 1);
            return block;
        }
    }
    return NewBlockElsewhere(ref);
}

CDS_Map::NodeBlock* CDS_Map::NewBlockElsewhere(uint32_t* ref) {
    if (NodeBlock* block = m_freeBlocks) {
        m_freeBlocks = block->node.next ? BlockOf(NodeAt(block->node.next)) : nullptr;
        *ref = block->node.hash;
        return block;
    }
    if (m_runCount == 0 || m_lastUsed == m_runs[m_runCount - 1].capacity) {
        if (m_runCount + 1 > m_runSlots) {
            const uint32_t slots = m_runSlots ? m_runSlots * 2 : 16;
            m_runs = static_cast<NodeRun*>(MEMORY_GROW(m_runs, sizeof(NodeRun) * slots));
            if (m_runCount == 0) m_runs[m_runCount++] = {nullptr, nullptr, 0};  // number 0 names no block
            m_runSlots = slots;
        }
        const int32_t last = m_runs[m_runCount - 1].capacity;
        const int32_t capacity = last ? std::min(last * 2, int32_t{1} << kRunBits) : kFirstRunBlocks;
        NodeRun& run = m_runs[m_runCount++];
        const size_t bytes = RunBytes(capacity);
        run.memory = MEMORY_ALLOC(bytes);
        // A large run is filled block by block from its start: large pages
        // cost one fault where its fresh pages would cost 512.
        if (bytes >= kLargePageBytes) Platform_AdviseLargePages(run.memory, bytes, true);
        const uintptr_t at = reinterpret_cast<uintptr_t>(run.memory);
        run.blocks = reinterpret_cast<NodeBlock*>((at + alignof(NodeBlock) - 1) & ~uintptr_t{alignof(NodeBlock) - 1});
        run.capacity = capacity;
        m_lastUsed = 0;
    }
    *ref = ((m_runCount - 1) << kRunBits) | static_cast<uint32_t>(m_lastUsed);
    NodeBlock* block = &m_runs[m_runCount - 1].blocks[m_lastUsed++];
    // The blocks are handed out in memory order: the one a few keys on is
    // asked for now, so that its first write does not wait for memory (the
    // address may lie past the run; a prefetch never faults).
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block) + 4 * sizeof(NodeBlock)), 1);
    return block;
}

void CDS_Map::FreeBlock(NodeBlock* block, uint32_t ref) {
    block->node.entry = nullptr;
    block->node.hash = ref;
    block->node.next = m_freeBlocks ? m_freeBlocks->node.hash : 0;
    m_freeBlocks = block;
}

void CDS_Map::FreeRuns() {
    for (uint32_t r = 1; r < m_runCount; ++r) FreeLarge(m_runs[r].memory, RunBytes(m_runs[r].capacity));
    if (m_runs) MemoryManager::Free(m_runs);
    m_runs = nullptr;
    m_runCount = m_runSlots = 0;
    m_lastUsed = 0;
    m_freeBlocks = nullptr;
}

struct CDS_Map::NumberIndex {
    std::multimap<double, CDS_MapNode*> groups[3];
    std::vector<CDS_MapNode*> apart;
};

CDS_Map::CDS_Map() : m_hash(NewTable(4096)) {}

CDS_Map::CDS_Map(int32_t bucketCount) : m_hash(NewTable(bucketCount)) {}

CDS_Map::~CDS_Map() {
    Clear();
    IndexFree();
    NumbersFree();
    FreeRuns();
    MemoryManager::Free(m_hash->buckets);
    delete m_hash;
}

// ---- Crowds -------------------------------------------------------------------
//
// A word's nodes past the first few in the index (see m_crowds).

struct CDS_Map::Crowd {
    // A member: its place in the order its word's nodes came in, and its block.
    struct Member {
        uint64_t place;
        uint32_t ref;
    };
    // Texts with a holder, open addressing by the keyed hash of their bytes
    // (its low 32 bits; the bytes themselves are read from the node), eight
    // bytes a slot as in the index; ref 0: an empty slot. Their places lie
    // apart, read only when two equal texts are kept (a text form or a copy
    // may bring them; the first is the one found).
    struct TextSlot {
        uint32_t hash;
        uint32_t ref;
    };
    uint64_t next = 0;  // the next member's place
    size_t size = 0;
    std::vector<TextSlot> texts;  // a power of two in size, at most half full
    std::vector<uint64_t> textPlaces;
    size_t textCount = 0;
    bool textTwins = false;  // two equal texts came in (the places then decide)
    // Numbers of the ordered range (see IsApart) by value, in their three
    // groups (a number's kind sets how far from it an equal one may lie).
    std::multimap<double, Member> numbers[3];
    // Anything else, by place.
    std::vector<Member> others;

    // Members kept by place (a new one nearly always goes last).
    static void PutInOrder(std::vector<Member>& members, Member member) {
        auto at = members.end();
        while (at != members.begin() && std::prev(at)->place > member.place) --at;
        members.insert(at, member);
    }
    // The slot a new text of the hash goes to (room made first).
    size_t TextRoom(uint32_t hash) {
        if ((textCount + 1) * 2 > texts.size()) {
            std::vector<TextSlot> old(std::max<size_t>(16, texts.size() * 2));
            std::vector<uint64_t> oldPlaces(old.size());
            old.swap(texts);
            oldPlaces.swap(textPlaces);
            const size_t mask = texts.size() - 1;
            for (size_t i = 0; i < old.size(); ++i) {
                if (old[i].ref == 0) continue;
                size_t at = old[i].hash & mask;
                while (texts[at].ref) at = (at + 1) & mask;
                texts[at] = old[i];
                textPlaces[at] = oldPlaces[i];
            }
        }
        const size_t mask = texts.size() - 1;
        size_t at = hash & mask;
        while (texts[at].ref) at = (at + 1) & mask;
        return at;
    }
    // Takes the slot of the block out (backward shift keeps every probe run whole).
    bool TextTake(uint32_t hash, uint32_t ref, uint64_t* place) {
        if (texts.empty()) return false;
        const size_t mask = texts.size() - 1;
        size_t hole = hash & mask;
        while (texts[hole].ref != ref) {
            if (texts[hole].ref == 0) return false;
            hole = (hole + 1) & mask;
        }
        *place = textPlaces[hole];
        for (size_t next = (hole + 1) & mask; texts[next].ref; next = (next + 1) & mask) {
            const size_t home = texts[next].hash & mask;
            const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (homeBetween) continue;
            texts[hole] = texts[next];
            textPlaces[hole] = textPlaces[next];
            hole = next;
        }
        texts[hole] = {0, 0};
        --textCount;
        return true;
    }
};

struct CDS_Map::Crowds {
    struct WordHash {
        size_t operator()(uint32_t word) const { return static_cast<size_t>(KeyedHash_Bytes(&word, sizeof word)); }
    };
    std::unordered_map<uint32_t, Crowd, WordHash> byWord;
    // The crowd last asked for (one word's keys usually come together).
    uint32_t lastWord = 0;
    Crowd* last = nullptr;
};

namespace {

// Where a key waits in a crowd: a text with a holder by its bytes, a number
// of the ordered range by its value, anything else in a list.
enum class CrowdPart { TEXT, NUMBER, OTHER };

CrowdPart PartOf(const TypedValue& key) {
    if (key.Kind() == VALUE_STRING && key.str != nullptr) return CrowdPart::TEXT;
    if (GroupOf(key) != GROUP_NONE && !IsApart(key)) return CrowdPart::NUMBER;
    return CrowdPart::OTHER;
}

std::string_view TextOf(const TypedValue& key) { return key.str->text ? key.str->text : ""; }

uint32_t KeyedTextHash(std::string_view text) { return static_cast<uint32_t>(KeyedHash_Bytes(text.data(), text.size())); }

}  // namespace

// ---- Index -------------------------------------------------------------------
//
// The index may place a key anywhere, so long as keys that may be equal and
// share a hash meet in one probe run, in chain order: the place follows from
// the hash, and from whether the key is a number (only numbers equal numbers,
// across their kinds). A number key's hash is the CRC-32 of its double's eight bytes, which
// for a fixed length is affine in the bytes; with the low four bytes zero (a
// whole number below 2^21 in size, and many others) the map from the high
// word to the CRC is a bijection, undone here by four table look-ups. So the
// hash gives back the number for such keys, and consecutive whole numbers
// (a loop's counter) take consecutive slots in groups of sixteen, each group at
// a scattered place: a map filled or read in order touches a new cache line
// every few keys instead of one a key. Other numbers give a scattered word
// like any hash; keys that are not numbers keep their hash as the word.

namespace {

struct CrcHighWord {
    uint32_t zero = 0;                   // the CRC of eight zero bytes
    uint32_t inverse[4][256] = {};       // the high word from the CRC's bytes
    // What the low word's bytes add to the high word the CRC gives back, so
    // that a key's word can be had from its own bytes, beside its CRC.
    uint32_t fromLow[4][256] = {};
    // The CRC from the high word's bytes, when the low word is zero (the
    // CRC is affine in the bytes): the hash of a whole number without the
    // eight-byte step.
    uint32_t forward[4][256] = {};
    bool ok = false;                     // false: the map was not a bijection (never, for CRC-32)

    // The high word of the eight bytes whose CRC is the hash, when the low word is zero.
    uint32_t Invert(uint32_t hash) const {
        const uint32_t x = hash ^ zero;
        return inverse[0][x & 0xFFu] ^ inverse[1][(x >> 8) & 0xFFu] ^ inverse[2][(x >> 16) & 0xFFu] ^ inverse[3][x >> 24];
    }

    // The CRC of the eight bytes whose high word is `high` and low word zero.
    uint32_t HashOfHigh(uint32_t high) const {
        return zero ^ forward[0][high & 0xFFu] ^ forward[1][(high >> 8) & 0xFFu] ^ forward[2][(high >> 16) & 0xFFu] ^
               forward[3][high >> 24];
    }

    CrcHighWord() {
        auto crcOfHigh = [](uint32_t high) {
            uint8_t bytes[8] = {};
            std::memcpy(bytes + 4, &high, 4);  // the double's bytes as stored: low word first
            return CRC32_Bytes(bytes, 8);
        };
        zero = crcOfHigh(0);
        // Gauss-Jordan over GF(2): pairs (image, preimage) reduced until each
        // image is one bit, whose preimage is then that bit's inverse.
        uint32_t image[32], pre[32];
        for (int j = 0; j < 32; ++j) {
            image[j] = crcOfHigh(1u << j) ^ zero;
            pre[j] = 1u << j;
        }
        for (int bit = 0; bit < 32; ++bit) {
            int pivot = bit;
            while (pivot < 32 && !(image[pivot] >> bit & 1u)) ++pivot;
            if (pivot == 32) return;
            std::swap(image[bit], image[pivot]);
            std::swap(pre[bit], pre[pivot]);
            for (int row = 0; row < 32; ++row) {
                if (row != bit && (image[row] >> bit & 1u)) {
                    image[row] ^= image[bit];
                    pre[row] ^= pre[bit];
                }
            }
        }
        for (int b = 0; b < 4; ++b)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t word = 0;
                for (int k = 0; k < 8; ++k)
                    if (v >> k & 1u) word ^= pre[b * 8 + k];
                inverse[b][v] = word;
            }
        for (int b = 0; b < 4; ++b)
            for (uint32_t v = 0; v < 256; ++v) {
                uint8_t bytes[8] = {};
                bytes[b] = static_cast<uint8_t>(v);
                fromLow[b][v] = Invert(CRC32_Bytes(bytes, 8));
            }
        for (int b = 0; b < 4; ++b)
            for (uint32_t v = 0; v < 256; ++v) forward[b][v] = crcOfHigh(v << (8 * b)) ^ zero;
        // Both directions checked on a spread of words.
        for (uint32_t i = 0, high = 0; i < 256; ++i, high = high * 2654435761u + 0x9E3779B9u)
            if (HashOfHigh(high) != crcOfHigh(high) || Invert(crcOfHigh(high)) != high) return;
        ok = true;
    }
};

const CrcHighWord g_crcHighWord;

}  // namespace

const bool CDS_Map::s_wholeWords = g_crcHighWord.ok;

namespace {

// The word of a number whose double's low four bytes are zero, from its high
// four: the whole number when it is one below 2^31 in size, else those bytes.
inline uint32_t WordOfHigh(uint32_t high) {
    const uint64_t bits = static_cast<uint64_t>(high) << 32;
    double number;
    std::memcpy(&number, &bits, 8);
    if (std::fabs(number) < kInt32Limit) {
        const int32_t whole = static_cast<int32_t>(number);
        if (static_cast<double>(whole) == number) return static_cast<uint32_t>(whole);
    }
    return high;
}

inline bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

}  // namespace

uint32_t CDS_Map::HomeWord(const TypedValue& key, uint32_t hash) {
    // Only numbers equal numbers: any other key keeps its hash as the word
    // (keys of one hash and one kind still share it).
    if (!IsNumberKind(key.Kind()) || !g_crcHighWord.ok) return hash;
    return WordOfHigh(g_crcHighWord.Invert(hash));
}

bool CDS_Map::OtherRealWord(const TypedValue& key, uint32_t* word) {
    // NaN and the infinities equal no key, not even one of their own bits.
    if (key.Kind() != VALUE_REAL || !std::isfinite(key.real) || !g_crcHighWord.ok) return false;
    *word = KeyWord(key, 0);
    return true;
}

uint32_t CDS_Map::KeyWord(const TypedValue& key, uint32_t hash) {
    // The hash is the key's own, so the word the tables would give back from
    // it is the key's high four bytes with what its low four add (nothing
    // when they are zero): worked out beside the CRC rather than after it.
    double number;
    switch (key.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: number = key.real; break;
        case VALUE_INT32: number = static_cast<double>(key.i32); break;
        case VALUE_INT64: number = static_cast<double>(key.i64); break;
        default: return hash;
    }
    uint64_t bits;
    std::memcpy(&bits, &number, 8);
    if (!g_crcHighWord.ok) return hash;
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    if (const uint32_t low = static_cast<uint32_t>(bits))
        high ^= g_crcHighWord.fromLow[0][low & 0xFFu] ^ g_crcHighWord.fromLow[1][(low >> 8) & 0xFFu] ^
                g_crcHighWord.fromLow[2][(low >> 16) & 0xFFu] ^ g_crcHighWord.fromLow[3][low >> 24];
    return WordOfHigh(high);
}


// ---- Index upkeep --------------------------------------------------------------

void CDS_Map::IndexFree() {
    CrowdsFree();
    if (m_index) FreeLarge(m_index, sizeof(IndexSlot) * (m_indexMask + size_t{1}));
    m_index = nullptr;
    m_indexMask = 0;
}

void CDS_Map::IndexGrow(uint32_t capacity) {
    IndexSlot* old = m_index;
    const uint32_t oldCapacity = old ? m_indexMask + 1 : 0;
    const size_t bytes = sizeof(IndexSlot) * capacity;
    if (bytes >= kLargePageBytes) {
        // Advised before the first write: a probe lands anywhere in a large
        // index, and with 4 KB pages nearly every one also misses the TLB.
        // (A cleared allocation may write its pages, as small ones, first.)
        m_index = static_cast<IndexSlot*>(MEMORY_ALLOC(bytes));
        Platform_AdviseLargePages(m_index, bytes, true);
        std::memset(static_cast<void*>(m_index), 0, bytes);
    } else {
        m_index = static_cast<IndexSlot*>(MEMORY_ALLOC_CLEAR(bytes));
    }
    m_indexMask = capacity - 1;
    m_indexShift = 32 - __builtin_ctz(capacity);
    if (old == nullptr) return;
    // The old slots are moved run by run, each run from its first slot (the
    // walk starts after an empty slot, which the load factor always leaves),
    // so nodes of one hash meet their new slots in their probe order, which
    // is their chain order.
    uint32_t start = 0;
    while (old[start].ref) ++start;
    for (uint32_t i = 1; i <= oldCapacity; ++i) {
        const IndexSlot slot = old[(start + i) & (oldCapacity - 1)];
        if (slot.ref == 0) continue;
        uint32_t at = IndexHome(slot.word);
        while (m_index[at].ref) at = (at + 1) & m_indexMask;
        m_index[at] = slot;
    }
    FreeLarge(old, sizeof(IndexSlot) * oldCapacity);
}

void CDS_Map::IndexAdd(uint32_t ref, uint32_t word, uint32_t emptyAt) {
    // A word that has a crowd takes its new nodes there (they come after its others in chain order).
    if (m_crowds != nullptr) [[unlikely]]
        if (Crowd* crowd = CrowdOf(word)) {
            CrowdPut(*crowd, ref, crowd->next++);
            return;
        }
    // The node is the last of its hash in its chain: it goes after the others in probe order.
    const uint64_t nodes = static_cast<uint64_t>(m_hash->count) - m_denseCount;
    if (m_index == nullptr || nodes * 2 > m_indexMask + 1u) {
        uint32_t capacity = 16;
        while (nodes * 2 > capacity) capacity *= 2;
        IndexGrow(capacity);
        emptyAt = kNoSlot;  // the slots moved
    }
    // (A look-up's first empty slot is where the probe below would stop.)
    uint32_t at = emptyAt;
    if (at == kNoSlot) {
        // (A look-up that gave the empty slot met no node of the word on its way.)
        uint32_t same = 0;
        for (at = IndexHome(word); m_index[at].ref; at = (at + 1) & m_indexMask) same += m_index[at].word == word;
        if (same >= kCrowdFrom) [[unlikely]] {
            // The word's nodes leave the index for the crowd, in their probe
            // order (their chain order): a look-up of the word then passes
            // none of them on its way there.
            std::vector<uint32_t> refs;
            for (uint32_t a = IndexHome(word); m_index[a].ref; a = (a + 1) & m_indexMask)
                if (m_index[a].word == word) refs.push_back(m_index[a].ref);
            for (const uint32_t r : refs) IndexRemove(NodeAt(r));
            if (m_crowds == nullptr) m_crowds = new Crowds;
            Crowd& crowd = m_crowds->byWord[word];
            for (const uint32_t r : refs) CrowdPut(crowd, r, crowd.next++);
            CrowdPut(crowd, ref, crowd.next++);
            return;
        }
    }
    m_index[at] = {word, ref};
    // Halfway through a group of whole numbers, the next group's home is
    // asked for: a counter's keys go there next (for other words, one
    // prefetch in sixteen of a line that may not be used).
    if ((word & ((1u << kIndexGroupBits) - 1)) == (1u << (kIndexGroupBits - 1)))
        __builtin_prefetch(&m_index[IndexHome(word + (1u << (kIndexGroupBits - 1)))], 1);
}

uint32_t CDS_Map::IndexRemove(const CDS_MapNode* node) {
    const uint32_t word = HomeWord(node->entry->key, node->hash);
    if (m_crowds != nullptr) [[unlikely]]
        if (Crowd* crowd = CrowdOf(word)) {
            uint32_t ref;
            uint64_t place;
            if (CrowdTake(*crowd, node, &ref, &place)) {
                if (crowd->size == 0) {
                    m_crowds->last = nullptr;
                    m_crowds->byWord.erase(word);
                    if (m_crowds->byWord.empty()) CrowdsFree();
                }
                return ref;
            }
        }
    uint32_t at = IndexHome(word);
    // The node is in the index (a look-up just found it): its slot is in its word's run.
    while (m_index[at].ref == 0 || m_index[at].word != word || NodeAt(m_index[at].ref) != node)
        at = (at + 1) & m_indexMask;
    const uint32_t ref = m_index[at].ref;
    // Backward shift: later slots of the run move into the hole when their home
    // allows, which keeps the probe order of the nodes that stay.
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & m_indexMask; m_index[next].ref; next = (next + 1) & m_indexMask) {
        const uint32_t home = IndexHome(m_index[next].word);
        // The slot may move when its home does not lie in (hole, next].
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeBetween) continue;
        m_index[hole] = m_index[next];
        hole = next;
    }
    m_index[hole] = {0, 0};
    return ref;
}

void CDS_Map::NumbersFree() const {
    delete m_numbers;
    m_numbers = nullptr;
}

void CDS_Map::NumbersAdd(CDS_MapNode* node) const {
    const TypedValue& key = node->entry->key;
    const int group = GroupOf(key);
    if (m_numbers == nullptr || group == GROUP_NONE) return;
    if (IsApart(key)) {
        m_numbers->apart.push_back(node);
        return;
    }
    auto& ordered = m_numbers->groups[group];
    const auto at = ordered.emplace(NumberOf(key), node);
    if (group != GROUP_REAL) return;
    // The new key's gap, and its neighbours' gaps, which it may narrow.
    node->gap = HUGE_VALF;
    if (at != ordered.begin()) {
        const auto before = std::prev(at);
        const float gap = GapBelow(at->first - before->first);
        node->gap = std::min(node->gap, gap);
        before->second->gap = std::min(before->second->gap, gap);
    }
    if (const auto after = std::next(at); after != ordered.end()) {
        const float gap = GapBelow(after->first - at->first);
        node->gap = std::min(node->gap, gap);
        after->second->gap = std::min(after->second->gap, gap);
    }
}

// Sets the gap of a real or bool key from its neighbours in value order.
static void Regap(std::multimap<double, CDS_MapNode*>& ordered, std::multimap<double, CDS_MapNode*>::iterator at) {
    at->second->gap = HUGE_VALF;
    if (at != ordered.begin()) at->second->gap = GapBelow(at->first - std::prev(at)->first);
    if (const auto after = std::next(at); after != ordered.end())
        at->second->gap = std::min(at->second->gap, GapBelow(after->first - at->first));
}

void CDS_Map::NumbersRemove(const CDS_MapNode* node) const {
    const TypedValue& key = node->entry->key;
    const int group = GroupOf(key);
    if (m_numbers == nullptr || group == GROUP_NONE) return;
    if (IsApart(key)) {
        std::vector<CDS_MapNode*>& apart = m_numbers->apart;
        for (size_t i = 0; i < apart.size(); ++i) {
            if (apart[i] == node) {
                apart.erase(apart.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        return;
    }
    auto& ordered = m_numbers->groups[group];
    for (auto [at, end] = ordered.equal_range(NumberOf(key)); at != end; ++at) {
        if (at->second != node) continue;
        const auto after = ordered.erase(at);
        if (group == GROUP_REAL) {
            // The two neighbours are now next to each other: their gaps may widen.
            if (after != ordered.begin()) Regap(ordered, std::prev(after));
            if (after != ordered.end()) Regap(ordered, after);
        }
        return;
    }
}

bool CDS_Map::FirstEqualNumber(const TypedValue& key, CDS_MapNode** found) const {
    *found = nullptr;
    const double c = NumberOf(key);
    const double epsilon = g_DSEpsilon;
    // Queries outside the ordered range, or with an epsilon that is no
    // distance, are left to the walk.
    if (!std::isfinite(c) || std::fabs(c) > kExactLimit || !std::isfinite(epsilon)) return false;
    if (key.Kind() == VALUE_BOOL && std::fabs(c) >= kInt32Limit) return false;

    if (m_numbers == nullptr) {
        m_numbers = new NumberIndex;
        for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) NumbersAdd(node);
    }
    const double e = epsilon > 0 ? epsilon : 0;
    const uint32_t mask = static_cast<uint32_t>(m_hash->mask);
    // Of two equal keys the one in the lower bucket comes first; in one
    // bucket, the one nearer the chain's head.
    auto consider = [&](CDS_MapNode* node) {
        if (CompareValues(node->entry->key, key, g_DSEpsilon) != 0) return;
        if (*found == nullptr) {
            *found = node;
            return;
        }
        const uint32_t bucket = node->hash & mask;
        const uint32_t best = (*found)->hash & mask;
        if (bucket < best) {
            *found = node;
        } else if (bucket == best) {
            for (CDS_MapNode* n = Linked(m_hash->buckets[bucket].head); n; n = Linked(NextRef(n))) {
                if (n == *found) return;
                if (n == node) {
                    *found = node;
                    return;
                }
            }
        }
    };
    for (CDS_MapNode* node : m_numbers->apart) consider(node);
    const auto& groups = m_numbers->groups;
    // The usual step, from a real key of a map without integer keys: when the
    // key is in the map and no other real lies within reach of it, it is the
    // only equal key in order.
    if (key.Kind() != VALUE_INT32 && key.Kind() != VALUE_INT64 && groups[GROUP_INT32].empty() &&
        groups[GROUP_INT64].empty()) {
        CDS_MapNode* own = FindNode(key, ValueHash(key));
        if (own && GroupOf(own->entry->key) == GROUP_REAL && NumberOf(own->entry->key) == c && !IsApart(own->entry->key) &&
            static_cast<double>(own->gap) > Reach(key.Kind(), GROUP_REAL, c, e)) {
            consider(own);
            return true;
        }
    }
    for (int group = GROUP_REAL; group <= GROUP_INT64; ++group) {
        const auto& ordered = groups[group];
        if (ordered.empty()) continue;
        const double reach = Reach(key.Kind(), group, c, e);
        const double high = c + reach;
        for (auto at = ordered.lower_bound(c - reach); at != ordered.end() && at->first <= high; ++at)
            consider(at->second);
    }
    return true;
}

void CDS_Map::Insert(uint32_t hash, const TypedValue& key, const TypedValue& value) {
    // A number under a hash of the caller's choosing: only the chains can keep it.
    if (IsNumberKind(key.Kind())) DenseOff();
    InsertAt(hash, HomeWord(key, hash), key, value);
}

void CDS_Map::InsertWhole(const TypedValue& key, uint32_t word, const TypedValue& value) {
    if (!m_denseOff && word < m_denseWall) {
        uint32_t k;
        if (DenseKey(key, &k) && k == word && DenseInsert(key, k, value)) return;
        // (A room that may not grow lowers the wall to it, which leaves the key to the chains.)
        if (word < m_denseWall) DenseOff();
    }
    InsertHashed(key, word, value, kNoSlot);
}

bool CDS_Map::DenseSetMissing(const TypedValue& key, uint32_t k, const TypedValue& value) {
    // As the built-in's set of a key FindWhole found missing below the wall
    // (a plain real key: the room made already takes it as it is).
    if (!(g_DSEpsilon >= 0.0)) return false;
    if (k >= m_denseRoom || !DenseInsert(key, k, value)) InsertWhole(key, k, value);
    return true;
}

void CDS_Map::InsertHashed(const TypedValue& key, uint32_t word, const TypedValue& value, uint32_t emptyAt) {
    uint64_t bits;
    std::memcpy(&bits, &key.real, 8);
    // The key's hash from its high four bytes, with what its low four add
    // (nothing for a whole number below 2^21): the CRC of its eight bytes.
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    if (const uint32_t low = static_cast<uint32_t>(bits))
        high ^= g_crcHighWord.fromLow[0][low & 0xFFu] ^ g_crcHighWord.fromLow[1][(low >> 8) & 0xFFu] ^
                g_crcHighWord.fromLow[2][(low >> 16) & 0xFFu] ^ g_crcHighWord.fromLow[3][low >> 24];
    InsertAt(g_crcHighWord.HashOfHigh(high), word, key, value, emptyAt);
}

namespace {

// DS_CopyValue, with a number (the usual key and value) copied here.
inline void CopyInto(TypedValue& slot, const TypedValue& source) {
    if (source.Kind() == VALUE_REAL || source.Kind() == VALUE_BOOL) {
        // Field by field, as the interpreter writes a value it pushes: one
        // wide read of fields just written apart waits for those writes.
        slot.real = source.real;
        slot.flags = source.flags;
        slot.kind = source.kind;
        return;
    }
    DS_CopyValue(slot, source);
}

}  // namespace

// ---- Dense part -----------------------------------------------------------------

bool CDS_Map::DenseGrow(uint32_t k, bool force) {
    constexpr uint32_t kChunk = 1u << kDenseChunkBits;
    uint32_t room;
    if (k < kChunk) {
        room = m_denseRoom ? m_denseRoom : 16;
        while (room <= k) room *= 2;
    } else {
        room = ((k >> kDenseChunkBits) + 1) << kDenseChunkBits;
    }
    // Keys from 0 up fill their room: a room more than four times the keys
    // (beside a small one) is a sparse map's, which the chains keep better.
    if (room > kDenseLimit || (!force && room > 64 && (static_cast<uint64_t>(m_denseCount) + 1) * 4 <= room)) return false;
    const uint32_t chunks = (room + kChunk - 1) >> kDenseChunkBits;
    const uint32_t had = m_denseChunks;
    if (chunks > had) {
        m_denseValues = static_cast<TypedValue**>(MEMORY_GROW(m_denseValues, sizeof(TypedValue*) * chunks));
        m_denseSeqs = static_cast<uint32_t**>(MEMORY_GROW(m_denseSeqs, sizeof(uint32_t*) * chunks));
        for (uint32_t c = had; c < chunks; ++c) {
            m_denseValues[c] = nullptr;
            m_denseSeqs[c] = nullptr;
        }
        m_denseChunks = chunks;
    }
    // The first chunk grows up to its full size; the others are made whole.
    const uint32_t first = std::min(room, kChunk);
    if (had == 0 || first > std::min(m_denseRoom, kChunk)) {
        m_denseValues[0] = static_cast<TypedValue*>(MEMORY_GROW(m_denseValues[0], sizeof(TypedValue) * first));
        m_denseSeqs[0] = static_cast<uint32_t*>(MEMORY_GROW(m_denseSeqs[0], sizeof(uint32_t) * first));
    }
    for (uint32_t c = std::max(had, 1u); c < chunks; ++c) {
        m_denseValues[c] = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * kChunk));
        m_denseSeqs[c] = static_cast<uint32_t*>(MEMORY_ALLOC(sizeof(uint32_t) * kChunk));
    }
    m_denseRoom = room;
    return true;
}

bool CDS_Map::DenseInsert(const TypedValue& key, uint32_t k, const TypedValue& value) {
    if (m_seq == UINT32_MAX || key.flags != 0 || key.kind != VALUE_REAL || value.kind == kDenseNone) return false;
    if (k >= m_denseRoom && !DenseGrow(k)) {
        // The part keeps the keys below its room; the chains take the rest.
        if (m_denseWall == kDenseLimit) m_denseWall = m_denseRoom;
        return false;
    }
    // Only the top's key takes the number it would have as a counter's.
    if (m_seqImplied && k != m_denseTop) SeqsWritten();
    if (k >= m_denseTop) {
        for (uint32_t i = m_denseTop; i < k; ++i) DenseSlot(i).kind = kDenseNone;
        m_denseTop = k + 1;
    }
    if (TypedValue_IsOwningKind(value) || DS_IsMarked(value.kind)) m_denseHolds = true;
    CopyInto(DenseSlot(k), value);
    ++m_seq;
    if (!m_seqImplied) DenseSeq(k) = m_seq;
    ++m_denseCount;
    ++m_hash->count;
    return true;
}

void CDS_Map::SeqsWritten() {
    for (uint32_t k = 0; k < m_denseTop; ++k) DenseSeq(k) = k + 1;
    m_seqImplied = false;
}

void CDS_Map::DenseFree() {
    for (uint32_t c = 0; c < m_denseChunks; ++c) {
        MemoryManager::Free(m_denseValues[c]);
        MemoryManager::Free(m_denseSeqs[c]);
    }
    if (m_denseValues) MemoryManager::Free(m_denseValues);
    if (m_denseSeqs) MemoryManager::Free(m_denseSeqs);
    m_denseValues = nullptr;
    m_denseSeqs = nullptr;
    m_denseChunks = 0;
    m_denseRoom = m_denseTop = m_denseCount = 0;
    m_denseHolds = false;
}

void CDS_Map::DenseOff() const {
    if (m_denseOff) return;
    // The map object is never itself const: the order is looked at through
    // const methods, and the placement changes no answer.
    CDS_Map* self = const_cast<CDS_Map*>(this);
    if (m_denseCount) self->Spread();
    self->DenseFree();
    self->m_denseOff = true;
    self->m_seqImplied = false;
}

void CDS_Map::Spread() {
    // The dense keys in the order they came in (a counter's: their own).
    std::vector<std::pair<uint32_t, uint32_t>> order;  // sequence number, slot
    order.reserve(m_denseCount);
    if (m_denseHolds) m_nodesHold = true;  // the values move to the nodes as they are
    bool sorted = true;
    for (uint32_t k = 0; k < m_denseTop; ++k) {
        if (DenseSlot(k).kind == kDenseNone) continue;
        sorted = sorted && (order.empty() || order.back().first < SeqOf(k));
        order.emplace_back(SeqOf(k), k);
    }
    if (!sorted) std::sort(order.begin(), order.end());
    // Each key goes into its chain after the nodes that came in before it:
    // both come in order, so a cursor a chain moves only forward.
    const uint32_t mask = static_cast<uint32_t>(m_hash->mask);
    // Keys go in between nodes here: every chain's links are written first.
    for (uint32_t b = 0; b <= mask; ++b) LinkPending(b);
    std::vector<uint32_t> cursor(mask + size_t{1});
    for (uint32_t b = 0; b <= mask; ++b) cursor[b] = m_hash->buckets[b].head;
    m_denseCount = 0;  // the index is sized for every key from here on
    for (const auto& [seq, k] : order) {
        uint32_t ref;
        NodeBlock* block = NewBlock(&ref);
        CDS_MapNode* node = &block->node;
        block->entry.key = TypedValue_FromReal(static_cast<double>(k));
        std::memcpy(static_cast<void*>(&block->entry.value), &DenseSlot(k), sizeof(TypedValue));  // the value moves as it is
        uint64_t bits;
        std::memcpy(&bits, &block->entry.key.real, 8);
        const uint32_t hash = g_crcHighWord.HashOfHigh(static_cast<uint32_t>(bits >> 32));
        CDS_MapBucket& bucket = m_hash->buckets[hash & mask];
        uint32_t atRef = cursor[hash & mask];
        while (atRef && NodeAt(atRef)->seq < seq) atRef = NodeAt(atRef)->next;  // (the chains all linked above)
        cursor[hash & mask] = atRef;
        CDS_MapNode* at = Linked(atRef);
        node->next = atRef;
        node->previous = at ? at->previous : bucket.tail;
        node->keyText = nullptr;
        if (node->previous)
            NodeAt(node->previous)->next = ref;
        else
            bucket.head = ref;
        if (at)
            at->previous = ref;
        else
            bucket.tail = ref;
        node->hash = hash;
        node->seq = seq;
        node->entry = &block->entry;
        IndexAdd(ref, k);
    }
    m_denseTop = 0;  // the slots' values now belong to the nodes
}

void CDS_Map::Gather() {
    // Nodes move only while no holder of an entry may be left with a freed one.
    if (m_entriesOut || m_seq == UINT32_MAX) return;
    // The widest range from 0 past the wall that whole keys, the part's and
    // the chains', fill to a quarter at least (as the part's room grows for
    // one key): the part then costs no more memory than the nodes and index
    // slots of those keys, and a key there needs neither.
    uint64_t below = m_denseCount, taken = 0;
    int bits = -1;
    for (int j = 0; j < kWordBits; ++j) {
        below += m_lowWords[j];
        const uint64_t end = uint64_t{1} << j;
        if (end > m_denseWall && below * 4 >= end) {
            bits = j;
            taken = below - m_denseCount;  // the chains' keys below that end
        }
    }
    // A gather costs a pass over every node: it is made only when it takes a
    // quarter of them at least (so that each node's share stays bounded).
    const uint64_t nodes = static_cast<uint64_t>(m_hash->count) - m_denseCount;
    if (bits < 0 || taken * 4 < nodes) return;
    const uint32_t wall = 1u << bits;
    // Every number key of the chains below the new wall must be a whole real
    // the part keeps; the other nodes stay, in their chains' order.
    struct Kept {
        uint32_t bucket, seq, ref;
    };
    std::vector<std::pair<uint32_t, uint32_t>> moved;  // slot, block
    std::vector<Kept> kept;
    moved.reserve(static_cast<size_t>(taken));
    const uint32_t mask = static_cast<uint32_t>(m_hash->mask);
    for (uint32_t r = 1; r < m_runCount; ++r) {
        const int32_t used = r + 1 == m_runCount ? m_lastUsed : m_runs[r].capacity;
        for (int32_t i = 0; i < used; ++i) {
            const NodeBlock& block = m_runs[r].blocks[i];
            if (block.node.entry == nullptr) continue;
            const uint32_t ref = (r << kRunBits) | static_cast<uint32_t>(i);
            const TypedValue& key = block.entry.key;
            if (IsNumberKind(key.Kind())) {
                // (A whole key the part may keep has its number for its word.)
                uint32_t k;
                const bool keeps = DenseKey(key, &k);
                const uint32_t word = keeps ? k : KeyWord(key, block.node.hash);
                if (word < wall) {
                    if (!keeps) {
                        // The wall stays where it is until the chains hold twice the nodes.
                        m_gatherFrom = 2 * static_cast<uint32_t>(m_hash->count - m_denseCount);
                        return;
                    }
                    moved.emplace_back(k, ref);
                    continue;
                }
            }
            kept.push_back({block.node.hash & mask, block.node.seq, ref});
        }
    }
    if (moved.empty()) return;

    if (m_seqImplied) SeqsWritten();
    DenseGrow(wall - 1, true);
    // (The room made may pass a small wall: a counter's next key must not go past the wall.)
    m_denseRoom = std::min(m_denseRoom, wall);
    uint32_t top = m_denseTop;
    for (const auto& [k, ref] : moved) top = std::max(top, k + 1);
    // The slots up to the new top start empty (a kind word of all ones), chunk by chunk.
    for (uint32_t k = m_denseTop; k < top;) {
        const uint32_t end = std::min(top, ((k >> kDenseChunkBits) + 1) << kDenseChunkBits);
        std::memset(static_cast<void*>(&DenseSlot(k)), 0xFF, sizeof(TypedValue) * (end - k));
        k = end;
    }
    static_assert(kDenseNone == 0xFFFFFFFFu, "an empty slot's kind word is all ones");
    m_denseTop = top;
    if (m_nodesHold) m_denseHolds = true;  // a value may own something: it moves as it is
    for (const auto& [k, ref] : moved) {
        NodeBlock* block = BlockOf(NodeAt(ref));
        std::memcpy(static_cast<void*>(&DenseSlot(k)), &block->entry.value, sizeof(TypedValue));
        DenseSeq(k) = block->node.seq;
    }
    m_denseCount += static_cast<uint32_t>(moved.size());
    std::fill(m_lowWords, m_lowWords + bits + 1, 0u);
    m_denseWall = wall;

    // The chains and the index anew from the nodes that stay, each chain in
    // the order its nodes came in.
    std::memset(static_cast<void*>(m_hash->buckets), 0, sizeof(CDS_MapBucket) * (static_cast<size_t>(mask) + 1));
    IndexFree();
    if (kept.empty()) {
        FreeRuns();
        return;
    }
    for (const auto& [k, ref] : moved) FreeBlock(BlockOf(NodeAt(ref)), ref);
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.seq < b.seq;
    });
    for (const Kept& at : kept) {
        CDS_MapNode* node = NodeAt(at.ref);
        CDS_MapBucket& bucket = m_hash->buckets[at.bucket];
        node->previous = bucket.tail;
        node->next = 0;
        if (bucket.tail)
            NodeAt(bucket.tail)->next = at.ref;
        else
            bucket.head = at.ref;
        bucket.tail = at.ref;
    }
    for (const Kept& at : kept) {
        const CDS_MapNode* node = NodeAt(at.ref);
        IndexAdd(at.ref, HomeWord(node->entry->key, node->hash));
    }
}

void CDS_Map::InsertAt(uint32_t hash, uint32_t word, const TypedValue& key, const TypedValue& value, uint32_t emptyAt) {
    // The node and its entry are one block: one allocation, and a look-up
    // that reaches the node finds the key beside it.
    if (!m_denseOff && m_seq == UINT32_MAX) {
        DenseOff();
        emptyAt = kNoSlot;  // the dense keys took slots
    }
    uint32_t ref;
    NodeBlock* block = NewBlock(&ref);
    CDS_MapNode* node = &block->node;
    CDS_MapEntry* entry = &block->entry;
    CopyInto(entry->key, key);
    CopyInto(entry->value, value);
    if (TypedValue_IsOwningKind(key) || TypedValue_IsOwningKind(value) || DS_IsMarked(value.kind)) m_nodesHold = true;
    node->keyText = KeyTextOf(entry->key);
    CDS_MapBucket& bucket = m_hash->buckets[hash & static_cast<uint32_t>(m_hash->mask)];
    node->previous = bucket.tail;
    node->next = 0;
    node->hash = hash;
    if (m_denseOff) {
        node->gap = 0;
    } else {
        if (m_seqImplied) SeqsWritten();  // a node's number follows the dense keys'
        node->seq = ++m_seq;
        CountLowWord(key, word, 1);
    }
    node->entry = entry;
    // The old tail's forward link is left for the next walk of the chain
    // (NextRef): that node lies anywhere in memory, and writing it cost a
    // miss on every new key of a large map.
    if (!bucket.tail) bucket.head = ref;
    bucket.tail = ref;
    ++m_hash->count;
    IndexAdd(ref, word, emptyAt);
    if (m_numbers) NumbersAdd(node);  // kept only once a step from a number key made it
    // Eight times as the index fills up to its growth, the chains' whole keys
    // may have come to fill a range for the dense part.
    if (m_denseWall < kDenseLimit && !m_denseOff) [[unlikely]] {
        const uint32_t nodes = static_cast<uint32_t>(m_hash->count) - m_denseCount;
        if ((nodes & ((m_indexMask + 1) / 16 - 1)) == 0 && nodes >= m_gatherFrom) Gather();
    }
}

namespace {

// CompareValues(stored, key, g_DSEpsilon) == 0, with the usual pairs done here:
// two texts are equal when they share a holder or their bytes agree (a value
// without holder equals no text); two reals when they lie within the epsilon.
inline bool KeysEqual(const TypedValue& stored, const TypedValue& key) {
    const uint32_t kinds = (stored.Kind() << 8) | key.Kind();
    if (kinds == ((VALUE_STRING << 8) | VALUE_STRING)) {
        if (stored.str == nullptr || key.str == nullptr) return false;
        if (stored.str == key.str) return true;
        const char* a = stored.str->text ? stored.str->text : "";
        const char* b = key.str->text ? key.str->text : "";
        return std::strcmp(a, b) == 0;
    }
    if (kinds == ((VALUE_REAL << 8) | VALUE_REAL)) return std::fabs(stored.real - key.real) <= g_DSEpsilon;
    if (kinds == ((VALUE_INT32 << 8) | VALUE_INT32)) return stored.i32 == key.i32;
    return CompareValues(stored, key, g_DSEpsilon) == 0;
}

}  // namespace

CDS_MapNode* CDS_Map::FindNode(const TypedValue& key, uint32_t hash, uint32_t word) const {
    if (m_index == nullptr) return nullptr;
    // A word with a crowd has no node in the index.
    if (m_crowds != nullptr) [[unlikely]]
        if (const Crowd* crowd = CrowdOf(word)) return CrowdFind(*crowd, key, hash);
    // Equal keys of one hash have one word: the word is checked first, in
    // the slot, and only a slot of the key's word leads to its node.
    for (uint32_t at = IndexHome(word);; at = (at + 1) & m_indexMask) {
        const IndexSlot slot = m_index[at];
        if (slot.ref == 0) return nullptr;
        if (slot.word != word) continue;
        CDS_MapNode* node = NodeAt(slot.ref);
        ++m_keyCompares;
        if (node->hash != hash) continue;
        if (node->keyText != nullptr && key.Kind() == VALUE_STRING && key.str != nullptr) {
            // Two texts: the bytes, from the node, without the stored key's holder.
            if (node->entry->key.str == key.str ||
                std::strcmp(node->keyText, key.str->text ? key.str->text : "") == 0)
                return node;
            continue;
        }
        if (KeysEqual(node->entry->key, key)) return node;
    }
    return nullptr;
}

CDS_Map::Crowd* CDS_Map::CrowdOf(uint32_t word) const {
    if (m_crowds->last != nullptr && m_crowds->lastWord == word) return m_crowds->last;
    const auto found = m_crowds->byWord.find(word);
    if (found == m_crowds->byWord.end()) return nullptr;
    m_crowds->lastWord = word;
    m_crowds->last = &found->second;
    return m_crowds->last;
}

void CDS_Map::CrowdsFree() {
    delete m_crowds;
    m_crowds = nullptr;
}

void CDS_Map::CrowdPut(Crowd& crowd, uint32_t ref, uint64_t place) {
    const TypedValue& key = NodeAt(ref)->entry->key;
    switch (PartOf(key)) {
        case CrowdPart::TEXT: {
            const std::string_view text = TextOf(key);
            const uint32_t hash = KeyedTextHash(text);
            const size_t at = crowd.TextRoom(hash);
            // An equal text there already lies on the way to the new slot.
            const size_t mask = crowd.texts.size() - 1;
            for (size_t i = hash & mask; i != at && !crowd.textTwins; i = (i + 1) & mask)
                if (crowd.texts[i].hash == hash && std::strcmp(NodeAt(crowd.texts[i].ref)->keyText, text.data()) == 0)
                    crowd.textTwins = true;
            crowd.texts[at] = {hash, ref};
            crowd.textPlaces[at] = place;
            ++crowd.textCount;
            break;
        }
        case CrowdPart::NUMBER: crowd.numbers[GroupOf(key)].emplace(NumberOf(key), Crowd::Member{place, ref}); break;
        case CrowdPart::OTHER: Crowd::PutInOrder(crowd.others, {place, ref}); break;
    }
    ++crowd.size;
}

bool CDS_Map::CrowdTake(Crowd& crowd, const CDS_MapNode* node, uint32_t* ref, uint64_t* place) {
    const TypedValue& key = node->entry->key;
    auto takeFrom = [&](std::vector<Crowd::Member>& members) {
        for (auto at = members.begin(); at != members.end(); ++at)
            if (NodeAt(at->ref) == node) {
                *ref = at->ref;
                *place = at->place;
                members.erase(at);
                return true;
            }
        return false;
    };
    bool taken = false;
    switch (PartOf(key)) {
        case CrowdPart::TEXT:
            for (uint32_t r = 1; r < m_runCount && !taken; ++r) {
                // (The block's number from its address: its run is the one it lies in.)
                const NodeRun& run = m_runs[r];
                const NodeBlock* block = reinterpret_cast<const NodeBlock*>(node);
                if (block < run.blocks || block >= run.blocks + run.capacity) continue;
                const uint32_t own = (r << kRunBits) | static_cast<uint32_t>(block - run.blocks);
                taken = crowd.TextTake(KeyedTextHash(TextOf(key)), own, place);
                if (taken) *ref = own;
            }
            break;
        case CrowdPart::NUMBER:
            for (auto [at, end] = crowd.numbers[GroupOf(key)].equal_range(NumberOf(key)); at != end; ++at)
                if (NodeAt(at->second.ref) == node) {
                    *ref = at->second.ref;
                    *place = at->second.place;
                    crowd.numbers[GroupOf(key)].erase(at);
                    taken = true;
                    break;
                }
            break;
        case CrowdPart::OTHER: taken = takeFrom(crowd.others); break;
    }
    if (taken) --crowd.size;
    return taken;
}

CDS_Map::Crowd* CDS_Map::CrowdHolding(const CDS_MapNode* node, uint32_t* ref, uint64_t* place) {
    if (m_crowds == nullptr) return nullptr;
    Crowd* crowd = CrowdOf(HomeWord(node->entry->key, node->hash));
    return crowd != nullptr && CrowdTake(*crowd, node, ref, place) ? crowd : nullptr;
}

CDS_MapNode* CDS_Map::CrowdFind(const Crowd& crowd, const TypedValue& key, uint32_t hash) const {
    // The equal node of the lowest place: the first of them in chain order.
    CDS_MapNode* best = nullptr;
    uint64_t bestPlace = UINT64_MAX;
    auto consider = [&](const Crowd::Member& member) {
        if (member.place >= bestPlace) return;
        CDS_MapNode* node = NodeAt(member.ref);
        ++m_keyCompares;
        if (node->hash == hash && KeysEqual(node->entry->key, key)) {
            best = node;
            bestPlace = member.place;
        }
    };
    const CrowdPart part = PartOf(key);
    if (part == CrowdPart::TEXT) {
        // Only texts equal a text, by their bytes.
        if (crowd.texts.empty()) return nullptr;
        const std::string_view text = TextOf(key);
        const uint32_t textHash = KeyedTextHash(text);
        const size_t mask = crowd.texts.size() - 1;
        for (size_t at = textHash & mask; crowd.texts[at].ref; at = (at + 1) & mask) {
            const Crowd::TextSlot& slot = crowd.texts[at];
            if (slot.hash != textHash) continue;
            // The bytes from the node, as FindNode reads them, without the stored key's holder.
            CDS_MapNode* node = NodeAt(slot.ref);
            ++m_keyCompares;
            if (node->hash != hash || node->keyText == nullptr ||
                (node->entry->key.str != key.str && std::strcmp(node->keyText, text.data()) != 0))
                continue;
            if (!crowd.textTwins) return node;
            if (crowd.textPlaces[at] < bestPlace) {
                best = node;
                bestPlace = crowd.textPlaces[at];
            }
        }
        return best;
    }
    if (part == CrowdPart::NUMBER && std::isfinite(g_DSEpsilon)) {
        // The numbers that may equal it lie within reach of its value, by the
        // rule of each kind they may have.
        const double c = NumberOf(key);
        const double e = g_DSEpsilon > 0 ? g_DSEpsilon : 0;
        for (int group = GROUP_REAL; group <= GROUP_INT64; ++group) {
            const auto& ordered = crowd.numbers[group];
            const double reach = Reach(key.Kind(), group, c, e);
            for (auto at = ordered.lower_bound(c - reach); at != ordered.end() && at->first <= c + reach; ++at)
                consider(at->second);
        }
    } else if (GroupOf(key) != GROUP_NONE) {
        for (const auto& ordered : crowd.numbers)
            for (const auto& [number, member] : ordered) consider(member);
    }
    // The rest (numbers outside the ordered range, other kinds) one by one.
    for (const Crowd::Member& member : crowd.others) consider(member);
    return best;
}

CDS_MapNode* CDS_Map::FirstEqualNode(const TypedValue& key) const {
    switch (key.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64: {
            // Numbers equal within the epsilon (or across kinds) may hash apart:
            // the number index finds the first of them, else the walk in
            // iteration order does.
            DenseOff();
            CDS_MapNode* found = nullptr;
            if (FirstEqualNumber(key, &found)) return found;
            for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node))
                if (CompareValues(node->entry->key, key, g_DSEpsilon) == 0) return node;
            return nullptr;
        }
        default:
            // Any other key equals only keys of its own hash, which share one
            // chain: the first equal node of that hash is the first of all.
            if (m_denseCount) DenseOff();  // its neighbours in order are looked at
            return FindNode(key, ValueHash(key));
    }
}

CDS_MapEntry* CDS_Map::Find(const TypedValue& key) const {
    uint32_t k;
    if (IsNumberKind(key.Kind()) && DenseAnswers(key, &k)) {
        if (DenseAt(k) == nullptr) return nullptr;
        DenseOff();  // an entry is asked for: the key gets its node
    }
    CDS_MapNode* node = FindNode(key, ValueHash(key));
    if (node) m_nodesHold = m_entriesOut = true;  // the entry is handed out
    return node ? node->entry : nullptr;
}

const TypedValue* CDS_Map::FindValue(const TypedValue& key) const {
    // A real key: its word from its bits settles most look-ups without its
    // hash, in the dense part below the wall and in the index from it up.
    uint32_t word;
    if (RealWord(key, &word)) {
        TypedValue* value;
        TypedValue* storedKey;
        const Quick look = FindWhole(key, word, &value, &storedKey);
        if (look == Quick::FOUND) return value;
        if (look == Quick::MISSING) return nullptr;
    }
    uint32_t k;
    if (IsNumberKind(key.Kind()) && DenseAnswers(key, &k)) return DenseAt(k);
    CDS_MapNode* node = FindNode(key, ValueHash(key));
    return node ? &node->entry->value : nullptr;
}

bool CDS_Map::Add(const TypedValue& key, const TypedValue& value) {
    uint32_t k;
    if (IsNumberKind(key.Kind()) && DenseAnswers(key, &k)) {
        if (DenseAt(k)) return false;
        if (DenseInsert(key, k, value)) return true;
        if (k < m_denseWall) DenseOff();
    }
    const uint32_t hash = ValueHash(key);
    const uint32_t word = KeyWord(key, hash);
    if (FindNode(key, hash, word)) return false;
    InsertAt(hash, word, key, value);
    return true;
}

// A present key takes the given key as well as the value.
void CDS_Map::Set(const TypedValue& key, const TypedValue& value, TypedValue* previous) {
    uint32_t k;
    if (IsNumberKind(key.Kind()) && DenseAnswers(key, &k)) {
        if (TypedValue* slot = DenseAt(k)) {
            // The key is the very real the slot stands for.
            if (previous) DS_AssignValue(*previous, *slot);
            AssignFound(slot, value);
            return;
        }
        if (DenseInsert(key, k, value)) {
            if (previous) DS_AssignValue(*previous, value);
            return;
        }
        if (k < m_denseWall) DenseOff();
    }
    const uint32_t hash = ValueHash(key);
    const uint32_t word = KeyWord(key, hash);
    CDS_MapNode* node = FindNode(key, hash, word);
    if (node) {
        if (previous) DS_AssignValue(*previous, node->entry->value);
        // The new key equals the old one but may be another number: it takes the old one's place
        // (in a crowd too, which finds numbers by their value).
        uint32_t ref = 0;
        uint64_t place = 0;
        Crowd* crowd = CrowdHolding(node, &ref, &place);
        NumbersRemove(node);
        DS_AssignValue(node->entry->key, key);
        node->keyText = KeyTextOf(node->entry->key);
        NumbersAdd(node);
        if (crowd) CrowdPut(*crowd, ref, place);
        DS_AssignValue(node->entry->value, value);
        if (TypedValue_IsOwningKind(key) || TypedValue_IsOwningKind(value) || DS_IsMarked(value.kind)) m_nodesHold = true;
        return;
    }
    if (previous) DS_AssignValue(*previous, value);
    InsertAt(hash, word, key, value);
}

bool CDS_Map::Replace(const TypedValue& key, const TypedValue& value) {
    uint32_t k;
    if (IsNumberKind(key.Kind()) && DenseAnswers(key, &k)) {
        if (TypedValue* slot = DenseAt(k)) {
            AssignFound(slot, value);
            return true;
        }
        if (DenseInsert(key, k, value)) return false;
        if (k < m_denseWall) DenseOff();
    }
    const uint32_t hash = ValueHash(key);
    const uint32_t word = KeyWord(key, hash);
    CDS_MapNode* node = FindNode(key, hash, word);
    if (node) {
        DS_AssignValue(node->entry->value, value);
        if (TypedValue_IsOwningKind(value) || DS_IsMarked(value.kind)) m_nodesHold = true;
        return true;
    }
    InsertAt(hash, word, key, value);
    return false;
}

void CDS_Map::Delete(const TypedValue& key) {
    uint32_t k;
    if (IsNumberKind(key.Kind()) && DenseAnswers(key, &k)) {
        if (TypedValue* slot = DenseAt(k)) {
            DS_ReleaseValue(*slot);
            slot->kind = kDenseNone;
            --m_denseCount;
            --m_hash->count;
        }
        return;
    }
    const uint32_t hash = ValueHash(key);
    CDS_MapNode* node = FindNode(key, hash);
    if (!node) return;
    CDS_MapBucket& bucket = m_hash->buckets[hash & static_cast<uint32_t>(m_hash->mask)];
    const uint32_t next = NextRef(node);  // the chain's links up to it written, if they were not
    if (node->previous)
        NodeAt(node->previous)->next = next;
    else
        bucket.head = next;
    if (next)
        NodeAt(next)->previous = node->previous;
    else
        bucket.tail = node->previous;
    const uint32_t ref = IndexRemove(node);
    if (!m_denseOff) CountLowWord(node->entry->key, HomeWord(node->entry->key, node->hash), -1);
    NumbersRemove(node);
    DS_ReleaseValue(node->entry->key);
    DS_ReleaseValue(node->entry->value);
    FreeBlock(BlockOf(node), ref);
    --m_hash->count;
}

void CDS_Map::LinkPending(uint32_t bucket) const {
    // The nodes appended since the chain was last walked are the last ones,
    // each but the tail without its forward link: written back from the tail
    // until a node that has one.
    uint32_t at = m_hash->buckets[bucket].tail;
    while (at) {
        const uint32_t before = NodeAt(at)->previous;
        if (before == 0) break;
        CDS_MapNode* previous = NodeAt(before);
        if (previous->next) break;
        previous->next = at;
        at = before;
    }
}

uint32_t CDS_Map::NextRef(const CDS_MapNode* node) const {
    if (node->next) return node->next;
    const uint32_t bucket = node->hash & static_cast<uint32_t>(m_hash->mask);
    if (NodeAt(m_hash->buckets[bucket].tail) == node) return 0;
    LinkPending(bucket);
    return node->next;
}

CDS_MapNode* CDS_Map::NextNode(const CDS_MapNode* node) const {
    if (m_denseCount) DenseOff();  // the order is looked at
    m_nodesHold = true;            // and the nodes handed out
    int32_t bucket = 0;
    if (node) {
        if (const uint32_t next = NextRef(node)) return NodeAt(next);
        bucket = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_hash->mask)) + 1;
    }
    for (; bucket <= m_hash->mask; ++bucket)
        if (m_hash->buckets[bucket].head) return NodeAt(m_hash->buckets[bucket].head);
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindFirst() const {
    CDS_MapNode* node = NextNode(nullptr);
    return node ? node->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const {
    if (m_denseCount) DenseOff();
    m_nodesHold = true;
    for (int32_t bucket = m_hash->mask; bucket >= 0; --bucket)
        if (m_hash->buckets[bucket].tail) return NodeAt(m_hash->buckets[bucket].tail)->entry;
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindNext(const TypedValue& key) const {
    CDS_MapNode* node = FirstEqualNode(key);
    if (node == nullptr) return nullptr;
    CDS_MapNode* next = NextNode(node);
    return next ? next->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const TypedValue& key) const {
    m_nodesHold = true;
    CDS_MapNode* node = FirstEqualNode(key);
    if (node == nullptr) return nullptr;
    if (node->previous) return NodeAt(node->previous)->entry;
    // The first of its bucket: the entry before it is the last of an earlier bucket.
    for (int32_t bucket = static_cast<int32_t>(node->hash & static_cast<uint32_t>(m_hash->mask)) - 1; bucket >= 0; --bucket)
        if (m_hash->buckets[bucket].tail) return NodeAt(m_hash->buckets[bucket].tail)->entry;
    return nullptr;
}

void CDS_Map::ReleaseAll(bool destroyMarked) {
    const bool wasClearing = m_clearing;
    m_clearing = true;
    bool nodesOwn = m_nodesHold;  // whether a node's key or value may own something
    if (destroyMarked) {
        // Nested structures go first, in iteration order, while every entry is
        // still in place; the runs tell cheaply whether any value is marked.
        // The same look tells whether any key or value owns something: a map
        // of numbers alone is then freed without a second pass over its blocks.
        bool marked = false;
        if (m_denseHolds)
            for (uint32_t k = 0; k < m_denseTop && !marked; ++k)
                marked = DenseSlot(k).kind != kDenseNone && DS_IsMarked(DenseSlot(k).kind);
        bool owning = false;
        for (uint32_t r = m_nodesHold ? m_runCount : 0; r-- > 1 && !marked;) {
            const int32_t used = r + 1 == m_runCount ? m_lastUsed : m_runs[r].capacity;
            for (int32_t i = 0; i < used && !marked; ++i) {
                const NodeBlock& block = m_runs[r].blocks[i];
                if (block.node.entry == nullptr) continue;
                marked = DS_IsMarked(block.entry.value.kind);
                owning = owning || TypedValue_IsOwningKind(block.entry.key) || TypedValue_IsOwningKind(block.entry.value);
            }
        }
        if (marked)
            for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node))
                if (DS_IsMarked(node->entry->value.kind)) DS_DestroyMarkedValue(node->entry->value);
        nodesOwn = marked || owning;
    }
    // The dense part's values (when any owns something), the slots given up
    // first (a look-up meanwhile finds nothing), then the chunks.
    const uint32_t denseTop = m_denseHolds ? m_denseTop : 0;
    m_denseTop = 0;
    for (uint32_t k = 0; k < denseTop; ++k) {
        TypedValue& slot = DenseSlot(k);
        if (slot.kind != kDenseNone && TypedValue_IsOwningKind(slot)) DS_ReleaseValue(slot);
    }
    DenseFree();
    m_nodesHold = false;
    m_denseOff = false;  // an empty map keeps a counter's keys dense again
    m_denseWall = kDenseLimit;
    std::memset(m_lowWords, 0, sizeof m_lowWords);
    m_entriesOut = false;
    m_gatherFrom = 0;
    m_seq = 0;
    m_seqImplied = true;
    IndexFree();  // before any node goes: a look-up meanwhile finds nothing
    NumbersFree();
    // The chains are emptied first, so no walk meets a node being released;
    // the values are then released in memory order, and the runs freed whole.
    std::memset(static_cast<void*>(m_hash->buckets), 0, sizeof(CDS_MapBucket) * (static_cast<size_t>(m_hash->mask) + 1));
    m_hash->count = 0;
    NodeRun* runs = m_runs;
    const uint32_t runCount = m_runCount;
    const int32_t lastUsed = m_lastUsed;
    m_runs = nullptr;
    m_runCount = m_runSlots = 0;
    m_lastUsed = 0;
    m_freeBlocks = nullptr;
    for (uint32_t r = nodesOwn ? runCount : 0; r-- > 1;) {
        const int32_t used = r + 1 == runCount ? lastUsed : runs[r].capacity;
        for (int32_t i = 0; i < used; ++i) {
            CDS_MapEntry& entry = runs[r].blocks[i].entry;
            if (runs[r].blocks[i].node.entry == nullptr) continue;
            if (TypedValue_IsOwningKind(entry.key)) DS_ReleaseValue(entry.key);
            if (TypedValue_IsOwningKind(entry.value)) DS_ReleaseValue(entry.value);
        }
    }
    for (uint32_t r = 1; r < runCount; ++r) FreeLarge(runs[r].memory, RunBytes(runs[r].capacity));
    if (runs) MemoryManager::Free(runs);
    m_clearing = wasClearing;
}

void CDS_Map::Clear() { ReleaseAll(true); }

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this) return;
    ReleaseAll(false);
    if (source == nullptr) return;
    for (CDS_MapNode* node = source->NextNode(nullptr); node; node = source->NextNode(node))
        Insert(ValueHash(node->entry->key), node->entry->key, node->entry->value);
}

bool CDS_Map::AddKeyValue(const char* name, double real, const char* text) {
    TypedValue key = TypedValue_Undefined();
    TypedValue_MakeString(key, name);
    TypedValue value = TypedValue_FromReal(real);
    if (text) TypedValue_MakeString(value, text);
    const bool added = Add(key, value);
    DS_ReleaseValue(key);
    DS_ReleaseValue(value);
    return added;
}

void CDS_Map::Mark(uint8_t* markBuffer, int32_t length) const {
    // What is reached does not depend on the order: the dense part stays as
    // it is, its keys visited after the chains' (a collection finds the same).
    for (int32_t bucket = 0; bucket <= m_hash->mask; ++bucket)
        for (CDS_MapNode* node = Linked(m_hash->buckets[bucket].head); node; node = Linked(NextRef(node))) {
            DS_MarkValue(node->entry->key, markBuffer, length);
            DS_MarkValue(node->entry->value, markBuffer, length);
        }
    for (uint32_t k = 0; k < m_denseTop; ++k) {
        if (DenseSlot(k).kind == kDenseNone) continue;
        DS_MarkValue(TypedValue_FromReal(static_cast<double>(k)), markBuffer, length);
        DS_MarkValue(DenseSlot(k), markBuffer, length);
    }
}

bool CDS_Map::VisitEntries(bool (*visit)(const TypedValue& key, const TypedValue& value, void* context),
                           void* context) const {
    for (int32_t bucket = 0; bucket <= m_hash->mask; ++bucket)
        for (CDS_MapNode* node = Linked(m_hash->buckets[bucket].head); node; node = Linked(NextRef(node)))
            if (!visit(node->entry->key, node->entry->value, context)) return false;
    for (uint32_t k = 0; k < m_denseTop; ++k) {
        if (DenseSlot(k).kind == kDenseNone) continue;
        if (!visit(TypedValue_FromReal(static_cast<double>(k)), DenseSlot(k), context)) return false;
    }
    return true;
}

int32_t CreateDsMap(int32_t count, ...) {
    CDS_Map* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, real, text);
    }
    va_end(args);
    const int32_t index = DS_AllocMapIndex();
    DS_InstallMap(index, map);
    return index;
}

CDS_Map* GetDsMapFromIndex(int32_t index) { return DS_GetMap(index); }

// ---- Quick calls of a map without its dense part ----------------------------------
//
// Each answers a finite real key as the built-in's quick path does (FindWhole
// with the key's word, then the found value or a new node), or leaves the call
// to the built-in (false, QUICK_UNSURE, nullptr) with nothing changed. Out of
// line: the dense part's inline tests stay short.

CDS_Map::QuickLook CDS_Map::HashedFindSlot(const TypedValue& key, const TypedValue** value) const {
    uint32_t word;
    TypedValue* found;
    TypedValue* storedKey;
    if (!RealWord(key, &word)) return QUICK_UNSURE;
    switch (FindWhole(key, word, &found, &storedKey)) {
        case Quick::FOUND: *value = found; return QUICK_FOUND;
        case Quick::MISSING: return QUICK_MISSING;
        default: return QUICK_UNSURE;
    }
}

const TypedValue* CDS_Map::HashedFindReal(const TypedValue& key) const {
    const TypedValue* found;
    return HashedFindSlot(key, &found) == QUICK_FOUND && found->Kind() == VALUE_REAL ? found : nullptr;
}

bool CDS_Map::HashedSet(const TypedValue& key, const TypedValue& value) {
    uint32_t word;
    TypedValue* found;
    TypedValue* storedKey;
    // (An epsilon that is no distance leaves every set to the built-in: a
    // find after it may then not give back the value just set.)
    if (!(g_DSEpsilon >= 0.0) || !RealWord(key, &word)) return false;
    uint32_t emptyAt;
    switch (FindWholeAt(key, word, &found, &storedKey, &emptyAt)) {
        case Quick::FOUND:
            // The stored key is this very real: it takes the key's flags and kind.
            if (m_numbers != nullptr) return false;
            if (storedKey) {
                storedKey->flags = key.flags;
                storedKey->kind = key.kind;
            }
            AssignFound(found, value);
            return true;
        case Quick::MISSING:
            // From the wall up (or with the dense part off) the key goes
            // straight to its chain and its index slot.
            if (!m_denseOff && word < m_denseWall)
                InsertWhole(key, word, value);
            else
                InsertHashed(key, word, value, emptyAt);
            return true;
        default: return false;
    }
}

bool CDS_Map::HashedCall(uint32_t op, const TypedValue& key, const TypedValue& value, TypedValue* answer) {
    if (op != MAP_QUICK_EXISTS && op != MAP_QUICK_ADD) return false;
    uint32_t word;
    TypedValue* found;
    TypedValue* storedKey;
    if (!RealWord(key, &word)) return false;
    const Quick look = FindWhole(key, word, &found, &storedKey);
    if (look == Quick::UNSURE) return false;
    if (op == MAP_QUICK_ADD && look == Quick::MISSING) {
        if (!(g_DSEpsilon >= 0.0)) return false;
        InsertWhole(key, word, value);
    }
    *answer = TypedValue_FromReal((look == Quick::FOUND) == (op == MAP_QUICK_EXISTS) ? 1.0 : 0.0);
    return true;
}
