// What the generated modules of kinds.tdf and base.tdf leave in the kernel once loaded: their
// object types under their names, subtyping through the supertype ids the generator wrote, the
// methods with their flags and exceptions, and a stub procedure in every method record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base.hh"
#include "kinds.hh"

namespace {

// Looks up each type both by name and by unique id and compares record pointers, so a second
// record registered under the same name or id fails here even if its contents match.
TEST(Registration, EveryTypeIsTheKernelsUnderItsNameAndHasAStubForEachMethod) {
  // The table is local to the test, so its class pointers are read when the test runs, after
  // static initialisation. At namespace scope they could be copied while still null, since C++
  // sets no order between translation units.
  const struct {
    const char* name;
    tev_Class record;
    tev_cardinal methods;
  } types[] = {
      {"base.Root", base_T_Root::TEVClassRecord, 1},
      {"kinds.Base", kinds_T_Base::TEVClassRecord, 1},
      {"kinds.Left", kinds_T_Left::TEVClassRecord, 1},
      {"kinds.Right", kinds_T_Right::TEVClassRecord, 1},
      {"kinds.Everything", kinds_T_Everything::TEVClassRecord, 14},
      {"kinds.Imported", kinds_T_Imported::TEVClassRecord, 1},
      {"kinds.Lone", kinds_T_Lone::TEVClassRecord, 1},
      {"kinds.Ping", kinds_T_Ping::TEVClassRecord, 1},
      {"kinds.Pong", kinds_T_Pong::TEVClassRecord, 1},
  };
  for (const auto& t : types) {
    // An ASSERT because the lines below dereference the record; a failure leaves the whole test,
    // so later types go unchecked.
    ASSERT_NE(t.record, nullptr) << t.name;
    EXPECT_EQ(tev_FindClassFromName(t.name), t.record) << t.name;
    EXPECT_EQ(tev_FindClassFromID(t.record->cl_uniqueId), t.record) << t.name;
    tev_Error err = tev_success_err;
    EXPECT_TRUE(tev_ObjectTypeDefined(t.record, &err)) << t.name;
    // The count must agree before the loop uses it as its bound: for kinds.Everything, n runs from
    // 0 to 13.
    ASSERT_EQ(t.record->cl_methodCount, t.methods) << t.name;
    for (tev_cardinal n = 0; n < t.methods; ++n) {
      tev_Method m = tev_MethodNOfClass(t.record, n);
      EXPECT_NE(tev_GetMethodStubProc(m), nullptr) << t.name << " " << tev_NameOfMethod(m);
      // Going from record to id and back must give the same record; two methods of a class that
      // shared an id would fail for one of them.
      EXPECT_EQ(tev_FindMethodByID(t.record, tev_IDOfMethod(m)), m) << t.name << " " << n;
    }
  }
  EXPECT_STREQ(kinds_T_Lone::TEVClassRecord->cl_singleton, "sunrpc_2_0x3_1");
  EXPECT_EQ(kinds_T_Base::TEVClassRecord->cl_singleton, nullptr);
}

// The false rows matter as much as the true ones: siblings (Left and Right), a reversed pair (Base
// under Everything) and types of separate trees (Imported and Base) must not be related.
TEST(Registration, SupertypesNamedByIdAreTheKernelsSupertypes) {
  const struct {
    tev_Class type;
    tev_Class supertype;
    bool is;
  } cases[] = {
      {kinds_T_Everything::TEVClassRecord, kinds_T_Left::TEVClassRecord, true},
      {kinds_T_Everything::TEVClassRecord, kinds_T_Right::TEVClassRecord, true},
      {kinds_T_Everything::TEVClassRecord, kinds_T_Base::TEVClassRecord, true},
      {kinds_T_Imported::TEVClassRecord, base_T_Root::TEVClassRecord, true},
      {kinds_T_Left::TEVClassRecord, kinds_T_Right::TEVClassRecord, false},
      {kinds_T_Base::TEVClassRecord, kinds_T_Everything::TEVClassRecord, false},
      {kinds_T_Imported::TEVClassRecord, kinds_T_Base::TEVClassRecord, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tev_IsSubObjectType(c.type, c.supertype) != 0, c.is)
        << c.type->cl_name << " of " << c.supertype->cl_name;
}

// Searches the class's own methods by name.
tev_Method method_named(tev_Class type, const std::string& name) {
  // The first match wins; a name the class lacks gives null, which the caller has to check.
  for (tev_cardinal n = 0; n < type->cl_methodCount; ++n)
    if (name == tev_NameOfMethod(tev_MethodNOfClass(type, n))) return tev_MethodNOfClass(type, n);
  return nullptr;
}

// Expected exceptions are listed in declaration order, since they are compared by position.
// Imported's swap mixes exceptions of both modules.
TEST(Registration, MethodsCarryTheirFlagsAndTheExceptionsOfTheirOwnInterfaces) {
  const struct {
    tev_Class type;
    const char* method;
    bool cacheable;
    bool asynchronous;
    std::vector<tev_Exception> exceptions;
  } cases[] = {
      {kinds_T_Everything::TEVClassRecord, "answer", true, false, {}},
      {kinds_T_Everything::TEVClassRecord, "poke", false, true, {}},
      {kinds_T_Everything::TEVClassRecord, "ins", false, false, {kinds_E_Gone}},
      {kinds_T_Everything::TEVClassRecord,
       "objects",
       false,
       false,
       {kinds_E_Colored, kinds_E_Listed, kinds_E_Pointed, kinds_E_Maybe}},
      {kinds_T_Imported::TEVClassRecord, "swap", false, false, {base_E_Refused, kinds_E_Gone}},
      {base_T_Root::TEVClassRecord, "name", false, false, {base_E_Refused}},
  };
  for (const auto& c : cases) {
    tev_Method m = method_named(c.type, c.method);
    ASSERT_NE(m, nullptr) << c.method;
    tev_boolean cacheable = 0, asynchronous = 0;
    // Only the two flags are received; null stands in the other output positions.
    tev_DataOfMethod(m, nullptr, nullptr, &cacheable, &asynchronous, nullptr, nullptr, nullptr);
    EXPECT_EQ(cacheable != 0, c.cacheable) << c.method;
    EXPECT_EQ(asynchronous != 0, c.asynchronous) << c.method;
    ASSERT_EQ(tev_ExceptionCountOfMethod(m), c.exceptions.size()) << c.method;
    for (size_t i = 0; i < c.exceptions.size(); ++i) {
      // Checked apart from the equality below, which would also hold if the variable and the
      // kernel's entry were both null.
      EXPECT_NE(c.exceptions[i], nullptr) << c.method << " " << i;
      // The kernel numbers a method's exceptions from 1, so i = 0 asks for exception 1 and the
      // four of objects are 1 to 4.
      EXPECT_EQ(tev_ExceptionOfMethod(m, static_cast<tev_cardinal>(i + 1)), c.exceptions[i])
          << c.method << " " << i;
    }
  }
  // Above, exceptions are compared as pointers; here it is their text that counts, built as
  // "tev:", interface, dot and name.
  EXPECT_STREQ(base_E_Refused, "tev:base.Refused");
  EXPECT_STREQ(kinds_E_Gone, "tev:kinds.Gone");
}

}  // namespace
