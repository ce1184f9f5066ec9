#include "data/Json_Convert.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "core/TypedValue.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Json_Build.h"
#include "data/Json_Write.h"
#include "data/Value_WalkPath.h"

namespace {

// A member name from a map key: a text as it is, a real truncated toward zero
// to 32 bits (so 1 and 1.7 are both "1"); false for other key kinds, which
// give no member.
bool MemberName(const TypedValue& key, std::string& name) {
    if (key.Kind() == VALUE_STRING) {
        const char* text = TypedValue_GetText(key);
        name = text ? text : "";
        return true;
    }
    if (key.kind != VALUE_REAL) return false;
    const double d = key.real;
    const int32_t i = (d >= -2147483648.0 && d < 2147483648.0) ? int32_t(d) : INT32_MIN;
    name = std::to_string(i);
    return true;
}

// The text of a value as json_encode writes it: numbers, texts, booleans,
// 32- and 64-bit integers (as 32-bit ones), a pointer as its "%p" text,
// undefined as an empty object, the maps and lists that marked values name
// and runtime arrays (all rows as one array), anything else as null.
//
// Containers nest to any depth: the walk keeps its own stack of the ones it
// is in, so a list built a million levels deep is written whole. A container
// met again inside itself is written as null there (a map that holds itself
// under two keys would otherwise double the work at every level).
//
// A container met again elsewhere (a map held under two keys) is written
// again, its text copied from its first: forty maps each holding the next
// under two keys make a text of 2^40 copies. The walk stops as soon as the
// text is longer than the limit; a walk whose writer only counts adds the
// size of a repeat without walking it again, so learning a text's size costs
// what writing it once would, whatever is shared. Only a container whose
// text is the same wherever it is met is repeated so: one in whose walk no
// container was met inside itself (it reaches no loop; a loop's text depends
// on where it is entered).
template <typename Out>
class JsonEncoder {
public:
    JsonEncoder(Out& out, size_t limit) : out_(out), limit_(limit) {}

    void Value(const TypedValue& value) {
        Open(value);
        Run();
    }
    // A map already entered on the path (json_encode's own map).
    void Map(const CDS_Map* map, int32_t index) {
        path_.Enter(Key(DS_MARK_MAP, index));
        OpenMap(map, Key(DS_MARK_MAP, index));
        Run();
    }
    // An object of the given members (JSON.stringify's own object).
    void Members(const std::vector<std::pair<std::string, const TypedValue*>>& members) {
        open_.push_back({Frame::kNamed, 0, 0, nullptr, nullptr, 0, out_.Size(), false, false});
        out_.Put("{");
        lists_.push_back(members);
        Run();
    }

private:
    struct Frame {
        enum Kind : uint8_t { kMap, kNamed, kList, kArray };
        Kind kind;
        int32_t row;   // an array's row; the next item of a list or of named members
        int32_t item;  // an array's next item in its row
        const void* container;
        const CDS_MapNode* node;  // a map's last member written
        uintptr_t key;            // on the path (0: the caller's own object)
        size_t start;             // the text's size before the container's
        bool any;                 // an item written
        bool loops;               // a container met inside itself in the walk of this one
    };
    struct Written {
        size_t start, length;
    };
    using Named = std::vector<std::pair<std::string, const TypedValue*>>;

    static uintptr_t Key(uint32_t mark, int32_t index) {
        return (uintptr_t(uint32_t(index)) << 2) | (mark == DS_MARK_MAP ? 1u : 2u);
    }

    void Separate(bool first) { out_.Put(first ? " " : ", "); }

