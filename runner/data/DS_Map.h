// The map container: a chained hash table keyed by the value hash of the key.
// Keys are compared after the hash, so two keys with one hash are two entries.
// Iteration runs over the buckets in index order and, within a bucket, in
// insertion order. A chain holds a run of neighbouring buckets, its nodes in
// that order (bucket, then insertion), so that a walk of the chains is the
// walk of the buckets: a map starts with one chain and doubles its chains as
// keys come in, up to one a bucket. A map costs what it holds, whatever its
// bucket count (a decoded text of many small maps once took 32 KB a map).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "core/TypedValue.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"

class CInstance;

struct CDS_MapEntry {
    TypedValue key;
    TypedValue value;
};

struct CDS_MapNode {
    // The neighbours in the chain by block number (0: none); a free block's
    // next is the next free block's number. A node appended after the chain
    // was last walked may lack its forward link until the next walk (read
    // it through the map's NextNode).
    uint32_t previous;
    uint32_t next;
    // A text key's bytes (its holder's text; "" for a holder without one),
    // kept here so that a look-up compares them without reading the holder
    // first; nullptr for any other key. The map holds a reference to the
    // holder, which changes its text in place only for its one owner.
    const char* keyText;
    uint32_t hash;
    union {
        // Kept by the number index for a real or bool key: at most the distance
        // to the nearest other real or bool key (0 when not known).
        float gap;
        // While the map keeps a dense part (which the number index never
        // coexists with): the node's place in the order keys came in.
        uint32_t seq;
    };
    CDS_MapEntry* entry;
};

struct CDS_MapBucket {
    uint32_t head;  // block numbers, 0: none
    uint32_t tail;
};

struct CHashMapTable {
    CDS_MapBucket* chains;  // (mask >> shift) + 1 of them
    int32_t mask;   // bucket count - 1
    int32_t count;  // entries
    int32_t shift;  // a bucket's chain: the bucket >> shift
    CDS_MapBucket one;  // the chain of a map with one, made with the table
};

class CDS_Map {
public:
    CHashMapTable* m_hash;

    CDS_Map();
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The entry of a dense key is its node's: the key is placed in its chain first.
    CDS_MapEntry* Find(const TypedValue& key) const;
    bool Exists(const TypedValue& key) const { return FindValue(key) != nullptr; }
    // The value of the entry Find answers, without placing the dense part's
    // keys in the chains (which an entry of such a key needs).
    const TypedValue* FindValue(const TypedValue& key) const;
    bool Add(const TypedValue& key, const TypedValue& value);
    void Set(const TypedValue& key, const TypedValue& value, TypedValue* previous);
    bool Replace(const TypedValue& key, const TypedValue& value);
    void Delete(const TypedValue& key);
    int32_t Size() const { return m_hash->count; }
    bool Empty() const { return m_hash->count == 0; }
    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindLast() const;
    CDS_MapEntry* FindNext(const TypedValue& key) const;
    CDS_MapEntry* FindPrevious(const TypedValue& key) const;
    void Clear();
    void Copy(const CDS_Map* source);
    bool AddKeyValue(const char* name, double real, const char* text);

    // The container's text as a new memory-manager block ("" past the bound of a text).
    char* WriteToString() const;
    // The container's text made in a string value: counted first, refused past
    // the bound of a text (the write built-in's runtime error, the empty text).
    void WriteToValue(TypedValue& result) const;
    bool ReadFromString(const char* text, bool legacy);
    void Mark(uint8_t* markBuffer, int32_t length) const;
    // Visits every entry's key and value, the chains' and then the dense
    // part's, without changing how the map keeps them (a walk in iteration
    // order first moves the dense part to the chains); stops at the first
    // visit that answers false, and then answers false.
    bool VisitEntries(bool (*visit)(const TypedValue& key, const TypedValue& value, void* context), void* context) const;

    int32_t BucketCount() const { return m_hash->mask + 1; }
    // Appends an entry with copies of key and value without looking for an equal key.
    void Insert(uint32_t hash, const TypedValue& key, const TypedValue& value);
    // Walks the entries in iteration order: nullptr starts, nullptr ends.
    CDS_MapNode* NextNode(const CDS_MapNode* node) const;

private:
    // (The fields of the table of reals and of the wall's test lie where the
    // layout had room: a map object is no larger for them, 232 bytes.)
    struct RealSlot;
    RealSlot* m_reals = nullptr;  // (1 << (64 - m_realsShift)) + kRealsReach slots: no probe wraps

public:

    // How many stored keys the map's look-ups have compared with a key, over
    // its life (what a look-up costs beside its hash, for the tests).
    uint64_t KeyCompares() const { return m_keyCompares; }
    // How many keys the table of reals found before holds (see m_reals), and
    // the home a real's bits take in such a table of 2^homeBits homes (for the tests).
    uint32_t RealsHeld() const { return m_realsCount; }
    static uint32_t RealsHomeFor(uint64_t bits, uint32_t homeBits) {
        return static_cast<uint32_t>((bits * kRealsMultiplier) >> (64 - homeBits));
    }

