#include "data/Json_Build.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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

// Makes the containers as the reader reads them. A container is made when it
// closes, from the values it was given (kept on one stack for all open
// arrays, and its members on one for all open objects), with room for just
// those; it is given its index only at the end, when the whole tree is known:
// until then it is a record here, and a marked value naming it holds the
// record's number. The end walks the records' tree, children first in member
// order, puts the indices in place of the numbers and installs each.
class JsonDsBuild final : public JsonSink {
public:
    // The containers and the depth the text holds (from a reading without a
    // sink): every record and level has its room from the start.
    explicit JsonDsBuild(const JsonReadResult& read) {
        made_.reserve(read.containers);
        children_.reserve(read.containers);
        open_.reserve(read.deepest);
        members_.reserve(read.names);
    }
    ~JsonDsBuild() override { Discard(); }

    void OpenObject() override { open_.push_back(Level{uint32_t(members_.size()), true, nullptr}); }
    void OpenArray() override { open_.push_back(Level{uint32_t(values_.size()), false, nullptr}); }
    void Name(const char* name) override {
        const size_t at = names_.size(), length = std::strlen(name);
        names_.append(name, length + 1);  // with its zero byte: the key is made from it
        members_.push_back(Member{uint32_t(at), uint32_t(length), TypedValue_Undefined()});
    }
    void Null() override { Add(TypedValue_Undefined()); }
    void Real(double value) override { Add(TypedValue_FromReal(value)); }
    void Text(const char* text) override {
        TypedValue value = TypedValue_Undefined();
        TypedValue_MakeString(value, text);
        Add(value);
    }

    void Close() override {
        if (g_FailAfterForTests >= 0 && int64_t(made_.size()) >= g_FailAfterForTests) throw std::bad_alloc();
        if (open_.size() == 1 && open_.back().object) return;  // the text's own object: its members wait for the end
        const Level& level = open_.back();
        const uint32_t id = uint32_t(made_.size());
        made_.push_back(Made{});
        Made& made = made_.back();
        made.firstChild = uint32_t(children_.size());
        made.isMap = level.object;
        if (level.object) {
            auto* map = new CDS_Map();
            made.container = map;
            FillMap(level, map, true);
        } else {
            auto* list = new CDS_List();
            made.container = list;
            const int32_t count = int32_t(values_.size() - level.first);
            list->Reserve(count);
            for (size_t k = level.first; k < values_.size(); ++k) {
                TypedValue& value = values_[k];
                list->Add(value);
                if (DS_IsMarked(value.kind)) children_.push_back(uint32_t(value.real));
                DS_ReleaseValue(value);
            }
            values_.resize(level.first);
        }
        made.childCount = uint32_t(children_.size()) - made.firstChild;
        for (uint32_t k = made.firstChild; k < children_.size(); ++k) made_[children_[k]].parent = id;
        const bool object = level.object;
        open_.pop_back();
        TypedValue value = TypedValue_FromReal(double(id));
        value.kind |= object ? DS_MARK_MAP : DS_MARK_LIST;
        Add(value);
    }

    // After a whole object was read: the indices, children first, then the
    // object's members into `map` (a new one when null, installed then).
    int32_t Finish(CDS_Map* map) {
        const Level& top = open_.back();
        for (size_t k = top.first; k < members_.size(); ++k)
            if (DS_IsMarked(members_[k].value.kind)) Install(uint32_t(members_[k].value.real));
        const bool fresh = map == nullptr;
        if (fresh) map = new CDS_Map();
        try {
            FillMap(top, map, false);
        } catch (...) {
            if (fresh) delete map;
            throw;
        }
        open_.pop_back();
        if (!fresh) return -1;
        const int32_t index = DS_AllocMapIndex();
        DS_InstallMap(index, map);
        return index;
    }

private:
    struct Member {
        uint32_t nameAt, nameLength;  // in names_
        TypedValue value;  // undefined for null (no key), and until the value is read
    };
    struct Level {
        uint32_t first;  // the level's first value (array) or member (object) on its stack
        bool object;
        std::unique_ptr<std::unordered_map<std::string, uint32_t>> places;  // name -> member, once there are many
    };
    struct Made {
        void* container = nullptr;  // CDS_Map or CDS_List; null once freed or handed to the tables
        uint32_t firstChild = 0, childCount = 0;
        uint32_t parent = kNoChild;
        int32_t index = -1;
        bool isMap = false;
    };

    // A value of the innermost level: an array's next element, or the value
    // of the object's newest member (a name given before replaces the value
    // in its place, and the newest member goes).
    void Add(TypedValue value) {
        Level& level = open_.back();
        if (!level.object) {
            if (value.Kind() == VALUE_UNDEFINED) value = TypedValue_FromReal(0.0);  // a null element
            try {
                values_.push_back(value);
            } catch (...) {
                Forget(value);
                throw;
            }
            return;
        }
        Member& newest = members_.back();
        const size_t at = members_.size() - 1;
        const std::string_view newestName = NameOf(newest);
        constexpr size_t kScanned = 16;  // members a small object looks through
        size_t same = at;
        if (level.places) {
            const auto found = level.places->find(std::string(newestName));
            if (found != level.places->end()) same = found->second;
        } else {
            for (size_t k = level.first; k < at; ++k)
                if (NameOf(members_[k]) == newestName) {
                    same = k;
                    break;
                }
        }
        if (same == at) {
            newest.value = value;
            try {
                if (level.places) {
                    level.places->emplace(newestName, uint32_t(at));
                } else if (at - level.first >= kScanned) {
                    level.places = std::make_unique<std::unordered_map<std::string, uint32_t>>();
                    for (size_t k = level.first; k <= at; ++k) level.places->emplace(NameOf(members_[k]), uint32_t(k));
                }
            } catch (...) {
                level.places.reset();  // looked through from then on
                throw;
            }
            return;
        }
        Forget(members_[same].value);
        members_[same].value = value;
        names_.resize(newest.nameAt);
        members_.pop_back();
    }

