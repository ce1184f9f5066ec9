// Array objects: element stores, "length", the constructor and the
// Array.prototype methods that work through property access.
#include "script/JS_Array.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Common_Hash.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "core/TypedValue_Convert.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"
#include "world/Variable_List.h"

namespace {

// Decimal name of an element index.
struct ArrayLib_Name {
    char text[24];
    explicit ArrayLib_Name(uint64_t index) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(index)); }
    operator const char*() const { return text; }
};


void ArrayLib_SetResult(TypedValue& result, const std::string& text) { TypedValue_SetString(result, text.c_str()); }
void ArrayLib_SetObject(TypedValue& result, QBObjectBase* object) {
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

// While a text is asked for without calls (JS_Array_TextWithoutCalls), a
// function the walk would call is not called: the walk is refused there.
struct ArrayLib_CallRefusal {
    bool active = false;
    bool refused = false;
};
ArrayLib_CallRefusal g_ArrayLibRefusal;

// Counts a call the walk is about to make; false (and the walk refused) while calls are refused.
bool ArrayLib_MayCall(uint64_t& calls) {
    if (g_ArrayLibRefusal.active) {
        g_ArrayLibRefusal.refused = true;
        return false;
    }
    ++calls;
    return true;
}

// "length" of any object as the generic methods read it (QBGetUint32 of JS_Get).
// A method that walks every index refuses a length no Array can have (any
// object may claim 4294967295, a walk of hours), with a RangeError.
// `calls`, when given, counts the functions the read may call (a getter, a
// conversion of a value that is no number): a join's count of them.
bool ArrayLib_Length(QBObjectBase* object, uint32_t* length, bool walks = true, uint64_t* calls = nullptr) {
    TypedValue value = JS_Unset();
    if (calls != nullptr) {
        // Only the "length" every Array shares is read without a call.
        const TypedValue* raw = JS_RawOwnProperty(object, "length");
        const bool shared = raw != nullptr && JS_IsAccessorRecord(*raw) && raw->obj == g_ArrayLengthAccessor;
        if (!shared && !ArrayLib_MayCall(*calls)) return false;
    }
    JS_Get(object, value, "length");
    if (JS_ExceptionPending()) {
        TypedValue_Free(value);
        return false;
    }
    *length = value.Kind() == VALUE_UNSET ? 0 : QBGetUint32(&value, 0);
    TypedValue_Free(value);
    if (walks && *length > JS_ARRAY_MAX_ELEMENTS) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    return true;
}

void ArrayLib_PutLength(QBObjectBase* object, double length) {
    const TypedValue value = TypedValue_FromReal(length);
    JS_Put(object, value, "length", true);
}

bool ArrayLib_Present(QBObjectBase* object, uint64_t index) {
    TypedValue value = JS_Unset();
    JS_GetProperty(object, value, ArrayLib_Name(index));
    const bool present = value.Kind() != VALUE_UNSET;
    TypedValue_Free(value);
    return present;
}

void ArrayLib_DeleteIndex(QBObjectBase* object, uint64_t index) {
    TypedValue deleted = JS_Unset();
    JS_Delete(object, deleted, ArrayLib_Name(index), true);
    TypedValue_Free(deleted);
}

// The separator or element texts of join: status as JS_ToStdString.
enum class ArrayJoinKind { Join, LocaleString };

// The text of a join, learnt before it is made. The element texts come from
// conversions that may run script code, so their sizes are known only one by
// one: each is added to the size and asked of the bound as it comes, and a
// join that would pass the bound stops there with the runtime error, having
// read no further element and made nothing of its text. One within it makes
// its text once, in a block of its size, when every piece is known.
//
// A piece is a run of short bytes copied aside (short separators, short
// element texts), a long separator named where its caller keeps it, a long
// element text held as it came (a text value shares its bytes), or a repeat
// of a stretch of the text already described: no part of the text is made
// or copied before its size is known within the bound, so a refused join
// holds its inputs and its list of pieces, whatever it was asked for (a
// hundred undefined elements with a separator of 25 MB). A nested
// array met again whose text is known (see ArrayLib_JoinMemo) costs one piece
// however much text it stands for, so a join of arrays that share their
// levels costs what the arrays hold, not every path through them.
class ArrayLib_JoinText {
public:
    explicit ArrayLib_JoinText(const char* maker) : maker_(maker) {}
    ~ArrayLib_JoinText() {
        for (Piece& piece : pieces_)
            if (piece.kind == PieceKind::Held) TypedValue_Free(piece.text);
    }
    ArrayLib_JoinText(const ArrayLib_JoinText&) = delete;
    ArrayLib_JoinText& operator=(const ArrayLib_JoinText&) = delete;

    // Where the next piece begins in the text: the bytes described so far.
    size_t Size() const { return total_; }

    // The separator before the next piece, whose bytes the caller keeps
    // until the text is made; false past the bound.
    bool Separate(std::string_view separator) {
        if (!Grow(separator.size())) return false;
        if (separator.size() <= kCopiedBytes) Copy(separator);
        else pieces_.push_back(Piece{PieceKind::Kept, 0, separator.size(), JS_Unset(), separator.data()});
        return true;
    }
    // An element's text (none for undefined and null), which the join takes;
    // false past the bound.
    bool Add(TypedValue& text) {
        const char* bytes = text.Kind() == VALUE_STRING ? TypedValue_StringText(text) : nullptr;
        const size_t length = bytes != nullptr ? std::strlen(bytes) : 0;
        if (!Grow(length)) return false;
        if (length == 0) return true;
        if (length <= kCopiedBytes) {
            Copy(std::string_view(bytes, length));
            return true;
        }
        pieces_.push_back(Piece{PieceKind::Held, 0, length, text, nullptr});
        text = JS_Unset();
        return true;
    }
    // The `length` bytes described from `from` on, again; false past the bound.
    bool Repeat(size_t from, size_t length) {
        if (!Grow(length)) return false;
        if (length > 0) pieces_.push_back(Piece{PieceKind::Repeat, from, length, JS_Unset(), nullptr});
        return true;
    }
    void Finish(TypedValue& result) {
        TypedValue made = TypedValue_Undefined();
        char* out = Text_MakeBlock(made, total_, maker_);
        if (out != nullptr) {
            size_t at = 0;
            for (const Piece& piece : pieces_) {
                const char* from = piece.kind == PieceKind::Copied ? copied_.data() + piece.from
                                   : piece.kind == PieceKind::Held ? TypedValue_StringText(piece.text)
                                   : piece.kind == PieceKind::Kept ? piece.kept
                                                                   : out + piece.from;  // written already
                std::memcpy(out + at, from, piece.length);
                at += piece.length;
            }
        }
        TypedValue_Release(result);
        result = made;
    }

private:
    // Texts this short are copied rather than held: a piece costs more than they do.
    static constexpr size_t kCopiedBytes = 32;
    enum class PieceKind : uint8_t { Copied, Held, Kept, Repeat };
    struct Piece {
        PieceKind kind;
        size_t from;       // Copied: where in copied_; Repeat: where in the text
        size_t length;     // its bytes (a held text's up to its first zero)
        TypedValue text;   // Held: the text, held until the text is made
        const char* kept;  // Kept: the separator's bytes, where the caller keeps them
    };
    bool Grow(size_t bytes) {
        const size_t total = Text_AddBytes(total_, bytes);
        if (!Text_Fits(total, maker_)) return false;
        total_ = total;
        return true;
    }
    // Short bytes join the run of copied bytes the last piece is, or start one.
    void Copy(std::string_view bytes) {
        if (bytes.empty()) return;
        if (pieces_.empty() || pieces_.back().kind != PieceKind::Copied)
            pieces_.push_back(Piece{PieceKind::Copied, copied_.size(), 0, JS_Unset(), nullptr});
        copied_.append(bytes);
        pieces_.back().length += bytes.size();
    }
    const char* maker_;
    size_t total_ = 0;
    std::string copied_;
    std::vector<Piece> pieces_;
};

// The arrays being joined now, by every join under way: a join may run game
// code (an element's toString) that joins again. An array met while it is
// being joined (one that holds itself, or an outer one named again) gives the
// empty text, so that no join goes round for ever.
std::unordered_set<const QBObjectBase*>& ArrayLib_OpenJoins() {
    static std::unordered_set<const QBObjectBase*> open;
    return open;
}

// Whether a function value is the library's native `native` itself.
bool ArrayLib_IsNative(const TypedValue& function, JSNative native) {
    if (!JS_IsObject(function) || JS_OwnHook(function.obj, "[[Call_Script]]") != nullptr) return false;
    const TypedValue* hook = JS_OwnHook(function.obj, "[[Call_Cpp]]");
    return hook != nullptr && hook->ptr == reinterpret_cast<void*>(native);
}

// JS_Get, counting in `calls` each function it calls (a getter) but the
// "length" every Array shares, which reads the element count and nothing else.
void ArrayLib_Get(QBObjectBase* object, TypedValue& result, const char* name, uint64_t& calls) {
    JS_GetProperty(object, result, name);
    if (!JS_IsAccessorRecord(result)) return;
    const TypedValue accessor = result;  // the record is an object: nothing to release
    result = TypedValue_Undefined();
    const TypedValue* getter = JS_SlotIfMade(accessor.obj, 0);
    if (getter == nullptr || JS_IsAbsent(*getter)) return;
    if (accessor.obj != g_ArrayLengthAccessor && !ArrayLib_MayCall(calls)) return;
    JS_CallGetter(object, result, accessor);
}

void F_JS_Array_toString(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_JS_Array_join(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void F_JS_Array_toLocaleString(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

// The text of an object element as ToString makes it (toString, then
// valueOf, the first primitive answer), except where that answer would be
// the library's join of an array by "," (its toString and join are the
// library's own): then `nested` names the array, and the join walks it on its
// own stack rather than calling down a level. `calls` counts the functions
// called (game code may run in each).
int ArrayLib_ObjectText(QBObjectBase* object, TypedValue& text, QBObjectBase** nested, uint64_t& calls) {
    for (const char* name : {"toString", "valueOf"}) {
        TypedValue function = JS_Unset();
        ArrayLib_Get(object, function, name, calls);
        if (JS_ExceptionPending() || g_ArrayLibRefusal.refused) {
            TypedValue_Free(function);
            return JS_THROWN;
        }
        if (!JS_IsCallable(function)) {
            TypedValue_Free(function);
            continue;
        }
        TypedValue answer = JS_Unset();
        int status = JS_DONE;
        if (ArrayLib_IsNative(function, F_JS_Array_toString)) {
            // What that toString does: this.join(), or "[object Class]" without one.
            TypedValue join = JS_Unset();
            ArrayLib_Get(object, join, "join", calls);
            if (JS_ExceptionPending() || g_ArrayLibRefusal.refused) {
                status = JS_THROWN;
            } else if (ArrayLib_IsNative(join, F_JS_Array_join)) {
                *nested = object;
            } else if (JS_IsCallable(join)) {
                status = ArrayLib_MayCall(calls) ? JS_CallFunctionObject(object, answer, join.obj, 0, nullptr) : JS_THROWN;
            } else {
                ArrayLib_SetResult(answer, std::string("[object ") + JS_ClassOf(object) + "]");
            }
            TypedValue_Free(join);
        } else {
            status = ArrayLib_MayCall(calls) ? JS_CallFunctionObject(object, answer, function.obj, 0, nullptr) : JS_THROWN;
        }
        TypedValue_Free(function);
        if (status != JS_DONE || *nested != nullptr) {
            TypedValue_Free(answer);
            return status;
        }
        if (JS_IsPrimitive(answer)) {
            status = JS_ToString(text, answer);
            TypedValue_Free(answer);
            return status;
        }
        TypedValue_Free(answer);
    }
    return JS_FAILED;
}

// The text of one element (undefined and null excepted) for a join of this
// kind, held in `text`; or, for an array the library would join by its own
// methods, that array in `nested`. False when an exception is pending.
// `calls` counts the functions called.
bool ArrayLib_ElementText(ArrayJoinKind kind, const TypedValue& element, TypedValue& text, QBObjectBase** nested,
                          uint64_t& calls) {
    if (kind == ArrayJoinKind::Join) {
        // The text of a number, a text, a truth value or a pointer calls nothing; that of
        // another kind (a runner array, whose elements may be objects) may.
        const uint32_t elementKind = element.Kind();
        const bool scalar = elementKind == VALUE_REAL || elementKind == VALUE_STRING || elementKind == VALUE_BOOL ||
                            elementKind == VALUE_INT32 || elementKind == VALUE_INT64 || elementKind == VALUE_PTR;
        if (!JS_IsObject(element) && !scalar && !ArrayLib_MayCall(calls)) return false;
        const int status =
            JS_IsObject(element) ? ArrayLib_ObjectText(element.obj, text, nested, calls) : JS_ToString(text, element);
        if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on element caused exception");
        return status == JS_DONE;
    }
    TypedValue object = JS_Unset();
    if (!JS_IsObject(element) && !ArrayLib_MayCall(calls)) return false;  // a wrapper is made by its constructor
    int status = F_JS_ToObject(object, element);
    if (status == JS_FAILED) JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
    if (status == JS_DONE) {
        TypedValue function = JS_Unset();
        ArrayLib_Get(object.obj, function, "toLocaleString", calls);
        if (JS_ExceptionPending()) {
            status = JS_THROWN;
        } else if (ArrayLib_IsNative(function, F_JS_Array_toLocaleString)) {
            *nested = object.obj;
        } else if (JS_IsCallable(function)) {
            TypedValue answer = JS_Unset();
            status = ArrayLib_MayCall(calls) ? JS_CallFunctionObject(object.obj, answer, function.obj, 0, nullptr)
                                             : JS_THROWN;
            if (status == JS_DONE && JS_ToString(text, answer) != JS_DONE) TypedValue_Free(text);
            TypedValue_Free(answer);
        }
        TypedValue_Free(function);
    }
    TypedValue_Free(object);
    return status == JS_DONE && !JS_ExceptionPending();
}

// One array of a join under way: the next index read, whether the element
// before it was absent (which leaves out the separator after it), where its
// text began, the calls made before it was opened, the shallowest level of
// this join whose array its walk met open, the group of arrays it was last
// found in (ArrayLib_JoinMemo) and how many arrays closed before it stood in
// its walk's group when it was opened.
struct ArrayLib_JoinLevel {
    QBObjectBase* array;
    uint32_t length;
    uint32_t next;
    bool previousAbsent;
    ArrayJoinKind kind;
    std::string_view separator;
    size_t textStart;
    uint64_t callsAtOpen;
    size_t shallowestOpenMet;
    uint64_t group;
    size_t membersAtOpen;
};

// The texts of nested arrays one join has made, by array: where each stands
// in the join's text and how long it is, so that an array met again whose
// text cannot differ is a repeat of it, not a walk.
//
// Its text differs when a function was called since it was walked (game code
// may have changed it or anything it holds), and when an array its walk went
// through is open where it is met again (an open array gives the empty
// text). Arrays that can be both open around it and reached from it are
// those of its group: the arrays that reach it and are reached from it. The
// walk finds them as it goes, as the strongly connected parts of a graph are
// found by one depth-first walk: an array whose walk met no array open above
// it closes a group, made of itself and every array closed in its walk that
// met an array open above itself and belongs to no nearer group. Only such an
// array keeps its text (one that met an array open above it gives the empty
// text there, and another elsewhere), and only while no array of its group is
// open; an array found in a newer group loses what it kept in its old one.
// Arrays of one group are walked each time they are met (the texts of the
// paths inside one group cannot be known without walking them); the bound
// of the text ends such a walk.
class ArrayLib_JoinMemo {
public:
    // An array opened at `level`: its group counts it open.
    void Opened(ArrayLib_JoinLevel& level) {
        const auto found = groupOf_.find(level.array);
        level.group = found != groupOf_.end() ? found->second : 0;
        if (level.group != 0) ++open_[level.group];
        level.membersAtOpen = members_.size();
    }
    // An array closed at stack depth `depth`; its text ended at `textEnd`.
    void Closed(const ArrayLib_JoinLevel& closed, size_t depth, size_t textEnd, uint64_t calls) {
        if (closed.group != 0) {
            const auto count = open_.find(closed.group);
            if (count != open_.end() && --count->second == 0) open_.erase(count);
        }
        if (depth == 0) return;  // the array joined: the join ends with it
        if (closed.shallowestOpenMet < depth) {
            members_.push_back(closed.array);  // a member of a group still open below it
            return;
        }
        const uint64_t group = ++groups_;
        for (size_t i = closed.membersAtOpen; i < members_.size(); ++i) groupOf_[members_[i]] = group;
        members_.resize(closed.membersAtOpen);
        groupOf_[closed.array] = group;
        if (closed.callsAtOpen != calls) {
            texts_.erase(closed.array);
            return;
        }
        texts_[closed.array] = Text{closed.textStart, textEnd - closed.textStart, calls, group};
    }
    // The text of an array met again, where it cannot differ.
    bool Find(const QBObjectBase* array, uint64_t calls, size_t* start, size_t* length) const {
        const auto found = texts_.find(array);
        if (found == texts_.end()) return false;
        const Text& text = found->second;
        if (text.calls != calls || open_.count(text.group) != 0) return false;
        const auto group = groupOf_.find(array);
        if (group == groupOf_.end() || group->second != text.group) return false;
        *start = text.start;
        *length = text.length;
        return true;
    }

private:
    struct Text {
        size_t start;
        size_t length;
        uint64_t calls;  // the calls made when it was kept
        uint64_t group;
    };
    std::unordered_map<const QBObjectBase*, Text> texts_;
    std::unordered_map<const QBObjectBase*, uint64_t> groupOf_;
    std::unordered_map<uint64_t, uint32_t> open_;  // arrays open now, by group
    std::vector<QBObjectBase*> members_;            // closed arrays whose group is not closed yet
    uint64_t groups_ = 0;
};

// The levels of one join, each marked open while it is on the stack; what
// is still open when the join ends (an exception, the bound) is unmarked.
class ArrayLib_JoinStack {
public:
    explicit ArrayLib_JoinStack(ArrayLib_JoinMemo& memo) : memo_(memo) {}
    ~ArrayLib_JoinStack() {
        for (const ArrayLib_JoinLevel& level : levels_) ArrayLib_OpenJoins().erase(level.array);
    }
    ArrayLib_JoinStack(const ArrayLib_JoinStack&) = delete;
    ArrayLib_JoinStack& operator=(const ArrayLib_JoinStack&) = delete;

    // Opens an array whose "length" was read; false when it is open already.
    bool Open(QBObjectBase* array, uint32_t length, ArrayJoinKind kind, std::string_view separator, size_t textStart,
              uint64_t calls) {
        if (!ArrayLib_OpenJoins().insert(array).second) return false;
        depthOf_.emplace(array, levels_.size());
        levels_.push_back(
            ArrayLib_JoinLevel{array, length, 0, false, kind, separator, textStart, calls, ~size_t(0), 0, 0});
        memo_.Opened(levels_.back());
        return true;
    }
    // Closes the top level, its text ended at `textEnd`; what its walk met
    // open passes to the level below.
    void CloseTop(size_t textEnd, uint64_t calls) {
        const ArrayLib_JoinLevel top = levels_.back();
        ArrayLib_OpenJoins().erase(top.array);
        depthOf_.erase(top.array);
        levels_.pop_back();
        memo_.Closed(top, levels_.size(), textEnd, calls);
        if (!levels_.empty() && top.shallowestOpenMet < levels_.back().shallowestOpenMet)
            levels_.back().shallowestOpenMet = top.shallowestOpenMet;
    }
    // The level an array open in this join stands at, or none (open in another join, or not at all).
    bool LevelOf(const QBObjectBase* array, size_t* level) const {
        const auto found = depthOf_.find(array);
        if (found == depthOf_.end()) return false;
        *level = found->second;
        return true;
    }
    bool Empty() const { return levels_.empty(); }
    ArrayLib_JoinLevel& Top() { return levels_.back(); }

private:
    ArrayLib_JoinMemo& memo_;
    std::vector<ArrayLib_JoinLevel> levels_;
    std::unordered_map<const QBObjectBase*, size_t> depthOf_;
};

// Joins an array and, on the same stack, every array nested in it that the
// library's own methods would join: an array nested at any depth costs no
// machine frame a level. An array already being joined gives the empty text;
// one met again whose text is known is repeated (ArrayLib_JoinMemo).
void ArrayLib_Join(TypedValue& result, QBObjectBase* self, std::string_view separator, ArrayJoinKind kind) {
    if (ArrayLib_OpenJoins().count(self) != 0) {
        TypedValue_SetString(result, "");
        return;
    }
    uint64_t calls = 0;
    uint32_t length = 0;
    if (!ArrayLib_Length(self, &length, true, &calls)) return;
    ArrayLib_JoinText out(kind == ArrayJoinKind::Join ? "Array.prototype.join" : "Array.prototype.toLocaleString");
    ArrayLib_JoinMemo memo;
    ArrayLib_JoinStack stack(memo);
    stack.Open(self, length, kind, separator, 0, calls);
    while (!stack.Empty()) {
        ArrayLib_JoinLevel& at = stack.Top();
        if (at.next >= at.length) {
            stack.CloseTop(out.Size(), calls);
            continue;
        }
        const uint32_t k = at.next++;
        TypedValue element = JS_Unset();
        ArrayLib_Get(at.array, element, ArrayLib_Name(k), calls);
        if (JS_ExceptionPending() || g_ArrayLibRefusal.refused) {
            TypedValue_Free(element);
            return;
        }
        // An absent element appends nothing and leaves out the separator after it.
        if (element.Kind() == VALUE_UNSET) {
            at.previousAbsent = true;
            continue;
        }
        const bool separated = k > 0 && !at.previousAbsent;
        at.previousAbsent = false;
        if (separated && !out.Separate(at.separator)) {
            TypedValue_Free(element);
            TypedValue_SetString(result, "");
            return;
        }
        // No text for undefined and null: only the separator before it.
        const uint32_t elementKind = element.Kind();
        if (elementKind == VALUE_UNDEFINED || elementKind == VALUE_NULL) continue;
        // The element's text, held rather than copied, or the array to walk next.
        TypedValue text = JS_Unset();
        QBObjectBase* nested = nullptr;
        const ArrayJoinKind levelKind = at.kind;
        const bool made = ArrayLib_ElementText(levelKind, element, text, &nested, calls);
        TypedValue_Free(element);
        if (!made) {
            TypedValue_Free(text);
            return;
        }
        if (nested != nullptr) {
            // As the library's join of it would: an open array gives the empty
            // text (what met it depends on the path it was met by); a known one
            // its text again.
            size_t level = 0, start = 0, repeated = 0;
            if (stack.LevelOf(nested, &level)) {
                ArrayLib_JoinLevel& top = stack.Top();
                if (level < top.shallowestOpenMet) top.shallowestOpenMet = level;
                continue;
            }
            if (ArrayLib_OpenJoins().count(nested) != 0) continue;
            if (memo.Find(nested, calls, &start, &repeated)) {
                if (!out.Repeat(start, repeated)) {
                    TypedValue_SetString(result, "");
                    return;
                }
                continue;
            }
            uint32_t nestedLength = 0;
            if (!ArrayLib_Length(nested, &nestedLength, true, &calls)) return;
            stack.Open(nested, nestedLength, levelKind, ",", out.Size(), calls);
            continue;
        }
        const bool added = out.Add(text);
        TypedValue_Free(text);
        if (!added) {
            TypedValue_SetString(result, "");
            return;
        }
    }
    out.Finish(result);
}

// Start and end of slice and splice: negative counts from the length, then both stop at 0 and the length.
int64_t ArrayLib_Relative(int64_t position, int64_t length) {
    if (position < 0) return position + length < 0 ? 0 : position + length;
    return position > length ? length : position;
}

// Moves element `from` to `to` (or deletes `to` when `from` is absent). False when an exception is pending.
bool ArrayLib_Move(QBObjectBase* self, uint64_t from, uint64_t to) {
    if (ArrayLib_Present(self, from)) {
        TypedValue value = JS_Unset();
        JS_Get(self, value, ArrayLib_Name(from));
        if (!JS_ExceptionPending()) JS_Put(self, value, ArrayLib_Name(to), true);
        TypedValue_Free(value);
    } else {
        ArrayLib_DeleteIndex(self, to);
    }
    return !JS_ExceptionPending();
}

// ---- Array.prototype (generic methods) -------------------------------------

BUILTIN_DEFINITION(JS_Array_toString) {
    QBObjectBase* array = JS_This(self);
    TypedValue join = JS_Unset();
    JS_Get(array, join, "join");
    if (JS_ExceptionPending()) {
        TypedValue_Free(join);
        return;
    }
    if (JS_IsCallable(join)) {
        JS_CallFunctionObject(array, result, join.obj, 0, nullptr);
    } else {
        ArrayLib_SetResult(result, std::string("[object ") + JS_ClassOf(array) + "]");
    }
    TypedValue_Free(join);
}

BUILTIN_DEFINITION(JS_Array_toLocaleString) { ArrayLib_Join(result, JS_This(self), ",", ArrayJoinKind::LocaleString); }

// The separator is held as its text value (a text shares its bytes), not
// copied: a join refused past the bound holds no more than its inputs.
BUILTIN_DEFINITION(JS_Array_join) {
    TypedValue separator = JS_Unset();
    if (argc > 0) {
        const int status = JS_ToString(separator, args[0]);
        if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
        if (status != JS_DONE) {
            TypedValue_Free(separator);
            return;
        }
    }
    const char* text = argc > 0 ? TypedValue_StringText(separator) : ",";
    const std::string_view bytes = text != nullptr ? std::string_view(text) : std::string_view();
    ArrayLib_Join(result, JS_This(self), bytes, ArrayJoinKind::Join);
    TypedValue_Free(separator);
}

BUILTIN_DEFINITION(JS_Array_concat) {
    QBObjectBase* out = JS_ArrayCreate(0);
    QBObjectBase* outStore = JS_ElementStore(out);
    uint64_t next = 0;
    auto add = [&](const TypedValue& item) -> bool {
        if (JS_IsObject(item) && JS_ClassIs(item.obj, "Array")) {
            QBObjectBase* store = JS_ElementStore(item.obj);
            const int32_t count = store ? store->slotCount : 0;
            for (int32_t i = 0; i < count; ++i) {
                const TypedValue& element = *store->FindOrAllocSlot(i);
                if (element.Kind() == VALUE_UNSET) continue;
                if (!JS_ElementStore_Set(outStore, static_cast<uint32_t>(next++), element)) return false;
            }
            return true;
        }
        TypedValue text = JS_Unset();
        const int status = JS_ToString(text, item);
        if (status == JS_FAILED) JS_ThrowTypeError("Array.concat : toString on element caused exception");
        const bool ok = status == JS_DONE && JS_ElementStore_Set(outStore, static_cast<uint32_t>(next++), text);
        TypedValue_Free(text);
        return ok;
    };
    if (!add(JS_ObjectValue(JS_This(self)))) return;
    for (int i = 0; i < argc; ++i)
        if (!add(args[i])) return;
    ArrayLib_SetObject(result, out);
}

BUILTIN_DEFINITION(JS_Array_pop) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length, false)) return;
    if (length == 0) {
        TypedValue_Free(result);
        return;
    }
    JS_Get(array, result, ArrayLib_Name(length - 1));
    if (JS_ExceptionPending()) return;
    ArrayLib_DeleteIndex(array, length - 1);
    if (JS_ExceptionPending()) return;
    ArrayLib_PutLength(array, length - 1);
}

BUILTIN_DEFINITION(JS_Array_push) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length, false)) return;
    uint64_t n = length;
    for (int i = 0; i < argc; ++i) {
        JS_Put(array, args[i], ArrayLib_Name(n++), true);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_PutLength(array, static_cast<double>(n));
    if (JS_ExceptionPending()) return;
    Builtin_SetReal(result, static_cast<double>(n));
}