    // A scalar is written; a container is opened (written by Run).
    void Open(const TypedValue& value) {
        if (value.kind & (DS_MARK_MAP | DS_MARK_LIST)) {
            const double real = value.real;
            const int32_t index = real >= 0.0 && real < 2147483648.0 ? int32_t(real) : -1;
            const uint32_t mark = (value.kind & DS_MARK_MAP) ? DS_MARK_MAP : DS_MARK_LIST;
            CDS_Map* map = mark == DS_MARK_MAP ? DS_GetMap(index) : nullptr;
            CDS_List* list = mark == DS_MARK_LIST ? DS_GetList(index) : nullptr;
            if (map == nullptr && list == nullptr) return out_.Put("null");
            if (!Enter(Key(mark, index))) return;
            if (map != nullptr) return OpenMap(map, Key(mark, index));
            open_.push_back({Frame::kList, 0, 0, list, nullptr, Key(mark, index), out_.Size(), false, false});
            out_.Put("[");
            return;
        }
        switch (value.Kind()) {
            case VALUE_REAL: return out_.Double(value.real);
            case VALUE_STRING: return Text(value);
            case VALUE_ARRAY: {
                const uintptr_t key = reinterpret_cast<uintptr_t>(value.arr);
                if (key == 0) return out_.Put("[ ]");
                if (!Enter(key)) return;
                open_.push_back({Frame::kArray, 0, 0, value.arr, nullptr, key, out_.Size(), false, false});
                out_.Put("[");
                return;
            }
            case VALUE_PTR: {
                char text[32];
                const int n = std::snprintf(text, sizeof text, "%p", value.ptr);
                return out_.String(text, size_t(n));
            }
            case VALUE_UNDEFINED: return out_.Put("{ }");
            case VALUE_INT32:
            case VALUE_INT64: return out_.Int(int32_t(uint32_t(uint64_t(value.i64))));
            case VALUE_BOOL: return out_.Put(value.real != 0.0 || value.real != value.real ? "true" : "false");
            default: return out_.Put("null");
        }
    }

    // The map's path key is entered by the caller. A map whose keys are all
    // texts has one member per key, in its order; a number key may give the
    // name of another key ("1" for 1, 1.7 and the text "1"), and then, as a
    // repeated name replaces the earlier member and takes the new place, the
    // members are the last of each name, in the order of those.
    void OpenMap(const CDS_Map* map, uintptr_t key) {
        const size_t start = out_.Size();
        out_.Put("{");
        bool textsOnly = true;
        for (const CDS_MapNode* node = map->NextNode(nullptr); node && textsOnly; node = map->NextNode(node))
            textsOnly = node->entry->key.Kind() == VALUE_STRING;
        if (textsOnly) {
            open_.push_back({Frame::kMap, 0, 0, map, nullptr, key, start, false, false});
            return;
        }
        Named all;
        std::string name;
        for (const CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node))
            if (MemberName(node->entry->key, name)) all.emplace_back(name, &node->entry->value);
        std::unordered_set<std::string> later;
        std::vector<bool> kept(all.size());
        for (size_t i = all.size(); i-- > 0;) kept[i] = later.insert(all[i].first).second;
        Named members;
        for (size_t i = 0; i < all.size(); ++i)
            if (kept[i]) members.push_back(std::move(all[i]));
        lists_.push_back(std::move(members));
        open_.push_back({Frame::kNamed, 0, 0, nullptr, nullptr, key, start, false, false});
    }

    // A long text held in many places is measured once: its length and its
    // escaped size are kept by its bytes' address (nothing changes a value
    // while it is walked), so a walk that only counts passes over it once.
    void Text(const TypedValue& value) {
        const char* text = TypedValue_GetText(value);
        if (text == nullptr) return out_.String("", 0);
        if (value.str->length < kMeasuredOnce) return out_.String(text, std::strlen(text));
        auto [at, added] = measured_.try_emplace(text);
        if (added) {
            at->second.length = std::strlen(text);
            at->second.escaped = Json_StringSize(text, at->second.length);
        }
        out_.String(text, at->second.length, at->second.escaped);
    }

    // Whether a container is to be opened and walked; if not, what stands for
    // it is written: its text again, or null inside itself.
    bool Enter(uintptr_t key) {
        if (const auto found = written_.find(key); found != written_.end()) {
            out_.Repeat(found->second.start, found->second.length);
            return false;
        }
        if (path_.Enter(key)) return true;
        if (!open_.empty()) open_.back().loops = true;
        out_.Put("null");
        return false;
    }

    void Close(const Frame& frame, const char* end) {
        out_.Put(end);
        if (frame.kind == Frame::kNamed) lists_.pop_back();
        if (frame.key != 0) {
            path_.Leave();
            if (!frame.loops) written_[frame.key] = {frame.start, out_.Size() - frame.start};
        }
        const bool loops = frame.loops;
        open_.pop_back();
        if (loops && !open_.empty()) open_.back().loops = true;
    }

