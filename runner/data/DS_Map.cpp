// The map itself: its node blocks in runs, its chains in insertion order,
// the calls that add, find, replace and delete keys through the parts
// (DS_Map_Parts.h), its walks in iteration order, and its release. Each part
// is kept in a file of its own and compiled here, after the map, as one unit:
// the calls between the parts on a key's way in and out (the dense part's
// switch, the index's look-up and insertion) stay open to inlining, as they
// were when the map was one file (split into units of their own, the rows of
// sets and finds over half a range ran 15 to 40 per cent slower).
#include "data/DS_Map.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "data/DS_Map_Parts.h"
#include "data/DS_Tables.h"

using namespace ds_map_parts;

namespace {

// The shift that leaves one chain for the bucket count.
int32_t OneChainShift(int32_t mask) { return mask ? 32 - __builtin_clz(static_cast<uint32_t>(mask)) : 0; }

CHashMapTable* NewTable(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    CHashMapTable* table = new CHashMapTable;
    table->mask = bucketCount - 1;
    table->count = 0;
    table->shift = OneChainShift(table->mask);
    table->one = {0, 0};
    table->chains = &table->one;
    return table;
}

// A small map (a decoded text may hold a great many of one key) takes small runs.
constexpr int32_t kFirstRunBlocks = 2;

size_t RunBytes(int32_t capacity) { return size_t{64} * static_cast<size_t>(capacity) + 64; }

}  // namespace

static_assert(sizeof(CDS_MapNode) + sizeof(CDS_MapEntry) <= 64, "a node block fills one cache line");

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
            const uint32_t slots = m_runSlots ? m_runSlots * 2 : 4;
            m_runs = static_cast<NodeRun*>(MEMORY_GROW(m_runs, sizeof(NodeRun) * slots));
            if (m_runCount == 0) m_runs[m_runCount++] = {nullptr, nullptr, 0};  // number 0 names no block
            m_runSlots = slots;
        }
        const int32_t last = m_runs[m_runCount - 1].capacity;
        const int32_t capacity = last ? std::min(last * 2, int32_t{1} << kRunBits) : kFirstRunBlocks;
        const size_t bytes = RunBytes(capacity);
        // Taken before the run is counted: a reader that survives a failed
        // block (an exception) leaves the map whole, to be freed.
        void* memory = MEMORY_ALLOC(bytes);
        NodeRun& run = m_runs[m_runCount++];
        run.memory = memory;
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

CDS_Map::CDS_Map() : m_hash(NewTable(4096)) {}

CDS_Map::CDS_Map(int32_t bucketCount) : m_hash(NewTable(bucketCount)) {}

CDS_Map::~CDS_Map() {
    Clear();
    IndexFree();
    NumbersFree();
    FreeRuns();
    if (m_hash->chains != &m_hash->one) MemoryManager::Free(m_hash->chains);
    delete m_hash;
}

void CDS_Map::Insert(uint32_t hash, const TypedValue& key, const TypedValue& value) {
    // A number under a hash of the caller's choosing: only the chains can keep it.
    if (IsNumberKind(key.Kind())) DenseOff();
    InsertAt(hash, HomeWord(key, hash), key, value);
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
    const uint32_t chainIndex = ChainOf(hash);
    CDS_MapBucket& bucket = m_hash->chains[chainIndex];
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
    if (bucket.tail && m_hash->shift != 0 && BucketOf(NodeAt(bucket.tail)->hash) > BucketOf(hash)) [[unlikely]] {
        PlaceInOrder(bucket, chainIndex, node, ref);
    } else {
        // The old tail's forward link is left for the next walk of the chain
        // (NextRef): that node lies anywhere in memory, and writing it cost a
        // miss on every new key of a large map.
        if (!bucket.tail) bucket.head = ref;
        bucket.tail = ref;
    }
    ++m_hash->count;
    IndexAdd(ref, word, emptyAt);
    if (m_numbers) NumbersAdd(node);  // kept only once a step from a number key made it
    // Eight times as the index fills up to its growth, the chains' whole keys
    // may have come to fill a range for the dense part.
    if (m_denseWall < kDenseLimit && !m_denseOff) [[unlikely]] {
        const uint32_t nodes = static_cast<uint32_t>(m_hash->count) - m_denseCount;
        if ((nodes & ((m_indexMask + 1) / 16 - 1)) == 0 && nodes >= m_gatherFrom) Gather();
    }
    if (m_hash->shift != 0 && static_cast<uint32_t>(m_hash->count) > 2 * ChainCount()) [[unlikely]] GrowChains();
}

void CDS_Map::PlaceInOrder(CDS_MapBucket& chain, uint32_t chainIndex, CDS_MapNode* node, uint32_t ref) {
    LinkPending(chainIndex);
    const uint32_t bucket = BucketOf(node->hash);
    uint32_t before = chain.tail;
    while (before && BucketOf(NodeAt(before)->hash) > bucket) before = NodeAt(before)->previous;
    const uint32_t after = before ? NodeAt(before)->next : chain.head;  // not 0: the tail lies past the bucket
    node->previous = before;
    node->next = after;
    NodeAt(after)->previous = ref;
    if (before)
        NodeAt(before)->next = ref;
    else
        chain.head = ref;
}

int32_t CDS_Map::ShiftFor(uint64_t keys) const {
    int32_t shift = m_hash->shift;
    while (shift > 0 && keys > (static_cast<uint64_t>(static_cast<uint32_t>(m_hash->mask) >> shift) + 1)) --shift;
    return shift;
}