    // The common calls with a real key that is a whole number below 2^21 in
    // size (a loop's counter), answered from the index's placement of such
    // keys without the key's hash: FOUND and MISSING are what Find answers;
    // UNSURE leaves the call to the general path (an equal-looking key of
    // another kind or other bits, an epsilon that is no distance, a map
    // whose number index is kept).
    enum class Quick { FOUND, MISSING, UNSURE };
    // The key's index word when it is such a number, else false.
    static bool WholeWord(const TypedValue& key, uint32_t* word);
    // A finite real's index word from its bits, as RealWord gives it (false
    // for NaN and the infinities), the quick calls' way: the high four bytes
    // with what the low four add (nothing when they are zero), a whole
    // number's own value below 2^31 in size.
    static bool FiniteRealWord(const TypedValue& key, uint32_t* word);
    // The key's index word for FindWhole on this map: any finite real's
    // (its word in the index, worked out from its bits as its hash would
    // give it; a whole number's is the number).
    bool QuickWord(const TypedValue& key, uint32_t* word) const { return RealWord(key, word); }
    // A finite real key's index word (false for any other key).
    static bool RealWord(const TypedValue& key, uint32_t* word) {
        return WholeWord(key, word) || OtherRealWord(key, word);
    }
    // FOUND gives the value, and the stored key when there is one to update
    // (a dense key has none: it is kept only for a plain real). A new value
    // goes there through AssignFound; the key takes only flags and kind.
    Quick FindWhole(const TypedValue& key, uint32_t word, TypedValue** value, TypedValue** storedKey) const {
        uint32_t emptyAt;
        return FindWholeAt(key, word, value, storedKey, &emptyAt);
    }
    // Whether number keys are kept by value (a set must then move the key there).
    bool NumbersKept() const { return m_numbers != nullptr; }
    // Appends a key FindWhole found missing (its word from QuickWord) with its value.
    void InsertWhole(const TypedValue& key, uint32_t word, const TypedValue& value);
    // InsertWhole, with a counter's next key and a number value stored here.
    void InsertWholeQuick(const TypedValue& key, uint32_t word, const TypedValue& value);
    // A new value for a value FindWhole found.
    void AssignFound(TypedValue* slot, const TypedValue& value) {
        if (TypedValue_IsOwningKind(value) || DS_IsMarked(value.kind)) m_denseHolds = m_nodesHold = true;
        DS_AssignValue(*slot, value);
    }
    // Whether the map's dense part keeps every whole-number key it may (any
    // below 2^21, room allowing), and a map that places every key in the
    // chains from now on until it is cleared (a twin for tests that compare
    // the placements).
    bool DenseOn() const { return !m_denseOff && m_denseWall == kDenseLimit; }
    // Whether the dense part is on for the whole keys below some bound
    // (DenseWall), the number keys from there up kept in the chains.
    bool DenseWalled() const { return !m_denseOff && m_denseWall < kDenseLimit; }
    uint32_t DenseWall() const { return m_denseOff ? 0 : m_denseWall; }
    void StopDense() { DenseOff(); }

    // The common map built-ins as the dense part (for a whole key below its
    // wall), or else the index, answers them (see DS_MapQuickCall): key and value are plain reals (kind words 0). True
    // when done, the answer in *answer and the map changed as the built-in
    // would change it; false when the built-in must run (nothing changed).
    [[gnu::always_inline]] inline bool QuickCall(uint32_t op, const TypedValue& key, const TypedValue& value,
                                                 TypedValue* answer);
    // The two most common of them alone: ds_map_find_value, ds_map_set
    // (whose answer is the real 0 the call starts with).
    [[gnu::always_inline]] inline bool QuickFind(const TypedValue& key, TypedValue* answer) const;
    // Where a find's answer lies: QUICK_FOUND (*value the stored value, of
    // any kind), QUICK_MISSING, or QUICK_UNSURE (the built-in must run).
    enum QuickLook { QUICK_UNSURE, QUICK_FOUND, QUICK_MISSING };
    // kPlainKey: the caller knows the key's flags and kind words are 0.
    template <bool kPlainKey = false>
    [[gnu::always_inline]] QuickLook QuickFindSlot(const TypedValue& key, const TypedValue** value) const {
        uint32_t k;
        // Below the wall no chain holds a number: a key the part lacks is missing.
        if (!m_denseOff && DenseWord<kPlainKey>(key, &k) && k < m_denseWall) [[likely]] {
            if (k < m_denseTop && DenseSlot(k).kind != kDenseNone) {
                *value = &DenseSlot(k);
                return QUICK_FOUND;
            }
            return QUICK_MISSING;
        }
        return HashedFindSlot(key, value);
    }
    template <bool kPlainKey = false>
    [[gnu::always_inline]] inline bool QuickSet(const TypedValue& key, const TypedValue& value);
    // The dense slot of the key when it holds a real (marks allowed in its
    // kind word), else nullptr: QuickFindSlot's QUICK_FOUND of a real, in one test.
    template <bool kPlainKey = false>
    [[gnu::always_inline]] const TypedValue* QuickFindReal(const TypedValue& key) const {
        uint32_t k;
        if (!m_denseOff && DenseWord<kPlainKey>(key, &k) && k < m_denseWall) [[likely]] {
            if (k >= m_denseTop) return nullptr;
            const TypedValue& slot = DenseSlot(k);
            // (A slot without a key has a kind word no real has under the mask.)
            return (slot.kind & KIND_MASK) == VALUE_REAL ? &slot : nullptr;
        }
        return HashedFindReal(key);
    }

private:
    // FindWhole, and for MISSING the index slot where the key would go
    // (kNoSlot: none known), which InsertAt takes while the index is unchanged.
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    Quick FindWholeAt(const TypedValue& key, uint32_t word, TypedValue** value, TypedValue** storedKey,
                      uint32_t* emptyAt) const;
    // RealWord for a real that is not a whole number below 2^21 in size.
    static bool OtherRealWord(const TypedValue& key, uint32_t* word);
    // The quick calls for a map whose dense part is off, as the built-ins
    // answer a finite real key from the index (FindWhole): a plain real key
    // (flags allowed for a find), a plain real value.
    QuickLook HashedFindSlot(const TypedValue& key, const TypedValue** value) const;
    const TypedValue* HashedFindReal(const TypedValue& key) const;
    bool HashedSet(const TypedValue& key, const TypedValue& value);
    // The entry of a real key of this word that the index holds as that
    // very real (the first node of the word has a real key of the same
    // bits), as FindWhole finds it without the dense part's tests. nullptr
    // with *emptyAt a slot: the key is missing
    // (FindWhole's MISSING), and an insert of it goes there. nullptr with
    // kNoSlot leaves the look-up to the general path: a map whose dense part
    // answers for the word, a key of another kind or bits first in the
    // word's run, a word that may have a crowd. (Defined beside the quick
    // calls, the only ones to use it.)
    inline CDS_MapEntry* IndexedReal(const TypedValue& key, uint32_t word, uint32_t* emptyAt) const;
    // HashedSet past the table of reals (m_reals): the index's way.
    bool HashedSetByIndex(const TypedValue& key, const TypedValue& value);