    void Run() {
        while (!open_.empty() && out_.Size() <= limit_) {
            Frame& at = open_.back();  // not used once Open may have grown the stack
            switch (at.kind) {
                case Frame::kMap: {
                    const auto* map = static_cast<const CDS_Map*>(at.container);
                    const CDS_MapNode* node = map->NextNode(at.node);
                    if (node == nullptr) {
                        Close(at, " }");
                        break;
                    }
                    Separate(at.node == nullptr);
                    at.node = node;
                    const char* name = TypedValue_GetText(node->entry->key);
                    out_.Name(name ? name : "", name ? std::strlen(name) : 0);
                    out_.Put(": ");
                    Open(node->entry->value);
                    break;
                }
                case Frame::kNamed: {
                    const Named& members = lists_.back();
                    if (size_t(at.row) >= members.size()) {
                        Close(at, " }");
                        break;
                    }
                    const auto& member = members[size_t(at.row)];
                    Separate(at.row++ == 0);
                    out_.Name(member.first.data(), member.first.size());
                    out_.Put(": ");
                    Open(*member.second);
                    break;
                }
                case Frame::kList: {
                    auto* list = static_cast<CDS_List*>(const_cast<void*>(at.container));
                    if (at.row >= list->Size()) {
                        Close(at, " ]");
                        break;
                    }
                    Separate(at.row == 0);
                    Open(*list->GetValue(at.row++));
                    break;
                }
                case Frame::kArray: {
                    const auto* array = static_cast<const RefArray*>(at.container);
                    while (array != nullptr && at.row < array->rowCount && at.item >= array->rows[at.row].length) {
                        ++at.row;
                        at.item = 0;
                    }
                    if (array == nullptr || at.row >= array->rowCount) {
                        Close(at, " ]");
                        break;
                    }
                    Separate(!at.any);
                    at.any = true;
                    Open(array->rows[at.row].items[at.item++]);
                    break;
                }
            }
        }
    }

    struct Measured {
        size_t length, escaped;
    };
    static constexpr int32_t kMeasuredOnce = 64 << 10;

    Out& out_;
    const size_t limit_;
    ValueWalkPath path_;
    std::vector<Frame> open_;
    std::vector<Named> lists_;  // the members of each open kNamed frame, innermost last
    std::unordered_map<uintptr_t, Written> written_;  // the containers written whole, by path key
    std::unordered_map<const char*, Measured> measured_;  // the long texts met, by their bytes
};

}  // namespace

namespace {

const char* SkipSpaces(const char* text, int step, size_t count) {
    const char* p = text;
    for (size_t i = 0; i < count && std::isspace(static_cast<unsigned char>(*p)); ++i) p += step;
    return p;
}

}  // namespace

namespace {

// Writes a text whose size is known into a block of that size: short
// pieces go through a writer of its own (the same forms) and are moved into
// the block once a few of them have gathered; a long text or name is escaped
// straight into the block, and a repeat (of a container, of a long text) is
// copied from the block itself.
// Beside the block it holds a gathering of short pieces at most.
class JsonBlockWriter {
public:
    JsonBlockWriter(char* block, size_t size) : block_(block), size_(size), pieces_(piece_, ~size_t(0)) {}
    void Put(const char* piece) {
        pieces_.Put(piece);
        Gathered();
    }
    void Name(const char* text, size_t length) {
        if (length >= kStraight) return Straight(text, length, true);
        pieces_.Name(text, length);
        Gathered();
    }
    void String(const char* text, size_t length) {
        if (length >= kStraight) return Straight(text, length, false);
        pieces_.String(text, length);
        Gathered();
    }
    void String(const char* text, size_t length, size_t) { String(text, length); }
    void Double(double d) {
        pieces_.Double(d);
        Gathered();
    }
    void Int(int64_t i) {
        pieces_.Int(i);
        Gathered();
    }
    void Repeat(size_t start, size_t length) {
        Move();
        if (start > at_ || length > at_ - start || length > size_ - at_) {
            broken_ = true;
            return;
        }
        std::memcpy(block_ + at_, block_ + start, length);
        at_ += length;
    }
    size_t Size() const { return at_ + piece_.size(); }
    // Whether the text filled the block, no more and no less.
    bool Filled() {
        Move();
        return !broken_ && at_ == size_;
    }

private:
    static constexpr size_t kGathered = size_t(64) << 10;
    // Texts from this length on are escaped into the block where they go.
    static constexpr size_t kStraight = size_t(4) << 10;

