// Object types, methods and exceptions.

#include <gtest/gtest.h>

#include <string>

#include "tevkern.h"

namespace {

// Defines a type under tev_otmu, as generated code does.
tev_Class define(const char* name, const char* id, std::initializer_list<const char*> supers,
                 tev_Error* err, const char* brand = nullptr, bool optional = false,
                 tev_cardinal methods = 0) {
  std::vector<char*> ids;
  for (const char* s : supers) ids.push_back(const_cast<char*>(s));
  tev_AcquireMutex(tev_otmu);
  tev_Class type = tev_DefineObjectType(name, brand, id, nullptr, optional, false, nullptr, methods,
                                        static_cast<tev_cardinal>(ids.size()), ids.data(), err);
  tev_ReleaseMutex(tev_otmu);
  return type;
}

tev_Method define_method(tev_Class type, tev_cardinal index, const char* name, tev_cardinal id,
                         std::vector<tev_Exception> exceptions, tev_Error* err) {
  tev_AcquireMutex(tev_otmu);
  tev_Method method =
      tev_DefineMethod(type, index, name, id, false, false,
                       static_cast<tev_cardinal>(exceptions.size()), exceptions.data(), err);
  tev_ReleaseMutex(tev_otmu);
  return method;
}

void expect_internal(const tev_Error& err, tev_cardinal minor) {
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, minor);
}

TEST(ObjectTypes, RedefinitionMustAgreeInAllButTheOptionalFlag) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Class type = define("t.A", "tev:a", {}, &err);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(define("t.A", "tev:a", {}, &err), type);
  EXPECT_EQ(define("t.A", "tev:a", {}, &err, nullptr, true), type);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(define("t.A", "tev:a", {}, &err, ""), nullptr);
  expect_internal(err, 24);
  EXPECT_EQ(define("t.A2", "tev:a", {}, &err), nullptr);
  expect_internal(err, 24);
  EXPECT_EQ(tev_FindClassFromName("t.A"), type);
  EXPECT_EQ(tev_FindClassFromID("tev:a"), type);
  EXPECT_EQ(tev_FindClassFromName("tev.Object"), tev_rootClass);
  EXPECT_EQ(tev_FindClassFromID("tev:root-object-type"), tev_rootClass);
}

TEST(ObjectTypes, LookupsByIdInAnyOrderAnswerEachIdItsOwnClass) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Class x = define("t.X", "tev:x", {}, &err);
  tev_Class xy = define("t.XY", "tev:xy", {}, &err);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(xy, nullptr);
  // Repeats, alternation, and ids that differ from the one just found only at their end.
  const struct {
    const char* id;
    tev_Class expected;
  } lookups[] = {{"tev:x", x},      {"tev:x", x},
                 {"tev:xy", xy},    {"tev:x", x},
                 {"tev:", nullptr}, {"tev:xyz", nullptr},
                 {"tev:xy", xy},    {"tev:root-object-type", tev_rootClass},
                 {"tev:x", x}};
  for (const auto& lookup : lookups)
    EXPECT_EQ(tev_FindClassFromID(lookup.id), lookup.expected) << lookup.id;
  EXPECT_EQ(tev_FindClassFromID(nullptr), nullptr);
}

TEST(ObjectTypes, SupertypesLinkInWhateverOrderTheyRegister) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Class sub = define("t.Sub", "tev:sub", {"tev:base", "tev:other", "tev:base"}, &err);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->cl_sclses[0], nullptr);
  tev_Class base = define("t.Base", "tev:base", {}, &err);
  EXPECT_EQ(sub->cl_sclses[0], base);
  EXPECT_EQ(sub->cl_sclses[2], nullptr);  // one waiting id fills only its first position
  EXPECT_TRUE(tev_IsSubObjectType(sub, base));
  EXPECT_FALSE(tev_IsSubObjectType(base, sub));

  tev_Class other = define("t.Other", "tev:other", {"tev:top"}, &err);
  tev_Class top = define("t.Top", "tev:top", {}, &err);
  EXPECT_TRUE(tev_IsSubObjectType(sub, top));  // depth first through t.Other
  for (tev_Class type : {sub, base, other, top, tev_rootClass})
    EXPECT_TRUE(tev_IsSubObjectType(type, tev_rootClass));
  EXPECT_FALSE(tev_IsSubObjectType(tev_rootClass, top));
  EXPECT_TRUE(tev_IsSubObjectType(tev_rootClass, tev_rootClass));
}

TEST(Methods, SlotsAreDefinedOnceAndFoundByIdRootFirst) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Exception oops = tev_DefineException("t", "Oops", &err);
  tev_Exception worse = tev_DefineException("t", "Worse", &err);
  tev_Class base = define("t.MBase", "tev:mbase", {}, &err, nullptr, false, 1);
  tev_Class sub = define("t.MSub", "tev:msub", {"tev:mbase"}, &err, nullptr, false, 2);
  ASSERT_NE(define_method(base, 0, "inherited", 7, {}, &err), nullptr);
  tev_Method m = define_method(sub, 0, "m", 1, {oops, worse}, &err);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(tev_ObjectTypeDefined(sub, &err));
  expect_internal(err, 25);
  EXPECT_EQ(define_method(sub, 1, "n", 2, {nullptr}, &err), nullptr);
  expect_internal(err, 25);
  ASSERT_NE(define_method(sub, 1, "n", 2, {}, &err), nullptr);
  EXPECT_TRUE(tev_ObjectTypeDefined(sub, &err));

  EXPECT_EQ(define_method(sub, 0, "m", 1, {oops, worse}, &err), m);
  EXPECT_EQ(define_method(sub, 0, "m", 1, {oops}, &err), nullptr);
  expect_internal(err, 24);

  EXPECT_EQ(tev_ExceptionOfMethod(m, 0), nullptr);
  EXPECT_EQ(tev_ExceptionOfMethod(m, 1), oops);
  EXPECT_EQ(tev_ExceptionOfMethod(m, 2), worse);
  EXPECT_EQ(tev_ExceptionOfMethod(m, 3), nullptr);

  EXPECT_STREQ(tev_NameOfMethod(tev_FindMethodByID(sub, 0xff84)), "TEVPing");
  EXPECT_EQ(tev_FindMethodByID(sub, 1), m);
  EXPECT_EQ(tev_FindMethodByID(sub, 7), nullptr);  // supertypes are not searched
  EXPECT_EQ(tev_MethodNOfClass(sub, 2), nullptr);
  EXPECT_EQ(tev_IDOfMethod(nullptr), 0u);
}

TEST(Exceptions, OnePointerPerInterfaceAndName) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Exception e = tev_DefineException("Bank", "Overdrawn", &err);
  EXPECT_STREQ(e, "tev:Bank.Overdrawn");
  EXPECT_EQ(tev_DefineException("Bank", "Overdrawn", &err), e);
  EXPECT_NE(tev_DefineException("Shop", "Overdrawn", &err), e);
  tev_Exception bare = tev_DefineException(nullptr, "IDL:x/Y:1.0", &err);
  EXPECT_STREQ(bare, "IDL:x/Y:1.0");
  EXPECT_EQ(tev_DefineException(nullptr, "IDL:x/Y:1.0", &err), bare);
}

TEST(ObjectTypes, TheGcCallbackTypeRegistersOnFirstUse) {
  tev_Class gc = tev_GetGcCallbackClass();
  EXPECT_STREQ(gc->cl_name, "tev.GCCallback");
  EXPECT_EQ(tev_FindClassFromID("tev:gc-callback-class"), gc);
  EXPECT_EQ(tev_GetGcCallbackClass(), gc);
}

}  // namespace
