// Brantle messages and values: class numbering, exact header bytes, the reading of requests
// and replies, and the encoding of each value kind.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/captured_output.hh"
#include "brantle.hh"
#include "connection.hh"
#include "object.hh"
#include "protocol_wire.hh"
#include "registry.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

// Big-endian units: each value of n bytes.
Bytes be(std::initializer_list<std::pair<uint64_t, int>> fields) {
  Bytes out;
  for (auto [value, n] : fields)
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<tev_byte>(value >> (8 * i)));
  return out;
}

Bytes shorts(std::initializer_list<tev_cardinal> values) {
  Bytes out;
  for (tev_cardinal v : values)
    out.push_back(static_cast<tev_byte>(v >> 8)), out.push_back(v & 0xFF);
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

tev_cardinal crc_of(const char* id) {
  return _tev_CRC32(id, std::strlen(id));
}

struct Types {
  tev_Class calc = nullptr;      // methods 5 and 6
  tev_Class optional = nullptr;  // may travel as NIL
  Types() {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_AcquireMutex(tev_otmu);
    calc = tev_DefineObjectType("b.Calc", nullptr, "tev:brantle-calc", nullptr, false, false,
                                nullptr, 2, 0, nullptr, &err);
    tev_DefineMethod(calc, 0, "add", 5, false, false, 0, nullptr, &err);
    tev_Exception oops = tev_DefineException("b", "Oops", &err);
    tev_DefineMethod(calc, 1, "div", 6, false, false, 1, &oops, &err);
    optional = tev_DefineObjectType("b.Maybe", nullptr, "tev:brantle-maybe", nullptr, true, false,
                                    nullptr, 0, 0, nullptr, &err);
    tev_ReleaseMutex(tev_otmu);
  }
};

const Types& types() {
  static Types t;
  return t;
}

tev_Class singleton(const char* id, const char* pinfo) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class type =
      tev_DefineObjectType(id, nullptr, id, pinfo, false, false, nullptr, 0, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  return type;
}

// A call on an in-memory connection over brantle.
struct Wire : tevt::ProtocolWire {
  explicit Wire(Bytes input = {}, bool client_side = false)
      : ProtocolWire("brantle", std::move(input), client_side) {}
};

TEST(Brantle, ClassesAreNumberedFromTheirIdsOrTheirSingletonText) {
  tevtest::capture_diagnostics();
  tev_Protocol protocol = tevk::protocol_of_pinfo("BRANTLE_0x110000_1");
  ASSERT_EQ(protocol, tevk::protocol_of_pinfo("brantle"));
  EXPECT_FALSE(protocol->pr_concurrent_requests);
  _tev_Object_s object{};
  object.ob_class = types().calc;
  const tev_cardinal c = crc_of("tev:brantle-calc");
  char expected[64];
  std::snprintf(expected, sizeof expected, "brantle_0x%x_%u", (c >> 16) | 0x110000, c & 0xFFFF);
  char* handle = protocol->pr_form_protocol_handle(&object);
  EXPECT_STREQ(handle, expected);
  tev_free(handle);

  const struct {
    const char* pinfo;
    const char* handle;  // NULL: no brantle information
    bool diagnostic;
  } cases[] = {
      {"brantle_0x110005_3", "brantle_0x110005_3", false},
      {"brantle_0x110005", nullptr, true},
      {"brantle_0_3", nullptr, true},
      {"brantle_0x110005_0", nullptr, true},
      {"brantle_0x110006_0x10000", nullptr, true},  // would travel as version 0
      {"sunrpc_2_0x1_1", nullptr, false},
  };
  int n = 0;
  for (const auto& k : cases) {
    tevtest::captured_output().clear();
    object.ob_class = singleton(("b:single-" + std::to_string(n++)).c_str(), k.pinfo);
    handle = protocol->pr_form_protocol_handle(&object);
    EXPECT_STREQ(handle ? handle : "(none)", k.handle ? k.handle : "(none)") << k.pinfo;
    tev_free(handle);
    EXPECT_EQ(tevtest::captured_output().find("Couldn't determine Brantle program number") !=
                  std::string::npos,
              k.diagnostic)
        << k.pinfo;
  }
}

TEST(Brantle, HeadersHaveTheirExactBytes) {
  const tev_cardinal c = crc_of("tev:brantle-calc");
  const tev_cardinal program = (c >> 16) | 0x110000, version = c & 0xFFFF;
  const struct {
    const char* what;
    std::function<bool(Wire&, tev_Error*)> write;
    Bytes expected;
  } cases[] = {
      {"request",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 0x12345;  // past 65,535 calls: the low 16 bits travel
         w.call.ca_introType = types().calc;
         w.call.ca_method = &types().calc->cl_methods[1];
         return w.protocol->pr_start_request(&w.call, 0, e);
       },
       shorts({0, 0x2345}) + be({{program, 4}}) + shorts({version, 6})},
      {"reply",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 7;
         return w.protocol->pr_begin_reply(&w.call, true, 0, e);
       },
       shorts({2, 7})},
      {"user exception",
       [](Wire& w, tev_Error* e) {
         w.call.ca_SN = 9;
         return w.protocol->pr_begin_exception(&w.call, 2, 0, 0, e);
       },
       shorts({3, 9, 2})},
  };
  for (const auto& k : cases) {
    Wire w({}, std::string(k.what) == "request");
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(k.write(w, &err)) << k.what;
    EXPECT_EQ(w.written(), k.expected) << k.what;
  }
}

