// A two-dimensional R-tree over inclusive integer rectangles: at most 6 and
// at least 2 branches a node, quadratic split, nodes from a pooled allocator
// that hands out blocks of nodes and recycles freed ones through a free list.
// The instance spatial index keeps instance boxes in one; the searches call
// back once per leaf whose rectangle meets the query.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/MemoryManager.h"

// Keeps DATA entries under rectangles in a tree whose leaves all sit at level 0, each parent
// branch holding a rectangle that covers its child. Insert descends to a leaf, and a full node
// splits on the way back up, which can add a new root. Remove detaches nodes left too thin, enters
// their branches again at the level they came from, then drops a root with a single child. Both
// searches share one recursive visit and differ only in the test applied to a rectangle. Nodes
// live in blocks owned by the tree, so a tree must not change while a search is walking it.
template <class DATA>
class RTree {
public:
    static constexpr int MAXNODES = 6;
    static constexpr int MINNODES = 2;

    // Answers false to end the search.
    using Callback = bool (*)(DATA data, void* context);

    // Both corners belong to the rectangle, so a box from 3 to 3 is one column wide, not empty.
    // Each min must not exceed its max, because Overlap gives wrong answers on swapped corners.
    struct Rect {
        int32_t min[2];
        int32_t max[2];
    };
    struct Node;
    // In a leaf, data is the entry and child is null; in an internal node, child is the subtree
    // and data is just a default value.
    struct Branch {
        Rect rect;
        Node* child;
        DATA data;
    };
    struct Node {
        // Only the first count branches mean anything; the slots after them keep stale contents.
        // Their order is not stable, since Disconnect moves the last one into the gap.
        int32_t count;
        int32_t level;  // 0 a leaf, one more per level up, -1 freshly allocated
        Branch branch[MAXNODES];
        bool IsInternal() const { return level > 0; }
    };

    explicit RTree(int32_t nodesPerBlock) : perBlock_(nodesPerBlock < 1 ? 1 : nodesPerBlock) {
        // The block has to exist before the first AllocNode, which tests only whether the newest
        // block is full and would otherwise index blocks_ at -1.
        AddBlock();
        root_ = AllocNode();
        root_->level = 0;
    }
    virtual ~RTree() {
        // Freeing the blocks frees every node, in use or on the free list. No destructor runs for
        // the DATA held in them, so DATA should be a plain value such as a pointer.
        for (int32_t i = 0; i < blockCount_; ++i) MemoryManager::Free(blocks_[i]);
        if (blocks_ != nullptr) MemoryManager::Free(blocks_);
    }
    // A copy would share the blocks, and both destructors would free them.
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // The corners are taken as given, so the caller orders them first, as InsertEntry does through
    // CollisionTree_NormalBox. Nothing checks whether data is already present: a second Insert
    // makes a second entry, which is why CollisionTreeUpdateInstance removes before it inserts.
    void Insert(const int32_t minCorner[2], const int32_t maxCorner[2], DATA data) {
        Branch b{};
        b.rect = MakeRect(minCorner, maxCorner);
        b.child = nullptr;
        b.data = data;
        InsertAtLevel(b, 0);
    }

    // Removes the leaf branch holding data, looked for under the rectangle
    // and, with retry, under the whole tree when the rectangle misses.
    // Answers whether it was found.
    bool Remove(const int32_t minCorner[2], const int32_t maxCorner[2], DATA data, bool retry) {
        if (RemoveUnder(MakeRect(minCorner, maxCorner), data)) return true;
        // Cover reads branch 0 without looking at the count, so an empty root has to be turned
        // away here.
        if (!retry || root_->count == 0) return false;
        return RemoveUnder(Cover(root_), data);
    }

    // Answers how many entries were reported, including the one on which the callback ended the
    // search.
    int32_t Search(const int32_t minCorner[2], const int32_t maxCorner[2], Callback callback, void* context) const {
        const Rect r = MakeRect(minCorner, maxCorner);
        int32_t found = 0;
        SearchRect(root_, r, found, callback, context);
        return found;
    }

