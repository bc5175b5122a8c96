// Type strings and the choice of the most specific known type; stubs too old to register.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tevkern.h"
#include "type_strings.hh"
#include "types.hh"

namespace {

tev_Class define(const char* id, std::vector<const char*> supers) {
  std::vector<char*> ids;
  for (const char* s : supers) ids.push_back(const_cast<char*>(s));
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class type = tev_DefineObjectType(id, nullptr, id, nullptr, false, false, nullptr, 0,
                                        static_cast<tev_cardinal>(ids.size()), ids.data(), &err);
  tev_ReleaseMutex(tev_otmu);
  return type;
}

std::string type_string(tev_Class type) {
  char* text = tevk::type_string_of(type);
  std::string out = text;
  tev_free(text);
  return out;
}

TEST(TypeStrings, ASharedSupertypeIsWrittenInFullOnce) {
  tev_Class a = define("A", {});
  define("B", {"A"});
  define("C", {"A"});
  tev_Class d = define("D", {"B", "C"});
  EXPECT_EQ(type_string(d), "D(B(A),C(A))");
  EXPECT_EQ(type_string(a), "A");
  EXPECT_EQ(type_string(d), "D(B(A),C(A))");  // the visited marks start afresh
}

TEST(TypeStrings, TheMostSpecificKnownTypeIsChosen) {
  tev_Class k1 = define("K1", {});
  tev_Class k2 = define("K2", {"K1"});
  define("K3", {});
  const struct {
    const char* text;
    tev_Class expected;
  } cases[] = {
      {"K2(K1)", k2},          // a known top id
      {"U1(K1)", k1},          // an unknown top, one known supertype
      {"U2(K2(K1),K1)", k2},   // the subtype rather than its supertype
      {"U3(K1,K3)", nullptr},  // two unrelated known types
      {"U4(U5)", nullptr},     // nothing known
      {"U1(K1)", k1},          // the first answer, again
      {"U6(K1", nullptr},      // malformed: no class, no hang
      {"U1(K3)", nullptr},     // disagrees with what was said of U1
      {"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(tevk::class_of_type_string(c.text), c.expected) << c.text;
  EXPECT_EQ(tevk::learned_class_of_id("U1"), k1);
  EXPECT_EQ(tevk::learned_class_of_id("never-met"), nullptr);
}

TEST(TypeStrings, AClassRegisteredUnderAnIdAlreadyMetInATypeStringFailsAnAssertion) {
  define("K4", {});
  EXPECT_EQ(tevk::class_of_type_string("U7(K4)"), define("K4", {}));
  EXPECT_EXIT(
      {
        tev_SetAssertionFailureAction(70);
        define("U7", {"K4"});
      },
      testing::ExitedWithCode(70), "Registering object type U7 U7 previously considered unknown");
}

// Stubs of a generator so old that a type's singleton field holds the marker 1 end the program
// when the type registers or its Sun RPC program number is looked up; both ask the same check.
TEST(OutdatedStubs, ATypeWhoseSingletonIsTheMarkerOneEndsTheProgram) {
  _tev_Class_s outdated{};
  outdated.cl_name = const_cast<char*>("Old");
  outdated.cl_singleton = reinterpret_cast<char*>(1);
  EXPECT_EXIT(tevk::refuse_outdated_stubs(&outdated), testing::ExitedWithCode(1),
              "Stubs for type \"Old\" were generated\nby a pre-1.6.4-p8 stubber");
  _tev_Class_s current{};
  current.cl_singleton = const_cast<char*>("sunrpc_2_0x20000123_1");
  tevk::refuse_outdated_stubs(&current);  // returns
}

}  // namespace
