#include "data/Json_Build.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/TypedValue.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Json_Read.h"

namespace {

thread_local int t_BuildThrows = 0;
std::atomic<std::new_handler> g_HandlerBefore{nullptr};
int64_t g_FailAfterForTests = -1;

void JsonBuildNewHandler() {
    if (t_BuildThrows > 0) throw std::bad_alloc();
    if (std::new_handler before = g_HandlerBefore.load()) return before();
    throw std::bad_alloc();
}

constexpr uint32_t kNoChild = UINT32_MAX;
constexpr uint32_t kHeld = UINT32_MAX - 1;  // a parent: a map outside the build holds the record

// Makes the containers as the reader reads them. A closed container is filled
// at once but given its index only at the end, when the whole tree is known:
// until then it is a record here, and a marked value naming it holds the
// record's number. The end walks the records' tree, children first in member
// order, puts the indices in place of the numbers and installs each.
class JsonDsBuild final : public JsonSink {
public:
    ~JsonDsBuild() override { Discard(); }

    void OpenObject() override { open_.emplace_back(); }
    void OpenArray() override { open_.emplace_back().list = new CDS_List(); }
    void Name(const char* name) override { open_.back().name = name; }
    void Null() override { Add(TypedValue_FromReal(0.0), kNoChild, true); }
    void Real(double value) override { Add(TypedValue_FromReal(value), kNoChild, false); }
    void Text(const char* text) override {
        TypedValue value = TypedValue_Undefined();
        TypedValue_MakeString(value, text);
        Add(value, kNoChild, false);
    }

    void Close() override {
        if (g_FailAfterForTests >= 0 && int64_t(made_.size()) >= g_FailAfterForTests) throw std::bad_alloc();
        if (open_.size() == 1) {
            // The text's own object: its members wait for the end.
            top_ = std::move(open_.back());
            open_.pop_back();
            return;
        }
        Level& level = open_.back();
        const uint32_t id = uint32_t(made_.size());
        made_.push_back(Made{});
        Made& made = made_.back();
        made.firstChild = uint32_t(children_.size());
        if (level.list != nullptr) {
            made.container = level.list;
            level.list = nullptr;
            made.isMap = false;
            for (const uint32_t child : level.kids) children_.push_back(child);
        } else {
            auto* map = new CDS_Map();
            made.container = map;
            made.isMap = true;
            FillMap(level, map, true);
        }
        made.childCount = uint32_t(children_.size()) - made.firstChild;
        for (uint32_t k = made.firstChild; k < children_.size(); ++k) made_[children_[k]].parent = id;
        open_.pop_back();
        const uint32_t mark = made_[id].isMap ? DS_MARK_MAP : DS_MARK_LIST;
        TypedValue value = TypedValue_FromReal(double(id));
        value.kind |= mark;
        Add(value, id, false);
    }

    // After a whole object was read: the indices, children first, then the
    // object's members into `map` (a new one when null, installed then).
    int32_t Finish(CDS_Map* map) {
        for (const Member& member : top_.members)
            if (member.child != kNoChild) Install(member.child);
        const bool fresh = map == nullptr;
        if (fresh) map = new CDS_Map();
        try {
            FillMap(top_, map, false);
        } catch (...) {
            if (fresh) delete map;
            throw;
        }
        if (!fresh) return -1;
        const int32_t index = DS_AllocMapIndex();
        DS_InstallMap(index, map);
        return index;
    }

private:
    struct Member {
        std::string name;
        TypedValue value;
        uint32_t child;  // the record of the container the value names, or kNoChild
        bool null;
    };
    struct Level {
        CDS_List* list = nullptr;      // an array's list, filled as elements come; null for an object
        std::vector<uint32_t> kids;    // an array's containers, in order
        std::vector<Member> members;   // an object's, in the order names first came
        std::unordered_map<std::string, uint32_t> places;  // name -> member, once the object has many
        std::string name;              // the name of the member whose value is being read
    };
    struct Made {
        void* container = nullptr;  // CDS_Map or CDS_List; null once discarded or handed to the tables
        uint32_t firstChild = 0, childCount = 0;
        uint32_t parent = kNoChild;
        int32_t index = -1;
        bool isMap = false;
    };