void CDS_Map::GrowChains() {
    const int32_t shift = ShiftFor(static_cast<uint64_t>(m_hash->count));
    const uint32_t chains = (static_cast<uint32_t>(m_hash->mask) >> shift) + 1;
    auto* grown = static_cast<CDS_MapBucket*>(MEMORY_ALLOC_CLEAR(sizeof(CDS_MapBucket) * chains));
    // Each old chain holds a run of buckets in order, so its nodes go to the
    // new chains of that run in order: appended, each new chain stays in order.
    const uint32_t oldChains = ChainCount();
    for (uint32_t c = 0; c < oldChains; ++c) {
        LinkPending(c);
        for (uint32_t ref = m_hash->chains[c].head; ref;) {
            CDS_MapNode* node = NodeAt(ref);
            const uint32_t next = node->next;
            CDS_MapBucket& to = grown[BucketOf(node->hash) >> shift];
            node->previous = to.tail;
            node->next = 0;
            if (to.tail)
                NodeAt(to.tail)->next = ref;
            else
                to.head = ref;
            to.tail = ref;
            ref = next;
        }
    }
    if (m_hash->chains != &m_hash->one) MemoryManager::Free(m_hash->chains);
    m_hash->chains = grown;
    m_hash->shift = shift;
}

void CDS_Map::RelinkChains(std::vector<Placed>& nodes) {
    std::sort(nodes.begin(), nodes.end(), [](const Placed& a, const Placed& b) { return a.order < b.order; });
    const int32_t shift = ShiftFor(nodes.size());
    if (shift != m_hash->shift) {
        if (m_hash->chains != &m_hash->one) MemoryManager::Free(m_hash->chains);
        m_hash->shift = shift;
        m_hash->chains = static_cast<CDS_MapBucket*>(MEMORY_ALLOC(sizeof(CDS_MapBucket) * ChainCount()));
    }
    std::memset(static_cast<void*>(m_hash->chains), 0, sizeof(CDS_MapBucket) * ChainCount());
    for (const Placed& at : nodes) {
        CDS_MapNode* node = NodeAt(at.ref);
        CDS_MapBucket& chain = m_hash->chains[static_cast<uint32_t>(at.order >> 32) >> shift];
        node->previous = chain.tail;
        node->next = 0;
        if (chain.tail)
            NodeAt(chain.tail)->next = at.ref;
        else
            chain.head = at.ref;
        chain.tail = at.ref;
    }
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
            for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) {
                ++m_keyCompares;
                if (CompareValues(node->entry->key, key, g_DSEpsilon) == 0) return node;
            }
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
        if (m_reals) RealsForget(node->entry);  // the key's bits may change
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
    CDS_MapBucket& bucket = m_hash->chains[ChainOf(hash)];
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
    if (m_reals) RealsForget(node->entry);
    DS_ReleaseValue(node->entry->key);
    DS_ReleaseValue(node->entry->value);
    FreeBlock(BlockOf(node), ref);
    --m_hash->count;
}

void CDS_Map::LinkPending(uint32_t chain) const {
    // The nodes appended since the chain was last walked are the last ones,
    // each but the tail without its forward link: written back from the tail
    // until a node that has one.
    uint32_t at = m_hash->chains[chain].tail;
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
    const uint32_t chain = ChainOf(node->hash);
    if (NodeAt(m_hash->chains[chain].tail) == node) return 0;
    LinkPending(chain);
    return node->next;
}

CDS_MapNode* CDS_Map::NextNode(const CDS_MapNode* node) const {
    if (m_denseCount) DenseOff();  // the order is looked at
    m_nodesHold = true;            // and the nodes handed out
    uint32_t chain = 0;
    if (node) {
        if (const uint32_t next = NextRef(node)) return NodeAt(next);
        chain = ChainOf(node->hash) + 1;
    }
    for (const uint32_t chains = ChainCount(); chain < chains; ++chain)
        if (m_hash->chains[chain].head) return NodeAt(m_hash->chains[chain].head);
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindFirst() const {
    CDS_MapNode* node = NextNode(nullptr);
    return node ? node->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const {
    if (m_denseCount) DenseOff();
    m_nodesHold = true;
    for (uint32_t chain = ChainCount(); chain-- > 0;)
        if (m_hash->chains[chain].tail) return NodeAt(m_hash->chains[chain].tail)->entry;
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
    // The first of its chain: the entry before it is the last of an earlier chain.
    for (uint32_t chain = ChainOf(node->hash); chain-- > 0;)
        if (m_hash->chains[chain].tail) return NodeAt(m_hash->chains[chain].tail)->entry;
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
    WallMoved();
    std::memset(m_lowWords, 0, sizeof m_lowWords);
    m_entriesOut = false;
    m_gatherFrom = 0;
    m_seq = 0;
    m_seqImplied = true;
    IndexFree();  // before any node goes: a look-up meanwhile finds nothing
    NumbersFree();
    // The chains are emptied first, so no walk meets a node being released;
    // the values are then released in memory order, and the runs freed whole.
    // (The chains are kept: a map filled again takes the same keys' room.)
    std::memset(static_cast<void*>(m_hash->chains), 0, sizeof(CDS_MapBucket) * ChainCount());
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
    for (uint32_t chain = 0, chains = ChainCount(); chain < chains; ++chain)
        for (CDS_MapNode* node = Linked(m_hash->chains[chain].head); node; node = Linked(NextRef(node))) {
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
    for (uint32_t chain = 0, chains = ChainCount(); chain < chains; ++chain)
        for (CDS_MapNode* node = Linked(m_hash->chains[chain].head); node; node = Linked(NextRef(node)))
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

// The parts, each in a file of its own.
#include "data/DS_Map_NumberIndex.inc"
#include "data/DS_Map_Crowd.inc"
#include "data/DS_Map_Index.inc"
#include "data/DS_Map_Dense.inc"
#include "data/DS_Map_Reals.inc"
#include "data/DS_Map_Quick.inc"
