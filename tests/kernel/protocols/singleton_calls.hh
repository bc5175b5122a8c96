#pragma once

// What the tests of the protocols that name their target object in every request share.

#include <gtest/gtest.h>

#include "tevkern.h"

namespace tevt {

// Starts a call to a singleton on server, of a type of its own named type_id. A protocol that
// names its target in every request has none to name: the request is refused with bad_param
// minor 8 before it is sent.
inline void expect_singleton_call_refused(tev_Server server, const char* type_id,
                                          tev_cardinal serial) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class only = tev_DefineObjectType("t.Only", nullptr, type_id, "sunrpc_2_0x3_1", false, false,
                                        nullptr, 1, 0, nullptr, &err);
  tev_DefineMethod(only, 0, "count", 1, true, false, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  ASSERT_EQ(err.type, tev_ErrorType_success);

  tev_Call_s call;
  tev_Connection fresh = nullptr;
  ASSERT_TRUE(
      tev_StartCall(&call, server, only, &only->cl_methods[0], serial, nullptr, &fresh, &err));
  EXPECT_FALSE(tev_StartRequest(&call, 0, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 8U);
  tev_FreeErrp(&err);
  tev_FinishCall(&call, &err);
  tev_FreeErrp(&err);
}

}  // namespace tevt
