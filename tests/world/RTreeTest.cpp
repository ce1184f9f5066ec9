// The R-tree of the spatial index on its own: searches against a brute-force
// scan after random inserts, moves and deletes (fixed seed), the shape of the
// tree after splits and removals, and the stopping and touching rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "world/Collision_RTree.h"

namespace {

struct Box {
    int32_t min[2];
    int32_t max[2];
    bool present = false;
};

using Tree = RTree<Box*>;

bool Collect(Box* b, void* context) {
    static_cast<std::vector<Box*>*>(context)->push_back(b);
    return true;
}

bool StopAtFirst(Box*, void*) { return false; }

std::set<Box*> Search(const Tree& t, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::vector<Box*> hits;
    const int32_t lo[2] = {x1, y1}, hi[2] = {x2, y2};
    const int32_t n = t.Search(lo, hi, &Collect, &hits);
    EXPECT_EQ(static_cast<size_t>(n), hits.size());
    std::set<Box*> unique(hits.begin(), hits.end());
    EXPECT_EQ(unique.size(), hits.size()) << "an entry was reported twice";
    return unique;
}

// Walks the tree: every branch rectangle covers its child exactly, levels fall
// by one, non-root nodes hold 2 to 6 branches; answers the leaf entries.
void CheckNode(const Tree::Node* node, bool isRoot, std::vector<Box*>& leaves) {
    ASSERT_LE(node->count, Tree::MAXNODES);
    if (!isRoot) {
        ASSERT_GE(node->count, Tree::MINNODES);
    }
    for (int32_t i = 0; i < node->count; ++i) {
        const auto& b = node->branch[i];
        if (node->level > 0) {
            ASSERT_EQ(b.child->level, node->level - 1);
            const Tree::Rect cover = Tree::Cover(b.child);
            ASSERT_EQ(cover.min[0], b.rect.min[0]);
            ASSERT_EQ(cover.min[1], b.rect.min[1]);
            ASSERT_EQ(cover.max[0], b.rect.max[0]);
            ASSERT_EQ(cover.max[1], b.rect.max[1]);
            CheckNode(b.child, false, leaves);
        } else {
            ASSERT_EQ(b.rect.min[0], b.data->min[0]);
            ASSERT_EQ(b.rect.max[1], b.data->max[1]);
            leaves.push_back(b.data);
        }
    }
}

void Insert(Tree& t, Box& b) {
    t.Insert(b.min, b.max, &b);
    b.present = true;
}

TEST(RTreeTest, RandomEditsMatchBruteForce) {
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int32_t> coord(-500, 1500), size(0, 60), pick(0, 599);
    std::vector<Box> boxes(600);
    auto place = [&](Box& b) {
        b.min[0] = coord(rng);
        b.min[1] = coord(rng);
        b.max[0] = b.min[0] + size(rng);
        b.max[1] = b.min[1] + size(rng);
    };
    Tree tree(16);  // small blocks, so the pool grows and recycles
    for (int round = 0; round < 4000; ++round) {
        Box& b = boxes[static_cast<size_t>(pick(rng))];
        const int action = round % 3;
        if (!b.present) {
            place(b);
            Insert(tree, b);
        } else if (action == 0) {
            ASSERT_TRUE(tree.Remove(b.min, b.max, &b, false));
            b.present = false;
        } else {
            // A move: out under the old rectangle, in under the new one.
            ASSERT_TRUE(tree.Remove(b.min, b.max, &b, false));
            place(b);
            Insert(tree, b);
        }
        if (round % 50 != 0) continue;
        std::vector<Box*> leaves;
        CheckNode(tree.Root(), true, leaves);
        const size_t live = static_cast<size_t>(std::count_if(boxes.begin(), boxes.end(), [](const Box& x) { return x.present; }));
        ASSERT_EQ(leaves.size(), live);
        for (int q = 0; q < 20; ++q) {
            const int32_t x = coord(rng), y = coord(rng), w = size(rng) * 4, h = size(rng) * 4;
            std::set<Box*> expected;
            for (Box& c : boxes) {
                if (c.present && c.max[0] >= x && x + w >= c.min[0] && c.max[1] >= y && y + h >= c.min[1]) expected.insert(&c);
            }
            ASSERT_EQ(Search(tree, x, y, x + w, y + h), expected) << "round " << round << " query " << q;
        }
    }
    // Everything out again: only the root is left in use.
    for (Box& b : boxes) {
        if (b.present) {
            ASSERT_TRUE(tree.Remove(b.min, b.max, &b, false));
        }
    }
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_EQ(tree.Root()->count, 0);
}

TEST(RTreeTest, SeventhEntrySplitsTheRootIntoTwoLeaves) {
    std::vector<Box> boxes(7);
    Tree tree(1024);
    for (int i = 0; i < 7; ++i) {
        boxes[static_cast<size_t>(i)] = {{i * 20, 0}, {i * 20 + 9, 9}};
        Insert(tree, boxes[static_cast<size_t>(i)]);
        EXPECT_EQ(tree.RootLevel(), i < 6 ? 0 : 1);
    }
    ASSERT_EQ(tree.Root()->count, 2);
    for (int k = 0; k < 2; ++k) EXPECT_GE(tree.Root()->branch[k].child->count, 2);
    EXPECT_EQ(Search(tree, -100, -100, 1000, 100).size(), 7u);
}

TEST(RTreeTest, UnderfullLeafIsDissolvedAndTheRootCollapses) {
    std::vector<Box> boxes(7);
    Tree tree(1024);
    for (int i = 0; i < 7; ++i) {
        boxes[static_cast<size_t>(i)] = {{i * 20, 0}, {i * 20 + 9, 9}};
        Insert(tree, boxes[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(tree.RootLevel(), 1);
    // Empty the smaller leaf down to one entry: it is dissolved, its entry
    // goes into the other leaf, and the root with one child gives way to it.
    const Tree::Node* leaf = tree.Root()->branch[0].child->count <= tree.Root()->branch[1].child->count
                                 ? tree.Root()->branch[0].child
                                 : tree.Root()->branch[1].child;
    std::vector<Box*> inLeaf;
    for (int32_t i = 0; i < leaf->count; ++i) inLeaf.push_back(leaf->branch[i].data);
    ASSERT_LE(inLeaf.size(), 5u);
    for (size_t i = 0; i + 1 < inLeaf.size(); ++i) ASSERT_TRUE(tree.Remove(inLeaf[i]->min, inLeaf[i]->max, inLeaf[i], false));
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root()->count, static_cast<int32_t>(7 - (inLeaf.size() - 1)));
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_EQ(Search(tree, -100, -100, 1000, 100).count(inLeaf.back()), 1u);
}

TEST(RTreeTest, RemovalRetriesUnderTheWholeTree) {
    // Enough entries for an internal root, so that the rectangle steers the descent.
    std::vector<Box> boxes(12);
    Tree tree(8);
    for (int i = 0; i < 12; ++i) {
        boxes[static_cast<size_t>(i)] = {{i * 20, 0}, {i * 20 + 9, 9}};
        Insert(tree, boxes[static_cast<size_t>(i)]);
    }
    ASSERT_GE(tree.RootLevel(), 1);
    Box& a = boxes[3];
    const int32_t wrongLo[2] = {500, 500}, wrongHi[2] = {510, 510};
    EXPECT_FALSE(tree.Remove(wrongLo, wrongHi, &a, false));
    EXPECT_TRUE(tree.Remove(wrongLo, wrongHi, &a, true));
    EXPECT_FALSE(tree.Remove(a.min, a.max, &a, true));  // gone: nothing changes
    const std::set<Box*> left = Search(tree, -1000, -1000, 1000, 1000);
    EXPECT_EQ(left.size(), 11u);
    EXPECT_EQ(left.count(&a), 0u);
}

TEST(RTreeTest, SearchRulesTouchingAndStopping) {
    Box a{{0, 0}, {9, 9}}, b{{20, 0}, {29, 9}};
    Tree tree(8);
    Insert(tree, a);
    Insert(tree, b);
    // Inclusive bounds: a query whose min x equals a's max x meets a.
    EXPECT_EQ(Search(tree, 9, 0, 19, 9), std::set<Box*>{&a});
    EXPECT_EQ(Search(tree, 10, 0, 19, 9).size(), 0u);
    EXPECT_EQ(Search(tree, 9, 9, 20, 20).size(), 2u);
    const int32_t lo[2] = {-5, -5}, hi[2] = {50, 50};
    EXPECT_EQ(tree.Search(lo, hi, &StopAtFirst, nullptr), 1);
}

std::set<Box*> Segment(const Tree& t, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::vector<Box*> hits;
    t.SearchSegment(x1, y1, x2, y2, &Collect, &hits);
    return std::set<Box*>(hits.begin(), hits.end());
}

TEST(RTreeTest, SegmentSearch) {
    Box a{{0, 0}, {9, 9}}, b{{20, 0}, {29, 9}}, c{{0, 20}, {9, 29}};
    Tree tree(8);
    for (Box* x : {&a, &b, &c}) Insert(tree, *x);
    EXPECT_EQ(Segment(tree, -5, 5, 40, 5), (std::set<Box*>{&a, &b}));   // horizontal through a and b
    EXPECT_EQ(Segment(tree, 40, 5, -5, 5), (std::set<Box*>{&a, &b}));   // either direction
    EXPECT_EQ(Segment(tree, 5, 40, 5, -5), (std::set<Box*>{&a, &c}));   // vertical, x1 = x2
    EXPECT_EQ(Segment(tree, 12, -5, 12, 40).size(), 0u);                // between the columns
    EXPECT_EQ(Segment(tree, -5, -5, 35, 35), (std::set<Box*>{&a}));     // diagonal through a only
    EXPECT_EQ(Segment(tree, 0, 15, 30, 15).size(), 0u);                 // between the rows
    // Entering a's last column (x 9 to 10) from above: still a crossing.
    EXPECT_EQ(Segment(tree, 9, -1, 11, 11).count(&a), 1u);
}

TEST(RTreeTest, SegmentResultsLieInTheBoundingBoxSearch) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> coord(0, 400), size(0, 30);
    std::vector<Box> boxes(200);
    Tree tree(32);
    for (Box& b : boxes) {
        b.min[0] = coord(rng);
        b.min[1] = coord(rng);
        b.max[0] = b.min[0] + size(rng);
        b.max[1] = b.min[1] + size(rng);
        Insert(tree, b);
    }
    for (int q = 0; q < 300; ++q) {
        const int32_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        const std::set<Box*> seg = Segment(tree, x1, y1, x2, y2);
        const std::set<Box*> around = Search(tree, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        for (Box* b : seg) EXPECT_EQ(around.count(b), 1u);
        // A box holding the left end point is always crossed.
        const int32_t sx = x1 < x2 ? x1 : x2, sy = x1 < x2 ? y1 : y2;
        for (Box& b : boxes) {
            if (sx >= b.min[0] && sx <= b.max[0] && sy >= b.min[1] && sy <= b.max[1]) {
                EXPECT_EQ(seg.count(&b), 1u);
            }
        }
    }
}

}  // namespace