TEST(Brantle, ProtocolExceptionsArriveAsThemselvesOrAsUnknown) {
  types();
  const tev_ProtocolException sent[] = {
      tev_ProtocolException_NoSuchClassAtServer, tev_ProtocolException_ClassVersionMismatch,
      tev_ProtocolException_NoSuchMethodOnClass, tev_ProtocolException_GarbageArguments,
      tev_ProtocolException_RequestRejected,     tev_ProtocolException_RequestTimeout};
  for (tev_ProtocolException pe : sent) {
    Wire server;
    tev_Error err = TEV_INIT_NO_ERR;
    server.call.ca_SN = 4;
    ASSERT_TRUE(server.protocol->pr_begin_exception(&server.call, 0, pe, 0, &err));
    const Bytes bytes = server.written();

    Wire client(bytes, true);
    client.call.ca_SN = 4;
    tev_cardinal reply = 0, sn = 0, index = 9;
    ASSERT_EQ(client.read_header(&reply, &sn), tev_ReadHeaderResult_Success);
    EXPECT_EQ(reply, 1u);
    EXPECT_EQ(sn, 4u);
    const tev_ProtocolException got =
        client.protocol->pr_interpret_reply(&client.call, &index, &err);
    EXPECT_EQ(got,
              pe <= tev_ProtocolException_GarbageArguments ? pe : tev_ProtocolException_Unknown)
        << pe;
    EXPECT_FALSE(TEV_ERRNOK(err));
  }
}

TEST(Brantle, RepliesAreReadByPacketTypeAndMatchedOnTheLow16Bits) {
  types();
  const struct {
    Bytes message;
    tev_ProtocolException pe;
    tev_cardinal index;
  } cases[] = {
      {shorts({2, 0x2345}), tev_ProtocolException_Success, 0},
      {shorts({3, 0x2345, 1}), tev_ProtocolException_Success, 1},
      {shorts({3, 0x2345}), tev_ProtocolException_KernelError, 0},  // no index
      {shorts({1, 0x2345, 1, 1, 3}), tev_ProtocolException_ClassVersionMismatch, 0},
      {shorts({1, 0x2345, 1}), tev_ProtocolException_KernelError, 0},  // no version words
      {shorts({1, 0x2345, 9}), tev_ProtocolException_Unknown, 0},
      {shorts({7, 0x2345}), tev_ProtocolException_Unknown, 0},
  };
  for (const auto& k : cases) {
    Wire w(k.message, true);
    w.call.ca_SN = 0x12345;
    w.call.ca_method = &types().calc->cl_methods[1];
    tev_cardinal reply = 0, sn = 0, index = 0;
    ASSERT_EQ(w.read_header(&reply, &sn), tev_ReadHeaderResult_Success);
    EXPECT_EQ(sn, 0x12345u);
    tev_Error err = TEV_INIT_NO_ERR;
    EXPECT_EQ(w.protocol->pr_interpret_reply(&w.call, &index, &err), k.pe) << k.message.size();
    EXPECT_EQ(index, k.index);
    tev_FreeErrp(&err);
  }
  Wire short_header(Bytes{0, 2, 0}, true);
  tev_cardinal reply = 0, sn = 0;
  EXPECT_EQ(short_header.read_header(&reply, &sn), tev_ReadHeaderResult_Error);
}

