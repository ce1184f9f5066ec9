// A small hash list of variables keyed by variable id, by name or by any
// value: the named properties of objects and the variable store of objects
// without numbered slots. Nodes come from one process-wide pool and go back
// to it; they are never deleted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/TypedValue.h"

class IBuffer;

struct SVariableNode {
    SVariableNode* next;  // next node of the bucket chain
    SVariableNode* link;  // linked: the list's last inserted at link time; pooled: next free node
    TypedValue key;
    TypedValue value;
    int32_t hash;
    // Set only by QBObjectBase::AddFunction: the runner's own pointer placed
    // here as a hook. The value is taken for that hook only while it still
    // holds this very pointer (VarList_InstalledHook); whatever game code
    // writes under the same name is an ordinary property and never called.
    uint32_t hookInstalled;
    void* hook;
};

// The node's value when it is the pointer the runner installed there; null otherwise.
inline const TypedValue* VarList_InstalledHook(const SVariableNode* node) {
    if (node == nullptr || node->hookInstalled == 0 || node->value.Kind() != VALUE_PTR || node->value.ptr != node->hook)
        return nullptr;
    return &node->value;
}

constexpr int VARIABLE_LIST_BUCKETS = 64;

// An entry of a long list's index: the node, its key's text (only nodes
// keyed by a text are entered), the text's hash (TextHash_Bytes) and length,
// so that a probe passes other names without reading their nodes, and
// compares the name it finds while the node is read beside it.
struct SVariableIndexEntry {
    SVariableNode* node;
    const char* text;
    uint32_t hash;
    int32_t length;  // bytes of text up to its terminator
};

// A name to look up, its length and index hash worked out once for every
// list it is looked up in. The CRC-32 that places it in a bucket is needed
// only by lists without an index: the first such lookup works it out and
// keeps it (`crcKnown`). A name asked for at nearly every access of a list
// may own one of its memo places (`memo`, see CVariableList::memo).
struct SVariableName {
    const char* text;
    int32_t length;
    uint32_t hash;  // TextHash_Bytes
    mutable int32_t crc;
    mutable bool crcKnown;
    int32_t memo = -1;
};
SVariableName VarList_Name(const char* text);
// The same with the CRC worked out too (for a name that will also be linked).
SVariableName VarList_NameWithCrc(const char* text);
// A name with its CRC that owns memo place `memo` of every list: no other
// name may be given the same place.
SVariableName VarList_MemoName(const char* text, int32_t memo);

constexpr int VARIABLE_LIST_MEMOS = 6;

// A run of index-named placeholders that a list answers for without nodes
// until something needs them as nodes (CVariableList::DeferIndexNames). It
// keeps, for each bucket that held nodes when the run was made, the node the
// run stands ahead of, so that the nodes made later take the places they
// would have had.
struct SVariableDeferredIndices {
    int32_t count;    // names "0" to "count-1" (as "%d" writes them)
    uint32_t flags;   // the flags word of their undefined values
    uint64_t buckets; // bit b: bucket b held nodes then; its anchor follows
    SVariableNode* anchors[1];  // one per set bit, lowest bucket first
};

// The buckets fix the order in which a list's nodes are walked (bucket by
// bucket, newest first in each): a node keyed by a text carries the CRC-32
// of that text as its hash (CVariableList_NewNameNode, NewValueNode), and
// its bucket is that hash's low bits. A list that grows past a few dozen nodes
// also keeps an index by hash, so that finding a name stays one probe
// however long its bucket gets (a script object may hold a million names).
// The index holds one entry per name: of a name linked twice, the node its
// bucket meets first (the newer); the older comes back when that one goes.
class CVariableList {
public:
    SVariableNode* buckets[VARIABLE_LIST_BUCKETS] = {};
    SVariableNode* lastInserted = nullptr;
    int32_t count = 0;
    // Set by the collector's walk of the nodes when their keys and values
    // reach at most one array, object or accessor (`onlyReaching`; nothing
    // when it is not one of those): the next collections push that value
    // instead of walking the nodes again. Everything that changes which nodes
    // there are, or may hand out a node to be written (every lookup), clears
    // it; no collection runs while code holds a node it looked up.
    mutable uint32_t reachKnown = 0;
    // Bit b set: bucket b may hold nodes (clear: it holds none). Walks that
    // need every node (the collector's marking, freeing) read only these
    // buckets: a struct of a few members touches a cache line or two, not the
    // whole bucket table. Beside `count`, on the same line.
    uint64_t usedBuckets = 0;
    SVariableIndexEntry* index = nullptr;  // open addressing by text hash; null while the list is small
    int32_t indexCapacity = 0;        // a power of two
    int32_t indexUsed = 0;            // entries and removed marks
    int32_t indexShadowed = 0;        // nodes of names linked twice that the index leaves out
    // The node last found for each name that owns a memo place (null: not
    // known). What a lookup finds changes only when a node of the same name
    // is linked or removed, so Link forgets the memos of its node's hash and
    // Remove those of its node; emptying the list forgets them all.
    mutable SVariableNode* memo[VARIABLE_LIST_MEMOS] = {};
    // Placeholders not made yet (null: none). While there are some the list
    // keeps no index, so every lookup by name passes VarList_FindInBucket,
    // which makes them when the name is one of theirs.
    SVariableDeferredIndices* deferred = nullptr;
    // The value the collector's last walk found reachable (see reachKnown).
    TypedValue onlyReaching{};

