// HTTP 1.0: plain requests of resources and tunnelled calls, as bytes on the wire, between two
// processes, with curl, with Python's http.server and through a proxy; http: handles.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "http_fixture.hh"
#include "server.hh"
#include "singleton_calls.hh"

namespace {

using namespace http_test;

// The tests call this first, because object_of, fetch, add_on and kinds_on all take their classes
// from types(), which define_types sets up. gtest may run several tests in one process, so these
// calls have to bear repetition.
void prepare() {
  tev_SetAssertionFailureAction(70);
  tev_SetCheckFailureAction(-2);
  define_types();
}

// The name is compared with its case, and the first match wins. A header without a value gives
// "(none)" and an absent one "(missing)", so a failed expectation shows which of the two happened.
std::string header_value(const Message& m, const std::string& name) {
  for (const auto& [n, v] : m.headers)
    if (n == name) return v.value_or("(none)");
  return "(missing)";
}

// ---- http: handles

TEST(HttpHandles, AnAddressNamesItsPathServerAndContact) {
  prepare();
  // A proxy setting inherited from the shell would replace the contact information expected below.
  unsetenv("TEV_HTTP_PROXY_INFO");
  const struct {
    const char* handle;
    const char* ih;
    const char* sid;
    const char* cinfo;
  } good[] = {
      {"http://127.0.0.1/a/b;x?y", "/a/b", "httpd.127.0.0.1_80", "http_1_0@tcp_127.0.0.1_80"},
      {"http://127.0.0.1:8080", "/", "httpd.127.0.0.1_8080", "http_1_0@tcp_127.0.0.1_8080"},
      {"http://localhost:81/x?q", "/x", "httpd.localhost_81", "http_1_0@tcp_127.0.0.1_81"},
  };
  for (const auto& c : good) {
    char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
    tev_cardinal length = 0;
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(tev_ParseSBH(c.handle, &ih, &sid, &mstid, &cinfo, &length, &err)) << c.handle;
    EXPECT_STREQ(ih, c.ih);
    EXPECT_STREQ(sid, c.sid);
    EXPECT_STREQ(mstid, "tev:Tev_Http_1_0_resource_object");
    // The contact comes with a length, so exactly that many bytes are compared, without counting
    // on a terminator.
    EXPECT_EQ(std::string(cinfo, length), c.cinfo);
    tev_free(ih);
    tev_free(sid);
    tev_free(mstid);
  }
  // The minor code tells the failures apart: a faulty port or a missing slash gives 0, a leading
  // blank 12, and a host that does not resolve 7. The .invalid domain is reserved, so that name
  // has no address on any network.
  const struct {
    const char* handle;
    tev_ErrorType type;
    tev_cardinal minor;
  } bad[] = {
      {"http://127.0.0.1:80x/a", tev_ErrorType_inv_objref, 0},
      {"http://127.0.0.1:/a", tev_ErrorType_inv_objref, 0},
      {"http:/127.0.0.1/a", tev_ErrorType_inv_objref, 0},
      {" http://127.0.0.1/", tev_ErrorType_inv_objref, 12},
      {"http://no-such-host.invalid/", tev_ErrorType_inv_objref, 7},
  };
  for (const auto& c : bad) {
    char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
    tev_cardinal length = 0;
    tev_Error err = TEV_INIT_NO_ERR;
    EXPECT_FALSE(tev_ParseSBH(c.handle, &ih, &sid, &mstid, &cinfo, &length, &err)) << c.handle;
    EXPECT_EQ(err.type, c.type) << c.handle;
    EXPECT_EQ(err.members.inv_objref.minor, c.minor) << c.handle;
  }
  // A host that does not resolve gives no object, and says why.
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(tev_ObjectOfSBH("http://no-such-host.invalid/", types().resource, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_inv_objref);
}

TEST(HttpHandles, AProxySettingTakesTheContactButNotTheServerId) {
  prepare();
  const struct {
    const char* setting;
    const char* cinfo;
  } cases[] = {
      {"localhost:3128", "http_1_0@tcp_127.0.0.1_3128"},
      {"127.0.0.1", "http_1_0@tcp_127.0.0.1_9000"},   // no port: no proxy
      {"127.0.0.1:", "http_1_0@tcp_127.0.0.1_9000"},  // likewise
      {"no-such-host.invalid:3128", "http_1_0@tcp_127.0.0.1_9000"},
  };
  for (const auto& c : cases) {
    // The setting changes from round to round within one process, so the parser has to look at the
    // variable on each call instead of keeping its first value.
    setenv("TEV_HTTP_PROXY_INFO", c.setting, 1);
    char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
    tev_cardinal length = 0;
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(tev_ParseSBH("http://127.0.0.1:9000/p", &ih, &sid, &mstid, &cinfo, &length, &err));
    EXPECT_EQ(std::string(cinfo, length), c.cinfo) << c.setting;
    // The id is the same with and without a proxy: the setting changes the route to the server,
    // not which server the object belongs to.
    EXPECT_STREQ(sid, "httpd.127.0.0.1_9000");
    tev_free(ih);
    tev_free(sid);
    tev_free(mstid);
  }
  // The environment belongs to the whole process, so a setting left behind would reach the tests
  // that run after this one.
  unsetenv("TEV_HTTP_PROXY_INFO");
}

// ---- the client's plain requests, byte for byte

TEST(HttpClient, PlainRequestsGoOutAsWritten) {
  prepare();
  const std::string reply = "HTTP/1.0 200 OK\r\n\r\n";
  // The path on the wire comes from the object and only the rest from the request's url, so
  // "/ignored;p" goes out as "/index.html;p". A body without a declared length gets a
  // Content-Length, 5 for "hello". A length that the caller gives, in whatever case, is sent as it
  // stands and not added a second time. A header without a value ends at its colon.
  const struct {
    const char* method;
    Message request;
    std::string wire;
  } cases[] = {
      {"GET",
       {"/index.html?x=1", 0, {{"Accept", "text/html"}}, std::nullopt},
       "GET /index.html?x=1 HTTP/1.0\r\nAccept: text/html\r\n\r\n"},
      {"POST",
       {"/index.html", 0, {}, "hello"},
       "POST /index.html HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello"},
      {"POST",
       {"/ignored;p", 0, {{"content-length", "5"}, {"X-Flag", std::nullopt}}, "hello"},
       "POST /index.html;p HTTP/1.0\r\ncontent-length: 5\r\nX-Flag:\r\n\r\nhello"},
  };
  for (const auto& c : cases) {
    // With the exact size the peer answers as soon as the request is complete. The client holds
    // the connection open for its reply, so a peer waiting for more bytes would sit until its
    // ten-second limit.
    ScriptedPeer peer(reply, c.wire.size());
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Object page = object_of("http://127.0.0.1:" + std::to_string(peer.port) + "/index.html",
                                types().resource, &err);
    ASSERT_NE(page, nullptr);
    Message got;
    EXPECT_EQ(fetch(page, c.method, c.request, &got, &err), tev_ProtocolException_Success)
        << c.wire << " " << err.type;
    // received() joins the peer's thread before it returns the string, so the thread is no longer
    // writing to it when the comparison reads it.
    EXPECT_EQ(peer.received(), c.wire);
    EXPECT_EQ(got.status, 200);
    tev_FreeErrp(&err);
  }
}

TEST(HttpClient, RepliesAreHeldToWhatTheyDeclare) {
  prepare();
  // A limit of 0 sets no bound. A declared length ends the body even if more bytes follow, so 3
  // takes "abc" from "abcdef"; without one the body runs until the peer closes. HEAD and 204 give
  // no body at all, which differs from an empty one. With a limit of 32, a body of 40 bytes fails
  // with the same code whether or not its length was declared. The status and body columns are
  // compared only in the rows that succeed.
  const struct {
    const char* what;
    const char* method;
    std::string reply;
    tev_cardinal limit;
    tev_ErrorType error;
    tev_cardinal minor;
    int status;
    std::optional<std::string> body;
  } cases[] = {
      {"status and reason", "GET", "HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\ngone", 0,
       tev_ErrorType_success, 0, 404, "gone"},
      {"declared length", "GET", "HTTP/1.0 200 OK\r\nCONTENT-LENGTH: 3\r\n\r\nabcdef", 0,
       tev_ErrorType_success, 0, 200, "abc"},
      {"HEAD has no body", "HEAD", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", 0,
       tev_ErrorType_success, 0, 200, std::nullopt},
      {"no content", "GET", "HTTP/1.0 204 No Content\r\n\r\n", 0, tev_ErrorType_success, 0, 204,
       std::nullopt},
      {"other version", "GET", "HTTP/1.1 200 OK\r\n\r\n", 0, tev_ErrorType_marshal, 5, 0,
       std::nullopt},
      {"body cut short", "GET", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0,
       tev_ErrorType_comm_failure, 6, 200, std::nullopt},
      {"declared body over the limit", "GET",
       "HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'x'), 32,
       tev_ErrorType_marshal, 3, 200, std::nullopt},
      {"undeclared body over the limit", "GET", "HTTP/1.0 200 OK\r\n\r\n" + std::string(40, 'x'),
       32, tev_ErrorType_marshal, 3, 200, std::nullopt},
      {"bad length", "GET", "HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\n", 0,
       tev_ErrorType_marshal, 9, 0, std::nullopt},
      {"no status", "GET", "HTTP/1.0\r\n\r\n", 0, tev_ErrorType_marshal, 9, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // One byte of request sets off the reply, as this test looks only at how replies are read.
    ScriptedPeer peer(c.reply, 1);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Object page =
        object_of("http://127.0.0.1:" + std::to_string(peer.port) + "/p", types().resource, &err);
    ASSERT_NE(page, nullptr);
    Message got;
    // The returned protocol exception is not checked: call_on answers what tev_GetReply gave,
    // which can be Success even when reading the body fails afterwards. The verdict is in err.
    fetch(page, c.method, {"/p", 0, {}, std::nullopt}, &got, &err, c.limit);
    EXPECT_EQ(err.type, c.error) << c.what;
    if (c.error != tev_ErrorType_success) {
      // The comm_failure row reads its minor code through the marshal member too, so this relies
      // on both members keeping that field in the same place.
      EXPECT_EQ(err.members.marshal.minor, c.minor) << c.what;
    } else {
      EXPECT_EQ(got.status, c.status) << c.what;
      EXPECT_EQ(got.body, c.body) << c.what;
    }
    tev_FreeErrp(&err);
  }
}

TEST(HttpClient, AFoldedHeaderIsOneHeader) {
  prepare();
  ScriptedPeer peer("HTTP/1.0 200 OK\r\nX-Long: one\r\n\ttwo\r\nX-Next: 3\r\n\r\n", 1);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object page =
      object_of("http://127.0.0.1:" + std::to_string(peer.port) + "/p", types().resource, &err);
  Message got;
  ASSERT_EQ(fetch(page, "GET", {"/p", 0, {}, std::nullopt}, &got, &err),
            tev_ProtocolException_Success);
  // Two headers, not three: the line that starts with a tab continues X-Long. The line break
  // between the pieces is dropped and the tab stays in the value, and X-Next shows that the fold
  // ended where it should.
  ASSERT_EQ(got.headers.size(), 2u);
  EXPECT_EQ(header_value(got, "X-Long"), "one\ttwo");
  EXPECT_EQ(header_value(got, "X-Next"), "3");
}

TEST(HttpClient, LineBreaksInHeaderTextAreRefused) {
  prepare();
  ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\n", 1);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object page =
      object_of("http://127.0.0.1:" + std::to_string(peer.port) + "/p", types().resource, &err);
  // The three requests try a header value, a header name with a lone line feed, and the url.
  // Written out as they are, they would add a header line or begin a second request on the wire,
  // so the call has to fail with bad_param instead.
  for (const Message& request : {Message{"/p", 0, {{"X", "a\r\nInjected: 1"}}, std::nullopt},
                                 Message{"/p", 0, {{"X\nY", "a"}}, std::nullopt},
                                 Message{"/p?\r\n\r\nGET /other", 0, {}, std::nullopt}}) {
    Message got;
    EXPECT_EQ(fetch(page, "GET", request, &got, &err), tev_ProtocolException_KernelError);
    EXPECT_EQ(err.type, tev_ErrorType_bad_param);
    tev_FreeErrp(&err);
  }
}

// ---- tunnelled calls

TEST(HttpTunnel, ValuesTravelAsTextLines) {
  prepare();
  ChildServer child;  // only for a reference to carry
  ASSERT_FALSE(child.calc_handle.empty());
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object calc = object_of(child.calc_handle, types().calc, &err);
  ASSERT_NE(calc, nullptr);

  Kinds k;
  k.integer = -7;
  k.cardinal = 7;
  k.short_integer = -3;
  k.short_cardinal = 65535;
  k.real = 0.1;
  k.short_real = 1.5F;
  k.long_integer = -1;
  // This value sets only the lowest bit of the upper half, so the wire text shows the order of the
  // halves.
  k.long_cardinal = tev_longcardinal{1} << 32;
  // Sixteen different bytes make a swapped or dropped byte visible in the hexadecimal line.
  for (int i = 0; i < 16; ++i) k.long_real.bytes[i] = static_cast<tev_byte>(i);
  k.byte = 0x0A;
  k.boolean = true;
  k.character = 0x263A;
  k.short_character = 'z';
  k.enumeration = 3;
  k.text = "abc";
  // The length is given because the first byte is a NUL, at which the plain constructor would
  // stop. The line break inside makes sure that the reader goes by the count and not by the end of
  // the line.
  k.bytes = std::string("\0\r\n", 3);
  k.wide = {0x41, 0x263A};
  k.opaque = "wxyz";
  k.sequence = {1, 2};
  k.discriminant = 2;
  k.arm = 9;
  k.object = calc;
  // A 64-bit value takes two lines, upper half first: 1 << 32 is 1 then 0, and -1 is -1 twice. The
  // real is the exact decimal expansion of the double nearest to 0.1, so nothing is lost on the
  // way back. Texts, bytes and object handles follow a line with their length, which is why
  // NIL_OBJ comes after a 7. The byte string is built with an explicit size of 8, as it contains a
  // NUL: "3", a line end, the three bytes and a line end.
  const std::string values =
      "-7\r\n7\r\n-3\r\n65535\r\n" +
      std::string("0.1000000000000000055511151231257827021181583404541015625\r\n") +
      "1.5\r\n-1\r\n-1\r\n1\r\n0\r\n16\r\n000102030405060708090a0b0c0d0e0f\r\n"
      "0xa\r\nTRUE\r\n9786\r\n0x7a\r\n3\r\n3\r\nabc\r\n" +
      std::string("3\r\n\0\r\n\r\n", 8) +
      "2\r\n65\r\n9786\r\n4\r\nwxyz\r\nOPT_NOT_PRESENT\r\n2\r\n1\r\n2\r\n"
      "2\r\n9\r\n7\r\nNIL_OBJ\r\n" +
      std::to_string(child.calc_handle.size()) + "\r\n" + child.calc_handle + "\r\n";
  // The peer stands in for the server and answers with the same values.
  ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\n" + values, 0);
  // The port in the id keeps this server apart from scripted peers on other ports. The same id has
  // to appear in the TEV_ServerID header of the request.
  const std::string peer_id = "peer-" + std::to_string(peer.port);
  tev_Object target =
      object_of("tev:" + peer_id + "/calc;tev:http-calc-type;http_1_0@tcp_127.0.0.1_" +
                    std::to_string(peer.port),
                types().calc, &err);
  ASSERT_NE(target, nullptr);
  const std::string expected =
      "kinds calc HTTP/1.0\r\nTEV_ServerID: " + peer_id + "\r\n\r\n" + values;
  // The expected request contains the peer's port, which is known only once the peer listens, so
  // the peer starts with 0 and gets the real count here. This has to come before the call: the
  // thread reads expect after accept returns, and with 0 it would answer without reading anything.
  peer.expect = expected.size();
  Kinds back;
  EXPECT_EQ(kinds_on(target, k, &back, &err), tev_ProtocolException_Success) << err.type;
  EXPECT_EQ(peer.received(), expected);
  EXPECT_TRUE(back == k);
}

TEST(HttpTunnel, EveryKindRoundTripsOnOneKeptConnection) {
  prepare();
  ChildServer child;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object calc = object_of(child.calc_handle, types().calc, &err);
  ASSERT_NE(calc, nullptr);
  tev_Server server = tev_ServerOfObject(calc);

  tev_integer sum = 0;
  ASSERT_EQ(add_on(calc, 2, 40, &sum, &err), tev_ProtocolException_Success) << err.type;
  EXPECT_EQ(sum, 42);
  // Kept to compare with the server's connection list at the end of the test.
  tev_Connection first = server->sr_conns.first;
  ASSERT_NE(first, nullptr);

  // Values at the edges: both ends of the 64-bit ranges, a present optional where the test above
  // has an absent one, and a text of 70002 bytes that ends in a line break of its own. Such a text
  // cannot be read as a line and has to be taken by its length.
  Kinds k;
  k.integer = -123456;
  k.real = -2.5e300;
  k.long_integer = INT64_MIN;
  k.long_cardinal = UINT64_MAX;
  k.enumeration = 40000;  // above the signed 16-bit range that the line is scanned in
  k.text = std::string(70000, 'q') + "\r\n";
  k.bytes = "x";
  k.present = true;
  k.object = calc;
  // The second round would read out of step if the first had left bytes on the connection or taken
  // too many.
  for (int round = 0; round < 2; ++round) {
    Kinds back;
    EXPECT_EQ(kinds_on(calc, k, &back, &err), tev_ProtocolException_Success) << err.type;
    EXPECT_TRUE(back == k);
  }

  // A user exception is a whole exchange too.
  tev_cardinal index = 0;
  tev_integer value = 0;
  // The protocol exception is Success even though the method raises, because the exchange itself
  // worked. The user exception shows in the index given to the read step, 1 here, and its value
  // follows as in a normal result: 21 goes out and 42 comes back.
  EXPECT_EQ(call_on(
                calc, types().calc, "fail",
                [&](tev_Call c, tev_Error* e) { tev_OutputInteger(c, 21, e); },
                [&](tev_Call c, tev_cardinal i, tev_Error* e) {
                  index = i;
                  tev_InputInteger(c, &value, e);
                },
                &err),
            tev_ProtocolException_Success);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(value, 42);
  // Another add shows that the connection is still in step after an exception.
  ASSERT_EQ(add_on(calc, 1, 1, &sum, &err), tev_ProtocolException_Success);
  EXPECT_EQ(server->sr_conns.first, first);
  // With first and last both the connection of the first add, the list holds that one alone, so no
  // call opened another beside it.
  EXPECT_EQ(server->sr_conns.last, first);
}

TEST(HttpTunnel, RepliesWithoutOurReasonsAreUnknown) {
  prepare();
  // The number in the status line is read as a protocol exception only when the reason is
  // Protocol_Exception: 3 is then NoSuchMethodOnClass, while 77 names none and becomes Unknown. An
  // ordinary 502 is Unknown as well. The last row is a good reply that shows the handle and the
  // call work; its 5 is scripted and not compared with 1 + 2.
  const struct {
    std::string reply;
    tev_ProtocolException pe;
  } cases[] = {
      {"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", tev_ProtocolException_Unknown},
      {"HTTP/1.0 3 Protocol_Exception\r\n\r\n", tev_ProtocolException_NoSuchMethodOnClass},
      {"HTTP/1.0 77 Protocol_Exception\r\n\r\n", tev_ProtocolException_Unknown},
      {"HTTP/1.0 9 Non_Protocol_Exception\r\n\r\n", tev_ProtocolException_Unknown},
      {"HTTP/1.0 200 OK\r\n\r\n5\r\n", tev_ProtocolException_Success},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer(c.reply, 1);
    const std::string handle = "tev:peer-" + std::to_string(peer.port) +
                               "/calc;tev:http-calc-type;http_1_0@tcp_127.0.0.1_" +
                               std::to_string(peer.port);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Object calc = object_of(handle, types().calc, &err);
    ASSERT_NE(calc, nullptr);
    tev_integer sum = 0;
    EXPECT_EQ(add_on(calc, 1, 2, &sum, &err), c.pe) << c.reply;
    tev_FreeErrp(&err);
  }
}

// A request line names its target, and a call to a singleton has none: it is refused before a
// byte is written, and the connection serves the next call.
TEST(HttpTunnel, ASingletonCallIsRefusedCleanly) {
  prepare();
  ChildServer child;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object calc = object_of(child.calc_handle, types().calc, &err);
  ASSERT_NE(calc, nullptr);
  tevt::expect_singleton_call_refused(tev_ServerOfObject(calc), "tev:http-only-type", 99);

  tev_integer sum = 0;
  EXPECT_EQ(add_on(calc, 1, 2, &sum, &err), tev_ProtocolException_Success);
  EXPECT_EQ(sum, 3);
  tev_FreeErrp(&err);
}

// ---- the server

std::string status_line(const std::string& reply) {
  // Without a line end, find gives npos and the whole text is returned, so a connection closed
  // without an answer yields "".
  return reply.substr(0, reply.find("\r\n"));
}

TEST(HttpServer, MalformedRequestsAreRefusedAndTheNextIsServed) {
  prepare();
  ChildServer child;
  ASSERT_GT(child.port, 0);
  // Skips the four characters of "tev:" and takes what comes before the first slash. In
  // "tev:abc/calc" the slash is at 7, so 7 - 4 = 3 characters give "abc".
  const std::string sid = child.calc_handle.substr(4, child.calc_handle.find('/') - 4);
  // The TEV_ServerID header is what makes a call tunnelled: "add calc" without it is a plain
  // request and gets a 500, with it a refusal comes as Protocol_Exception. The last row sends a
  // second, well-formed call right behind the bad one, to show that the server does not go on
  // reading the same connection after a refusal.
  const struct {
    const char* what;
    std::string request;
    std::string answer;  // the status line, or "" for a connection closed without one
  } cases[] = {
      {"no tokens", "\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"no version", "GET /index.html\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"other version", "GET /index.html HTTP/1.1\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"header without a colon", "GET /index.html HTTP/1.0\r\nBroken\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"fold before any header", "GET /index.html HTTP/1.0\r\n folded\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"bad length", "POST /index.html HTTP/1.0\r\nContent-Length: -1\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"line too long", "GET /" + std::string(70000, 'a') + " HTTP/1.0\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"header block too large",
       "GET /index.html HTTP/1.0\r\n" +
           [] {
             std::string block;
             // Each line has 1012 bytes, so 1100 of them make 1,113,200. The single lines stay far
             // below the one in the row above, so it is the size of the whole block that is
             // refused.
             for (int i = 0; i < 1100; ++i) block += "X-Filler: " + std::string(1000, 'f') + "\r\n";
             return block;
           }() +
           "\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"unknown path", "GET /nowhere HTTP/1.0\r\n\r\n", "HTTP/1.0 500 Internal Server Error"},
      {"plain call of another method", "add calc HTTP/1.0\r\n\r\n",
       "HTTP/1.0 500 Internal Server Error"},
      {"plain call of a root method", "-ping calc HTTP/1.0\r\n\r\n",
       "HTTP/1.0 500 Internal Server Error"},
      {"plain GET of a tunnelled object", "GET calc HTTP/1.0\r\n\r\n",
       "HTTP/1.0 500 Internal Server Error"},
      {"tunnelled call for another server",
       "add calc HTTP/1.0\r\nTEV_ServerID: someone-else\r\n\r\n1\r\n2\r\n",
       "HTTP/1.0 4 Protocol_Exception"},
      {"tunnelled arguments that are no numbers",
       "add calc HTTP/1.0\r\nTEV_ServerID: " + sid + "\r\n\r\nx\r\n2\r\n" +
           "add calc HTTP/1.0\r\nTEV_ServerID: " + sid + "\r\n\r\n1\r\n2\r\n",
       "HTTP/1.0 4 Protocol_Exception"},
  };
  const std::string good = "GET /index.html HTTP/1.0\r\n\r\n";
  for (const auto& c : cases) {
    // exchange reads until the server closes, so a refusal that left the connection open would
    // cost ten seconds a row.
    const std::string reply = exchange(child.port, c.request);
    EXPECT_EQ(status_line(reply), c.answer) << c.what;
    // Nothing after the refusal was taken for a request of its own.
    EXPECT_EQ(reply.find("HTTP/1.0", 1), std::string::npos) << c.what;
    // A new connection shows that the child process is still alive and serving after the refusal.
    const std::string next = exchange(child.port, good);
    EXPECT_EQ(status_line(next), "HTTP/1.0 200 OK") << c.what;
    EXPECT_NE(next.find("hello from /index.html"), std::string::npos) << c.what;
  }
}

TEST(HttpServer, PlainRepliesCarryStatusHeadersAndBody) {
  prepare();
  ChildServer child;
  // The query reaches the method in the url, and X-Headers counts both X-A and Content-Length.
  // X-Empty is a header without a value on the reply side. The reply's Content-Length is that of
  // the echoed body.
  const std::string reply = exchange(
      child.port, "POST /index.html?q=1 HTTP/1.0\r\nX-A: 1\r\nContent-Length: 4\r\n\r\nbody");
  EXPECT_EQ(reply,
            "HTTP/1.0 200 OK\r\nX-Method: POST\r\nX-Url: /index.html?q=1\r\nX-Headers: 2\r\n"
            "X-Empty:\r\nContent-Length: 4\r\n\r\nbody");
  // Only the status line is compared, with its line end, so the headers and the body of the 404
  // are left open.
  EXPECT_EQ(exchange(child.port, "GET /missing HTTP/1.0\r\n\r\n")
                .substr(0, std::string("HTTP/1.0 404 Not Found\r\n").size()),
            "HTTP/1.0 404 Not Found\r\n");
}

// Returns what the command writes to its standard output, or "" if it cannot be started. The exit
// status is dropped, so a failed command shows up as missing text. The command goes through a
// shell, so callers quote their arguments: a bare & in a=1&b=2 would split the line.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(HttpPeers, CurlGetsHeadsAndPostsOurResource) {
  prepare();
  if (std::system("curl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no curl";
  ChildServer child;
  const std::string url = child.url("/index.html");
  // The version has to be forced, as the server answers a request line with HTTP/1.1 with a 400.
  EXPECT_EQ(run("curl -s --http1.0 --max-time 10 '" + url + "'"), "hello from /index.html");
  const std::string head = run("curl -s -I --http1.0 --max-time 10 '" + url + "'");
  // 17 is the length of the status line with its line end, 15 + 2.
  EXPECT_EQ(head.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_NE(head.find("X-Method: HEAD"), std::string::npos) << head;
  // --data-binary makes curl send a POST, and the resource gives the body back.
  EXPECT_EQ(run("curl -s --http1.0 --max-time 10 --data-binary 'a=1&b=2' '" + url + "'"),
            "a=1&b=2");
}

TEST(HttpPeers, OurClientFetchesFilesFromPythonsServer) {
  prepare();
  if (std::system("python3 -c 'import http.server' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3";
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/tev-http-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string big(10 * 1024 * 1024, 'b');
  // Each temporary stream is closed at the end of its statement, so both files are complete on
  // disk before the server starts.
  std::ofstream(std::string(dir) + "/small.txt") << "small file\n";
  std::ofstream(std::string(dir) + "/big.bin", std::ios::binary) << big;

  // Killed when the test ends, however it ends.
  tevt::Child peer([dir](int out) {
    // Python's standard output becomes the pipe that the parent reads the banner from. Without -u
    // the banner could stay in Python's buffer, since a pipe is not a terminal. Port 0 lets the
    // system pick a free one, which only the banner tells.
    dup2(out, 1);
    execlp("python3", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
           dir, "0", static_cast<char*>(nullptr));
    // Reached only if python3 could not be started. _exit leaves at once, without running the exit
    // handlers that the child inherited from the test process.
    _exit(127);
  });
  // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
  const std::string banner = tevt::read_line(peer.out(), std::chrono::seconds(20), "");
  const size_t at = banner.find("port ");
  ASSERT_NE(at, std::string::npos) << banner;
  // The 5 skips "port ", and atoi stops at the blank after the digits.
  const int port = std::atoi(banner.c_str() + at + 5);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  tev_Error err = TEV_INIT_NO_ERR;
  // Two records, because input_message appends to the headers it finds and does not clear them.
  Message small, large;
  tev_Object file = object_of(base + "/small.txt", types().resource, &err);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fetch(file, "GET", {"/small.txt", 0, {}, std::nullopt}, &small, &err),
            tev_ProtocolException_Success)
      << err.type;
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, "small file\n");
  file = object_of(base + "/big.bin", types().resource, &err);
  EXPECT_EQ(fetch(file, "GET", {"/big.bin", 0, {}, std::nullopt}, &large, &err),
            tev_ProtocolException_Success)
      << err.type;
  // Sizes first, and then a plain truth check, so a failure does not print ten megabytes.
  EXPECT_EQ(large.body.value_or("").size(), big.size());
  EXPECT_TRUE(large.body == big);

  peer.kill_now();
  // rmdir removes only an empty directory, so the files have to go first.
  std::remove((std::string(dir) + "/small.txt").c_str());
  std::remove((std::string(dir) + "/big.bin").c_str());
  rmdir(dir);
}

TEST(HttpPeers, ARequestThroughAProxyNamesTheWholeAddress) {
  prepare();
  // By its http: address, and by a tev: handle of the same resource, whose address is rebuilt
  // from the server id and the path.
  for (int by_tev_handle = 0; by_tev_handle < 2; ++by_tev_handle) {
    // The rounds use different ports, 9 and 10, so each has its own server id. Nothing needs to
    // listen there, as the connection goes to the scripted proxy.
    const std::string target = "127.0.0.1:" + std::to_string(9 + by_tev_handle);
    const std::string wire = "GET http://" + target + "/index.html?x=1 HTTP/1.0\r\n\r\n";
    ScriptedPeer proxy("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", wire.size());
    const std::string contact = "127.0.0.1:" + std::to_string(proxy.port);
    // Set before object_of, since the contact is worked out while an http: handle is parsed.
    setenv("TEV_HTTP_PROXY_INFO", contact.c_str(), 1);
    const std::string handle =
        by_tev_handle ? "tev:httpd.127.0.0.1_10//index.html;tev:Tev_Http_1_0_resource_object;"
                        "http_1_0@tcp_127.0.0.1_" +
                            std::to_string(proxy.port)
                      : "http://" + target + "/index.html";
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Object page = object_of(handle, types().resource, &err);
    ASSERT_NE(page, nullptr);
    Message got;
    EXPECT_EQ(fetch(page, "GET", {"/index.html?x=1", 0, {}, std::nullopt}, &got, &err),
              tev_ProtocolException_Success)
        << err.type;
    EXPECT_EQ(proxy.received(), wire) << handle;
    EXPECT_EQ(got.body, "ok");
    unsetenv("TEV_HTTP_PROXY_INFO");
  }
}

}  // namespace
