/*
 * Calls the maths built-ins through their function pointers, with a result slot, an argument count
 * and an argument array, and compares what they leave in the slot. Plain numeric cases are table
 * rows sent through one shared runner; errors, copied arguments and the epsilon setting are
 * checked by separate tests. The last three tests fill the global function registry, compare its
 * names, order, counts and flags, and then call the entries marked quiet on reals. Registry and
 * epsilon outlive a single test, so the registry tests clear before they start and when they
 * finish, and the epsilon test restores the saved value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BuiltinTestSupport.h"
#include "core/Console.h"
#include "core/Function_Math.h"
#include "core/MathEpsilon.h"
#include "app/Builtin_Order.h"

using namespace builtin_test;

namespace {

// One table row for a built-in that takes reals and answers a real. The label is printed when the
// row fails, and an expected NaN accepts any NaN.
struct RealCase {
    const char* label;
    TBuiltinFunction function;
    std::vector<double> args;
    double expected;
};

// Boxes the numbers as real arguments, calls the built-in and hands back the real field of the
// result. The kind check does not stop the test: a result of another kind is recorded as a failure
// and the field is still returned.
double CallReal(TBuiltinFunction function, const std::vector<double>& values) {
    std::vector<TypedValue> args;
    for (double d : values) args.push_back(TypedValue_FromReal(d));
    TypedValue result;
    // A built-in can return without storing a number, as arcsin does on a domain error, so the
    // slot is prepared before the call.
    TypedValue_Reset(result);
    function(result, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    return result.real;
}

// Runs every row even after a failure, because the EXPECT checks record the mismatch and carry on;
// one run therefore lists all the rows that differ.
void RunTable(const std::vector<RealCase>& cases) {
    for (const RealCase& c : cases) {
        double got = CallReal(c.function, c.args);
        // NaN is unequal to itself, so an equality check could not pass for these rows.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.label;
        } else {
            // The comparison has no tolerance, so a step done in the wrong precision shows up. It
            // does not see the sign of a zero: a result of -0.0 matches an expected 0.0.
            EXPECT_EQ(got, c.expected) << c.label;
        }
    }
}

TEST(MathBuiltins, IntegerPartsAndSimpleFunctions) {
    // Halves round to the even neighbour: 0.5 gives 0, 2.5 gives 2, 3.5 gives 4. NaN, infinity and
    // numbers beyond 32 bits round to -2147483648, whatever their sign. An even-sized median takes
    // the upper middle value, so 5,1,3,2 sorts to 1,2,3,5 and gives 3. Clamp applies the upper
    // bound last: clamp(5,10,0) goes up to 10 and then down to 0. Lerp runs past its end points,
    // so an amount of 1.5 between 0 and 10 gives 15. Mean and median of nothing are 0.
    RunTable({
        {"round(0.5)", F_round, {0.5}, 0.0},
        {"round(1.5)", F_round, {1.5}, 2.0},
        {"round(2.5)", F_round, {2.5}, 2.0},
        {"round(3.5)", F_round, {3.5}, 4.0},
        {"round(-0.5)", F_round, {-0.5}, 0.0},
        {"round(-2.5)", F_round, {-2.5}, -2.0},
        {"round(-2.6)", F_round, {-2.6}, -3.0},
        {"round(3e9)", F_round, {3e9}, -2147483648.0},
        {"round(-3e9)", F_round, {-3e9}, -2147483648.0},
        {"round(nan)", F_round, {NAN}, -2147483648.0},
        {"round(inf)", F_round, {INFINITY}, -2147483648.0},
        {"round(2147483647.4)", F_round, {2147483647.4}, 2147483647.0},
        {"floor(-1.5)", F_floor, {-1.5}, -2.0},
        {"ceil(-1.5)", F_ceil, {-1.5}, -1.0},
        {"abs(-3)", F_abs, {-3.0}, 3.0},
        {"frac(-1.25)", F_frac, {-1.25}, -0.25},
        {"frac(2.75)", F_frac, {2.75}, 0.75},
        {"sign(nan)", F_sign, {NAN}, -1.0},
        {"sign(-0)", F_sign, {-0.0}, 0.0},
        {"sign(-2)", F_sign, {-2.0}, -1.0},
        {"sign(0.1)", F_sign, {0.1}, 1.0},
        {"sqrt(6.25)", F_sqrt, {6.25}, 2.5},
        {"sqr(-3)", F_sqr, {-3.0}, 9.0},
        {"log2(8)", F_log2, {8.0}, 3.0},
        {"log10(1000)", F_log10, {1000.0}, 3.0},
        {"logn(2, 8)", F_logn, {2.0, 8.0}, 3.0},
        {"power(2, 10)", F_power, {2.0, 10.0}, 1024.0},
        {"ln(0)", F_ln, {0.0}, -INFINITY},
        {"degtorad(180)", F_degtorad, {180.0}, 3.1415927410125732},
        {"radtodeg(single pi)", F_radtodeg, {3.1415927410125732}, 180.0},
        {"mean()", F_mean, {}, 0.0},
        {"mean(1,2,3,4)", F_mean, {1, 2, 3, 4}, 2.5},
        {"median()", F_median, {}, 0.0},
        {"median(5,1,3,2)", F_median, {5, 1, 3, 2}, 3.0},
        {"median(9,1,5)", F_median, {9, 1, 5}, 5.0},
        {"clamp(5,10,0)", F_clamp, {5, 10, 0}, 0.0},
        {"clamp(5,0,10)", F_clamp, {5, 0, 10}, 5.0},
        {"clamp(-5,0,10)", F_clamp, {-5, 0, 10}, 0.0},
        {"lerp(0,10,1.5)", F_lerp, {0, 10, 1.5}, 15.0},
        {"dot_product(1,2,3,4)", F_dot_product, {1, 2, 3, 4}, 11.0},
        {"dot_product_3d(1,2,3,4,5,6)", F_dot_product_3d, {1, 2, 3, 4, 5, 6}, 32.0},
        {"dot_product_normalised(3,4,3,4)", F_dot_product_normalised, {3, 4, 3, 4}, 1.0},
        {"dot_product_normalised(1,0,0,1)", F_dot_product_normalised, {1, 0, 0, 1}, 0.0},
        {"dot_product_3d_normalised(0,0,2,0,0,-3)", F_dot_product_3d_normalised, {0, 0, 2, 0, 0, -3}, -1.0},
    });
    // A median over a NaN still answers one of its arguments.
    double m = CallReal(F_median, {NAN, 1, 2, NAN});
    // NaN has no place in an ordering, so which argument lands in the middle is not fixed; the
    // check asks only that the answer is one of those passed in.
    EXPECT_TRUE(std::isnan(m) || m == 1.0 || m == 2.0);
    // A zero vector divides by zero.
    EXPECT_FALSE(std::isfinite(CallReal(F_dot_product_normalised, {0, 0, 1, 1})));
}

// Expected values follow the single-precision steps (float narrowing at every
// named step); a double-precision computation gives different digits.
TEST(MathBuiltins, SinglePrecisionGeometry) {
    // Angles run counter-clockwise while y grows downwards, so a target below is at 270 and (3,4)
    // is at 360 - 53.13 = 306.87. For the same reason lengthdir_y is negative for 90 degrees. At
    // 90 degrees lengthdir_x must be exactly 0, although the cosine of a single-precision right
    // angle leaves a tiny remainder. Angle differences are brought into the range from -180 up to
    // but not including 180: 10 - 350 = -340 becomes 20, and a half turn gives -180 in both
    // directions.
    RunTable({
        {"point_direction down", F_point_direction, {0, 0, 0, 5}, 270.0},
        {"point_direction up", F_point_direction, {0, 0, 0, -5}, 90.0},
        {"point_direction same point", F_point_direction, {0, 0, 0, 0}, 0.0},
        {"point_direction left", F_point_direction, {0, 0, -1, 0}, 180.0},
        {"point_direction right", F_point_direction, {0, 0, 7, 0}, 0.0},
        {"point_direction(0,0,3,4)", F_point_direction, {0, 0, 3, 4}, 306.8699035644531},
        {"point_direction(0,0,3,-4)", F_point_direction, {0, 0, 3, -4}, 53.13010025024414},
        {"point_direction(1.5,2.5,-7.25,11.1)", F_point_direction, {1.5, 2.5, -7.25, 11.1}, 224.50466918945312},
        {"point_direction(0,0,-1,-0.0001)", F_point_direction, {0, 0, -1, -0.0001}, 179.9942626953125},
        {"point_distance(0,0,1,1)", F_point_distance, {0, 0, 1, 1}, 1.4142135381698608},
        {"point_distance(0.1,0.2,3.3,4.4)", F_point_distance, {0.1, 0.2, 3.3, 4.4}, 5.280151844024658},
        {"point_distance_3d", F_point_distance_3d, {1, 1, 1, 2, 3, 3}, 3.0},
        {"lengthdir_x(10,90)", F_lengthdir_x, {10, 90}, 0.0},
        {"lengthdir_y(10,90)", F_lengthdir_y, {10, 90}, -10.0},
        {"lengthdir_x(10,30)", F_lengthdir_x, {10, 30}, 8.660253524780273},
        {"lengthdir_y(10,30)", F_lengthdir_y, {10, 30}, -5.0},
        {"lengthdir_x(5,60) keeps 2.4999998", F_lengthdir_x, {5, 60}, 2.499999761581421},
        {"lengthdir_x(100,135)", F_lengthdir_x, {100, 135}, -70.71067810058594},
        {"lengthdir_y(3.3,200)", F_lengthdir_y, {3.3, 200}, 1.1286665201187134},
        {"angle_difference(10,350)", F_angle_difference, {10, 350}, 20.0},
        {"angle_difference(350,10)", F_angle_difference, {350, 10}, -20.0},
        {"angle_difference(0,180)", F_angle_difference, {0, 180}, -180.0},
        {"angle_difference(180,0)", F_angle_difference, {180, 0}, -180.0},
        {"angle_difference(10.3,350.1)", F_angle_difference, {10.3, 350.1}, 20.199981689453125},
        {"angle_difference(720.7,-1)", F_angle_difference, {720.7, -1}, 1.70001220703125},
    });
    // The Direct forms take plain numbers instead of argument slots. These three repeat rows of
    // the table above, so both routes must give the same single-precision result.
    EXPECT_EQ(PointDirectionDirect(0, 0, 3, 4), 306.8699035644531f);
    EXPECT_EQ(LengthdirXDirect(10, 90), 0.0f);
    EXPECT_EQ(LengthdirYDirect(10, 30), -5.0f);
    // Rounds towards negative infinity, where cutting off the fraction would give 0.
    EXPECT_EQ(FloorF(-0.5f), -1.0f);
    // Two goes into 7.5 three times, which leaves 7.5 - 6 = 1.5.
    EXPECT_EQ(FloatMod(7.5f, 2.0f), 1.5f);
}

TEST(MathBuiltins, SinglePrecisionTrigonometry) {
    // Pi rounded to single precision and widened again. The degree conversions expected below use
    // this value; M_PI would change their last digits.
    const double pi1 = 3.1415927410125732;
    // The computed expectations repeat the narrowing steps: degrees become radians in double, are
    // cut to float, go through the double-precision function and are cut to float again. For
    // darccos the arc cosine is narrowed before it is scaled to degrees and once more afterwards.
    // A sine very close to zero must come out as exactly 0, which is why 0.000001 does not return
    // itself. The arctan2 forms take y first, so (-1,0) points to -90.
    RunTable({
        {"sin(0.000001)", F_sin, {0.000001}, 0.0},
        {"sin(pi1)", F_sin, {pi1}, 0.0},
        {"cos(0)", F_cos, {0.0}, 1.0},
        {"dcos(90)", F_dcos, {90.0}, 0.0},
        {"dsin(90)", F_dsin, {90.0}, 1.0},
        {"dsin(30)", F_dsin, {30.0}, static_cast<double>(static_cast<float>(std::sin(static_cast<double>(
                                         static_cast<float>(30.0 * pi1 / 180.0)))))},
        {"dtan(45)", F_dtan, {45.0}, static_cast<double>(static_cast<float>(std::tan(static_cast<double>(
                                         static_cast<float>(45.0 * pi1 / 180.0)))))},
        {"darctan2(1,1)", F_darctan2, {1.0, 1.0}, 45.0},
        {"darctan2(-1,0)", F_darctan2, {-1.0, 0.0}, -90.0},
        {"arctan2(0,-1)", F_arctan2, {0.0, -1.0}, static_cast<double>(static_cast<float>(M_PI))},
        {"darcsin(1)", F_darcsin, {1.0}, 90.0},
        {"darccos(0.5)", F_darccos, {0.5}, static_cast<double>(static_cast<float>(
                                               static_cast<double>(static_cast<float>(std::acos(0.5))) * 180.0 / pi1))},
        {"arccos(1)", F_arccos, {1.0}, 0.0},
    });
    // The double nearest to half pi has a cosine of about 6e-17, so the exact 0 shows that tiny
    // results are flattened here too.
    EXPECT_EQ(CosDirect(M_PI / 2), 0.0);
    EXPECT_EQ(CosDirect(0.5), std::cos(0.5));  // double precision throughout
    EXPECT_EQ(AbsDirect(-2.25), 2.25);
}

TEST(MathBuiltins, DomainErrorsReportAndReturn) {
    struct Case {
        TBuiltinFunction function;
        double argument;
        const char* message;
    };
    // NaN counts as a failure for sqrt and gets the same text as a negative number. The degree
    // forms report under the radian names, so darcsin is expected to say arcsin.
    Case cases[] = {
        {F_sqrt, -1.0, "Cannot apply sqrt to negative number."},
        {F_sqrt, NAN, "Cannot apply sqrt to negative number."},
        {F_arcsin, 1.5, "Error in function arcsin()."},
        {F_darcsin, 2.0, "Error in function arcsin()."},
        {F_arccos, -1.01, "Error in function arccos()."},
        {F_darccos, 2.0, "Error in function arccos()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new capture for each row, so a message from the row before cannot satisfy this one.
        ErrorCapture errors;
        TypedValue arg = TypedValue_FromReal(c.argument);
        // Starts undefined, so the real 0 expected below must come from the failing call itself.
        TypedValue result = TypedValue_Undefined();
        c.function(result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.real, 0.0);
        EXPECT_TRUE(errors.Occurred());
        // A domain error is reported but must not be fatal, in the flag as well as in the text.
        EXPECT_FALSE(errors.Fatal());
        EXPECT_TRUE(errors.Shows(c.message)) << errors.Text();
        EXPECT_EQ(errors.Text().find("FATAL"), std::string::npos);
    }
    // A number the arcsin error leaves in the result stays as it was; arccos clears it.
    ErrorCapture errors;
    TypedValue arg = TypedValue_FromReal(3.0);
    // One slot passes through both failing calls, since 3 lies outside -1 to 1. The order matters:
    // arcsin has to run first, while the 8 is still there to be kept, and arccos then has to
    // replace it with 0.
    TypedValue result = TypedValue_FromReal(8.0);
    F_arcsin(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.real, 8.0);
    F_arccos(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.real, 0.0);
}

TEST(MathBuiltins, ExtremesReturnACopyOfTheWinningArgument) {
    {
        // With no arguments there is no winner to copy, and the answer is a real 0, not undefined.
        ArgList none{};
        Result r;
        Call(r, F_min, none);
        EXPECT_EQ(r.value.Kind(), VALUE_REAL);
        EXPECT_EQ(r.value.real, 0.0);
        Result s;
        Call(s, F_max, none);
        EXPECT_EQ(s.value.Kind(), VALUE_REAL);
        EXPECT_EQ(s.value.real, 0.0);
    }
    {
        // Ties keep the earlier argument: the int32 2 beats the later real 2.
        ArgList args{Real(5), Int32(2), Real(2)};
        Result r;
        Call(r, F_min, args);
        // Both twos are equal as numbers, so the kind is what tells which argument was copied.
        EXPECT_EQ(r.value.Kind(), VALUE_INT32);
        EXPECT_EQ(r.value.i32, 2);
    }
    {
        // Two to the 40th does not fit in 32 bits, so a copy that narrowed the winner would lose
        // its value as well as its kind.
        ArgList args{Real(5), Int64(1LL << 40), Real(7)};
        Result r;
        Call(r, F_max, args);
        EXPECT_EQ(r.value.Kind(), VALUE_INT64);
        EXPECT_EQ(r.value.i64, 1LL << 40);
    }
    {
        // A string that wins is the same text, shared.
        ArgList args{Real(9), Str("3"), Real(4)};
        Result r;
        Call(r, F_min3, args);
        ASSERT_EQ(r.value.Kind(), VALUE_STRING);
        // Compares pointers, not characters: a fresh string with the same text would fail.
        EXPECT_EQ(r.value.str, args[1].str);
        // One reference belongs to the argument and one to the result. Without the second,
        // releasing both would give up the same reference twice.
        EXPECT_EQ(args[1].str->refCount, 2);
    }
    {
        TypedValue a = TypedValue_FromReal(1), b = TypedValue_FromReal(-4), c = TypedValue_FromReal(3);
        // The Direct forms take an array of pointers, so the values need not lie next to each
        // other, and they answer through a returned pointer.
        TypedValue* pointers[] = {&a, &b, &c};
        TypedValue result = TypedValue_Undefined();
        EXPECT_EQ(MinDirect(&result, 3, pointers)->real, -4.0);
        EXPECT_EQ(MaxDirect(&result, 3, pointers)->real, 3.0);
    }
}

TEST(MathBuiltins, EpsilonSetAndGet) {
    // The epsilon is a global that other tests share, so it is put back at the end. The checks in
    // this test are EXPECT, which do not leave the function; a failing ASSERT would skip the
    // restore.
    const double saved = g_MathEpsilon;
    auto set = [](double e) {
        TypedValue arg = TypedValue_FromReal(e);
        TypedValue result = TypedValue_Undefined();
        F_math_set_epsilon(result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);  // no result
    };
    // Goes through CallReal, so each read also checks that the getter answers a real.
    auto get = []() { return CallReal(F_math_get_epsilon, {}); };

    set(0.001);
    EXPECT_EQ(get(), 0.001);
    set(0.0);
    // Zero is not stored as given: the setting becomes the smallest value, 1e-11.
    EXPECT_EQ(get(), 1e-11);
    set(1.0);
    set(-0.1);
    set(NAN);
    // After 1, -0.1 and NaN in turn the setting still reads 1e-11, so none of these requests
    // remains in force.
    EXPECT_EQ(get(), 1e-11);
    g_MathEpsilon = saved;
}

TEST(MathBuiltins, GroupRegistersEveryNameInOrder) {
    // The position in this list is the id the function must get in an empty registry, so a new
    // name belongs at the place where it is registered.
    const char* expected[] = {
        "is_bool", "is_real", "is_string", "is_array", "is_undefined", "is_int32", "is_int64", "is_ptr", "is_vec3",
        "is_vec4", "is_matrix", "array_length_1d", "array_length_2d", "array_height_2d", "array_get", "array_set",
        "array_set_pre", "array_set_post", "array_get_2D", "array_set_2D", "array_set_2D_pre", "array_set_2D_post",
        "random", "random_range", "irandom", "irandom_range", "random_use_old_version", "random_set_seed",
        "random_get_seed", "randomize", "abs", "round", "floor", "ceil", "sign", "frac", "sqrt", "sqr", "exp", "ln",
        "log2", "log10", "sin", "cos", "tan", "arcsin", "arccos", "arctan", "arctan2", "dsin", "dcos", "dtan",
        "darcsin", "darccos", "darctan", "darctan2", "degtorad", "radtodeg", "power", "logn", "min", "max", "min3",
        "max3", "mean", "median", "choose", "clamp", "lerp", "real", "string", "int64", "ptr", "string_format", "chr",
        "ansi_char", "ord", "string_length", "string_pos", "string_copy", "string_char_at", "string_ord_at",
        "string_byte_length", "string_byte_at", "string_set_byte_at", "string_delete", "string_insert",
        "string_lower", "string_upper", "string_repeat", "string_letters", "string_digits", "string_lettersdigits",
        "string_replace", "string_replace_all", "string_count", "point_distance", "point_direction", "lengthdir_x",
        "lengthdir_y", "point_distance_3d", "dot_product", "dot_product_normalised", "dot_product_3d",
        "dot_product_3d_normalised", "math_set_epsilon", "math_get_epsilon", "angle_difference"};
    // Stops the build when the list changes length, as a reminder that the count check and the
    // loop below use the same 108.
    static_assert(sizeof(expected) / sizeof(expected[0]) == 108);

    // Entries left from earlier would shift the ids, and index i would no longer match
    // expected[i].
    Function_Clear();
    InitMathFunctions();
    // An ASSERT, because the loop below asks for ids up to 107 and they must exist.
    ASSERT_EQ(Function_Count(), 108);
    for (int i = 0; i < 108; ++i) {
        const char* name = nullptr;
        TBuiltinFunction function = nullptr;
        Function_GetInfo(i, &name, &function, nullptr, nullptr);
        EXPECT_STREQ(name, expected[i]) << i;
        EXPECT_NE(function, nullptr) << expected[i];
    }
    // What a sampled entry must have been registered with. A count of -1 stands for a variable
    // number of arguments, and a null function means the pointer is not compared.
    struct Registered {
        const char* name;
        int32_t count;
        uint8_t flag;
        TBuiltinFunction function;
    };
    Registered spot[] = {
        {"min", -1, 0, F_min},           {"choose", -1, 0, nullptr},         {"clamp", 3, 1, F_clamp},
        {"lerp", 3, 1, F_lerp},          {"point_distance_3d", 6, 0, F_point_distance_3d},
        {"math_get_epsilon", 0, 0, F_math_get_epsilon},                     {"array_set_2D_post", 4, 0, F_array_set_2D_post},
        {"string_copy", 3, 0, nullptr},  {"random_get_seed", 0, 0, nullptr}, {"angle_difference", 2, 0, F_angle_difference},
    };
    for (const Registered& r : spot) {
        int32_t id = -1;
        // Leaves the test when the name is missing, so the id of -1 is not used for the lookup
        // below.
        ASSERT_TRUE(Function_Find(r.name, &id)) << r.name;
        // No row expects -9 or a flag of 9, so a field that the lookup does not fill in is
        // noticed.
        int32_t count = -9;
        uint8_t flag = 9;
        TBuiltinFunction function = nullptr;
        Function_GetInfo(id, nullptr, &function, &count, &flag);
        EXPECT_EQ(count, r.count) << r.name;
        EXPECT_EQ(flag, r.flag) << r.name;
        if (r.function) {
            EXPECT_EQ(function, r.function) << r.name;
        }
    }
    Function_Clear();
}

TEST(MathBuiltins, StartUpRegistersTheGroupsWithTheirConsoleTexts) {
    Function_Clear();
    // Start-up writes its progress to standard output, so the capture has to be in place before
    // the groups are registered.
    testing::internal::CaptureStdout();
    InitKSLFunctions();
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Math.."), std::string::npos) << output;
    // With fewer than five characters the unsigned subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(output.size(), 5u);
    EXPECT_EQ(output.substr(output.size() - 5), "Fini\n");
    int32_t first = -1, id = -1;
    EXPECT_TRUE(Function_Find("is_bool", &first));
    EXPECT_TRUE(Function_Find("point_direction", &id));
    // Counting is_bool as 0, point_direction is entry 97 of the list in the test above. The
    // difference is used because this group need not start at id 0.
    EXPECT_EQ(id - first, 97);  // its place in the group
    Function_Clear();
}

// Every row marked quiet on reals (in every group) is called over awkward
// reals in each place and with every count it takes: it must report nothing
// and keep no memory (the interpreter calls it without what an error needs).
TEST(MathBuiltins, RowsQuietOnRealsReportNothingForAnyReal) {
    Function_Clear();
    // Captured only to keep the start-up text out of the test output; the text is dropped.
    testing::internal::CaptureStdout();
    InitKSLFunctions();
    testing::internal::GetCapturedStdout();
    // Covers both zeros, a number too small for normal double precision (1e-320), values beyond
    // 32-bit integers (3e9), values beyond single precision (1e39), NaN and both infinities.
    const double awkward[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 2.0, 1e-320, 3e9, -3e9, 1e39, -1e300,
                              NAN, INFINITY, -INFINITY};
    std::vector<std::string> quiet;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        if (!Function_QuietOnReals(i)) continue;
        const char* name = nullptr;
        TBuiltinFunction function = nullptr;
        int32_t registered = 0;
        Function_GetInfo(i, &name, &function, &registered, nullptr);
        quiet.push_back(name);
        std::vector<int32_t> counts = {registered};
        // A negative count means any number of arguments, so the call is tried with none, with a
        // few and with six.
        if (registered < 0) counts = {0, 1, 2, 3, 6};
        for (const int32_t count : counts) {
            // Each awkward real at each place among plain ones, and all places alike.
            std::vector<std::vector<double>> tuples;
            // For three arguments the 15 values make 15 * (1 + 3) = 60 tuples. For none the inner
            // loop does not run, and 15 empty tuples remain.
            for (const double v : awkward) {
                tuples.push_back(std::vector<double>(static_cast<size_t>(count), v));
                for (int32_t at = 0; at < count; ++at) {
                    std::vector<double> t(static_cast<size_t>(count), 1.5);
                    t[static_cast<size_t>(at)] = v;
                    tuples.push_back(t);
                }
            }
            for (const std::vector<double>& t : tuples) {
                // Filled before the byte count is read, so that building the arguments cannot be
                // mistaken for memory the call keeps.
                std::vector<TypedValue> args;
                for (const double d : t) args.push_back(TypedValue_FromReal(d));
                // Measured once the capture has dropped the last error report, which an earlier test may
                // have left behind: only what the call itself keeps counts.
                ErrorCapture errors;
                const int64_t bytes = MemoryManager::BytesInUse();
                TypedValue result = TypedValue_FromReal(0.0);
                function(result, nullptr, nullptr, count, args.empty() ? nullptr : args.data());
                // Released before the second reading, so storage owned by the result itself does
                // not count as kept.
                TypedValue_Free(result);
                EXPECT_FALSE(errors.Occurred()) << name << " with " << count << ": " << errors.Text();
                EXPECT_EQ(MemoryManager::BytesInUse(), bytes) << name;
            }
        }
    }
    // The mark is where it pays and not where a real can fail.
    for (const char* name : {"abs", "floor", "sin", "min", "point_distance", "lengthdir_x"})
        EXPECT_NE(std::find(quiet.begin(), quiet.end(), name), quiet.end()) << name;
    // These must stay unmarked: a real can make sqrt, arcsin and darccos fail, as sqrt(-1) does,
    // and a marked function may not report anything.
    for (const char* name : {"sqrt", "arcsin", "darccos", "median", "random", "math_set_epsilon"})
        EXPECT_EQ(std::find(quiet.begin(), quiet.end(), name), quiet.end()) << name;
    Function_Clear();
}

}  // namespace