    CVariableList() = default;
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Link(SVariableNode* node);
    // Link for a node keyed by a string whose text is the name (its length and
    // hash already worked out).
    void LinkNamed(SVariableNode* node, const SVariableName& name);
    SVariableNode* FindById(int32_t id) const;
    bool Contains(int32_t id) const { return FindById(id) != nullptr; }
    void Remove(SVariableNode* node);
    // Frees every node without resetting the buckets.
    void FreeAll();
    // Frees every node and empties the list.
    void Clear();
    void Assign(const CVariableList& source);
    // Value-keyed lookup (script-object property keys).
    SVariableNode* FindByValue(const TypedValue& key) const;

    // Stands for `count` nodes named "0" to "count-1" with undefined values
    // carrying `flags`, as if linked now in that order, without making them:
    // a text of megabytes wrapped for one method call would otherwise make a
    // node per code unit. They are made (MakeDeferred) the first time a name
    // of theirs is looked up or linked, a value key is looked up, or the list
    // is walked or copied; until then a lookup of any other name, and any
    // link or removal, leaves them be. Walkers of `buckets` that read names
    // call MakeDeferred first (the collector's marking need not: undefined
    // values and text keys reach no object).
    void DeferIndexNames(int32_t count, uint32_t flags);
    // Links the deferred placeholders where they would stand had they been
    // linked when deferred: in each bucket behind every node linked since and
    // ahead of those linked before. Does nothing when there are none.
    void MakeDeferred() const;
    // True when `name` is one of the deferred placeholders' names.
    bool IsDeferredName(const char* name) const;

    // The saved-game form of a list: a count, then each entry by name with its
    // value: a property keyed by a text under that text, a variable keyed by
    // its id under the variable's name (a node keyed by any other value is
    // left out). Loading matches names, so renumbered ids survive: in the
    // named properties of an object (`Properties`) each name is the property
    // of that name (but for the names an earlier build gave the properties it
    // could not name, reported and skipped), and the objects the list holds
    // when loaded (an instance's accessors) stay; in the variable store of an owner without numbered
    // slots (`Variables`) each name is the game's variable of that name, and
    // a name the game has none of is reported and skipped.
    enum class SavedNames { Properties, Variables };
    void Save(IBuffer* buffer) const;
    bool Load(IBuffer* buffer, SavedNames names);

private:
    void LinkEntry(SVariableNode* node, const SVariableIndexEntry* entry);
};

// The node keyed by a text equal to the name (of a name linked twice, the newer).
SVariableNode* VarList_FindByName(const CVariableList* list, const char* name);
// The same for a list without an index (a walk of the name's bucket). This and
// VarList_FindInIndex are VarList_Find's probes: they leave the collector's
// mark (reachKnown) to it, so nothing else calls them.
SVariableNode* VarList_FindInBucket(const CVariableList* list, const SVariableName& name);
// Equal bytes; names of 8 to 24 bytes (most, and the internal ones) are
// compared a few words at a time in place, the last word overlapping.
[[gnu::always_inline]] inline bool VarList_SameBytes(const char* a, const char* b, int32_t length) {
    auto word = [](const char* p) {
        uint64_t w;
        __builtin_memcpy(&w, p, 8);
        return w;
    };
    if (length >= 8 && length <= 24) {
        uint64_t differ = (word(a) ^ word(b)) | (word(a + length - 8) ^ word(b + length - 8));
        if (length > 16) differ |= word(a + 8) ^ word(b + 8);
        return differ == 0;
    }
    return __builtin_memcmp(a, b, static_cast<size_t>(length)) == 0;
}
// Every lookup by name of the object model passes here: the probe of a long
// list's index is written out in place.
[[gnu::always_inline]] inline SVariableNode* VarList_FindInIndex(const CVariableList* list, const SVariableName& name) {
    const uint32_t mask = static_cast<uint32_t>(list->indexCapacity - 1);
    for (uint32_t i = name.hash & mask;; i = (i + 1) & mask) {
        const SVariableIndexEntry& entry = list->index[i];
        if (entry.node == nullptr) return nullptr;
        if (entry.hash == name.hash && entry.length == name.length && entry.text != nullptr &&
            VarList_SameBytes(entry.text, name.text, name.length))
            return entry.node;
    }
}
[[gnu::always_inline]] inline SVariableNode* VarList_Find(const CVariableList* list, const SVariableName& name) {
    if (name.text == nullptr) return nullptr;
    list->reachKnown = 0;  // the node found may be written
    if (name.memo >= 0) {
        SVariableNode*& kept = list->memo[name.memo];
        if (kept == nullptr) kept = list->index != nullptr ? VarList_FindInIndex(list, name) : VarList_FindInBucket(list, name);
        return kept;
    }
    return list->index != nullptr ? VarList_FindInIndex(list, name) : VarList_FindInBucket(list, name);
}
bool VarList_Get(CVariableList* list, int32_t id, int32_t arrayIndex, TypedValue* out);
void VarList_Set(CVariableList* list, int32_t id, int32_t arrayIndex, const TypedValue* value);

// A node from the pool (or a new one), key and value undefined, unlinked.
SVariableNode* CVariableList_TakeNode();
SVariableNode* CVariableList_NewIdNode(CVariableList* list, int32_t id);
SVariableNode* CVariableList_NewNameNode(const char* name);
SVariableNode* CVariableList_CopyNode(const SVariableNode* source);
SVariableNode* CVariableList_NewValueNode(const TypedValue& key);
void CVariableList_SetNodeKeyValue(SVariableNode* node, const TypedValue& key, const TypedValue& value);
void CVariableList_FreeNode(SVariableNode* node);
// Number of nodes waiting in the pool.
int32_t CVariableList_PoolCount();

// Game option: reading a variable that was never set gives 12345678.9 and fails.
extern bool g_OptionUnsetVariable;
