// IORs and iiop: URLs: the exact octets of our IORs, reading them back into objects, foreign
// objects from other ORBs' IORs, and malformed text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encapsulation.hh"
#include "ior.hh"
#include "objects.hh"
#include "servers.hh"
#include "tevkern.h"

namespace {

using Bytes = std::vector<tev_byte>;

// CDR octets written by hand: little-endian, aligned from the first octet.
struct Cdr {
  Bytes b;
  Cdr& octet(tev_byte v) {
    b.push_back(v);
    return *this;
  }
  Cdr& align(size_t n) {
    while (b.size() % n) b.push_back(0);
    return *this;
  }
  Cdr& u16(uint16_t v) {
    align(2);
    return octet(static_cast<tev_byte>(v)).octet(static_cast<tev_byte>(v >> 8));
  }
  Cdr& u32(uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) octet(static_cast<tev_byte>(v >> (8 * i)));
    return *this;
  }
  Cdr& raw(const void* data, size_t n) {
    const auto* p = static_cast<const tev_byte*>(data);
    b.insert(b.end(), p, p + n);
    return *this;
  }
  Cdr& string(const std::string& s) {
    return u32(static_cast<uint32_t>(s.size() + 1)).raw(s.c_str(), s.size() + 1);
  }
  Cdr& octets(const Bytes& o) {
    return u32(static_cast<uint32_t>(o.size())).raw(o.data(), o.size());
  }
};

std::string hex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (tev_byte v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

Bytes iiop_body(tev_byte minor, const std::string& host, uint16_t port, const Bytes& key) {
  return Cdr().octet(1).octet(1).octet(minor).string(host).u16(port).octets(key).b;
}

tev_Class define(const char* name, const char* id) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class type =
      tev_DefineObjectType(name, nullptr, id, nullptr, false, false, nullptr, 0, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  return type;
}

tev_Port iiop_port(tev_Server server, tev_Error* err) {
  std::string element = "tcp_127.0.0.1_0";
  char* tinfo[] = {element.data(), nullptr};
  return tev_CreatePort(server, "iiop_1_0_1", tinfo, nullptr, err);
}

// The port that the system chose, from the last element of the port's contact info.
unsigned long port_of_sbh(const std::string& sbh) {
  return std::stoul(sbh.substr(sbh.rfind('_') + 1));
}

struct Parsed {
  bool ok = false;
  std::string ih, sid, mstid, cinfo;
  tev_Error err = TEV_INIT_NO_ERR;
};

Parsed parse(const std::string& text) {
  Parsed r;
  char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
  tev_cardinal length = 0;
  r.ok = tev_ParseSBH(text.c_str(), &ih, &sid, &mstid, &cinfo, &length, &r.err);
  if (ih) r.ih = ih;
  if (sid) r.sid = sid;
  if (mstid) r.mstid = mstid;
  if (cinfo) r.cinfo.assign(cinfo, length);
  tev_free(ih);
  tev_free(sid);
  tev_free(mstid);
  return r;
}

TEST(Ior, OurObjectHasItsOwnProfileFirstThenAnIiopProfileWithItsKey) {
  static char sid[] = "s";
  tev_Class type = define("t.T", "t");
  tev_Server server = tev_CreateTrueServer(sid, nullptr, tev_RegisterLanguage("test"));
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_NE(iiop_port(server, &err), nullptr) << err.type;
  int lso = 0;
  tev_EnterServer(server, type);
  tev_Object object = tev_FindOrCreateTrueObject("o", server, type, &lso);
  const std::string sbh = tev_SBHOfObject(object);
  char* text = tev_IOROfObject(object, &err);
  tev_ExitServer(server, type);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(sbh.substr(0, 22), "tev:s/o;t;iiop_1_0_1@t");

  const Bytes own = Cdr().octet(1).octet(1).octet(0).string(sbh).b;
  EXPECT_EQ(own.size(), sbh.size() + 9);
  const Bytes key = {'t', 'e', 'v', 0, 't', 0, 's', 0, 'o', 0};
  const Bytes iiop = iiop_body(0, "127.0.0.1", static_cast<uint16_t>(port_of_sbh(sbh)), key);
  const Bytes expected =
      Cdr().octet(1).string("t").u32(2).u32(0x54455600).octets(own).u32(0).octets(iiop).b;
  EXPECT_EQ(std::string(text), "IOR:" + hex(expected));
  EXPECT_EQ(std::string(text).substr(0, 20), "IOR:0100000002000000");

  // Read back, the IOR names the same object through its own profile.
  const Parsed back = parse(text);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.ih, "o");
  EXPECT_EQ(back.sid, "s");
  EXPECT_EQ(back.mstid, "t");
  EXPECT_EQ(back.cinfo, sbh.substr(sbh.find("iiop_")));
  EXPECT_EQ(tev_ObjectOfSBH(text, type, &err), object);
  tev_ExitServer(server, type);

  // With only its IIOP profile (as another ORB might pass it on), the key still names it.
  const std::string iiop_only =
      "ior:" + hex(Cdr().octet(1).string("t").u32(1).u32(0).octets(iiop).b);
  const Parsed by_key = parse(iiop_only);
  ASSERT_TRUE(by_key.ok);
  EXPECT_EQ(by_key.ih, "o");
  EXPECT_EQ(by_key.sid, "s");
  EXPECT_EQ(by_key.cinfo, "iiop_1_0_1@tcp_127.0.0.1_" + std::to_string(port_of_sbh(sbh)));
  tev_free(text);

  // The cached IOR goes with its object.
  const size_t cached = tevk::iiop::cached_ior_count();
  ASSERT_GT(cached, 0u);
  tev_EnterServer(server, type);
  tev_SetLSO(object, type, nullptr, tev_RegisterLanguage("test"));
  tev_ExitServer(server, type);
  EXPECT_EQ(tevk::iiop::cached_ior_count(), cached - 1);
}

