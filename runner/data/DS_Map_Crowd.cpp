// The map's crowds: a word's nodes past the first few leave the index for a
// crowd of their own, where a text is found by its bytes and a number by its
// value, so that many keys of one hash cost a look-up no more than a few.
#include "data/DS_Map.h"

#include <string_view>

#include "data/DS_Map_Parts.h"

using namespace ds_map_parts;

namespace {

// Where a key waits in a crowd: a text with a holder by its bytes, a number
// of the ordered range by its value, anything else in a list.
enum class CrowdPart { TEXT, NUMBER, OTHER };

CrowdPart PartOf(const TypedValue& key) {
    if (key.Kind() == VALUE_STRING && key.str != nullptr) return CrowdPart::TEXT;
    if (GroupOf(key) != GROUP_NONE && !IsApart(key)) return CrowdPart::NUMBER;
    return CrowdPart::OTHER;
}

std::string_view TextOf(const TypedValue& key) { return key.str->text ? key.str->text : ""; }

uint32_t KeyedTextHash(std::string_view text) { return static_cast<uint32_t>(KeyedHash_Bytes(text.data(), text.size())); }

}  // namespace

CDS_Map::Crowd* CDS_Map::CrowdOf(uint32_t word) const {
    if (m_crowds->last != nullptr && m_crowds->lastWord == word) return m_crowds->last;
    const auto found = m_crowds->byWord.find(word);
    if (found == m_crowds->byWord.end()) return nullptr;
    m_crowds->lastWord = word;
    m_crowds->last = &found->second;
    return m_crowds->last;
}

void CDS_Map::CrowdsFree() {
    delete m_crowds;
    m_crowds = nullptr;
}

void CDS_Map::CrowdPut(Crowd& crowd, uint32_t ref, uint64_t place) {
    const TypedValue& key = NodeAt(ref)->entry->key;
    switch (PartOf(key)) {
        case CrowdPart::TEXT: {
            const std::string_view text = TextOf(key);
            const uint32_t hash = KeyedTextHash(text);
            const size_t at = crowd.TextRoom(hash);
            // An equal text there already lies on the way to the new slot.
            const size_t mask = crowd.texts.size() - 1;
            for (size_t i = hash & mask; i != at && !crowd.textTwins; i = (i + 1) & mask)
                if (crowd.texts[i].hash == hash && std::strcmp(NodeAt(crowd.texts[i].ref)->keyText, text.data()) == 0)
                    crowd.textTwins = true;
            crowd.texts[at] = {hash, ref};
            crowd.textPlaces[at] = place;
            ++crowd.textCount;
            break;
        }
        case CrowdPart::NUMBER: crowd.numbers[GroupOf(key)].emplace(NumberOf(key), Crowd::Member{place, ref}); break;
        case CrowdPart::OTHER: Crowd::PutInOrder(crowd.others, {place, ref}); break;
    }
    ++crowd.size;
}

bool CDS_Map::CrowdTake(Crowd& crowd, const CDS_MapNode* node, uint32_t* ref, uint64_t* place) {
    const TypedValue& key = node->entry->key;
    auto takeFrom = [&](std::vector<Crowd::Member>& members) {
        for (auto at = members.begin(); at != members.end(); ++at)
            if (NodeAt(at->ref) == node) {
                *ref = at->ref;
                *place = at->place;
                members.erase(at);
                return true;
            }
        return false;
    };
    bool taken = false;
    switch (PartOf(key)) {
        case CrowdPart::TEXT:
            for (uint32_t r = 1; r < m_runCount && !taken; ++r) {
                // (The block's number from its address: its run is the one it lies in.)
                const NodeRun& run = m_runs[r];
                const NodeBlock* block = reinterpret_cast<const NodeBlock*>(node);
                if (block < run.blocks || block >= run.blocks + run.capacity) continue;
                const uint32_t own = (r << kRunBits) | static_cast<uint32_t>(block - run.blocks);
                taken = crowd.TextTake(KeyedTextHash(TextOf(key)), own, place);
                if (taken) *ref = own;
            }
            break;
        case CrowdPart::NUMBER:
            for (auto [at, end] = crowd.numbers[GroupOf(key)].equal_range(NumberOf(key)); at != end; ++at)
                if (NodeAt(at->second.ref) == node) {
                    *ref = at->second.ref;
                    *place = at->second.place;
                    crowd.numbers[GroupOf(key)].erase(at);
                    taken = true;
                    break;
                }
            break;
        case CrowdPart::OTHER: taken = takeFrom(crowd.others); break;
    }
    if (taken) --crowd.size;
    return taken;
}

CDS_Map::Crowd* CDS_Map::CrowdHolding(const CDS_MapNode* node, uint32_t* ref, uint64_t* place) {
    if (m_crowds == nullptr) return nullptr;
    Crowd* crowd = CrowdOf(HomeWord(node->entry->key, node->hash));
    return crowd != nullptr && CrowdTake(*crowd, node, ref, place) ? crowd : nullptr;
}

CDS_MapNode* CDS_Map::CrowdFind(const Crowd& crowd, const TypedValue& key, uint32_t hash) const {
    // The equal node of the lowest place: the first of them in chain order.
    CDS_MapNode* best = nullptr;
    uint64_t bestPlace = UINT64_MAX;
    auto consider = [&](const Crowd::Member& member) {
        if (member.place >= bestPlace) return;
        CDS_MapNode* node = NodeAt(member.ref);
        ++m_keyCompares;
        if (node->hash == hash && KeysEqual(node->entry->key, key)) {
            best = node;
            bestPlace = member.place;
        }
    };
    const CrowdPart part = PartOf(key);
    if (part == CrowdPart::TEXT) {
        // Only texts equal a text, by their bytes.
        if (crowd.texts.empty()) return nullptr;
        const std::string_view text = TextOf(key);
        const uint32_t textHash = KeyedTextHash(text);
        const size_t mask = crowd.texts.size() - 1;
        for (size_t at = textHash & mask; crowd.texts[at].ref; at = (at + 1) & mask) {
            const Crowd::TextSlot& slot = crowd.texts[at];
            if (slot.hash != textHash) continue;
            // The bytes from the node, as FindNode reads them, without the stored key's holder.
            CDS_MapNode* node = NodeAt(slot.ref);
            ++m_keyCompares;
            if (node->hash != hash || node->keyText == nullptr ||
                (node->entry->key.str != key.str && std::strcmp(node->keyText, text.data()) != 0))
                continue;
            if (!crowd.textTwins) return node;
            if (crowd.textPlaces[at] < bestPlace) {
                best = node;
                bestPlace = crowd.textPlaces[at];
            }
        }
        return best;
    }
    if (part == CrowdPart::NUMBER && std::isfinite(g_DSEpsilon)) {
        // The numbers that may equal it lie within reach of its value, by the
        // rule of each kind they may have.
        const double c = NumberOf(key);
        const double e = g_DSEpsilon > 0 ? g_DSEpsilon : 0;
        for (int group = GROUP_REAL; group <= GROUP_INT64; ++group) {
            const auto& ordered = crowd.numbers[group];
            const double reach = Reach(key.Kind(), group, c, e);
            for (auto at = ordered.lower_bound(c - reach); at != ordered.end() && at->first <= c + reach; ++at)
                consider(at->second);
        }
    } else if (GroupOf(key) != GROUP_NONE) {
        for (const auto& ordered : crowd.numbers)
            for (const auto& [number, member] : ordered) consider(member);
    }
    // The rest (numbers outside the ordered range, other kinds) one by one.
    for (const Crowd::Member& member : crowd.others) consider(member);
    return best;
}
