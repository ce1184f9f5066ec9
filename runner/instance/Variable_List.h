// A small hash list of variables keyed by variable id, by name or by any
// value: the named properties of objects and the variable store of objects
// without numbered slots. Nodes come from one process-wide pool and go back
// to it; they are never deleted.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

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
};

SVariableNode* VarList_FindByName(const CVariableList* list, const char* name);
bool VarList_Get(CVariableList* list, int32_t id, int32_t arrayIndex, TypedValue* out);
void VarList_Set(CVariableList* list, int32_t id, int32_t arrayIndex, const TypedValue* value);

SVariableNode* CVariableList_NewIdNode(CVariableList* list, int32_t id);
SVariableNode* CVariableList_NewNameNode(const char* name);
SVariableNode* CVariableList_CopyNode(const SVariableNode* source);
void CVariableList_FreeNode(SVariableNode* node);
// Number of nodes waiting in the pool.
int32_t CVariableList_PoolCount();

// Game option: reading a variable that was never set gives 12345678.9 and fails.
extern bool g_OptionUnsetVariable;
