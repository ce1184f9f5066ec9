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

class CVariableList {
public:
    SVariableNode* buckets[VARIABLE_LIST_BUCKETS] = {};
    SVariableNode* lastInserted = nullptr;
    int32_t count = 0;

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