BUILTIN_DEFINITION(JS_Array_reverse) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    for (uint64_t lower = 0; lower < length / 2; ++lower) {
        const uint64_t upper = length - 1 - lower;
        const bool lowerPresent = ArrayLib_Present(array, lower);
        const bool upperPresent = ArrayLib_Present(array, upper);
        TypedValue lowerValue = JS_Unset(), upperValue = JS_Unset();
        if (lowerPresent) JS_Get(array, lowerValue, ArrayLib_Name(lower));
        if (upperPresent && !JS_ExceptionPending()) JS_Get(array, upperValue, ArrayLib_Name(upper));
        if (!JS_ExceptionPending()) {
            if (upperPresent) JS_Put(array, upperValue, ArrayLib_Name(lower), true);
            else if (lowerPresent) ArrayLib_DeleteIndex(array, lower);
        }
        if (!JS_ExceptionPending()) {
            if (lowerPresent) JS_Put(array, lowerValue, ArrayLib_Name(upper), true);
            else if (upperPresent) ArrayLib_DeleteIndex(array, upper);
        }
        TypedValue_Free(lowerValue);
        TypedValue_Free(upperValue);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_SetObject(result, array);
}

BUILTIN_DEFINITION(JS_Array_shift) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    if (length == 0) {
        ArrayLib_PutLength(array, 0);
        TypedValue_Free(result);
        return;
    }
    JS_Get(array, result, "0");
    if (JS_ExceptionPending()) return;
    for (uint64_t k = 1; k < length; ++k)
        if (!ArrayLib_Move(array, k, k - 1)) return;
    ArrayLib_DeleteIndex(array, length - 1);
    if (JS_ExceptionPending()) return;
    ArrayLib_PutLength(array, length - 1);
}

