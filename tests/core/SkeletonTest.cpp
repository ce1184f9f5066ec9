/*
 * Switches only a value's kind tag and checks that this makes it owning.
 */
#include <gtest/gtest.h>
#include "core/TypedValue.h"
TEST(Skeleton, ValueLayout) {
    TypedValue v = TypedValue_FromReal(2.5);
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_FALSE(TypedValue_IsOwningKind(v));
    v.kind = VALUE_VEC3;
    EXPECT_TRUE(TypedValue_IsOwningKind(v));
}
