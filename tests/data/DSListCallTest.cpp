// ds_list_add and ds_list_find_value called by registry index, the way a
// game's calls reach them (the inline call, and the built-ins' own short path
// for a number at a real position), answer exactly as the general call path
// does (every count, every result, the arguments copied, the result emptied,
// the built-in named while it runs): the same result, the same reports, the
// same list and the same reference counts, whichever way a call is answered.
#include <cmath>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/Error.h"
#include "core/Function.h"
#include "data/DS_List.h"
#include "data/Function_Data_Structures.h"

namespace {

// A value as the two paths must agree on it: the kind word, flags and payload;
// a string by its text and its holder's references, an array by its references.
std::string Describe(const TypedValue& v) {
    std::string s = std::to_string(v.kind) + "/" + std::to_string(v.flags) + "/";
    switch (v.Kind()) {
        case VALUE_STRING:
            return s + "\"" + (v.str && v.str->text ? v.str->text : "") + "\" x" +
                   std::to_string(v.str ? v.str->refCount : 0);
        case VALUE_ARRAY: return s + "array x" + std::to_string(v.arr ? v.arr->refCount : 0);
        default: return s + std::to_string(v.i64);
    }
}

std::string DescribeList(int32_t index) {
    CDS_List* l = DS_GetList(index);
    if (l == nullptr) return "none";
    std::string s = std::to_string(l->Size()) + ":";
    for (int32_t i = 0; i < l->Size(); ++i) s += " " + Describe(*l->GetValue(i));
    return s;
}

// How the result stands before a call.
enum class Preset { Undefined, Number, Text, IsTheLastArgument };

class DSListCallTest : public DSTest {
protected:
    void SetUp() override {
        DSTest::SetUp();
        Function_Clear();
        InitDSFunctions();
        ASSERT_TRUE(Function_Find("ds_list_add", &add));
        ASSERT_TRUE(Function_Find("ds_list_find_value", &find));
    }
    void TearDown() override {
        g_ErrorWatchEvaluating = false;
        g_ErrorEvaluationFailed = false;
        Function_Clear();
        DSTest::TearDown();
    }

    // Calls row `id` with copies of `args` (by index, or through the general
    // path), the result preset as asked; answers the result and the reports
    // (and whether a watch evaluation was failed).
    std::string Run(bool byIndex, int32_t id, const std::vector<const Val*>& args, Preset preset) {
        std::vector<Val> values;
        values.reserve(args.size());
        for (const Val* a : args) values.emplace_back(*a);
        std::vector<TypedValue*> pointers;
        for (Val& v : values) pointers.push_back(&v.v);
        Val own;
        const Val held("held");
        TypedValue* result = &own.v;
        if (preset == Preset::Number) own.v = TypedValue_FromReal(9.0);
        if (preset == Preset::Text) DS_CopyValue(own.v, held.v);
        if (preset == Preset::IsTheLastArgument) result = pointers.back();
        ClearText();
        g_ErrorEvaluationFailed = false;
        if (byIndex)
            CallBuiltinByIndex(nullptr, nullptr, result, int(pointers.size()), id, pointers.data());
        else
            CallBuiltinRow(g_BuiltinFunctions[id], nullptr, nullptr, result, int(pointers.size()), pointers.data());
        // The text the result held is released by the call, once.
        return Describe(*result) + " | held x" + std::to_string(held.v.str->refCount) + " | " + Errors() +
               (g_ErrorEvaluationFailed ? " | failed" : "");
    }

