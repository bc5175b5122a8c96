/*
 * Checks the C runtime's class lookup, string copies and interrupt handles within one process,
 * with no server. Most objects are built by hand from zeroed records and small method tables, so
 * each lookup has a known answer. One test instead defines a type through the kernel and finds it
 * again by name and by id.
 */
#include <gtest/gtest.h>

#include "tevchdrs.h"

namespace {

void first() {}
void second() {}
void inherited() {}

// Method blocks as generated code declares them.
struct TwoMethods {
  // The class must stay the first member, because lookup reads this struct through a cast to
  // _TEV_C_MethodBlock.
  tev_Class c;
  void (*methods[2])(void);
};
struct OneMethod {
  tev_Class c;
  void (*methods[1])(void);
};

// Lookup tells these records apart by address; own_type alone gets a name and an id, for the
// queries that return them.
_tev_Class_s own_type{};
_tev_Class_s super_type{};
_tev_Class_s other_type{};

TEST(Classes, FindMethodTakesTheEntryOfTheFirstBlockOfTheClass) {
  own_type.cl_name = const_cast<char*>("demo.Own");
  own_type.cl_uniqueId = const_cast<char*>("tev:own");
  TwoMethods own{&own_type, {first, second}};
  OneMethod super{&super_type, {inherited}};
  OneMethod shadow{&super_type, {first}};
  // The null entry ends the vector. super and shadow both belong to super_type, and super comes
  // first, so index 0 of that class gives inherited and not first.
  _TEV_C_MethodBlock* vector[] = {reinterpret_cast<_TEV_C_MethodBlock*>(&own),
                                  reinterpret_cast<_TEV_C_MethodBlock*>(&super),
                                  reinterpret_cast<_TEV_C_MethodBlock*>(&shadow), nullptr};
  TEV_C_Object object{vector, nullptr, nullptr, nullptr, nullptr};

  EXPECT_EQ(_TEV_C_FindMethod(&object, &own_type, 1), second);
  EXPECT_EQ(_TEV_C_FindMethod(&object, &super_type, 0), inherited);
  EXPECT_EQ(_TEV_C_FindMethod(&object, &other_type, 0), nullptr);
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(&object), &own_type);
  EXPECT_STREQ(TEV_C_ClassName(&object), "demo.Own");
  EXPECT_STREQ(TEV_C_ClassID(&object), "tev:own");
}

TEST(Classes, ObjectsWithoutATypeHaveNoClass) {
  // Its method vector is null, so there is no first block to take a class from.
  TEV_C_Object untyped{};
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(nullptr), nullptr);
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(&untyped), nullptr);
  EXPECT_EQ(TEV_C_ClassName(nullptr), nullptr);
  EXPECT_EQ(TEV_C_ClassID(&untyped), nullptr);
  EXPECT_EQ(_TEV_C_FindMethod(&untyped, &own_type, 0), nullptr);
}

TEST(Classes, ClassesAreFoundByNameAndIdOnceDefined) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Mutex otmu = tev_GetOTMutex();
  // The mutex is held for the definition and released before the checks, since a failing ASSERT
  // returns from the test and would leave it locked.
  tev_AcquireMutex(otmu);
  tev_Class type = tev_DefineObjectType("demo.Found", "", "tev:found-type", nullptr, tev_FALSE,
                                        tev_FALSE, nullptr, 0, 0, nullptr, &err);
  tev_ReleaseMutex(otmu);
  ASSERT_FALSE(TEV_ERRNOK(err));
  EXPECT_EQ(TEV_C_FindTEVClassByTypeName("demo.Found"), type);
  EXPECT_EQ(TEV_C_FindTEVClassByTypeID("tev:found-type"), type);
  EXPECT_EQ(TEV_C_FindTEVClassByTypeID("tev:nothing"), nullptr);
}

TEST(Strings, StrdupCopiesAndKeepsNull) {
  char* copy = TEV_C_Strdup("sbh");
  EXPECT_STREQ(copy, "sbh");
  CORBA_free(copy);
  EXPECT_EQ(TEV_C_Strdup(nullptr), nullptr);
}

TEST(InterruptHandles, CallsAreAddedInFrontAndRemovedByIdentity) {
  TEV_C_InterruptHandle handle = TEV_C_NewInterruptHandle();
  ASSERT_NE(handle, nullptr);
  tev_Call_s calls[3]{};
  for (tev_Call_s& call : calls) ASSERT_TRUE(_TEV_C_AddCallToInterruptHandle(&call, handle));
  // Adding in front leaves the order 2, 1, 0. Removing 1 takes a call from the middle, the repeat
  // finds nothing and must change nothing, then 2 goes from the front and 0 is the last one left.
  _TEV_C_RemoveCallFromInterruptHandle(&calls[1], handle);
  _TEV_C_RemoveCallFromInterruptHandle(&calls[1], handle);
  _TEV_C_RemoveCallFromInterruptHandle(&calls[2], handle);
  _TEV_C_RemoveCallFromInterruptHandle(&calls[0], handle);
  EXPECT_EQ(handle->calls, nullptr);

  TEV_C_Object object{};
  TEV_C_SetObjectInterruptHandle(&object, handle);
  // A null object is accepted and has no effect.
  TEV_C_SetObjectInterruptHandle(nullptr, handle);
  EXPECT_EQ(object.interruptHandle, handle);
  tev_free(handle);
}

}  // namespace