BUILTIN_DEFINITION(JS_Array_slice) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    const int64_t start = ArrayLib_Relative(argc > 0 ? QBGetInt32(args, 0) : 0, length);
    const int64_t end = ArrayLib_Relative(argc > 1 ? QBGetInt32(args, 1) : static_cast<int64_t>(length), length);
    QBObjectBase* out = JS_ArrayCreate(0);
    int64_t n = 0;
    for (int64_t k = start; k < end; ++k, ++n) {
        if (!ArrayLib_Present(array, static_cast<uint64_t>(k))) continue;
        TypedValue value = JS_Unset();
        JS_Get(array, value, ArrayLib_Name(static_cast<uint64_t>(k)));
        if (!JS_ExceptionPending()) JS_DefineOwnProperty(out, ArrayLib_Name(static_cast<uint64_t>(n)), value, false);
        TypedValue_Free(value);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_SetObject(result, out);
}

BUILTIN_DEFINITION(JS_Array_splice) {
    QBObjectBase* array = JS_This(self);
    uint32_t length = 0;
    if (!ArrayLib_Length(array, &length)) return;
    // Without a delete count nothing is deleted (the items, if any, are inserted).
    const int64_t start = ArrayLib_Relative(argc > 0 ? QBGetInt32(args, 0) : 0, length);
    int64_t deleteCount = argc > 1 ? QBGetInt32(args, 1) : 0;
    if (deleteCount < 0) deleteCount = 0;
    if (deleteCount > length - start) deleteCount = length - start;
    QBObjectBase* out = JS_ArrayCreate(0);
    for (int64_t k = 0; k < deleteCount; ++k) {
        const uint64_t from = static_cast<uint64_t>(start + k);
        if (!ArrayLib_Present(array, from)) continue;
        TypedValue value = JS_Unset();
        JS_Get(array, value, ArrayLib_Name(from));
        if (!JS_ExceptionPending()) JS_DefineOwnProperty(out, ArrayLib_Name(static_cast<uint64_t>(k)), value, false);
        TypedValue_Free(value);
        if (JS_ExceptionPending()) return;
    }
    const int64_t itemCount = argc > 2 ? argc - 2 : 0;
    if (itemCount < deleteCount) {
        for (int64_t k = start; k < length - deleteCount; ++k)
            if (!ArrayLib_Move(array, static_cast<uint64_t>(k + deleteCount), static_cast<uint64_t>(k + itemCount))) return;
        for (int64_t k = length; k > length - deleteCount + itemCount; --k) {
            ArrayLib_DeleteIndex(array, static_cast<uint64_t>(k - 1));
            if (JS_ExceptionPending()) return;
        }
    } else if (itemCount > deleteCount) {
        for (int64_t k = length - deleteCount; k > start; --k)
            if (!ArrayLib_Move(array, static_cast<uint64_t>(k + deleteCount - 1), static_cast<uint64_t>(k + itemCount - 1))) return;
    }
    for (int64_t i = 0; i < itemCount; ++i) {
        JS_Put(array, args[2 + i], ArrayLib_Name(static_cast<uint64_t>(start + i)), true);
        if (JS_ExceptionPending()) return;
    }
    ArrayLib_PutLength(array, static_cast<double>(length - deleteCount + itemCount));
    if (JS_ExceptionPending()) return;
    ArrayLib_SetObject(result, out);
}