    // Reals the quick calls found in the index, by their bits: one multiply
    // and a short probe take such a key to its entry, without the index's
    // word (the CRC tables, for a key past 2^21), home and block number. A
    // key goes here only when the index answered it as the first node of its
    // word with its very bits (IndexedReal), which it stays while it lives: a
    // later key of its hash comes after it in chain order. So the entry found
    // here is the one the index would answer, for any epsilon that is a
    // distance; a key not found here goes the index's way. A key lies within
    // kRealsReach slots of its home, or is left out, so a probe costs a few
    // slots whatever the keys. Made on a map's first quick look-up of a key
    // it holds: a map only filled, or used through the general calls, has
    // none. A node's entry leaves it before the node goes or its key changes
    // (RealsForget), and the whole table goes with the index (IndexFree).
    struct RealSlot {
        uint64_t bits;        // the key's double, kRealsEmpty for none (a NaN: no key here is one)
        CDS_MapEntry* entry;  // the entry of a node in use, its key a real of these bits
    };
    static constexpr uint64_t kRealsEmpty = ~uint64_t{0};
    static constexpr uint32_t kRealsReach = 8;
    // The most slots (16 bytes each): a table past the second-level cache
    // would cost a miss of its own beside the node's.
    static constexpr uint32_t kRealsMostBits = 15;
    static_assert((1u << kRealsMostBits) / 2 <= UINT16_MAX, "m_realsCount counts a full table");
    static constexpr uint64_t kRealsMultiplier = 0x9E3779B97F4A7C15u;  // odd: the top bits of the product mix every bit
    uint32_t RealsHome(uint64_t bits) const { return static_cast<uint32_t>((bits * kRealsMultiplier) >> m_realsShift); }
    uint32_t RealsHomes() const { return m_reals ? uint32_t{1} << (64 - m_realsShift) : 0; }
    // The entry of the real of these bits, or nullptr (the index may still hold it).
    [[gnu::always_inline]] CDS_MapEntry* RealsFind(uint64_t bits) const {
        const RealSlot* at = m_reals + RealsHome(bits);
        for (const RealSlot* const end = at + kRealsReach; at != end; ++at) {
            if (at->bits == bits) return at->entry;
            if (at->bits == kRealsEmpty) break;
        }
        return nullptr;
    }
    // The entry the index just answered for a real of these bits (a key there already stays as it is).
    void RealsAdd(uint64_t bits, CDS_MapEntry* entry);
    void RealsForget(const CDS_MapEntry* entry);
    void RealsGrow(uint32_t homeBits);
    void RealsFree();
    // A quick set of a whole key below the wall that the dense part lacks.
    bool DenseSetMissing(const TypedValue& key, uint32_t k, const TypedValue& value);
    bool HashedCall(uint32_t op, const TypedValue& key, const TypedValue& value, TypedValue* answer);

    void ReleaseAll(bool destroyMarked);
    uint32_t ChainCount() const { return (static_cast<uint32_t>(m_hash->mask) >> m_hash->shift) + 1; }
    uint32_t BucketOf(uint32_t hash) const { return hash & static_cast<uint32_t>(m_hash->mask); }
    uint32_t ChainOf(uint32_t hash) const { return BucketOf(hash) >> m_hash->shift; }
    // A node placed in its chain after the last of its bucket, the chain's
    // links written (its chain also holds a later bucket).
    void PlaceInOrder(CDS_MapBucket& chain, uint32_t chainIndex, CDS_MapNode* node, uint32_t ref);
    // More chains once the keys outnumber them twice: as many as the keys, each
    // chain's nodes dealt to the chains of their buckets in order.
    void GrowChains();
    // The nodes given linked anew in order of (bucket, sequence number),
    // sorted here, with chains enough for them.
    struct Placed {
        uint64_t order;  // bucket << 32 | sequence number
        uint32_t ref;
    };
    void RelinkChains(std::vector<Placed>& nodes);
    // The shift that gives as many chains as n keys at least (or one a
    // bucket), from the present one down.
    int32_t ShiftFor(uint64_t keys) const;
    // A node's forward link in its chain, the chain's pending links written
    // first when it has any (an append writes only the new node and the bucket).
    uint32_t NextRef(const CDS_MapNode* node) const;
    void LinkPending(uint32_t chain) const;
    // hash: ValueHash(key).
    CDS_MapNode* FindNode(const TypedValue& key, uint32_t hash) const { return FindNode(key, hash, KeyWord(key, hash)); }
    CDS_MapNode* FindNode(const TypedValue& key, uint32_t hash, uint32_t word) const;
    // emptyAt: the index slot a look-up of this key just found empty (kNoSlot: probe for it).
    void InsertAt(uint32_t hash, uint32_t word, const TypedValue& key, const TypedValue& value,
                  uint32_t emptyAt = kNoSlot);
    // InsertWhole's chain and index part, for a map without its dense part.
    void InsertHashed(const TypedValue& key, uint32_t word, const TypedValue& value, uint32_t emptyAt);
    // The first node in iteration order whose key compares equal to the key.
    CDS_MapNode* FirstEqualNode(const TypedValue& key) const;