TEST(Brantle, ARequestFindsItsClassAndMethodOrSetsTheProtocolException) {
  tevtest::capture_diagnostics();
  types();
  const tev_cardinal c = crc_of("tev:brantle-calc");
  const tev_cardinal program = (c >> 16) | 0x110000, version = c & 0xFFFF;
  const struct {
    tev_cardinal program, version, method;
    tev_ProtocolException pe;  // Success: found
  } cases[] = {
      {program, version, 6, tev_ProtocolException_Success},
      {program, version, 99, tev_ProtocolException_NoSuchMethodOnClass},
      {program, version ^ 1, 5, tev_ProtocolException_NoSuchClassAtServer},
  };
  for (const auto& k : cases) {
    Wire w(shorts({0, 31}) + be({{k.program, 4}}) + shorts({k.version, k.method}));
    tev_cardinal reply = 9, sn = 0;
    ASSERT_EQ(w.read_header(&reply, &sn), tev_ReadHeaderResult_Success);
    EXPECT_EQ(reply, 0u);
    EXPECT_EQ(sn, 31u);
    w.call.ca_SN = sn;
    tev_Error err = TEV_INIT_NO_ERR;
    const bool found = w.protocol->pr_interpret_request(&w.call, &err);
    EXPECT_FALSE(TEV_ERRNOK(err));
    EXPECT_EQ(found, k.pe == tev_ProtocolException_Success) << k.method;
    if (found) {
      EXPECT_EQ(w.call.ca_introType, types().calc);
      EXPECT_EQ(w.call.ca_method, &types().calc->cl_methods[1]);
    } else {
      EXPECT_EQ(w.call.ca_pe, k.pe);
    }
  }
  EXPECT_NE(tevtest::captured_output().find("Couldn't find class for program number"),
            std::string::npos);
}

// ---- values

struct Case {
  const char* what;
  std::function<void(tev_Protocol, tev_Call, tev_Error*)> write;
  Bytes expected;
  std::function<void(tev_Protocol, tev_Call, tev_Error*)> read_back;  // expects what was written
};