BUILTIN_DEFINITION(JS_Array_isArray) {
    const bool isArray = argc > 0 && JS_IsObject(args[0]) && JS_ClassIs(args[0].obj, "Array");
    TypedValue_Release(result);
    result = TypedValue_FromBool(isArray);
}

// The number of elements a constructor argument asks for; false (RangeError thrown) when it is no count.
bool ArrayLib_CountArgument(TypedValue* args, uint64_t* count) {
    bool valid;
    if (args[0].Kind() == VALUE_REAL) {
        const double d = QBGetReal(args, 0);
        valid = d >= 0 && d <= 4294967295.0 && std::floor(d) == d;
        if (valid) *count = static_cast<uint64_t>(d);
    } else {
        const int64_t n = QBGetInt64(args, 0);
        valid = n >= 0 && n <= 4294967295LL;
        if (valid) *count = static_cast<uint64_t>(n);
    }
    if (!valid) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    // A count that no store can hold is refused before anything is made.
    if (*count > JS_ARRAY_MAX_ELEMENTS) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    return true;
}

}  // namespace

bool JS_Array_TextWithoutCalls(QBObjectBase* object, TypedValue& text) {
    g_ArrayLibRefusal = ArrayLib_CallRefusal{true, false};
    uint64_t calls = 0;
    QBObjectBase* nested = nullptr;
    TypedValue made = JS_Unset();
    int status = ArrayLib_ObjectText(object, made, &nested, calls);
    if (status == JS_DONE && nested != nullptr && !g_ArrayLibRefusal.refused) {
        ArrayLib_Join(made, nested, ",", ArrayJoinKind::Join);
        if (made.Kind() != VALUE_STRING) status = JS_FAILED;
    }
    const bool answered = status == JS_DONE && !g_ArrayLibRefusal.refused && !JS_ExceptionPending();
    g_ArrayLibRefusal = ArrayLib_CallRefusal{};
    if (answered) {
        TypedValue_Release(text);
        text = made;
    } else {
        TypedValue_Free(made);
    }
    return answered;
}

