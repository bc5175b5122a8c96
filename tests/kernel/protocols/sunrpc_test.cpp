// Sun RPC messages: exact header bytes, reading requests with their credentials, and replies.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "connection.hh"
#include "object.hh"
#include "protocol_wire.hh"
#include "registry.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

void word(Bytes& out, tev_cardinal w) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<tev_byte>(w >> (8 * i)));
}

Bytes words(std::initializer_list<tev_cardinal> ws) {
  Bytes out;
  for (tev_cardinal w : ws) word(out, w);
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text(const std::string& s) {
  Bytes out = words({static_cast<tev_cardinal>(s.size())});
  out.insert(out.end(), s.begin(), s.end());
  while (out.size() % 4) out.push_back(0);
  return out;
}

struct Types {
  tev_Class plain = nullptr;      // methods 5 (no exceptions) and 6 (one exception)
  tev_Class singleton = nullptr;  // a native Sun RPC program
  Types() {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_AcquireMutex(tev_otmu);
    plain = tev_DefineObjectType("t.Calc", nullptr, "tev:calc-type", nullptr, false, false, nullptr,
                                 2, 0, nullptr, &err);
    tev_DefineMethod(plain, 0, "add", 5, false, false, 0, nullptr, &err);
    tev_Exception oops = tev_DefineException("t", "Oops", &err);
    tev_DefineMethod(plain, 1, "div", 6, false, false, 1, &oops, &err);
    singleton =
        tev_DefineObjectType("t.Native", nullptr, "tev:native-type", "sunrpc_2_0x20000099_3", false,
                             false, nullptr, 1, 0, nullptr, &err);
    tev_DefineMethod(singleton, 0, "ping", 1, false, false, 0, nullptr, &err);
    tev_ReleaseMutex(tev_otmu);
  }
};

const Types& types() {
  static Types t;
  return t;
}

tev_cardinal version_of(const char* unique_id) {
  return _tev_CRC32(unique_id, strlen(unique_id));
}

// A call on an in-memory connection, by default over Sun RPC.
struct Wire : tevt::ProtocolWire {
  explicit Wire(const char* pinfo = "sunrpc", Bytes input = {}, bool client_side = false)
      : ProtocolWire(pinfo, std::move(input), client_side) {}
};

TEST(SunRpc, VariantsAreFoundByNameAndBuiltOnce) {
  EXPECT_EQ(tevk::protocol_of_pinfo("SUNRPC_2_0x61a79_1"), tevk::protocol_of_pinfo("sunrpc"));
  EXPECT_EQ(tevk::protocol_of_pinfo("sun_2"), nullptr);
  tev_Protocol concurrent = tevk::protocol_of_pinfo("csunrpc_2_0x61a79_1");
  ASSERT_NE(concurrent, nullptr);
  EXPECT_NE(concurrent, tevk::protocol_of_pinfo("sunrpc"));
  EXPECT_TRUE(concurrent->pr_concurrent_requests);
  EXPECT_FALSE(tevk::protocol_of_pinfo("bsunrpc")->pr_concurrent_requests);
  EXPECT_FALSE(concurrent->pr_sizing_required);
}

TEST(SunRpc, AProtocolHandleNamesTheProgramAndVersion) {
  _tev_Object_s object{};
  object.ob_class = types().plain;
  for (auto [pinfo, prefix] : {std::pair{"sunrpc", ""}, {"csunrpc", "c"}, {"bcsunrpc", "bc"}}) {
    char* handle = tevk::protocol_of_pinfo(pinfo)->pr_form_protocol_handle(&object);
    EXPECT_EQ(std::string(handle), std::string(prefix) + "sunrpc_2_0x61a79_" +
                                       std::to_string(version_of("tev:calc-type")));
    tev_free(handle);
  }
  object.ob_class = types().singleton;
  char* handle = tevk::protocol_of_pinfo("sunrpc")->pr_form_protocol_handle(&object);
  EXPECT_STREQ(handle, "sunrpc_2_0x20000099_3");
  tev_free(handle);
}

TEST(SunRpc, RequestAndRepliesHaveTheirExactHeaders) {
  const tev_cardinal version = version_of("tev:calc-type");
  const Bytes no_auth = words({0, 0, 0, 0});
  const struct {
    const char* what;
    std::function<bool(Wire&, tev_Error*)> write;
    Bytes expected;
  } cases[] = {
      {"request",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 7;
         w.call.ca_introType = types().plain;
         w.call.ca_method = &types().plain->cl_methods[0];
         return w.protocol->pr_start_request(&w.call, 0, e);
       },
       words({7, 0, 2, 0x61A79, version, 5}) + no_auth},
      {"reply",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 7;
         return w.protocol->pr_begin_reply(&w.call, false, 0, e);
       },
       words({7, 1, 0, 0, 0, 0})},
      {"reply of a method with exceptions",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 8;
         return w.protocol->pr_begin_reply(&w.call, true, 0, e);
       },
       words({8, 1, 0, 0, 0, 0, 0})},
      {"user exception",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 9;
         return w.protocol->pr_begin_exception(&w.call, 2, 0, 0, e);
       },
       words({9, 1, 0, 0, 0, 0, 2})},
      {"protocol exception",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 10;
         return w.protocol->pr_begin_exception(&w.call, 0,
                                               tev_ProtocolException_NoSuchMethodOnClass, 0, e);
       },
       words({10, 1, 0, 0, 0, 3})},
  };
  for (const auto& c : cases) {
    Wire w("sunrpc", {}, std::string(c.what) == "request");
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(c.write(w, &err)) << c.what;
    EXPECT_EQ(w.written(), c.expected) << c.what;
  }
}