    int32_t SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* context) const {
        Segment s;
        // Taken from its left end.
        if (x1 < x2) {
            s.sx = static_cast<float>(x1);
            s.sy = static_cast<float>(y1);
            s.ex = s.sx + static_cast<float>(x2 - x1);
            s.ey = s.sy + static_cast<float>(y2 - y1);
        } else {
            s.sx = static_cast<float>(x2);
            s.sy = static_cast<float>(y2);
            s.ex = s.sx + static_cast<float>(x1 - x2);
            s.ey = s.sy + static_cast<float>(y1 - y2);
        }
        int32_t found = 0;
        SearchSeg(root_, s, found, callback, context);
        return found;
    }

    const Node* Root() const { return root_; }
    int32_t RootLevel() const { return root_->level; }
    // Nodes handed out and not freed (for tests of the pool).
    int32_t NodesInUse() const { return inUse_; }

    // Edges are inclusive, so boxes that share only a column or a corner meet: a max of 5 against
    // a min of 5 counts.
    static bool Overlap(const Rect& a, const Rect& b) {
        return a.max[0] >= b.min[0] && b.max[0] >= a.min[0] && a.max[1] >= b.min[1] && b.max[1] >= a.min[1];
    }
    static Rect Combine(const Rect& a, const Rect& b) {
        return Rect{{std::min(a.min[0], b.min[0]), std::min(a.min[1], b.min[1])},
                    {std::max(a.max[0], b.max[0]), std::max(a.max[1], b.max[1])}};
    }
    // Measured as max minus min without adding one, so a box one pixel wide or high has area 0.
    // The value only ranks choices in insertion and splitting; it does not decide what a search
    // finds.
    static float Area(const Rect& r) {
        // The differences in 64 bits: boxes near the ends of the range would overflow.
        return static_cast<float>(int64_t{r.max[0]} - r.min[0]) * static_cast<float>(int64_t{r.max[1]} - r.min[1]);
    }
    // The node must hold at least one branch.
    static Rect Cover(const Node* node) {
        Rect r = node->branch[0].rect;
        for (int32_t i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
        return r;
    }

private:
    struct Segment {
        float sx, sy, ex, ey;
    };
    struct SplitWork {
        Branch branch[MAXNODES + 1];
        Rect cover;
        float coverArea;
        int32_t partition[MAXNODES + 1];
        int32_t total;
        int32_t minFill;
        int32_t count[2];
        Rect groupCover[2];
        float groupArea[2];
    };
    // Nodes dissolved by one removal, at most one a level; a tree of 2-branch
    // nodes over 32-bit counts stays well below this height.
    static constexpr int32_t REINSERT_LIMIT = 64;
    struct ReinsertList {
        Node* nodes[REINSERT_LIMIT];
        int32_t count = 0;
    };

    int32_t perBlock_;
    Node** blocks_ = nullptr;
    int32_t blockCount_ = 0;
    // Nodes taken from the last block; the earlier blocks are already used up, and their freed
    // nodes come back through freeList_.
    int32_t usedInNewest_ = 0;
    Node* freeList_ = nullptr;
    int32_t inUse_ = 0;
    Node* root_ = nullptr;

    static Rect MakeRect(const int32_t a[2], const int32_t b[2]) { return Rect{{a[0], a[1]}, {b[0], b[1]}}; }

    // ---- node pool ----------------------------------------------------------

    void AddBlock() {
        // Only the array of block pointers is resized. The blocks themselves stay where they are,
        // so Node pointers held in the tree remain valid.
        MemoryManager::SetLength(&blocks_, sizeof(Node*) * static_cast<size_t>(blockCount_ + 1), __FILE__, __LINE__);
        blocks_[blockCount_++] = static_cast<Node*>(
            MemoryManager::Alloc(sizeof(Node) * static_cast<size_t>(perBlock_), __FILE__, __LINE__, true));
        usedInNewest_ = 0;
    }

    Node* AllocNode() {
        Node* node;
        if (freeList_ != nullptr) {
            node = freeList_;
            // A free node stores the next free pointer in its own first bytes, over count and
            // level. It has to be read out before those fields are reset below.
            std::memcpy(&freeList_, static_cast<void*>(node), sizeof(Node*));
        } else {
            if (usedInNewest_ >= perBlock_) AddBlock();
            node = &blocks_[blockCount_ - 1][usedInNewest_++];
        }
        node->count = 0;
        node->level = -1;
        ++inUse_;
        return node;
    }

    void FreeNode(Node* node) {
        std::memcpy(static_cast<void*>(node), &freeList_, sizeof(Node*));
        freeList_ = node;
        --inUse_;
    }

    // ---- insertion -----------------------------------------------------------

    void InsertAtLevel(const Branch& b, int32_t level) {
        // The level must not be above the root's: 0 enters data in a leaf, a higher one hangs a
        // whole subtree in a node of that level.
        Node* newNode = nullptr;
        if (InsertRec(b, root_, &newNode, level)) {
            Node* newRoot = AllocNode();
            newRoot->level = root_->level + 1;
            // The old root has just given away part of its branches, so both covers are computed
            // afresh. The new root is empty and takes two branches without splitting, which is why
            // no node pointer is passed.
            Branch left{Cover(root_), root_, DATA{}};
            Branch right{Cover(newNode), newNode, DATA{}};
            AddBranch(left, newRoot, nullptr);
            AddBranch(right, newRoot, nullptr);
            root_ = newRoot;
        }
    }

    // Answers whether node split; the other half goes to *newNode.
    bool InsertRec(const Branch& b, Node* node, Node** newNode, int32_t level) {
        if (node->level > level) {
            const int32_t index = PickBranch(b.rect, node);
            Node* otherNode = nullptr;
            if (!InsertRec(b, node->branch[index].child, &otherNode, level)) {
                // Without a split the child only gained b, so widening its rectangle is enough.
                node->branch[index].rect = Combine(b.rect, node->branch[index].rect);
                return false;
            }
            // After a split the child holds fewer branches and its rectangle may shrink. Its new
            // sibling then needs a slot in this node, which can split this node in turn and carry
            // the split upwards.
            node->branch[index].rect = Cover(node->branch[index].child);
            Branch nb{Cover(otherNode), otherNode, DATA{}};
            return AddBranch(nb, node, newNode);
        }
        return AddBranch(b, node, newNode);
    }

    static int32_t PickBranch(const Rect& r, const Node* node) {
        int32_t best = 0;
        float bestIncrease = 0.0f, bestArea = 0.0f;
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect& cur = node->branch[i].rect;
            const float area = Area(cur);
            const float increase = Area(Combine(r, cur)) - area;
            // Least growth wins, then the smaller area. Entering (12,0)-(14,10), a branch
            // (0,0)-(10,10) grows from 100 to 140, by 40, while (20,0)-(24,10) grows from 40 to
            // 120, by 80, so the first is taken.
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    bool AddBranch(const Branch& b, Node* node, Node** newNode) {
        if (node->count < MAXNODES) {
            node->branch[node->count++] = b;
            return false;
        }
        SplitNode(node, b, newNode);
        return true;
    }

    // ---- quadratic split -----------------------------------------------------

    void SplitNode(Node* node, const Branch& b, Node** newNode) {
        SplitWork w;
        for (int32_t i = 0; i < MAXNODES; ++i) w.branch[i] = node->branch[i];
        w.branch[MAXNODES] = b;
        w.total = MAXNODES + 1;
        w.cover = w.branch[0].rect;
        for (int32_t i = 1; i < w.total; ++i) w.cover = Combine(w.cover, w.branch[i].rect);
        w.coverArea = Area(w.cover);
        for (int32_t i = 0; i < w.total; ++i) w.partition[i] = -1;
        w.count[0] = w.count[1] = 0;
        w.groupArea[0] = w.groupArea[1] = 0.0f;
        w.minFill = MINNODES;

        ChoosePartition(w);

        const int32_t level = node->level;
        *newNode = AllocNode();
        (*newNode)->level = level;
        // All seven branches are already copied into w, so the node can be refilled. It keeps
        // group 0 and its address, which leaves the parent's child pointer valid; group 1 goes to
        // the new node at the same level.
        node->count = 0;
        for (int32_t i = 0; i < w.total; ++i) {
            Node* target = (w.partition[i] == 0) ? node : *newNode;
            target->branch[target->count++] = w.branch[i];
        }
    }

    static void Classify(SplitWork& w, int32_t index, int32_t group) {
        w.partition[index] = group;
        w.groupCover[group] =
            (w.count[group] == 0) ? w.branch[index].rect : Combine(w.branch[index].rect, w.groupCover[group]);
        w.groupArea[group] = Area(w.groupCover[group]);
        ++w.count[group];
    }

    static void ChoosePartition(SplitWork& w) {
        // Seeds: the pair that would waste the most area together.
        float worst = -w.coverArea - 1.0f;
        // The seeds start as a valid distinct pair because, with very large covers, the 1
        // subtracted above is lost in float rounding and it may happen that no pair beats the
        // starting value.
        int32_t seed0 = 0, seed1 = 1;
        for (int32_t i = 0; i < w.total - 1; ++i) {
            for (int32_t j = i + 1; j < w.total; ++j) {
                const float waste =
                    Area(Combine(w.branch[i].rect, w.branch[j].rect)) - Area(w.branch[i].rect) - Area(w.branch[j].rect);
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        Classify(w, seed0, 0);
        Classify(w, seed1, 1);

        // Stops once a group has 5 of the 7, since the other then needs whatever is left to reach
        // its minimum of 2.
        while (w.count[0] + w.count[1] < w.total && w.count[0] < w.total - w.minFill &&
               w.count[1] < w.total - w.minFill) {
            float biggest = -1.0f;
            int32_t chosen = -1, chosenGroup = 0;
            for (int32_t i = 0; i < w.total; ++i) {
                if (w.partition[i] != -1) continue;
                const Rect& r = w.branch[i].rect;
                const float growth0 = Area(Combine(r, w.groupCover[0])) - w.groupArea[0];
                const float growth1 = Area(Combine(r, w.groupCover[1])) - w.groupArea[1];
                float diff = growth1 - growth0;
                int32_t group = 0;
                // A negative difference means group 1 would grow less. With growths of 40 and 10
                // the difference is -30, so the branch prefers group 1 with a strength of 30.
                if (diff < 0.0f) {
                    group = 1;
                    diff = -diff;
                }
                // The branch with the strongest preference is placed first, while both groups are
                // still small. On equal strength, the one whose preferred group has fewer members
                // replaces the earlier choice.
                if (diff > biggest) {
                    biggest = diff;
                    chosen = i;
                    chosenGroup = group;
                } else if (diff == biggest && w.count[group] < w.count[chosenGroup]) {
                    chosen = i;
                    chosenGroup = group;
                }
            }
            if (chosen < 0) break;
            Classify(w, chosen, chosenGroup);
        }

        if (w.count[0] + w.count[1] < w.total) {
            // With counts of 5 and 1 the last branch goes to group 1, giving 5 and 2.
            const int32_t group = (w.count[0] >= w.total - w.minFill) ? 1 : 0;
            for (int32_t i = 0; i < w.total; ++i) {
                if (w.partition[i] == -1) Classify(w, i, group);
            }
        }
    }

    // ---- removal -------------------------------------------------------------

    bool RemoveUnder(const Rect& r, DATA data) {
        ReinsertList list;
        if (!RemoveRec(r, data, root_, list)) return false;
        // Newest first.
        while (list.count > 0) {
            Node* node = list.nodes[--list.count];
            // Each branch returns to the level it came from, so the leaves stay at one depth. The
            // root is lowered only after this loop, so that level still exists. The node is freed
            // last; otherwise a split during the reinsertion could be handed it while its branches
            // are still being read.
            for (int32_t i = 0; i < node->count; ++i) InsertAtLevel(node->branch[i], node->level);
            FreeNode(node);
        }
        if (root_->count == 1 && root_->IsInternal()) {
            Node* old = root_;
            root_ = root_->branch[0].child;
            FreeNode(old);
        }
        return true;
    }

    static void Disconnect(Node* node, int32_t index) {
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    bool RemoveRec(const Rect& r, DATA data, Node* node, ReinsertList& list) {
        if (node->IsInternal()) {
            for (int32_t i = 0; i < node->count; ++i) {
                // Rectangles of sibling branches may overlap, so a descent that finds nothing
                // moves on to the next one. A failed descent changes nothing.
                if (!Overlap(r, node->branch[i].rect)) continue;
                Node* child = node->branch[i].child;
                if (!RemoveRec(r, data, child, list)) continue;
                if (child->count >= MINNODES) {
                    node->branch[i].rect = Cover(child);
                } else {
                    // Nodes are added as the recursion unwinds, lowest level first. The child
                    // leaves the tree but stays allocated until RemoveUnder has entered its
                    // branches again.
                    list.nodes[list.count++] = child;
                    Disconnect(node, i);
                }
                return true;
            }
            return false;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            // Only data is compared, not the leaf rectangle, and the first match alone is removed.
            // The rectangle passed in merely steers which subtrees are visited.
            if (node->branch[i].data == data) {
                Disconnect(node, i);
                return true;
            }
        }
        return false;
    }

    // ---- searches ------------------------------------------------------------

    // Visits the branches that meets() accepts: descends into internal ones,
    // counts and reports leaf ones; false once the callback ended the search.
    template <class Meets>
    static bool Visit(const Node* node, Meets meets, int32_t& found, Callback callback, void* context) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (!meets(node->branch[i].rect)) continue;
            if (node->IsInternal()) {
                if (!Visit(node->branch[i].child, meets, found, callback, context)) return false;
            } else {
                ++found;
                if (!callback(node->branch[i].data, context)) return false;
            }
        }
        return true;
    }

    static bool SearchRect(const Node* node, const Rect& r, int32_t& found, Callback callback, void* context) {
        return Visit(node, [&r](const Rect& b) { return Overlap(r, b); }, found, callback, context);
    }

    static bool SegmentMeets(const Rect& b, const Segment& seg) {
        const float minx = static_cast<float>(b.min[0]), miny = static_cast<float>(b.min[1]);
        const float maxx1 = static_cast<float>(b.max[0]) + 1.0f, maxy1 = static_cast<float>(b.max[1]) + 1.0f;
        float sx = seg.sx, sy = seg.sy, ex = seg.ex, ey = seg.ey;
        // Rejects segments whose bounding box misses the rectangle. It also keeps the divisions
        // below from dividing by zero: a vertical segment that passes has sx between minx and
        // maxx1, so neither clip applies to it.
        if (sx >= maxx1 || minx > ex || std::min(sy, ey) >= maxy1 || miny > std::max(sy, ey)) return false;
        if (minx > sx) {
            sy = sy + (minx - sx) * (ey - sy) / (ex - sx);
            sx = minx;
        }
        // The end is clipped at the right edge of the last column (max + 1),
        // the same edge the skip test above and the instances' own line test
        // use; clipping at max would drop a segment that only crosses that column.
        if (ex > maxx1) {
            ey = ey + (maxx1 - ex) * (ey - sy) / (ex - sx);
            ex = maxx1;
        }
        // Once clipped to the box's columns, the segment misses if both ends lie on the same outer
        // side. For a box 0 to 9 on both axes, (-10,0) to (10,20) passes the first test, but its
        // left end is clipped to y 10 and its right end is at 20, both at or beyond the edge 10,
        // so it is rejected.
        if (sy < miny && ey < miny) return false;
        if (sy >= maxy1 && ey >= maxy1) return false;
        return true;
    }

    static bool SearchSeg(const Node* node, const Segment& s, int32_t& found, Callback callback, void* context) {
        return Visit(node, [&s](const Rect& b) { return SegmentMeets(b, s); }, found, callback, context);
    }
};