    // The dense part: keys that are whole reals from 0 up (a loop's counter,
    // cells, ids) kept at the slot of their number, the value alone, without
    // a node, a hash or an index slot. The chains alone give the iteration
    // order, so these keys are placed in them (Spread) only when something
    // looks at the order, or when a number key comes below the wall (see
    // m_denseWall) that the dense part cannot keep; the part is then off until
    // the map is cleared. A key's place in its chain is the order keys came
    // in, which the dense slots and the nodes keep as a sequence number.
    // While the part is on the chains hold no number key of a word below the
    // wall, so the dense part alone answers for such numbers.
    static constexpr uint32_t kDenseLimit = 1u << 21;  // the hash of these is worked out from the number
    // A dense slot holds the value alone: its key is the real of the slot's
    // number, without flags (other keys of that number go to the chains).
    static constexpr uint32_t kDenseNone = 0xFFFFFFFFu;  // the kind word of a slot without a key (no value has it)
    // The slots lie in chunks of 4096 (the first grows up to that size), so
    // that growth copies nothing once a map is large.
    static constexpr int kDenseChunkBits = 12;
    TypedValue** m_denseValues = nullptr;  // below m_denseTop: a value, or kind kDenseNone
    uint32_t** m_denseSeqs = nullptr;      // each slot's sequence number
    uint32_t m_denseChunks = 0;
    uint32_t m_denseRoom = 0;
    TypedValue& DenseSlot(uint32_t k) const {
        return m_denseValues[k >> kDenseChunkBits][k & ((1u << kDenseChunkBits) - 1)];
    }
    uint32_t& DenseSeq(uint32_t k) const { return m_denseSeqs[k >> kDenseChunkBits][k & ((1u << kDenseChunkBits) - 1)]; }
    uint32_t m_denseTop = 0;           // slots written: the rest hold nothing yet
    uint32_t m_denseCount = 0;
    uint32_t m_seq = 0;                // the last sequence number handed out
    // While true, the dense keys came in as a counter's, before any node: key k
    // came in as k + 1 and m_seq is the top, so their sequence numbers are
    // not stored (SeqOf answers them). Anything else that takes a number (a
    // node, a key that is not the top's) writes them out first (SeqsWritten).
    bool m_seqImplied = true;
    uint32_t SeqOf(uint32_t k) const { return m_seqImplied ? k + 1 : DenseSeq(k); }
    void SeqsWritten();
    bool m_denseOff = false;
    uint16_t m_realsCount = 0;  // keys in the table of reals
    // While the part is on, a number key whose index word (the number, for a
    // whole one) lies below the wall is the dense part's to keep or to lack,
    // and one from the wall up is the chains': no chain holds a number key of
    // a word below it. The wall stands at the limit until the part's room
    // may not grow for a key; it then stands at that room, and moves up when
    // the whole keys the chains took fill a range of numbers well enough
    // (Gather). Keys of one hash have one word, so no key of the chains
    // equals a key of the part.
    uint32_t m_denseWall = kDenseLimit;
    // m_wallHigh: the high four bytes of the wall's number as a double (its
    // low four are zero), or 0 while the part is off. A key whose high four
    // bytes are as large (a number from the wall up, a negative one, -0, NaN)
    // has no slot in the part, as unsigned doubles order as their values.
    // WallMoved sets it after the wall or the part's switch.
    static constexpr uint32_t kLimitHigh = 0x41400000u;  // 2^21
    static_assert(kDenseLimit == 1u << 21, "kLimitHigh is the limit's double");
    void WallMoved() {
        const double wall = m_denseOff ? 0.0 : static_cast<double>(m_denseWall);
        uint64_t bits;
        std::memcpy(&bits, &wall, 8);
        m_wallHigh = static_cast<uint32_t>(bits >> 32);
    }
    // The chains' number keys of a word below the limit, by the word's
    // bit length (0 for the word 0), while the part is on.
    static constexpr int kWordBits = 22;
    uint32_t m_lowWords[kWordBits] = {};
    static int WordBits(uint32_t word) { return word ? 32 - __builtin_clz(word) : 0; }
    // An entry of a node was handed out (its holder may keep it): the nodes
    // then stay where they are until the map is cleared.
    mutable bool m_entriesOut = false;
    uint8_t m_realsShift = 0;  // a home is the top bits of the product (see RealsHome)
    uint32_t m_gatherFrom = 0;  // the fewest nodes for the next Gather (after one that found a key in the way)
    // Eight times as the index fills up to its growth: when the whole keys
    // the chains hold below some range [0, 2^k) past the wall fill it to a
    // quarter with the part's keys, and make a quarter of the nodes at least,
    // they move into the dense part (in their order) and the wall up to 2^k.
    void Gather();
    void CountLowWord(const TypedValue& key, uint32_t word, int32_t step) {
        if (word < kDenseLimit && (key.Kind() == VALUE_REAL || key.Kind() == VALUE_BOOL || key.Kind() == VALUE_INT32 ||
                                   key.Kind() == VALUE_INT64))
            m_lowWords[WordBits(word)] += static_cast<uint32_t>(step);
    }
    bool m_denseHolds = false;         // a value that owns or is marked went into a dense slot
    // A node's key or value may own something or be marked: one that does
    // went in, or an entry was handed out (whose holder may write any value
    // there). Without it a clear frees the blocks without looking at them.
    mutable bool m_nodesHold = false;

public:
    bool m_clearing = false;  // a clear is running (a nested mark naming this map is skipped)

private:
    // The key's slot when the dense part keeps such keys (the epsilon allowing).
    static bool DenseKey(const TypedValue& key, uint32_t* k) {
        uint32_t word;
        if (key.kind != VALUE_REAL || key.flags != 0 || !WholeWord(key, &word) || word >= kDenseLimit ||
            std::signbit(key.real) || !(g_DSEpsilon >= 0.0))
            return false;
        *k = word;
        return true;
    }
    // A plain real key's slot number when the part is on and answers for
    // it as FindWhole does: a whole number from 0 below the part's limit,
    // +0 not -0, no flags, an epsilon of 0 or more.
    template <bool kPlainKey = false>
    [[gnu::always_inline]] bool DenseWord(const TypedValue& key, uint32_t* k) const {
        if (m_denseOff || (!kPlainKey && key.flags != 0) || !(g_DSEpsilon >= 0.0) || !s_wholeWords) return false;
        // The processor's truncation: a real outside the int32 range (or NaN)
        // gives INT32_MIN, whose slot lies past the part's limit; a plain
        // conversion of such a real would be undefined.
        const int32_t whole = _mm_cvttsd_si32(_mm_set_sd(key.real));
        const double back = static_cast<double>(whole);
        uint64_t bits, backBits;
        std::memcpy(&bits, &key.real, 8);
        std::memcpy(&backBits, &back, 8);
        *k = static_cast<uint32_t>(whole);
        return bits == backBits && *k < kDenseLimit;
    }
    // A number's payload, flags and kind, as two 8-byte words. Not one
    // 16-byte move: the value is often a local its two words were just
    // stored into, and a read across both stores waits for them to land.
    [[gnu::always_inline]] static void StoreNumber(TypedValue& slot, const TypedValue& value) {
        uint64_t payload, flagsAndKind;
        std::memcpy(&payload, &value, 8);
        std::memcpy(&flagsAndKind, reinterpret_cast<const char*>(&value) + 8, 8);
        __asm__("" : "+r"(payload), "+r"(flagsAndKind));  // kept apart (not merged into one 16-byte move)
        std::memcpy(&slot, &payload, 8);
        __asm__("" : "+m"(slot));  // the payload first: the two stores in address order
        std::memcpy(reinterpret_cast<char*>(&slot) + 8, &flagsAndKind, 8);
    }
    // A counter's next key in room already made (InsertWholeQuick's case):
    // false when the key is not the next one.
    [[gnu::always_inline]] bool DenseAppend(uint32_t k, const TypedValue& value) {
        if (k != m_denseTop || k >= m_denseRoom || m_seq == UINT32_MAX) return false;
        StoreNumber(DenseSlot(k), value);
        // (The next number is k + 1 while the numbers are implied.)
        ++m_seq;
        if (__builtin_expect(!m_seqImplied, 0)) DenseSeq(k) = m_seq;
        // The top and the count as two integer stores: the next call's read of
        // the top then waits for no vector register (the compiler would
        // otherwise add both in one and store them as one 8-byte word).
        uint32_t next = k + 1;
        __asm__("" : "+r"(next));
        m_denseTop = next;
        ++m_denseCount;
        ++m_hash->count;
        return true;
    }
    TypedValue* DenseAt(uint32_t k) const {
        return k < m_denseTop && DenseSlot(k).kind != kDenseNone ? &DenseSlot(k) : nullptr;
    }
    // Stores a missing key of the dense part; false leaves the key to the chains.
    bool DenseInsert(const TypedValue& key, uint32_t k, const TypedValue& value);
    // force: the room is made however few keys it holds (Gather counted them).
    bool DenseGrow(uint32_t k, bool force = false);
    // Turns the dense part off, its keys placed in the chains.
    void DenseOff() const;
    void Spread();
    void DenseFree();
    // For a number key with the dense part on: its slot (true, *k) when the
    // part answers for it, else the part is turned off (false).
    bool DenseAnswers(const TypedValue& key, uint32_t* k) const {
        if (m_denseOff) return false;
        // (A whole key's word is its number.)
        if (DenseKey(key, k)) return *k < m_denseWall;
        // From the wall up the chains keep the key; below it, a number the
        // part cannot keep turns the part off.
        if (!s_wholeWords || KeyWord(key, 0) < m_denseWall) DenseOff();
        return false;
    }