Bytes unix_credentials(tev_cardinal uid, const std::string& machine, Bytes gids) {
  Bytes body = words({12345}) + text(machine) + words({uid, 20}) + gids;
  return words({1, static_cast<tev_cardinal>(body.size())}) + body + words({0, 0});
}

TEST(SunRpc, ARequestFindsItsClassMethodAndCaller) {
  types();
  const tev_cardinal version = version_of("tev:calc-type");
  Wire w("sunrpc", words({42, 0, 2, 0x61A78, version, 6}) +
                       unix_credentials(70001, "wks", words({2, 4, 65536 + 24})));
  tev_Error err = TEV_INIT_NO_ERR;
  tev_cardinal type = 9, sn = 0;
  ASSERT_EQ(w.protocol->pr_read_header(&w.call, &type, &sn, &err), tev_ReadHeaderResult_Success);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(sn, 42u);
  ASSERT_TRUE(w.protocol->pr_interpret_request(&w.call, &err));
  EXPECT_EQ(w.call.ca_introType, types().plain);  // the old program number still finds it
  EXPECT_EQ(w.call.ca_method, &types().plain->cl_methods[1]);
  tev_IdentityInfo caller = tev_FindIdentity(w.call.ca_caller, &tev_SunRPCAuthUnixIdentity_s);
  ASSERT_NE(caller, nullptr);
  EXPECT_TRUE(caller->ii_owned);
  const auto* ids = static_cast<tev_SunRPCUnixCredentials*>(caller->ii_info);
  EXPECT_EQ(ids->uid, 70001 & 0xFFFF);
  EXPECT_STREQ(ids->machine_name, "wks");
  ASSERT_EQ(ids->gid_count, 2);
  EXPECT_EQ(ids->gids[1], 24);
}

TEST(SunRpc, UnknownProgramsAndProceduresSetTheProtocolException) {
  types();
  const tev_cardinal version = version_of("tev:calc-type");
  const struct {
    tev_cardinal program, version, procedure;
    tev_ProtocolException pe;
  } cases[] = {
      {0x61A79, version, 99, tev_ProtocolException_NoSuchMethodOnClass},
      {0x61A79, version + 1, 5, tev_ProtocolException_NoSuchClassAtServer},
      {0x20000099, 3, 7, tev_ProtocolException_NoSuchMethodOnClass},
  };
  for (const auto& c : cases) {
    Wire w("sunrpc", words({1, 0, 2, c.program, c.version, c.procedure, 0, 0, 0, 0}));
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal type = 0, sn = 0;
    w.protocol->pr_read_header(&w.call, &type, &sn, &err);
    EXPECT_FALSE(w.protocol->pr_interpret_request(&w.call, &err));
    EXPECT_EQ(err.type, tev_ErrorType_success);
    EXPECT_EQ(w.call.ca_pe, c.pe) << c.procedure;
  }
}

TEST(SunRpc, BadCredentialsFailTheRequestWithoutTrustingTheirCounts) {
  types();
  const tev_cardinal version = version_of("tev:calc-type");
  const Bytes header = words({1, 0, 2, 0x61A79, version, 5});
  const struct {
    const char* what;
    Bytes credentials;
    int type;
    tev_cardinal minor;
  } cases[] = {
      {"machine name over 255", unix_credentials(1, std::string(256, 'm'), words({0})),
       tev_ErrorType_marshal, 3},
      {"a billion gids that never come", unix_credentials(1, "m", words({1000000000, 1})),
       tev_ErrorType_marshal, 0},
      {"a huge opaque body", words({7, 0xFFFFFFF0}), tev_ErrorType_marshal, 0},
  };
  for (const auto& c : cases) {
    Wire w("sunrpc", header + c.credentials);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal type = 0, sn = 0;
    w.protocol->pr_read_header(&w.call, &type, &sn, &err);
    EXPECT_FALSE(w.protocol->pr_interpret_request(&w.call, &err)) << c.what;
    EXPECT_EQ(err.type, c.type) << c.what;
    EXPECT_EQ(err.members.words[0], c.minor) << c.what;
  }
}

TEST(SunRpc, RepliesMapToProtocolExceptions) {
  types();
  const struct {
    Bytes reply;
    int method;  // 0: no exceptions, 1: one
    tev_ProtocolException pe;
    tev_cardinal index;
  } cases[] = {
      {words({1, 1, 0, 0, 0, 0}), 0, tev_ProtocolException_Success, 0},
      {words({1, 1, 0, 0, 0, 0, 1}), 1, tev_ProtocolException_Success, 1},
      {words({1, 1, 0, 0, 0, 2}), 0, tev_ProtocolException_ClassVersionMismatch, 0},
      {words({1, 1, 0, 0, 0, 9}), 0, tev_ProtocolException_Unknown, 0},
      {words({1, 1, 1, 0, 2, 2}), 0, tev_ProtocolException_RequestRejected, 0},
      {words({1, 1, 3}), 0, tev_ProtocolException_Unknown, 0},
      {words({1, 1, 0, 1}) + text("verifier") + words({0}), 0, tev_ProtocolException_Success, 0},
  };
  for (const auto& c : cases) {
    Wire w("sunrpc", c.reply, true);
    w.call.ca_method = &types().plain->cl_methods[c.method];
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal type = 0, sn = 0, index = 99;
    ASSERT_EQ(w.protocol->pr_read_header(&w.call, &type, &sn, &err), tev_ReadHeaderResult_Success);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(w.protocol->pr_interpret_reply(&w.call, &index, &err), c.pe);
    if (c.pe == tev_ProtocolException_Success) {
      EXPECT_EQ(index, c.index);
    }
  }
}

}  // namespace