    // A value of the innermost level: appended to an array's list, or kept
    // as an object's member (a name given again replaces the value in place).
    void Add(TypedValue value, uint32_t child, bool null) {
        Level& level = open_.back();
        if (level.list != nullptr) {
            level.list->Add(value);
            DS_ReleaseValue(value);
            if (child != kNoChild) level.kids.push_back(child);
            return;
        }
        constexpr size_t kScanned = 16;  // names a small object looks through
        Member* same = nullptr;
        if (!level.places.empty()) {
            const auto found = level.places.find(level.name);
            if (found != level.places.end()) same = &level.members[found->second];
        } else {
            for (Member& member : level.members)
                if (member.name == level.name) same = &member;
        }
        if (same != nullptr) {
            const uint32_t replaced = same->child;
            DS_ReleaseValue(same->value);
            same->value = value;
            same->child = child;
            same->null = null;
            if (replaced != kNoChild) Drop(replaced);
            return;
        }
        try {
            level.members.push_back(Member{level.name, value, child, null});
        } catch (...) {
            DS_ReleaseValue(value);
            if (child != kNoChild) Drop(child);
            throw;
        }
        if (level.members.size() > kScanned) {
            if (level.places.empty())
                for (uint32_t k = 0; k < level.members.size(); ++k) level.places.emplace(level.members[k].name, k);
            else level.places.emplace(level.name, uint32_t(level.members.size() - 1));
        }
    }

    // An object's members into a map: a null member adds no key. A map still
    // to be installed keeps the record numbers in its values (`numbered`); the
    // text's own object gets the installed indices, and each container it
    // takes is its own from then on (as is one a kept key refused: json-c's
    // fill leaves that one installed too).
    void FillMap(Level& level, CDS_Map* map, bool numbered) {
        const uint32_t firstChild = uint32_t(children_.size());
        try {
            for (Member& member : level.members) {
                if (member.null) continue;
                if (member.child != kNoChild) {
                    if (numbered) children_.push_back(member.child);
                    else member.value.real = double(made_[member.child].index);
                }
                TypedValue key = TypedValue_Undefined();
                TypedValue_MakeString(key, member.name.c_str());
                const bool added = map->Add(key, member.value);
                TypedValue_Free(key);
                if (!numbered && member.child != kNoChild) {
                    made_[member.child].parent = kHeld;
                    if (!added) member.child = kNoChild;
                }
            }
        } catch (...) {
            children_.resize(firstChild);
            if (numbered) Unmark(map, true);
            throw;
        }
        for (Member& member : level.members) DS_ReleaseValue(member.value);
        level.members.clear();
    }

    // Installs the record and everything under it, children first.
    void Install(uint32_t root) {
        std::vector<std::pair<uint32_t, uint32_t>> walk{{root, 0}};
        while (!walk.empty()) {
            auto& [id, next] = walk.back();
            Made& made = made_[id];
            if (next < made.childCount) {
                walk.push_back({children_[made.firstChild + next++], 0});
                continue;
            }
            const int32_t index = made.isMap ? DS_AllocMapIndex() : DS_AllocListIndex();
            Renumber(made);
            if (made.isMap) DS_InstallMap(index, static_cast<CDS_Map*>(made.container));
            else DS_InstallList(index, static_cast<CDS_List*>(made.container));
            made.index = index;
            made.container = nullptr;
            walk.pop_back();
        }
    }

    // A container's marked values hold record numbers: the installed indices
    // replace them.
    void Renumber(Made& made) {
        auto renumber = [&](TypedValue& value) {
            if (DS_IsMarked(value.kind)) value.real = double(made_[uint32_t(value.real)].index);
        };
        if (made.isMap) {
            auto* map = static_cast<CDS_Map*>(made.container);
            for (CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node)) renumber(node->entry->value);
        } else {
            auto* list = static_cast<CDS_List*>(made.container);
            for (int32_t k = 0; k < list->m_count; ++k) renumber(list->m_slots[k]);
        }
    }

