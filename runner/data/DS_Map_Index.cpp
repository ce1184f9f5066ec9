// The map's index: where a key's node is placed by its word (a whole number's
// own value, any other key's hash), the index's growth, and its upkeep as
// nodes come and go.
#include "data/DS_Map.h"

#include <algorithm>

#include "data/DS_Map_Parts.h"

using namespace ds_map_parts;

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

// The one table, made before the flag below that is read from it (both in
// this file, in this order).
const CrcHighWord ds_map_parts::g_crcHighWord;

const bool CDS_Map::s_wholeWords = g_crcHighWord.ok;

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