TEST(Brantle, ValuesTakeTheirExactBytesAndReadBack) {
  const Case cases[] = {
      {"byte",
       [](auto p, auto c, auto e) { p->pr_output_byte(c, 0xAB, e); },
       {0, 0xAB},
       [](auto p, auto c, auto e) {
         tev_byte b = 0;
         p->pr_input_byte(c, &b, e);
         EXPECT_EQ(b, 0xAB);
       }},
      {"short integer",
       [](auto p, auto c, auto e) { p->pr_output_short_integer(c, -2, e); },
       {0xFF, 0xFE},
       [](auto p, auto c, auto e) {
         tev_shortinteger v = 0;
         p->pr_input_short_integer(c, &v, e);
         EXPECT_EQ(v, -2);
       }},
      {"integer", [](auto p, auto c, auto e) { p->pr_output_integer(c, -2, e); },
       be({{0xFFFFFFFE, 4}}),
       [](auto p, auto c, auto e) {
         tev_integer v = 0;
         p->pr_input_integer(c, &v, e);
         EXPECT_EQ(v, -2);
       }},
      {"long integer",
       [](auto p, auto c, auto e) { p->pr_output_long_integer(c, -0x100000002LL, e); },
       be({{0xFFFFFFFE, 4}, {0xFFFFFFFE, 4}}),
       [](auto p, auto c, auto e) {
         tev_longinteger v = 0;
         p->pr_input_long_integer(c, &v, e);
         EXPECT_EQ(v, -0x100000002LL);
       }},
      {"real", [](auto p, auto c, auto e) { p->pr_output_real(c, 1.0, e); },
       be({{0x3FF0000000000000ULL, 8}}),
       [](auto p, auto c, auto e) {
         tev_real v = 0;
         p->pr_input_real(c, &v, e);
         EXPECT_EQ(v, 1.0);
       }},
      {"enum",
       [](auto p, auto c, auto e) { p->pr_output_enum(c, 3, e); },
       {0, 3},
       [](auto p, auto c, auto e) {
         tev_shortcardinal v = 0;
         p->pr_input_enum(c, &v, e);
         EXPECT_EQ(v, 3);
       }},
      {"bounded string",
       [](auto p, auto c, auto e) { p->pr_output_string(c, "abc", 3, 10, e); },
       {0, 3, 'a', 'b', 'c', 0},
       [](auto p, auto c, auto e) {
         char* s = nullptr;
         tev_cardinal n = 0;
         p->pr_input_string(c, &s, &n, 10, e);
         EXPECT_STREQ(s, "abc");
         EXPECT_EQ(n, 3u);
         tev_free(s);
       }},
      {"unbounded string",
       [](auto p, auto c, auto e) { p->pr_output_string(c, "abc", 3, 0, e); },
       {0, 0, 0, 3, 'a', 'b', 'c', 0},
       [](auto p, auto c, auto e) {
         char* s = nullptr;
         tev_cardinal n = 0;
         p->pr_input_string(c, &s, &n, 0, e);
         EXPECT_STREQ(s, "abc");
         tev_free(s);
       }},
      {"empty string",
       [](auto p, auto c, auto e) { p->pr_output_string(c, "", 0, 10, e); },
       {0, 0},
       [](auto p, auto c, auto e) {
         char* s = nullptr;
         tev_cardinal n = 9;
         p->pr_input_string(c, &s, &n, 10, e);
         EXPECT_STREQ(s, "");
         EXPECT_EQ(n, 0u);
         tev_free(s);
       }},
      {"bytes with a large limit",
       [](auto p, auto c, auto e) {
         const tev_byte b[] = {1, 2};
         p->pr_output_bytes(c, b, 2, 0x10000, e);
       },
       {0, 0, 0, 2, 1, 2},
       [](auto p, auto c, auto e) {
         tev_byte* b = nullptr;
         tev_cardinal n = 0;
         p->pr_input_bytes(c, &b, &n, 0x10000, e);
         ASSERT_EQ(n, 2u);
         EXPECT_EQ(b[1], 2);
         tev_free(b);
       }},
      {"opaque",
       [](auto p, auto c, auto e) {
         p->pr_output_opaque(c, reinterpret_cast<const tev_byte*>("xyz"), 3, e);
       },
       {'x', 'y', 'z', 0},
       [](auto p, auto c, auto e) {
         tev_byte buffer[3] = {};
         tev_byte* into = buffer;
         p->pr_input_opaque(c, &into, 3, e);
         EXPECT_EQ(std::memcmp(buffer, "xyz", 3), 0);
       }},
      {"sequence counts",
       [](auto p, auto c, auto e) {
         p->pr_output_sequence(c, 2, 5, e);
         p->pr_output_sequence(c, 2, 0, e);
       },
       {0, 2, 0, 0, 0, 2},
       [](auto p, auto c, auto e) {
         tev_cardinal a = 0, b = 0;
         p->pr_input_sequence(c, &a, 5, e);
         p->pr_input_sequence(c, &b, 0, e);
         EXPECT_EQ(a + b, 4u);
       }},
      {"nil object reference",
       [](auto p, auto c, auto e) {
         p->pr_output_object_id(c, nullptr, false, types().optional, e);
       },
       {0, 0},
       [](auto p, auto c, auto e) {
         tev_Object o = reinterpret_cast<tev_Object>(&o);
         p->pr_input_object_id(c, &o, false, types().optional, e);
         EXPECT_EQ(o, nullptr);
       }},
      {"union",
       [](auto p, auto c, auto e) { p->pr_output_union(c, 0xFFFF, 4, e); },
       {0xFF, 0xFF},
       [](auto p, auto c, auto e) {
         tev_cardinal d = 0;
         p->pr_input_union(c, &d, 4, e);
         EXPECT_EQ(d, 0xFFFFu);
       }},
      // A signed discriminator's -1 arrives sign-extended.
      {"negative union discriminant",
       [](auto p, auto c, auto e) { p->pr_output_union(c, 0xFFFFFFFF, 2, e); },
       {0xFF, 0xFF},
       [](auto p, auto c, auto e) {
         tev_cardinal d = 0;
         p->pr_input_union(c, &d, 2, e);
         EXPECT_EQ(static_cast<tev_shortinteger>(d), -1);
       }},
  };
  for (const auto& k : cases) {
    Wire w;
    tev_Error err = TEV_INIT_NO_ERR;
    w.call.ca_transport->tr_class->tc_begin_message(w.call.ca_transport, false, &err);
    k.write(w.protocol, &w.call, &err);
    ASSERT_FALSE(TEV_ERRNOK(err)) << k.what;
    const Bytes bytes = w.written();
    EXPECT_EQ(bytes, k.expected) << k.what;

    Wire r(bytes);
    tev_cardinal reply = 0, sn = 0;
    r.call.ca_transport->tr_class->tc_begin_message(r.call.ca_transport, true, &err);
    k.read_back(r.protocol, &r.call, &err);
    EXPECT_FALSE(TEV_ERRNOK(err)) << k.what;
    (void)reply, (void)sn;
  }
}

