// Parsing string binding handles and their contact info.

#include <gtest/gtest.h>

#include <string>

#include "binding_handles.hh"
#include "tevkern.h"

namespace {

// These tests check string binding handles in both directions: text is split into its parts with
// escapes decoded, and parts are escaped into text that parses back unchanged. Most go through
// parse, which copies the C results into a Parsed, so a test compares plain strings and frees
// nothing for the handle itself. Contact info is split further by a separate call. The last tests
// cover parser registration by scheme and the version text.
struct Parsed {
  bool ok = false;
  tev_Error err = TEV_INIT_NO_ERR;
  std::string ih, sid, mstid, cinfo;
};

Parsed parse(const std::string& sbh) {
  Parsed p;
  char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
  tev_cardinal length = 0;
  p.ok = tev_ParseSBH(sbh.c_str(), &ih, &sid, &mstid, &cinfo, &length, &p.err);
  if (p.ok) {
    // A parser may succeed and leave its outputs null, as the "demo" one below does; null then
    // reads as an empty string.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    p.ih = text(ih), p.sid = text(sid), p.mstid = text(mstid);
    // The contact info is delimited by length, not by a terminator, and is not among the pointers
    // freed below.
    if (cinfo) p.cinfo = std::string(cinfo, length);
    tev_free(ih), tev_free(sid), tev_free(mstid);
  }
  return p;
}

TEST(BindingHandle, PartsComeBackWithTheirEscapesDecoded) {
  Parsed p = parse("tev:s1/o1;x%20y;sunrpc_2_0x1_2@sunrpcrm=tcp_1.2.3.4_99");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.sid, "s1");
  EXPECT_EQ(p.ih, "o1");
  EXPECT_EQ(p.mstid, "x y");
  EXPECT_EQ(p.cinfo, "sunrpc_2_0x1_2@sunrpcrm=tcp_1.2.3.4_99");

  char* pinfo = nullptr;
  tev_TransportInfo tinfo = nullptr;
  // The text before '@' becomes pinfo, and the rest is split at '=' into a null-terminated array.
  ASSERT_TRUE(_tev_ParseCinfo(p.cinfo.c_str(), static_cast<tev_cardinal>(p.cinfo.size()), &pinfo,
                              &tinfo, &p.err));
  EXPECT_STREQ(pinfo, "sunrpc_2_0x1_2");
  EXPECT_STREQ(tinfo[0], "sunrpcrm");
  EXPECT_STREQ(tinfo[1], "tcp_1.2.3.4_99");
  EXPECT_EQ(tinfo[2], nullptr);
  tev_free(pinfo);
  tev_free(tinfo);
  EXPECT_EQ(parse("tev:%41/o;t;c@x").sid, "A");
}

// Codes 8, 9 and 10 stand for the server id, instance handle and type id. "tev:s/o" gives 9
// because no ';' ends its instance handle; an absent or unknown scheme gives 12.
TEST(BindingHandle, MalformedTextIsRefusedWithTheMinorCodeOfItsFirstBadField) {
  const struct {
    const char* text;
    tev_cardinal minor;
  } cases[] = {
      {"nothing", 12}, {"tev:s", 8},      {"tev:s%4/o;t;c", 8}, {"tev:s%zz/o;t;c", 8},
      {"tev:s/o", 9},  {"tev:s/o;t", 10}, {"odd:s/o;t;c", 12},  {"tev:s/o%;t;c", 9},
  };
  for (auto [text, minor] : cases) {
    Parsed p = parse(text);
    EXPECT_FALSE(p.ok) << text;
    EXPECT_EQ(p.err.type, tev_ErrorType_inv_objref) << text;
    EXPECT_EQ(p.err.members.inv_objref.minor, minor) << text;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  // The length argument counts the characters: 14 here, 8 for the text with the bad escape.
  EXPECT_FALSE(_tev_ParseCinfo("sunrpc_2_0x1_2", 14, nullptr, nullptr, &err));
  EXPECT_EQ(err.members.inv_objref.minor, 1u);
  EXPECT_FALSE(_tev_ParseCinfo("p@tcp_%g", 8, nullptr, nullptr, &err));
  EXPECT_EQ(err.members.inv_objref.minor, 5u);
}

TEST(BindingHandle, ServerIdsAndInstanceHandlesOfAnyTextSurviveTheirEscapes) {
  const struct {
    const char* sid;
    const char* ih;
    const char* escaped;  // the handle's first two parts
  } cases[] = {
      {"plain.host:1234", "obj-1", "plain.host:1234/obj-1"},  // what worked keeps its text
      {"50%", "a;b", "50%25/a%3Bb"},
      {"a/b", "c/d", "a%2Fb/c/d"},
  };
  for (const auto& c : cases) {
    tev_Error err = TEV_INIT_NO_ERR;
    const std::string handle = "tev:" + std::string(tevk::escape_sid(c.sid, &err).get()) + "/" +
                               tevk::escape_ih(c.ih, &err).get() + ";" +
                               tevk::escape_type_id("tev:x y", &err).get() + ";p@inmem";
    EXPECT_EQ(handle.substr(4, std::strlen(c.escaped)), c.escaped);
    Parsed p = parse(handle);
    ASSERT_TRUE(p.ok) << handle;
    EXPECT_EQ(p.sid, c.sid);
    EXPECT_EQ(p.ih, c.ih);
    EXPECT_EQ(p.mstid, "tev:x y");
  }
}

TEST(BindingHandle, EachSchemeHasOneParser) {
  auto parser = [](const char*, char**, char**, char**, char**, tev_cardinal*,
                   tev_Error* err) -> tev_boolean {
    TEV_CLER(*err);
    return true;
  };
  EXPECT_TRUE(tev_RegisterSBHParser("demo", parser));
  EXPECT_FALSE(tev_RegisterSBHParser("demo", parser));
  EXPECT_FALSE(tev_RegisterSBHParser("tev", parser));
  EXPECT_TRUE(parse("demo:anything").ok);
  EXPECT_TRUE(parse("tev:s/o;t;p@inmem").ok);
}

// Peers and the banner quote this version; the numbers are the text's leading "2.0".
TEST(KernelVersion, TextAndNumbersAgree) {
  EXPECT_STREQ(tev_GetTEVVersion(), "2.0alpha8");
  EXPECT_EQ(tev_GetTEVMajorVersion(), 2);
  EXPECT_EQ(tev_GetTEVMinorVersion(), 0);
}

}  // namespace