    // An index beside the chains: open addressing from the full hash to the
    // nodes, so a look-up costs the same whatever the bucket count and the
    // number of keys. Nodes with one hash lie in probe order as in their chain,
    // so the index answers the node the chain walk would. The chains alone
    // give the iteration order. A slot is eight bytes: the key's word, which
    // a probe checks before it reaches the node (for a whole number the word
    // is the number), and the node's block by number, so eight slots share a
    // cache line and the index of a large map is half the memory it would be
    // with pointers.
    struct IndexSlot {
        uint32_t word;  // HomeWord(key, hash): the probe's filter, and kept for moving the slot
        uint32_t ref;   // the node's block (BlockRef), 0: empty
    };
    IndexSlot* m_index = nullptr;
    mutable uint64_t m_keyCompares = 0;
    // Keys of one hash have one word, and a file, a peer or a server can
    // send any number of texts (or numbers) of one CRC-32 at will: a probe
    // would walk all of them. So once the index holds kCrowdFrom nodes of a
    // word, they and the word's later nodes go to a crowd of its own instead,
    // where a text is found by its bytes under a hash keyed for the process,
    // a number of any kind and size by its value (and by the integer it
    // truncates to), a pointer by its address, and a key of a kind that
    // equals none is not looked at: a look-up then costs the same however
    // many keys share its hash, whatever their kinds. A word's nodes are all in the index or all in its
    // crowd, which keeps their places in the order they came in (their chain
    // order) and answers the first equal one, as the chain walk would. The
    // chains, and so the order, are the same either way.
    static constexpr uint32_t kCrowdFrom = 4;
    struct Crowd;
    struct Crowds;
    Crowds* m_crowds = nullptr;  // none until a word first has too many nodes
    Crowd* CrowdOf(uint32_t word) const;
    // FindNode for a word that has a crowd.
    [[gnu::noinline]] CDS_MapNode* CrowdFind(const Crowd& crowd, const TypedValue& key, uint32_t hash) const;
    // A member into the crowd at its place in chain order, and out again
    // (false: the node is not the crowd's), with that place.
    void CrowdPut(Crowd& crowd, uint32_t ref, uint64_t place);
    bool CrowdTake(Crowd& crowd, const CDS_MapNode* node, uint32_t* ref, uint64_t* place);
    // The word's crowd and the node's place in it, or nullptr when it is in the index.
    Crowd* CrowdHolding(const CDS_MapNode* node, uint32_t* ref, uint64_t* place);
    void CrowdsFree();
    uint32_t m_indexMask = 0;
    int m_indexShift = 0;
    void IndexAdd(uint32_t ref, uint32_t word, uint32_t emptyAt = kNoSlot);
    // Takes the node's slot out; answers the node's block number.
    uint32_t IndexRemove(const CDS_MapNode* node);
    void IndexGrow(uint32_t capacity);
    void IndexFree();
    // A slot from the key's hash alone (keys of one hash share their probe
    // order), placing whole-number keys near their neighbours: the hash gives
    // a word (the number, for such keys), the word a slot. See DS_Map.cpp.
    static uint32_t HomeWord(const TypedValue& key, uint32_t hash);
    // HomeWord for the key's own hash (ValueHash), quicker for whole numbers.
    static uint32_t KeyWord(const TypedValue& key, uint32_t hash);
    static constexpr int kIndexGroupBits = 4;  // consecutive whole numbers share groups of sixteen slots
    uint32_t IndexHome(uint32_t word) const {
        // The group's number from the top bits of a product (none when the
        // index is one group: a 64-bit shift may reach 32). The product alone
        // would keep a pattern of the keys (a stride, a lattice such as
        // i * c mod p) as a pattern of groups that pile up in a few runs:
        // its high bits folded in first break that, while a run of 128
        // consecutive groups of numbers still lands on groups evenly spread.
        // Within the group the numbers start at a turn of their own, so that
        // keys of one stride of 16 (or 32, 64, ...) do not all want its first slot.
        const uint32_t high = word >> kIndexGroupBits;
        const uint64_t mixed = (high ^ (high >> 7)) * 0x9E3779B1u;
        const uint32_t group = static_cast<uint32_t>(mixed >> (m_indexShift + kIndexGroupBits));
        const uint32_t turn = (high * 0x85EBCA6Bu) >> (32 - kIndexGroupBits);
        return (group << kIndexGroupBits) | ((word + turn) & ((1u << kIndexGroupBits) - 1));
    }
    static const bool s_wholeWords;  // the placement by number holds (always, for CRC-32)

