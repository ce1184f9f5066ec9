// The "Math.." group of built-ins: arithmetic, trigonometry, plane geometry,
// the comparison epsilon, and the type-test, conversion and array built-ins.
// The random and string built-ins of the group live in Function_Random.h and
// Function_String.h; InitMathFunctions registers the whole group.
#pragma once

#include <cstdint>

#include "core/Function.h"

#define MATH_BUILTIN(name) void F_##name(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args)

// Arithmetic and trigonometry.
MATH_BUILTIN(abs);
MATH_BUILTIN(round);
MATH_BUILTIN(floor);
MATH_BUILTIN(ceil);
MATH_BUILTIN(sign);
MATH_BUILTIN(frac);
MATH_BUILTIN(sqrt);
MATH_BUILTIN(sqr);
MATH_BUILTIN(exp);
MATH_BUILTIN(ln);
MATH_BUILTIN(log2);
MATH_BUILTIN(log10);
MATH_BUILTIN(sin);
MATH_BUILTIN(cos);
MATH_BUILTIN(tan);
MATH_BUILTIN(arcsin);
MATH_BUILTIN(arccos);
MATH_BUILTIN(arctan);
MATH_BUILTIN(arctan2);
MATH_BUILTIN(dsin);
MATH_BUILTIN(dcos);
MATH_BUILTIN(dtan);
MATH_BUILTIN(darcsin);
MATH_BUILTIN(darccos);
MATH_BUILTIN(darctan);
MATH_BUILTIN(darctan2);
MATH_BUILTIN(degtorad);
MATH_BUILTIN(radtodeg);
MATH_BUILTIN(power);
MATH_BUILTIN(logn);
MATH_BUILTIN(min);
MATH_BUILTIN(max);
MATH_BUILTIN(min3);
MATH_BUILTIN(max3);
MATH_BUILTIN(mean);
MATH_BUILTIN(median);
MATH_BUILTIN(clamp);
MATH_BUILTIN(lerp);

// Points and vectors.
MATH_BUILTIN(point_distance);
MATH_BUILTIN(point_distance_3d);
MATH_BUILTIN(point_direction);
MATH_BUILTIN(lengthdir_x);
MATH_BUILTIN(lengthdir_y);
MATH_BUILTIN(dot_product);
MATH_BUILTIN(dot_product_3d);
MATH_BUILTIN(dot_product_normalised);
MATH_BUILTIN(dot_product_3d_normalised);
MATH_BUILTIN(angle_difference);

// The comparison epsilon.
MATH_BUILTIN(math_set_epsilon);
MATH_BUILTIN(math_get_epsilon);

// Type tests and conversions.
MATH_BUILTIN(is_bool);
MATH_BUILTIN(is_real);
MATH_BUILTIN(is_string);
MATH_BUILTIN(is_array);
MATH_BUILTIN(is_undefined);
MATH_BUILTIN(is_int32);
MATH_BUILTIN(is_int64);
MATH_BUILTIN(is_ptr);
MATH_BUILTIN(is_vec3);
MATH_BUILTIN(is_vec4);
MATH_BUILTIN(is_matrix);
MATH_BUILTIN(real);
MATH_BUILTIN(string);
MATH_BUILTIN(int64);
MATH_BUILTIN(ptr);

// Arrays.
MATH_BUILTIN(array_length_1d);
MATH_BUILTIN(array_length_2d);
MATH_BUILTIN(array_height_2d);
MATH_BUILTIN(array_get);
MATH_BUILTIN(array_set);
MATH_BUILTIN(array_set_pre);
MATH_BUILTIN(array_set_post);
MATH_BUILTIN(array_get_2D);
MATH_BUILTIN(array_set_2D);
MATH_BUILTIN(array_set_2D_pre);
MATH_BUILTIN(array_set_2D_post);

#undef MATH_BUILTIN

// Direct forms called by compiled game code with unpacked arguments.
double AbsDirect(double x);
double CosDirect(double x);
float PointDirectionDirect(float x1, float y1, float x2, float y2);
float LengthdirXDirect(float length, float direction);
float LengthdirYDirect(float length, float direction);
TypedValue* MinDirect(TypedValue* result, int count, TypedValue** args);
TypedValue* MaxDirect(TypedValue* result, int count, TypedValue** args);

// Single-precision helpers for the layer, drawing and audio code.
float FloorF(float x);
float FloatMod(float a, float b);

// A new memory-manager text holding the value's text, sized exactly; the caller frees it.
char* TypedValue_ToNewText(const TypedValue& value);

// Registers the whole "Math.." group in its fixed order.
void InitMathFunctions();
