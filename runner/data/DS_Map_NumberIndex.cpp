// The map's number index: its number keys in three groups ordered by value,
// made on the first step from a number key that may equal keys of other bits
// or kinds (within the epsilon, across kinds), and kept from then on.
#include "data/DS_Map.h"

#include <algorithm>
#include <iterator>

#include "data/DS_Map_Parts.h"

using namespace ds_map_parts;

struct CDS_Map::NumberIndex {
    std::multimap<double, CDS_MapNode*> groups[3];
    std::vector<CDS_MapNode*> apart;
};

void CDS_Map::NumbersFree() const {
    delete m_numbers;
    m_numbers = nullptr;
}

void CDS_Map::NumbersAdd(CDS_MapNode* node) const {
    const TypedValue& key = node->entry->key;
    const int group = GroupOf(key);
    if (m_numbers == nullptr || group == GROUP_NONE) return;
    if (IsApart(key)) {
        m_numbers->apart.push_back(node);
        return;
    }
    auto& ordered = m_numbers->groups[group];
    const auto at = ordered.emplace(NumberOf(key), node);
    if (group != GROUP_REAL) return;
    // The new key's gap, and its neighbours' gaps, which it may narrow.
    node->gap = HUGE_VALF;
    if (at != ordered.begin()) {
        const auto before = std::prev(at);
        const float gap = GapBelow(at->first - before->first);
        node->gap = std::min(node->gap, gap);
        before->second->gap = std::min(before->second->gap, gap);
    }
    if (const auto after = std::next(at); after != ordered.end()) {
        const float gap = GapBelow(after->first - at->first);
        node->gap = std::min(node->gap, gap);
        after->second->gap = std::min(after->second->gap, gap);
    }
}

// Sets the gap of a real or bool key from its neighbours in value order.
static void Regap(std::multimap<double, CDS_MapNode*>& ordered, std::multimap<double, CDS_MapNode*>::iterator at) {
    at->second->gap = HUGE_VALF;
    if (at != ordered.begin()) at->second->gap = GapBelow(at->first - std::prev(at)->first);
    if (const auto after = std::next(at); after != ordered.end())
        at->second->gap = std::min(at->second->gap, GapBelow(after->first - at->first));
}

void CDS_Map::NumbersRemove(const CDS_MapNode* node) const {
    const TypedValue& key = node->entry->key;
    const int group = GroupOf(key);
    if (m_numbers == nullptr || group == GROUP_NONE) return;
    if (IsApart(key)) {
        std::vector<CDS_MapNode*>& apart = m_numbers->apart;
        for (size_t i = 0; i < apart.size(); ++i) {
            if (apart[i] == node) {
                apart.erase(apart.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        return;
    }
    auto& ordered = m_numbers->groups[group];
    for (auto [at, end] = ordered.equal_range(NumberOf(key)); at != end; ++at) {
        if (at->second != node) continue;
        const auto after = ordered.erase(at);
        if (group == GROUP_REAL) {
            // The two neighbours are now next to each other: their gaps may widen.
            if (after != ordered.begin()) Regap(ordered, std::prev(after));
            if (after != ordered.end()) Regap(ordered, after);
        }
        return;
    }
}

bool CDS_Map::FirstEqualNumber(const TypedValue& key, CDS_MapNode** found) const {
    *found = nullptr;
    const double c = NumberOf(key);
    const double epsilon = g_DSEpsilon;
    // Queries outside the ordered range, or with an epsilon that is no
    // distance, are left to the walk.
    if (!std::isfinite(c) || std::fabs(c) > kExactLimit || !std::isfinite(epsilon)) return false;
    if (key.Kind() == VALUE_BOOL && std::fabs(c) >= kInt32Limit) return false;

    if (m_numbers == nullptr) {
        m_numbers = new NumberIndex;
        for (CDS_MapNode* node = NextNode(nullptr); node; node = NextNode(node)) NumbersAdd(node);
    }
    const double e = epsilon > 0 ? epsilon : 0;
    const uint32_t mask = static_cast<uint32_t>(m_hash->mask);
    // Of two equal keys the one in the lower bucket comes first; in one
    // bucket, the one nearer the chain's head.
    auto consider = [&](CDS_MapNode* node) {
        if (CompareValues(node->entry->key, key, g_DSEpsilon) != 0) return;
        if (*found == nullptr) {
            *found = node;
            return;
        }
        const uint32_t bucket = node->hash & mask;
        const uint32_t best = (*found)->hash & mask;
        if (bucket < best) {
            *found = node;
        } else if (bucket == best) {
            for (CDS_MapNode* n = Linked(m_hash->buckets[bucket].head); n; n = Linked(NextRef(n))) {
                if (n == *found) return;
                if (n == node) {
                    *found = node;
                    return;
                }
            }
        }
    };
    for (CDS_MapNode* node : m_numbers->apart) consider(node);
    const auto& groups = m_numbers->groups;
    // The usual step, from a real key of a map without integer keys: when the
    // key is in the map and no other real lies within reach of it, it is the
    // only equal key in order.
    if (key.Kind() != VALUE_INT32 && key.Kind() != VALUE_INT64 && groups[GROUP_INT32].empty() &&
        groups[GROUP_INT64].empty()) {
        CDS_MapNode* own = FindNode(key, ValueHash(key));
        if (own && GroupOf(own->entry->key) == GROUP_REAL && NumberOf(own->entry->key) == c && !IsApart(own->entry->key) &&
            static_cast<double>(own->gap) > Reach(key.Kind(), GROUP_REAL, c, e)) {
            consider(own);
            return true;
        }
    }
    for (int group = GROUP_REAL; group <= GROUP_INT64; ++group) {
        const auto& ordered = groups[group];
        if (ordered.empty()) continue;
        const double reach = Reach(key.Kind(), group, c, e);
        const double high = c + reach;
        for (auto at = ordered.lower_bound(c - reach); at != ordered.end() && at->first <= high; ++at)
            consider(at->second);
    }
    return true;
}