    // Number keys by value, for the steps from a number key: a number equals
    // keys of other hashes (within the epsilon, across number kinds), and the
    // first of them in iteration order is the one to step from. Made on the
    // first such step and kept up to date after it; freed with the entries.
    struct NumberIndex;
    mutable NumberIndex* m_numbers = nullptr;

    // A node and its entry, made and freed together: one cache line each, taken
    // from runs of blocks the map owns (each run twice the last, up to a
    // limit). A block is named by a 32-bit number: its run's number in the
    // high bits, its place in the run in the low ones (run 0 is never made, so
    // 0 names no block). A freed block waits on the map's free list for the
    // next key; a clear releases the values run by run, in memory order, and
    // frees the runs whole rather than block by block.
    struct alignas(64) NodeBlock {
        CDS_MapNode node;  // entry nullptr: the block is free (its number then in node.hash)
        CDS_MapEntry entry;
    };
    struct NodeRun {
        void* memory;      // the allocation the blocks lie in
        NodeBlock* blocks;
        int32_t capacity;
    };
    static constexpr int kRunBits = 16;  // the most blocks a run holds: 2^kRunBits
    static NodeBlock* BlockOf(CDS_MapNode* node) { return reinterpret_cast<NodeBlock*>(node); }
    CDS_MapNode* NodeAt(uint32_t ref) const {
        return &m_runs[ref >> kRunBits].blocks[ref & ((1u << kRunBits) - 1)].node;
    }
    // The node a link names, nullptr for 0.
    CDS_MapNode* Linked(uint32_t ref) const { return ref ? NodeAt(ref) : nullptr; }
    // The text a key keeps in its node (see CDS_MapNode::keyText).
    static const char* KeyTextOf(const TypedValue& key) {
        if (key.Kind() != VALUE_STRING || key.str == nullptr) return nullptr;
        return key.str->text ? key.str->text : "";
    }
    NodeRun* m_runs = nullptr;     // by run number; [0] unused
    uint32_t m_runCount = 0;       // runs made, plus the unused first
    uint32_t m_runSlots = 0;       // the array's room
    int32_t m_lastUsed = 0;        // blocks handed out from the start of the newest run (all, in the others)
    uint32_t m_wallHigh = kLimitHigh;  // see WallMoved
    NodeBlock* m_freeBlocks = nullptr;  // freed blocks, linked through their nodes' next
    NodeBlock* NewBlock(uint32_t* ref);
    // NewBlock from the free list or a new run.
    [[gnu::noinline]] NodeBlock* NewBlockElsewhere(uint32_t* ref);
    void FreeBlock(NodeBlock* block, uint32_t ref);
    void FreeRuns();
    void NumbersAdd(CDS_MapNode* node) const;
    void NumbersRemove(const CDS_MapNode* node) const;
    void NumbersFree() const;
    // The first node in iteration order whose key equals a number key;
    // false when the index cannot answer for this key (the caller walks).
    bool FirstEqualNumber(const TypedValue& key, CDS_MapNode** found) const;
};