    // A value no container will hold: released, and a container it names freed.
    void Forget(TypedValue& value) {
        if (DS_IsMarked(value.kind)) Drop(uint32_t(value.real));
        DS_ReleaseValue(value);
        value = TypedValue_Undefined();
    }

    // An object's members into a map: a null member adds no key. A map still
    // to be installed keeps the record numbers in its values (`numbered`); the
    // text's own object gets the installed indices, and each container it
    // takes is its own from then on (as is one a kept key refused: json-c's
    // fill leaves that one installed too).
    void FillMap(const Level& level, CDS_Map* map, bool numbered) {
        const uint32_t firstChild = uint32_t(children_.size());
        try {
            for (size_t k = level.first; k < members_.size(); ++k) {
                Member& member = members_[k];
                if (member.value.Kind() == VALUE_UNDEFINED) continue;
                const bool container = DS_IsMarked(member.value.kind);
                const uint32_t child = container ? uint32_t(member.value.real) : kNoChild;
                if (container) {
                    if (numbered) children_.push_back(child);
                    else member.value.real = double(made_[child].index);
                }
                TypedValue key = TypedValue_Undefined();
                TypedValue_MakeString(key, names_.data() + member.nameAt);
                map->Add(key, member.value);
                TypedValue_Free(key);
                if (container && !numbered) {
                    made_[child].parent = kHeld;
                    member.value.kind &= ~(DS_MARK_MAP | DS_MARK_LIST);  // the map's now
                }
            }
        } catch (...) {
            children_.resize(firstChild);
            if (numbered) Unmark(map, true);
            throw;
        }
        for (size_t k = level.first; k < members_.size(); ++k) {
            // The map holds the containers: the members only let go of their texts.
            members_[k].value.kind &= ~(DS_MARK_MAP | DS_MARK_LIST);
            DS_ReleaseValue(members_[k].value);
        }
        if (level.first < members_.size()) names_.resize(members_[level.first].nameAt);
        members_.resize(level.first);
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

    std::string_view NameOf(const Member& member) const {
        return std::string_view(names_.data() + member.nameAt, member.nameLength);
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

    // What a build left part way gives back: values and members waiting, and
    // the records (an installed one once, through the topmost installed).
    void Discard() noexcept {
        for (TypedValue& value : values_) {
            value.kind &= ~(DS_MARK_MAP | DS_MARK_LIST);
            DS_ReleaseValue(value);
        }
        values_.clear();
        for (Member& member : members_) {
            member.value.kind &= ~(DS_MARK_MAP | DS_MARK_LIST);
            DS_ReleaseValue(member.value);
        }
        members_.clear();
        names_.clear();
        open_.clear();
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
    std::vector<TypedValue> values_;  // the open arrays' elements, innermost last
    std::vector<Member> members_;     // the open objects' members, innermost last
    std::string names_;               // their names, one after another, each with its zero byte
    std::vector<Made> made_;
    std::vector<uint32_t> children_;  // each record's containers, one run a record
};

}  // namespace

namespace json_build_detail {

// The handler is the process's, the builds are each thread's: once in place it
// stays (outside a build it hands the failure to the handler it replaced), so
// that a build ending on one thread never takes it from a build still running
// on another.
ThrowingNewHandler::ThrowingNewHandler() {
    if (t_BuildThrows++ == 0 && std::get_new_handler() != JsonBuildNewHandler) {
        const std::new_handler before = std::set_new_handler(JsonBuildNewHandler);
        if (before != JsonBuildNewHandler) g_HandlerBefore.store(before);
    }
}

ThrowingNewHandler::~ThrowingNewHandler() { --t_BuildThrows; }

}  // namespace json_build_detail

void JsonBuild_FailAfterForTests(int64_t containers) { g_FailAfterForTests = containers; }

JsonBuilt JsonBuild_Map(const char* text, size_t length, int32_t mapIndex) {
    JsonBuilt built;
    try {
        JsonBuild_AllocationsThrow([&] {
            // Read once to learn the text is whole and an object (and what
            // room the build takes), then again to make it: a damaged text
            // makes nothing.
            const JsonReadResult checked = Json_Read(text, length, nullptr);
            if (!checked.done || checked.top != JsonReadResult::kObject) return;
            built.outcome = JsonBuilt::kMade;
            CDS_Map* target = mapIndex >= 0 ? DS_GetMap(mapIndex) : nullptr;
            if (mapIndex >= 0 && target == nullptr) return;
            JsonDsBuild build(checked);
            Json_Read(text, length, &build);
            built.index = build.Finish(target);
        });
    } catch (const std::bad_alloc&) {
        built = JsonBuilt{JsonBuilt::kNoMemory, -1};
    }
    return built;
}
