// The protocol registry and the shape of the protocol record.

#include <gtest/gtest.h>

#include <cstddef>

#include "registry.hh"
#include "tevkern.h"

namespace {

tev_Protocol_s first_record{}, second_record{};
tev_Protocol first() {
  return &first_record;
}
tev_Protocol second() {
  return &second_record;
}

TEST(ProtocolRegistry, NamesMatchWithoutCaseUpToTheFirstUnderscore) {
  ASSERT_EQ(tev_RegisterProtocol("demo", first, false).type, tev_ErrorType_success);
  ASSERT_EQ(tev_RegisterProtocol("cdemo", second, false).type, tev_ErrorType_success);
  EXPECT_EQ(tevk::protocol_of_pinfo("DEMO_2_0x61a79_1"), &first_record);
  EXPECT_EQ(tevk::protocol_of_pinfo("demo"), &first_record);
  EXPECT_EQ(tevk::protocol_of_pinfo("cdemo_1"), &second_record);
  EXPECT_EQ(tevk::protocol_of_pinfo("dem_1"), nullptr);
  EXPECT_EQ(tevk::protocol_of_pinfo(nullptr), nullptr);
  EXPECT_EQ(tevk::protocol_of_pinfo(std::string(1000, 'd').c_str()), nullptr);

  tev_Error err = tev_RegisterProtocol("demo", second, false);
  ASSERT_EQ(err.type, tev_ErrorType_ProtocolAlreadyRegistered);
  EXPECT_STREQ(err.members.ProtocolAlreadyRegistered.name, "demo");
  EXPECT_EQ(tev_RegisterProtocol("demo", second, true).type, tev_ErrorType_success);
  EXPECT_EQ(tevk::protocol_of_pinfo("demo"), &second_record);
}

TEST(ProtocolRegistry, TheTableHoldsTen) {
  static const char* const names[] = {"p0", "p1", "p2", "p3", "p4", "p5",
                                      "p6", "p7", "p8", "p9", "p10"};
  tev_Error err = tev_success_err;
  int registered = 0;
  for (const char* name : names) {
    err = tev_RegisterProtocol(name, first, false);
    if (err.type != tev_ErrorType_success) break;
    ++registered;
  }
  EXPECT_EQ(err.type, tev_ErrorType_MaxCountExceeded);
  EXPECT_EQ(err.members.MaxCountExceeded.limit, 10u);
  EXPECT_LE(registered, 10);
}

// A protocol written elsewhere fills the record by its slot numbers: one word per slot, the
// value kinds three apiece from slot 26, the constructed kinds from slot 92.
TEST(ProtocolRecord, EverySlotIsAWordInItsPlace) {
  struct Slot {
    size_t offset, word;
  };
  const Slot slots[] = {
      {offsetof(tev_Protocol_s, pr_concurrent_requests), 0},
      {offsetof(tev_Protocol_s, pr_sizing_required), 1},
      {offsetof(tev_Protocol_s, pr_form_protocol_handle), 2},
      {offsetof(tev_Protocol_s, pr_finish_call), 25},
      {offsetof(tev_Protocol_s, pr_output_optional), 26},
      {offsetof(tev_Protocol_s, pr_output_enum), 26 + 3 * 14},
      {offsetof(tev_Protocol_s, pr_output_object_id), 26 + 3 * 21},
      {offsetof(tev_Protocol_s, pr_output_sequence), 92},
      {offsetof(tev_Protocol_s, pr_size_of_union), 109},
  };
  for (const Slot& slot : slots) EXPECT_EQ(slot.offset, slot.word * sizeof(void*));
  EXPECT_EQ(sizeof(tev_Protocol_s), 110 * sizeof(void*));
}

// A protocol that leaves an object-reference slot empty crashes the first call whose
// arguments carry an object, which is every call on an ordinary object through the C stubs.
TEST(ProtocolRegistry, EveryBuiltInProtocolEncodesObjectReferences) {
  for (const char* name : {"sunrpc", "brantle", "iiop", "http"}) {
    SCOPED_TRACE(name);
    tev_Protocol p = tevk::protocol_of_pinfo(name);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->pr_output_object_id, nullptr);
    EXPECT_NE(p->pr_input_object_id, nullptr);
    if (p->pr_sizing_required) {
      EXPECT_NE(p->pr_size_of_object_id, nullptr);
    }
  }
}

}  // namespace