inline bool CDS_Map::WholeWord(const TypedValue& key, uint32_t* word) {
    // Below 2^21 in size a whole number's double has its low four bytes
    // zero, and its word is the number itself (-0 gives 0, as 0 does).
    if (key.Kind() != VALUE_REAL || !(std::fabs(key.real) < 2097152.0)) return false;
    const int32_t whole = static_cast<int32_t>(key.real);
    *word = static_cast<uint32_t>(whole);
    return static_cast<double>(whole) == key.real && s_wholeWords;
}

[[gnu::always_inline]] inline CDS_Map::Quick CDS_Map::FindWholeAt(const TypedValue& key, uint32_t word, TypedValue** value,
                                                                   TypedValue** storedKey, uint32_t* emptyAt) const {
    *emptyAt = kNoSlot;
    if (!m_denseOff && word < m_denseWall) {
        // No chain holds a number of this word, and whole numbers of other
        // values (or -0 beside 0) have other hashes: the dense part alone
        // answers. A key with flags or marks would have to be kept beside the
        // value; a real of another value with this word is the built-in's.
        if (!(g_DSEpsilon >= 0.0) || key.flags != 0 || key.kind != VALUE_REAL) return Quick::UNSURE;
        const double whole = static_cast<double>(word);
        uint64_t keyBits, wholeBits;
        std::memcpy(&keyBits, &key.real, 8);
        std::memcpy(&wholeBits, &whole, 8);
        if (keyBits != wholeBits) return key.real == 0.0 ? Quick::MISSING : Quick::UNSURE;
        if (word < m_denseTop && DenseSlot(word).kind != kDenseNone) {
            *value = &DenseSlot(word);
            *storedKey = nullptr;
            return Quick::FOUND;
        }
        return Quick::MISSING;
    }
    if (m_index == nullptr) return Quick::MISSING;
    // Keys of the key's hash all have its word: passing the other words,
    // the first slot of this word settles the answer when it holds a real
    // of the very same bits (equal hash, and equal keys for any epsilon of
    // 0 or more); anything else of this word is left to the general path.
    uint64_t bits;
    std::memcpy(&bits, &key.real, 8);
    for (uint32_t at = IndexHome(word);; at = (at + 1) & m_indexMask) {
        const IndexSlot slot = m_index[at];
        if (slot.ref == 0) {
            *emptyAt = at;  // the first empty slot of the probe: where an insert of the key goes
            // (A word may have more nodes in a crowd: the general path looks there.)
            return m_crowds == nullptr ? Quick::MISSING : Quick::UNSURE;
        }
        if (slot.word != word) continue;
        CDS_MapNode* node = NodeAt(slot.ref);
        const TypedValue& stored = node->entry->key;
        uint64_t storedBits;
        std::memcpy(&storedBits, &stored.real, 8);
        if (stored.Kind() != VALUE_REAL || storedBits != bits || !(g_DSEpsilon >= 0.0)) return Quick::UNSURE;
        *value = &node->entry->value;
        *storedKey = &node->entry->key;
        return Quick::FOUND;
    }
}

[[gnu::always_inline]] inline void CDS_Map::InsertWholeQuick(const TypedValue& key, uint32_t word, const TypedValue& value) {
    // The slot after the last, in room already made, for a plain real key
    // (FindWhole answered MISSING from the dense part: the epsilon allows it).
    if (word == m_denseTop && word < m_denseRoom && !m_denseOff && key.flags == 0 && key.kind == VALUE_REAL &&
        !std::signbit(key.real) && (value.kind == VALUE_REAL || value.kind == VALUE_BOOL) && m_seq != UINT32_MAX) {
        TypedValue& slot = DenseSlot(word);
        slot.real = value.real;
        slot.flags = value.flags;
        slot.kind = value.kind;
        ++m_seq;
        if (__builtin_expect(!m_seqImplied, 0)) DenseSeq(word) = m_seq;
        m_denseTop = word + 1;
        ++m_denseCount;
        ++m_hash->count;
        return;
    }
    InsertWhole(key, word, value);
}