    // Marked values of a container not installed name records, not indices:
    // they lose their marks before it is freed (`map`: a map, else a list).
    static void Unmark(void* container, bool map) {
        auto unmark = [](TypedValue& value) {
            if (DS_IsMarked(value.kind)) value.kind &= ~(DS_MARK_MAP | DS_MARK_LIST);
        };
        if (map) {
            auto* m = static_cast<CDS_Map*>(container);
            for (CDS_MapNode* node = m->NextNode(nullptr); node; node = m->NextNode(node)) unmark(node->entry->value);
        } else {
            auto* list = static_cast<CDS_List*>(container);
            for (int32_t k = 0; k < list->m_count; ++k) unmark(list->m_slots[k]);
        }
    }

    static void Free(Made& made) {
        if (made.container == nullptr) return;
        Unmark(made.container, made.isMap);
        if (made.isMap) delete static_cast<CDS_Map*>(made.container);
        else delete static_cast<CDS_List*>(made.container);
        made.container = nullptr;
    }

    // A record no member holds any more, and everything under it.
    void Drop(uint32_t root) {
        std::vector<uint32_t> walk{root};
        while (!walk.empty()) {
            Made& made = made_[walk.back()];
            walk.pop_back();
            for (uint32_t k = 0; k < made.childCount; ++k) walk.push_back(children_[made.firstChild + k]);
            Free(made);
        }
    }

    // What a build left part way gives back: open levels, members, records
    // (an installed one once, through the topmost installed).
    void Discard() noexcept {
        auto release = [](Level& level) {
            if (level.list != nullptr) {
                Unmark(level.list, false);
                delete level.list;
                level.list = nullptr;
            }
            for (Member& member : level.members) DS_ReleaseValue(member.value);
            level.members.clear();
        };
        for (Level& level : open_) release(level);
        open_.clear();
        release(top_);
        for (Made& made : made_) {
            if (made.index >= 0) {
                const bool holderInstalled =
                    made.parent == kHeld || (made.parent != kNoChild && made_[made.parent].index >= 0);
                if (!holderInstalled) made.isMap ? DS_DestroyMap(made.index) : DS_DestroyList(made.index);
            } else {
                Free(made);
            }
        }
        made_.clear();
    }

    std::vector<Level> open_;
    Level top_;
    std::vector<Made> made_;
    std::vector<uint32_t> children_;  // each record's containers, one run a record
};

}  // namespace

namespace json_build_detail {

ThrowingNewHandler::ThrowingNewHandler() {
    if (t_BuildThrows++ == 0) {
        const std::new_handler before = std::set_new_handler(JsonBuildNewHandler);
        if (before != JsonBuildNewHandler) g_HandlerBefore.store(before);
    }
}

ThrowingNewHandler::~ThrowingNewHandler() {
    if (--t_BuildThrows == 0) std::set_new_handler(g_HandlerBefore.load());
}

}  // namespace json_build_detail

void JsonBuild_FailAfterForTests(int64_t containers) { g_FailAfterForTests = containers; }

JsonBuilt JsonBuild_Map(const char* text, size_t length, int32_t mapIndex) {
    JsonBuilt built;
    // Read once to learn the text is whole and an object, then again to make
    // it: a damaged text makes nothing.
    const JsonReadResult checked = Json_Read(text, length, nullptr);
    if (!checked.done || checked.top != JsonReadResult::kObject) return built;
    CDS_Map* target = mapIndex >= 0 ? DS_GetMap(mapIndex) : nullptr;
    if (mapIndex >= 0 && target == nullptr) {
        built.outcome = JsonBuilt::kMade;
        return built;
    }
    try {
        JsonBuild_AllocationsThrow([&] {
            JsonDsBuild build;
            Json_Read(text, length, &build);
            built.index = build.Finish(target);
        });
        built.outcome = JsonBuilt::kMade;
        if (target != nullptr) built.index = -1;
    } catch (const std::bad_alloc&) {
        built = JsonBuilt{JsonBuilt::kNoMemory, -1};
    }
    return built;
}