    int32_t add = -1, find = -1;
};

constexpr Preset kPresets[] = {Preset::Undefined, Preset::Number, Preset::Text, Preset::IsTheLastArgument};

TEST_F(DSListCallTest, ReadsAnswerAsTheGeneralPathForEveryArgument) {
    const Val list = Call(F_ds_list_create, {});
    const Val nested = Call(F_ds_map_create, {});
    Val array;
    TypedValue_SetIndexed(array.v, TypedValue_FromReal(1.0), 0);
    Call(F_ds_list_add, {list, Val(1.5), Val(2.5), nested, Bool(true), Val("text"), I64(7), array, Undef()});
    Call(F_ds_list_mark_as_map, {list, Val(2)});
    DS_GetList(int32_t(list.v.real))->GetValue(1)->flags = 3;
    const Val gone = Call(F_ds_list_create, {});
    Call(F_ds_list_destroy, {gone});
    const std::string before = DescribeList(int32_t(list.v.real));

    const Val lists[] = {list, Val(list.v.real + 0.5), gone, Val(99), Val(-1), Val("0"), Val(NAN), I32(0)};
    const Val positions[] = {Val(0),   Val(1),    Val(2),   Val(3),        Val(4),         Val(5),
                             Val(6),   Val(7),    Val(8),   Val(-0.5),     Val(-1),        Val(2.9),
                             Val(NAN), Val(1e20), Val("1"), I32(3),        Bool(true),     Undef()};
    for (const Val& id : lists)
        for (const Val& at : positions)
            for (Preset preset : kPresets) {
                // An undefined position is a wrong kind: the run would end, so read it as a watch does.
                g_ErrorWatchEvaluating = at.Kind() == VALUE_UNDEFINED;
                const std::string where = Describe(id.v) + " @ " + Describe(at.v) + " preset " +
                                          std::to_string(int(preset));
                EXPECT_EQ(Run(true, find, {&id, &at}, preset), Run(false, find, {&id, &at}, preset)) << where;
            }
    // Other counts take the general path, whose rules they keep (a missing
    // position reads as undefined: a wrong kind again).
    const Val extra(5);
    for (Preset preset : kPresets) {
        g_ErrorWatchEvaluating = true;
        EXPECT_EQ(Run(true, find, {&list}, preset), Run(false, find, {&list}, preset));
        g_ErrorWatchEvaluating = false;
        EXPECT_EQ(Run(true, find, {&list, &positions[4], &extra}, preset),
                  Run(false, find, {&list, &positions[4], &extra}, preset));
    }
    // Nothing read changed the list or the references it holds.
    EXPECT_EQ(DescribeList(int32_t(list.v.real)), before);
    EXPECT_NE(before.find("\"text\" x1"), std::string::npos) << before;
}

TEST_F(DSListCallTest, AddsLeaveTheListAsTheGeneralPathDoes) {
    Val array;
    TypedValue_SetIndexed(array.v, TypedValue_FromReal(1.0), 0);
    Val marked(4.0);
    marked.v.kind |= DS_MARK_LIST;
    const Val values[] = {Val(1.5), Val(-0.0), Bool(false), I64(3), Val("text"), array, marked, Undef()};
    // Lists of 0, 15, 16 and 17 values: empty, one slot left, full, grown once.
    for (int filled : {0, 15, 16, 17})
        for (const Val& value : values)
            for (int how = 0; how < 5; ++how)  // the list by its index, half past it, destroyed, never made; one argument
                for (Preset preset : kPresets) {
                    std::string answer[2], after[2];
                    for (int byIndex = 0; byIndex < 2; ++byIndex) {
                        const Val list = Call(F_ds_list_create, {});
                        for (int i = 0; i < filled; ++i) Call(F_ds_list_add, {list, Val(i)});
                        const Val id(how == 3 ? 99.0 : list.v.real + (how == 1 ? 0.5 : 0.0));
                        if (how == 2) Call(F_ds_list_destroy, {list});
                        std::vector<const Val*> args = {&id, &value};
                        if (how == 4) args.pop_back();
                        answer[byIndex] = Run(byIndex == 1, add, args, preset);
                        after[byIndex] = DescribeList(int32_t(list.v.real));
                        if (how != 2) Call(F_ds_list_destroy, {list});
                    }
                    const std::string where = std::to_string(filled) + " " + Describe(value.v) + " way " +
                                              std::to_string(how) + " preset " + std::to_string(int(preset));
                    EXPECT_EQ(answer[1], answer[0]) << where;
                    EXPECT_EQ(after[1], after[0]) << where;
                }
    // Every reference the lists and the calls took was given back: the text is
    // held by its value alone, the array by its value and `array`.
    EXPECT_EQ(values[4].v.str->refCount, 1);
    EXPECT_EQ(values[5].v.arr->refCount, 2);
}

}  // namespace