// The map built-ins a caller may answer without calling them, while the
// dense part of the map (or, once it is off, its index) answers: the
// call's arguments must all be plain reals (kind words 0). These answers can
// raise no report.
enum MapQuickOp : uint32_t {
    MAP_QUICK_NONE = 0,
    MAP_QUICK_FIND_VALUE,  // ds_map_find_value(map, key)
    MAP_QUICK_EXISTS,      // ds_map_exists(map, key)
    MAP_QUICK_SET,         // ds_map_set(map, key, value)
    MAP_QUICK_ADD,         // ds_map_add(map, key, value)
};
// Which of them a built-in's function is (MAP_QUICK_NONE for any other).
MapQuickOp DS_MapQuickOpOf(void (*function)(TypedValue&, CInstance*, CInstance*, int, TypedValue*));

[[gnu::always_inline]] inline bool CDS_Map::QuickFind(const TypedValue& key, TypedValue* answer) const {
    const TypedValue* slot;
    switch (QuickFindSlot(key, &slot)) {
        case QUICK_FOUND:
            // A number is copied without its marks; anything else is the built-in's.
            if (slot->Kind() != VALUE_REAL && slot->Kind() != VALUE_BOOL) return false;
            answer->real = slot->real;
            answer->flags = slot->flags;
            answer->kind = slot->Kind();
            return true;
        case QUICK_MISSING: TypedValue_Reset(*answer); return true;
        default: return false;
    }
}

template <bool kPlainKey>
[[gnu::always_inline]] inline bool CDS_Map::QuickSet(const TypedValue& key, const TypedValue& value) {
    if (!kPlainKey && key.flags != 0) return false;
    uint64_t keyBits;
    std::memcpy(&keyBits, &key.real, 8);
    // A key from the wall up is the index's, in one compare of its bits.
    if (static_cast<uint32_t>(keyBits >> 32) >= m_wallHigh) return HashedSet(key, value);
    // A counter's next key first (a map filled in a loop): the key's bits
    // against the real of the top's number, so the slot's place comes from
    // the top alone and need not wait for the key's conversion.
    if (!(g_DSEpsilon >= 0.0) || !s_wholeWords) return false;
    const uint32_t top = m_denseTop;
    const double next = static_cast<double>(top);
    uint64_t nextBits;
    std::memcpy(&nextBits, &next, 8);
    if (keyBits == nextBits) [[likely]]
        return DenseAppend(top, value);
    uint32_t k;
    // (Not the top: a key above it is no counter's next one.)
    if (!DenseWord<kPlainKey>(key, &k) || k >= m_denseWall) return HashedSet(key, value);
    if (k >= top) return DenseSetMissing(key, k, value);
    TypedValue& slot = DenseSlot(k);
    if (slot.kind == kDenseNone) return DenseSetMissing(key, k, value);
    // A set over a value that holds nothing stores the value's fields,
    // as the built-in's assignment stores a number.
    if (m_numbers != nullptr || TypedValue_IsOwningKind(slot)) return false;
    StoreNumber(slot, value);
    return true;
}

[[gnu::always_inline]] inline bool CDS_Map::QuickCall(uint32_t op, const TypedValue& key, const TypedValue& value,
                                                      TypedValue* answer) {
    if (op == MAP_QUICK_FIND_VALUE) return QuickFind(key, answer);
    if (op == MAP_QUICK_SET) {
        if (!QuickSet(key, value)) return false;
        *answer = TypedValue_FromReal(0.0);
        return true;
    }
    if (m_denseOff) [[unlikely]]
        return HashedCall(op, key, value, answer);
    uint32_t k;
    if (!DenseWord(key, &k) || k >= m_denseWall) return HashedCall(op, key, value, answer);
    const bool found = k < m_denseTop && DenseSlot(k).kind != kDenseNone;
    if (op == MAP_QUICK_EXISTS) {
        *answer = TypedValue_FromReal(found ? 1.0 : 0.0);
        return true;
    }
    // An add: a key there already is left as it is.
    if (!found && !DenseAppend(k, value)) return false;
    *answer = TypedValue_FromReal(found ? 0.0 : 1.0);
    return true;
}

// The map a plain real index names as the built-ins' quick look-up finds
// it; nullptr: no map there, or an index the built-in reads another way.
[[gnu::always_inline]] inline CDS_Map* DS_MapQuickMap(const TypedValue& index) {
    const double at = index.real;
    if (!(at >= 0.0)) return nullptr;
    // The processor's truncation: 2^63 and up (and +infinity) give 2^63, past any table.
    const uint64_t slot = static_cast<uint64_t>(_mm_cvttsd_si64(_mm_set_sd(at)));
    return slot < static_cast<uint64_t>(g_DSMaps.slotCount) ? g_DSMaps.slots[slot] : nullptr;
}

// The quick answer for `op` with the arguments the built-in would get (all
// plain reals; `args[2]` read only for a set or an add).
[[gnu::always_inline]] inline bool DS_MapQuickCall(uint32_t op, const TypedValue* args, TypedValue* answer) {
    CDS_Map* const m = DS_MapQuickMap(args[0]);
    return m != nullptr && m->QuickCall(op, args[1], args[2 - (op < MAP_QUICK_SET)], answer);
}

// Builds a map from count triples (key text, real, text or null) and installs it
// in the map table; a text wins over the real; an existing key keeps its first value.
int32_t CreateDsMap(int32_t count, ...);
CDS_Map* GetDsMapFromIndex(int32_t index);
void DsMapDestroyDirect(int32_t index);
