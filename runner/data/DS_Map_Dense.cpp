// The map's dense part: whole keys from 0 up kept in slots by their number,
// without nodes or index, while they fill their room; spread into the chains
// when a look at their order or an entry of theirs is asked for, and gathered
// back when the chains' whole keys come to fill a range.
#include "data/DS_Map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/DS_Map_Parts.h"

using namespace ds_map_parts;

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