void JS_Array_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* array;
    const uint32_t kind = argc == 1 ? args[0].Kind() : VALUE_UNSET;
    if (argc == 1 && (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64)) {
        uint64_t count = 0;
        if (!ArrayLib_CountArgument(args, &count)) return;
        array = JS_ArrayCreate(static_cast<int32_t>(count));
    } else if (argc == 1) {
        array = JS_ArrayCreate(1);
        TypedValue* element = JS_ElementStore(array)->FindOrAllocSlot(0);
        element->Assign(args[0]);
        element->flags = JS_ATTR_SCRIPT;
    } else {
        array = JS_ArrayCreate(argc);
        QBObjectBase* store = JS_ElementStore(array);
        for (int i = 0; i < argc; ++i) {
            TypedValue* element = store->FindOrAllocSlot(i);
            element->Assign(args[i]);
            element->flags = JS_ATTR_SCRIPT;
        }
    }
    ArrayLib_SetObject(result, array);
}

void JS_SetupArray(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "[[Array]]", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    struct Method { const char* name; JSNative native; int32_t length; };
    const Method methods[] = {
        {"toString", F_JS_Array_toString, 0}, {"toLocaleString", F_JS_Array_toLocaleString, 0},
        {"concat", F_JS_Array_concat, 1}, {"join", F_JS_Array_join, 0}, {"pop", F_JS_Array_pop, 0},
        {"push", F_JS_Array_push, 1}, {"reverse", F_JS_Array_reverse, 0}, {"shift", F_JS_Array_shift, 0},
        {"slice", F_JS_Array_slice, 2}, {"sort", JS_Array_sort, 1}, {"splice", F_JS_Array_splice, 2},
        {"unshift", JS_Array_unshift, 1}, {"indexOf", JS_Array_indexOf, 1},
        {"lastIndexOf", JS_Array_lastIndexOf, 1}, {"every", JS_Array_every, 1}, {"some", JS_Array_some, 1},
        {"forEach", JS_Array_forEach, 1}, {"map", JS_Array_map, 1}, {"filter", JS_Array_filter, 1},
        {"reduce", JS_Array_reduce, 1}, {"reduceRight", JS_Array_reduceRight, 1},
    };
    for (const Method& m : methods) JS_AddMethod(proto, m.name, m.native, m.length);
    g_JSArrayPrototype = proto;
    // The shared "length" accessor lives as long as the prototype.
    g_ArrayLengthAccessor = JS_CreateNativeAccessor(JS_Array_GetLength, JS_Array_SetLength);
    proto->AddObject("[[LengthAccessor]]", g_ArrayLengthAccessor, JS_ATTR_FIXED);

    QBObjectBase* ctor = JS_CreateNativeFunction(JS_Array_Construct, 0, false);
    JS_AddMethod(ctor, "isArray", F_JS_Array_isArray, 0, JS_ATTR_FIXED);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Array_Construct), JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_FIXED);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("Array", ctor, JS_ATTR_FIXED);
}