TEST(Brantle, ValuesThatCannotTravelAreRefused) {
  tev_Protocol p = tevk::protocol_of_pinfo("brantle");
  tev_Call_s call{};
  tev_Error err = TEV_INIT_NO_ERR;
  // Sizes: the string limit, and the prefix chosen by the declared limit.
  EXPECT_EQ(p->pr_size_of_string(&call, "abc", 3, 10, &err), 6u);
  EXPECT_EQ(p->pr_size_of_string(&call, "abc", 3, 0, &err), 8u);
  const std::string big(100001, 'x');
  p->pr_size_of_string(&call, big.c_str(), 100001, 0, &err);
  EXPECT_EQ(err.type, tev_ErrorType_imp_limit);
  EXPECT_EQ(err.members.imp_limit.minor, 0u);
  tev_FreeErrp(&err);

  Wire w;
  w.call.ca_transport->tr_class->tc_begin_message(w.call.ca_transport, false, &err);
  p->pr_output_union(&w.call, 0x10001, 4, &err);  // would arrive as discriminant 1
  EXPECT_TRUE(TEV_ERRNOK(err));
  tev_FreeErrp(&err);
  EXPECT_TRUE(w.written().empty());

  const struct {
    const char* what;
    Bytes input;
    tev_cardinal limit;
    int type;
    tev_cardinal minor;
  } inputs[] = {
      {"over the declared limit", {0, 11}, 10, tev_ErrorType_marshal, 3},
      {"a length that never comes", be({{0xFFFFFFFF, 4}, {0x41, 1}}), 0, tev_ErrorType_marshal, 0},
  };
  for (const auto& k : inputs) {
    Wire r(k.input);
    r.call.ca_transport->tr_class->tc_begin_message(r.call.ca_transport, true, &err);
    char* s = nullptr;
    tev_cardinal n = 0;
    p->pr_input_string(&r.call, &s, &n, k.limit, &err);
    EXPECT_EQ(err.type, k.type) << k.what;
    EXPECT_EQ(err.members.words[0], k.minor) << k.what;
    tev_free(s);
    tev_FreeErrp(&err);
  }
}

}  // namespace