    void Gathered() {
        if (piece_.size() >= kGathered) Move();
    }
    void Move() {
        if (piece_.size() > size_ - at_) broken_ = true;
        else if (!piece_.empty()) std::memcpy(block_ + at_, piece_.data(), piece_.size());
        if (!broken_) at_ += piece_.size();
        piece_.clear();
    }
    // A text met again (the same bytes, in the same form) is copied from
    // where it was first escaped.
    void Straight(const char* text, size_t length, bool name) {
        const auto [first, added] = straight_.try_emplace(Place{text, length, name});
        if (!added) return Repeat(first->second.start, first->second.length);
        Move();
        if (broken_) return;
        const size_t written = Json_WriteEscaped(block_ + at_, size_ - at_, text, length, name);
        if (written > size_ - at_) {
            broken_ = true;
            return;
        }
        first->second = {at_, written};
        at_ += written;
    }

    struct Place {
        const char* text;
        size_t length;
        bool name;
        bool operator==(const Place&) const = default;
    };
    struct PlaceHash {
        size_t operator()(const Place& p) const {
            return std::hash<const char*>()(p.text) ^ (p.length * 31) ^ size_t(p.name);
        }
    };
    struct Written {
        size_t start, length;
    };

    char* const block_;
    const size_t size_;
    size_t at_ = 0;
    bool broken_ = false;
    std::string piece_;
    JsonTextWriter pieces_;  // writes into piece_, unbounded
    std::unordered_map<Place, Written, PlaceHash> straight_;  // the long texts written, where
};

// Texts up to this size are written as they are walked; the walk of a
// longer one goes on counting, and the text is written by a second walk once
// its size is known to fit.
constexpr size_t kWrittenWhileWalked = size_t(1) << 20;

// Learns the size of the text that `write` makes under the bound that holds
// now, writing it into `small` while it stays within the first megabyte
// (`whole` then). Past the bound: the runtime error, whatever the size (in a
// watch whose request has less left than the 64 KiB every text is otherwise
// sure of, too), and false, having held no more of the text than that first
// megabyte. The count stops at the bound, so the error does not say the
// whole size.
template <typename Write>
bool TextSize(Write&& write, std::string& small, size_t& size, bool& whole) {
    const size_t limit = Text_Limit();
    small.clear();
    JsonTextWriter first(small, limit < kWrittenWhileWalked ? limit : kWrittenWhileWalked);
    JsonEncoder<JsonTextWriter> walk(first, limit);
    write(walk);
    whole = first.Whole();  // within the first megabyte, and so within the bound
    size = first.Size();
    if (!whole) {
        small.clear();
        small.shrink_to_fit();
    }
    if (size <= limit) return true;
    Text_FitsLarge(~size_t(0), nullptr);
    return false;
}

// Writes the text of a known size into a block of that size; false (the
// runtime error) when the walk made another size, which the same walk of the
// same values does not.
template <typename Write>
bool TextIntoBlock(Write&& write, char* block, size_t size) {
    JsonBlockWriter out(block, size);
    JsonEncoder<JsonBlockWriter> walk(out, size);
    write(walk);
    if (out.Filled()) return true;
    Text_FitsLarge(~size_t(0), nullptr);
    return false;
}

// The text into `text`, at exactly its size; empty after the runtime error.
template <typename Write>
bool EncodeText(std::string& text, Write&& write) {
    size_t size = 0;
    bool whole = false;
    if (!TextSize(write, text, size, whole)) return false;
    if (whole) return true;
    text.resize(size);
    if (TextIntoBlock(write, text.data(), size)) return true;
    text.clear();
    text.shrink_to_fit();
    return false;
}

// The text made straight into a string value (`result`, released first):
// the empty text after the runtime error.
template <typename Write>
bool EncodeValue(TypedValue& result, Write&& write) {
    std::string small;
    size_t size = 0;
    bool whole = false;
    if (!TextSize(write, small, size, whole)) {
        Text_MakeFromBytes(result, "", 0);
        return false;
    }
    if (whole) return Text_MakeFromBytes(result, small.data(), small.size());
    TypedValue made = TypedValue_Undefined();
    char* block = Text_MakeBlock(made, size);
    const bool written = block != nullptr && TextIntoBlock(write, block, size);
    if (!written) TypedValue_SetString(made, "");
    TypedValue_Release(result);
    result = made;
    return written;
}

}  // namespace

