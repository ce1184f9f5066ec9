// A table of pointers keyed by a 32-bit index, as the object table and the
// instance-id table keep them: 512 buckets (bucket = key AND 511), each a
// doubly linked chain with new nodes appended at its end. Iteration visits
// the buckets in order, so with keys below 512 it goes in ascending order.
#pragma once

#include <cstdint>

#include "core/MemoryManager.h"

template <typename T>
class CIndexTable {
public:
    static constexpr int32_t BUCKETS = 512;

    struct Node {
        Node* previous;
        Node* next;
        int32_t key;
        T* value;
    };

    Node* Find(int32_t key) const {
        for (Node* node = buckets[Bucket(key)].first; node != nullptr; node = node->next) {
            if (node->key == key) return node;
        }
        return nullptr;
    }

    void Append(int32_t key, T* value) {
        Chain& chain = buckets[Bucket(key)];
        auto* node = static_cast<Node*>(MEMORY_ALLOC(sizeof(Node)));
        node->previous = chain.last;
        node->next = nullptr;
        node->key = key;
        node->value = value;
        if (chain.last != nullptr) chain.last->next = node;
        else chain.first = node;
        chain.last = node;
        ++count;
    }

    // Takes the node out of its chain and frees it (not its value).
    void Unlink(Node* node) {
        Chain& chain = buckets[Bucket(node->key)];
        if (node->previous != nullptr) node->previous->next = node->next;
        else chain.first = node->next;
        if (node->next != nullptr) node->next->previous = node->previous;
        else chain.last = node->previous;
        MemoryManager::Free(node);
        --count;
    }

    // cursor: {int32_t bucket, void* node}, starting at bucket -1 and no node.
    template <typename Cursor>
    T* Next(Cursor& cursor) const {
        auto* node = static_cast<Node*>(cursor.node);
        node = (node != nullptr) ? node->next : nullptr;
        while (node == nullptr) {
            if (++cursor.bucket >= BUCKETS) {
                cursor.bucket = BUCKETS;
                cursor.node = nullptr;
                return nullptr;
            }
            node = buckets[cursor.bucket].first;
        }
        cursor.node = node;
        return node->value;
    }

    // The first node of a bucket, for callers that empty the table.
    Node* First(int32_t bucket) const { return buckets[bucket].first; }

    int32_t Count() const { return count; }

private:
    struct Chain {
        Node* first = nullptr;
        Node* last = nullptr;
    };
    static int32_t Bucket(int32_t key) { return key & (BUCKETS - 1); }

    Chain buckets[BUCKETS];
    int32_t count = 0;
};
