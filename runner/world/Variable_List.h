// A small hash list of variables keyed by variable id, by name or by any
// value: the named properties of objects and the variable store of objects
// without numbered slots. Nodes come from one process-wide pool and go back
// to it; they are never deleted.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class IBuffer;

struct SVariableNode {
    SVariableNode* next;  // next node of the bucket chain
    SVariableNode* link;  // linked: the list's last inserted at link time; pooled: next free node
    TypedValue key;
    TypedValue value;
    int32_t hash;
};

constexpr int VARIABLE_LIST_BUCKETS = 64;

// An entry of a long list's index: the node, its hash and its key's text
// (null for a key that is not a string), so that a probe passes other names
// without reading their nodes, and compares the name it finds while the
// node is read beside it.
struct SVariableIndexEntry {
    SVariableNode* node;
    const char* text;
    int32_t hash;
    int32_t length;  // bytes of text up to its terminator
};

// The buckets fix the order in which a list's nodes are walked (bucket by
// bucket, newest first in each). A list that grows past a few dozen nodes
// also keeps an index by hash, so that finding a name stays one probe
// however long its bucket gets (a script object may hold a million names).
// The index holds one entry per name: of a name linked twice, the node its
// bucket meets first (the newer); the older comes back when that one goes.
class CVariableList {
public:
    SVariableNode* buckets[VARIABLE_LIST_BUCKETS] = {};
    SVariableNode* lastInserted = nullptr;
    int32_t count = 0;
    SVariableIndexEntry* index = nullptr;  // open addressing by node hash; null while the list is small
    int32_t indexCapacity = 0;        // a power of two
    int32_t indexUsed = 0;            // entries and removed marks
    int32_t indexShadowed = 0;        // nodes of names linked twice that the index leaves out

    CVariableList() = default;
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Link(SVariableNode* node);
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

    // The saved-game form of an id-keyed list: a count, then each variable by
    // name with its value. Loading matches names, so renumbered ids survive.
    void Save(IBuffer* buffer) const;
    bool Load(IBuffer* buffer);
};

SVariableNode* VarList_FindByName(const CVariableList* list, const char* name);
// The same with the name's hash (CRC32_String) already known.
SVariableNode* VarList_FindByNameHash(const CVariableList* list, const char* name, int32_t hash);
// The same with the name's length (strlen) known too.
SVariableNode* VarList_FindByNameHashed(const CVariableList* list, const char* name, int32_t length, int32_t hash);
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