TEST(Ior, AForeignObjectKeepsItsKeyAndItsIiopProfileWhateverItsMinorVersion) {
  tev_Class type = define("t.Foreign", "IDL:Foreign:1.0");
  const Bytes key = {0x00, 0x4F, 0xFF, 'k'};
  const Bytes body = iiop_body(2, "127.0.0.1", 4242, key);
  // Big-endian, as another ORB may write it: the reader follows the first octet.
  Bytes big = {0, 0, 0, 0, 0, 0, 0, 16};
  const std::string id = "IDL:Foreign:1.0";
  big.insert(big.end(), id.begin(), id.end());
  big.push_back(0);
  big.insert(big.end(), {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, static_cast<tev_byte>(body.size())});
  big.insert(big.end(), body.begin(), body.end());
  const std::string text = "IOR:" + hex(big);

  const Parsed parsed = parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.err.type;
  EXPECT_EQ(parsed.ih, "$");
  EXPECT_EQ(parsed.sid, "CORBA:004FFF6B");
  EXPECT_EQ(parsed.mstid, "");
  EXPECT_EQ(parsed.cinfo, "iiop_1_2_1@tcp_127.0.0.1_4242");

  // As an argument in a message, the IOR names a surrogate whose type is asked of the object
  // itself; with no one there to answer, the reference cannot be resolved.
  tev_Error err = TEV_INIT_NO_ERR;
  tevk::iiop::EncapsulationReader reader(big.data(), static_cast<tev_cardinal>(big.size()), &err);
  tevk::iiop::OwnedIor ior = tevk::iiop::read_ior_body(reader.packet(), &err);
  ASSERT_TRUE(ior);
  EXPECT_EQ(tevk::iiop::object_of_ior(ior.get(), type, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_inv_objref);
  tev_FreeErrp(&err);
  // Once its type is known here, the same IOR finds that surrogate without asking.
  tev_Server server = tevk::find_server(parsed.sid.c_str(), true, parsed.cinfo.c_str(),
                                        static_cast<tev_cardinal>(parsed.cinfo.size()), &err);
  ASSERT_NE(server, nullptr) << err.type;
  tev_EnterServer(server, type);
  tev_Object known = tevk::find_or_create_object("$", server, type, type, nullptr, nullptr, &err);
  ASSERT_NE(known, nullptr) << err.type;
  tev_ExitServer(server, type);
  tev_Object surrogate = tevk::iiop::object_of_ior(ior.get(), type, &err);
  ASSERT_EQ(surrogate, known) << err.type;
  char* again = tev_IOROfObject(surrogate, &err);
  tev_ExitServer(tev_ServerOfObject(surrogate), type);
  ASSERT_NE(again, nullptr) << err.type;
  const Bytes expected = Cdr()
                             .octet(1)
                             .string("IDL:Foreign:1.0")
                             .u32(1)
                             .u32(0)
                             .octets(iiop_body(0, "127.0.0.1", 4242, key))
                             .b;
  EXPECT_EQ(std::string(again), "IOR:" + hex(expected));
  tev_free(again);

  char* nil = tev_IOROfObject(nullptr, &err);
  EXPECT_STREQ(nil, "");
  tev_free(nil);
}

TEST(Ior, MalformedTextIsRefusedAndNeverReadPastItsOctets) {
  const Bytes own_body = Cdr().octet(1).octet(1).octet(0).string("tev:s/o;t;x@y").b;
  const struct {
    const char* what;
    std::string text;
    tev_ErrorType type;
    tev_cardinal minor;
  } cases[] = {
      {"no digits", "IOR:", tev_ErrorType_inv_objref, 14},
      {"one digit", "IOR:0", tev_ErrorType_inv_objref, 14},
      {"odd digits", "IOR:01000", tev_ErrorType_inv_objref, 14},
      {"profile count past the octets", "IOR:" + hex(Cdr().octet(1).string("t").u32(1000000).b),
       tev_ErrorType_marshal, 4},
      {"type id longer than the octets", "IOR:" + hex(Cdr().octet(1).u32(60000).b),
       tev_ErrorType_marshal, 4},
      {"no usable profile", "IOR:" + hex(Cdr().octet(1).string("t").u32(1).u32(7).octets({1, 2}).b),
       tev_ErrorType_inv_objref, 14},
      {"own profile without a type id",
       "IOR:" + hex(Cdr().octet(1).string("").u32(1).u32(0x54455600).octets(own_body).b),
       tev_ErrorType_inv_objref, 14},
      {"our key without its three strings",
       "IOR:" + hex(Cdr()
                        .octet(1)
                        .string("t")
                        .u32(1)
                        .u32(0)
                        .octets(iiop_body(0, "h", 1, {'t', 'e', 'v', 0, 't', 0, 's'}))
                        .b),
       tev_ErrorType_inv_objref, 14},
      {"truncated IIOP profile",
       "IOR:" + hex(Cdr().octet(1).string("t").u32(1).u32(0).octets({1, 1, 0, 0, 9, 0, 0, 0}).b),
       tev_ErrorType_marshal, 4},
      {"URL without a key", "iiop:1.0//host:1", tev_ErrorType_inv_objref, 14},
      {"URL for one of our keys", "iiop:1.0//host:1/tev", tev_ErrorType_inv_objref, 14},
  };
  for (const auto& c : cases) {
    const Parsed r = parse(c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.err.type, c.type) << c.what;
    EXPECT_EQ(r.err.members.inv_objref.minor, c.minor) << c.what;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_FALSE(_tev_IIOP_ParseIOR(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 17u);

  // An IOR without profiles is the NIL object: success, and nothing to make an object of.
  const Parsed nil = parse("IOR:" + hex(Cdr().octet(1).string("").u32(0).b));
  EXPECT_TRUE(nil.ok);
  EXPECT_EQ(nil.ih, "");
}

TEST(IiopUrl, NamesAForeignObjectByItsKeyAndANul) {
  const Parsed url = parse("iiop:1.0//example.org:65537/Key");
  ASSERT_TRUE(url.ok);
  EXPECT_EQ(url.ih, "$");
  EXPECT_EQ(url.sid, "CORBA:4B657900");
  EXPECT_EQ(url.mstid, "");
  EXPECT_EQ(url.cinfo, "iiop_1_0_1@tcp_example.org_1");
}

TEST(ObjectKeys, OperationNamesTravelWithoutTheAttributePrefix) {
  const struct {
    const char* method;
    const char* operation;
  } cases[] = {
      {"tev--prefix-idlAttribute-get-x", "get_x"},
      {"-is-a", "_is_a"},
      {"tev--prefix-idlAttribute--get-size", "_get_size"},
      {"plain", "plain"},
      {"tev--prefix-idlAttribute-", ""},
  };
  for (auto [method, operation] : cases)
    EXPECT_EQ(tevk::iiop::OperationName(method).text(), operation) << method;
  EXPECT_EQ(tevk::iiop::method_name_of_operation("_get_size"),
            "tev--prefix-idlAttribute--get-size");
  EXPECT_EQ(tevk::iiop::method_name_of_operation("get_x"), "get-x");
  // The lookup's in-place match agrees with the names built above, and with nothing else.
  const struct {
    const char* method;
    const char* operation;
    bool attribute, named;
  } matches[] = {
      {"tev--prefix-idlAttribute--get-size", "_get_size", true, true},
      {"-get-size", "_get_size", true, false},
      {"-get-size", "_get_size", false, true},
      {"-is-a", "_is_a", false, true},
      {"get-x", "get_x", true, true},
      {"get-x", "get_x", false, true},
      {"get-x", "get_xy", true, false},
      {"get-xy", "get_x", true, false},
      {"get_x", "get_x", true, false},
      {"tev--prefix-idlAttribute-get-x", "get_x", true, false},
  };
  for (auto [method, operation, attribute, named] : matches)
    EXPECT_EQ(tevk::iiop::names_operation(method, operation, attribute), named)
        << method << " " << operation << " " << attribute;

  tevk::iiop::OwnKey own;
  const std::string key = tevk::iiop::own_object_key("t", "s", "o");
  ASSERT_TRUE(tevk::iiop::split_own_key(reinterpret_cast<const tev_byte*>(key.data()),
                                        static_cast<tev_cardinal>(key.size()), &own));
  EXPECT_EQ(own.mstid, "t");
  EXPECT_EQ(own.sid, "s");
  EXPECT_EQ(own.ih, "o");
  EXPECT_FALSE(tevk::iiop::split_own_key(reinterpret_cast<const tev_byte*>(key.data()),
                                         static_cast<tev_cardinal>(key.size() - 1), &own));
}

}  // namespace