bool JsonValueText(const TypedValue& value, std::string& text) {
    return EncodeText(text, [&](auto& e) { e.Value(value); });
}

bool JsonMembersText(const std::vector<std::pair<std::string, const TypedValue*>>& members, std::string& text) {
    return EncodeText(text, [&](auto& e) { e.Members(members); });
}

bool JsonValueMake(const TypedValue& value, TypedValue& result) {
    return EncodeValue(result, [&](auto& e) { e.Value(value); });
}

bool JsonMembersMake(const std::vector<std::pair<std::string, const TypedValue*>>& members, TypedValue& result) {
    return EncodeValue(result, [&](auto& e) { e.Members(members); });
}

bool JsonEncodeMap(int32_t mapIndex, char** holder) {
    CDS_Map* map = DS_GetMap(mapIndex);
    if (!map || !holder) return true;
    // A text past the first megabyte is written straight into the holder's new block.
    auto write = [&](auto& e) { e.Map(map, mapIndex); };
    std::string small;
    size_t size = 0;
    bool whole = false;
    if (!TextSize(write, small, size, whole)) return false;
    char* copy = static_cast<char*>(MEMORY_ALLOC(size + 1));
    if (whole) std::memcpy(copy, small.data(), size);
    else if (!TextIntoBlock(write, copy, size)) {
        MemoryManager::Free(copy);
        return false;
    }
    copy[size] = '\0';
    MemoryManager::Free(*holder);
    *holder = copy;
    return true;
}

int32_t JsonDecodeText(const char* text, int32_t mapIndex) {
    if (text == nullptr) text = "";
    return JsonBuild_Map(text, std::strlen(text), mapIndex).index;
}

void F_json_encode(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // The text is made straight into the string value (the empty text for no
    // map, or after the runtime error).
    const int32_t index = QBGetInt32(args, 0);
    DS_ReleaseValue(result);
    if (const CDS_Map* map = DS_GetMap(index)) EncodeValue(result, [&](auto& e) { e.Map(map, index); });
    else Text_MakeFromBytes(result, "", 0);
}

namespace {

// json_decode's text and what it makes: a new map index, or -1.
int32_t JsonDecodeArgument(TypedValue* args) {
    std::string text;
    if (args[0].Kind() == VALUE_STRING) {
        const char* t = TypedValue_GetText(args[0]);
        text = t ? t : "";
    } else {
        char number[512];
        std::snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }", QBGetReal(args, 0));
        text = number;
    }
    const char* first = SkipSpaces(text.c_str(), 1, text.size());
    const char* last = text.empty() ? text.c_str() : SkipSpaces(text.c_str() + text.size() - 1, -1, text.size() - 1);
    const char a = *first, z = text.empty() ? '\0' : *last;
    if (a != '{' || z != '}') {
        if (a == '[' && z == ']') text = "{ \"default\" : " + text + " }";
        else text = "{ \"default\" : \"" + text + "\" }";
    }
    JsonBuilt built = JsonBuild_Map(text.data(), text.size(), -1);
    if (built.outcome == JsonBuilt::kNotObject) {
        text = "{ \"default\" : \"" + text + "\" }";
        built = JsonBuild_Map(text.data(), text.size(), -1);
    }
    return built.index;
}

}  // namespace

void F_json_decode(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // The copies of the text are blocks of the decode too: one the system
    // cannot give is the decode's failure.
    int32_t index = -1;
    try {
        JsonBuild_AllocationsThrow([&] { index = JsonDecodeArgument(args); });
    } catch (const std::bad_alloc&) {
        index = -1;
    }
    DS_ReleaseValue(result);
    result = TypedValue_FromReal(double(index));
}
