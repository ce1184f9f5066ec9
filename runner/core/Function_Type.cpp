// The type-test built-ins of the "Math.." group. They answer reals 1 or 0 and
// compare the kind (the low 24 bits of the kind word): the marks that data
// structures keep in the upper bits never change what a value is.
#include "core/Function_Math.h"

#define TYPE_TEST(name, kindNumber)                                                                      \
    void F_##name(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {                 \
        result.kind = VALUE_REAL;                                                                       \
        result.real = args[0].Kind() == (kindNumber) ? 1.0 : 0.0;                                         \
    }

TYPE_TEST(is_real, VALUE_REAL)
TYPE_TEST(is_string, VALUE_STRING)
TYPE_TEST(is_array, VALUE_ARRAY)
TYPE_TEST(is_ptr, VALUE_PTR)
TYPE_TEST(is_vec3, VALUE_VEC3)
TYPE_TEST(is_undefined, VALUE_UNDEFINED)
TYPE_TEST(is_int32, VALUE_INT32)
TYPE_TEST(is_vec4, VALUE_VEC4)
TYPE_TEST(is_matrix, VALUE_MATRIX)
TYPE_TEST(is_int64, VALUE_INT64)
TYPE_TEST(is_bool, VALUE_BOOL)
