// Generated C of the interface with every kind, linked with the real C runtime and included by a
// C++ program as it stands (its header declares C linkage itself).

#include <gtest/gtest.h>

#include "kinds.h"

namespace {

struct Generated : testing::Test {
  CORBA_Environment env{};

  static void SetUpTestSuite() {
    // An assertion in the binder ends the test rather than sleeping.
    tev_SetAssertionFailureAction(3);
    tev_SetCheckFailureAction(3);
    tev_SetMemFailureAction(3);
    kinds__Initialize();
  }
};

TEST_F(Generated, ExceptionsWithoutAndWithScalarValuesBindAndFree) {
  kinds__BindExceptionValue(&env, ex_kinds_Plain);
  EXPECT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(env.returnCode, ex_kinds_Plain);
  EXPECT_EQ(env.ptr, nullptr);
  CORBA_exception_free(&env);

  kinds__BindExceptionValue(&env, ex_kinds_Count, CORBA_long{-7});
  EXPECT_EQ(env.returnCode, ex_kinds_Count);
  ASSERT_NE(env.ptr, nullptr);
  EXPECT_EQ(*static_cast<CORBA_long*>(env.ptr), -7);
  CORBA_exception_free(&env);
  EXPECT_EQ(env.ptr, nullptr);

  kinds__BindExceptionValue(&env, ex_kinds_Hue, kinds_blue);
  ASSERT_NE(env.ptr, nullptr);
  EXPECT_EQ(*static_cast<kinds_Colour*>(env.ptr), kinds_blue);
  CORBA_exception_free(&env);
}

TEST_F(Generated, ARecordValueIsCopiedAndFreedWithItsContents) {
  kinds_Cell cell{};
  cell._int = 12;
  cell.label = const_cast<char*>("copied");
  kinds__BindExceptionValue(&env, ex_kinds_Detail, &cell);
  ASSERT_NE(env.ptr, nullptr);
  ASSERT_NE(env.ptr, static_cast<void*>(&cell));
  EXPECT_EQ(static_cast<kinds_Cell*>(env.ptr)->_int, 12);
  // The value holds the caller's pointers; clear them so that freeing it frees only the block.
  static_cast<kinds_Cell*>(env.ptr)->label = nullptr;
  CORBA_exception_free(&env);
  EXPECT_EQ(env.ptr, nullptr);
}

TEST_F(Generated, AnObjectValueIsTheObjectItselfAndIsNotFreed) {
  static TEV_C_Object object{};  // freeing a static record would be caught by the sanitizers
  kinds__BindExceptionValue(&env, ex_kinds_Culprit, static_cast<kinds_Base>(&object));
  EXPECT_EQ(env.returnCode, ex_kinds_Culprit);
  EXPECT_EQ(env.ptr, static_cast<void*>(&object));
  EXPECT_EQ(env.freeRoutine, &_TEV_C_FreeObjectValue);
  CORBA_exception_free(&env);
  EXPECT_EQ(env.ptr, nullptr);
}

}  // namespace
