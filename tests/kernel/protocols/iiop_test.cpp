// IIOP on bare TCP: calls between our own client and server, and GIOP messages written out by
// hand against a server in a child process: exact replies, both byte orders, a request in
// single octets, messages the protocol answers itself, and input that must not stop a server.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.hh"
#include "connection.hh"
#include "loopback.hh"
#include "server.hh"
#include "serving.hh"
#include "singleton_calls.hh"
#include "tevkern.h"

namespace {

using Bytes = std::vector<tev_byte>;

struct Node {
  tev_Class type = nullptr;
  tev_Class other = nullptr;
  tev_Exception oops = nullptr;
};

Node& node() {
  static Node n;
  return n;
}

tev_Method method(tev_cardinal index) {
  return &node().type->cl_methods[index];
}

// Reads the target and one integer; false when the request could not be read (the call is
// then finished, which answers it).
bool read_request(tev_Call call, tev_integer* n, tev_Error* err) {
  tev_Object self = nullptr;
  tev_InputObjectID(call, &self, true, node().type, err);
  if (self) tev_ExitServer(tev_ServerOfObject(self), node().type);
  if (!TEV_ERRNOK(*err)) tev_InputInteger(call, n, err);
  if (!TEV_ERRNOK(*err) && tev_RequestRead(call, err)) return true;
  tev_FinishCall(call, err);
  return false;
}

void twice_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer n = 0;
  if (!read_request(call, &n, &err)) return;
  const tev_cardinal size =
      tev_BeginSizingReply(call, false, &err) + tev_SizeOfInteger(call, 2 * n, &err);
  if (tev_BeginReply(call, false, size, &err)) {
    tev_OutputInteger(call, 2 * n, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

void fail_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer n = 0;
  if (!read_request(call, &n, &err)) return;
  const tev_cardinal size =
      tev_BeginSizingException(call, 1, &err) + tev_SizeOfInteger(call, n, &err);
  if (tev_BeginException(call, 1, size, &err)) {
    tev_OutputInteger(call, n, &err);
    tev_FinishException(call, &err);
  }
  tev_FinishCall(call, &err);
}

// Node.self: the request's object, answered with a reference to itself.
void self_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object self = nullptr;
  tev_InputObjectID(call, &self, true, node().type, &err);
  if (self) tev_ExitServer(tev_ServerOfObject(self), node().type);
  if (!self || !tev_RequestRead(call, &err)) {
    tev_FinishCall(call, &err);
    return;
  }
  tev_Server server = tev_ServerOfObject(self);
  tev_EnterServer(server, node().type);
  const tev_cardinal size = tev_BeginSizingReply(call, false, &err) +
                            tev_SizeOfObjectID(call, self, false, node().type, &err);
  tev_ExitServer(server, node().type);
  if (tev_BeginReply(call, false, size, &err)) {
    tev_EnterServer(server, node().type);
    tev_OutputObjectID(call, self, false, node().type, &err);
    if (!TEV_ERRNOK(err)) tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

void define_node() {
  Node& n = node();
  if (n.type) return;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  n.oops = tev_DefineException("t", "Oops", &err);
  n.type = tev_DefineObjectType("t.Node", nullptr, "tev:node-type", nullptr, false, false, nullptr,
                                3, 0, nullptr, &err);
  tev_DefineMethod(n.type, 0, "twice", 1, false, false, 0, nullptr, &err);
  tev_DefineMethod(n.type, 1, "fail", 2, false, false, 1, &n.oops, &err);
  tev_DefineMethod(n.type, 2, "self", 3, false, false, 0, nullptr, &err);
  n.other = tev_DefineObjectType("t.Other", nullptr, "tev:other-type", nullptr, false, false,
                                 nullptr, 0, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  tev_SetMethodStubProc(method(0), twice_stub);
  tev_SetMethodStubProc(method(1), fail_stub);
  tev_SetMethodStubProc(method(2), self_stub);
}

// A true server with objects n1 (a Node) and x (another type), serving IIOP on bare TCP or on
// record marking from the main loop.
struct NodeServer {
  tev_Server server = nullptr;
  tev_Port port = nullptr;
  tevt::PortServing serving;
  std::string id;
  int lso = 0;

  explicit NodeServer(const std::string& name, bool record_marking = false) : id(name) {
    define_node();
    static tev_cardinal language = tev_RegisterLanguage("test-server");
    server = tev_CreateTrueServer(id.data(), nullptr, language);
    tev_EnterServer(server, node().type);
    tev_FindOrCreateTrueObject("n1", server, node().type, &lso);
    tev_ExitServer(server, node().type);
    tev_EnterServer(server, node().other);
    tev_FindOrCreateTrueObject("x", server, node().other, &lso);
    tev_ExitServer(server, node().other);
    tev_Error err = TEV_INIT_NO_ERR;
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* bare[] = {tcp, nullptr};
    char* marked[] = {rm, tcp, nullptr};
    port = tev_CreatePort(server, "iiop_1_0_1", record_marking ? marked : bare, nullptr, &err);
    EXPECT_NE(port, nullptr) << err.type;
    serving.serve(port);
  }

  ~NodeServer() {
    serving.end();
    tev_DestroyPort(port);
  }

  std::string handle() {
    tev_EnterServer(server, node().type);
    tev_Object self = tev_FindOrCreateTrueObject("n1", server, node().type, &lso);
    std::string text = tev_SBHOfObject(self);
    tev_ExitServer(server, node().type);
    return text;
  }
};

// One call of twice or fail on the object the handle names; answers the protocol exception. A
// connection that the call opens goes to `opened` when it is given.
tev_ProtocolException call_node(const std::string& handle, tev_cardinal index, tev_integer n,
                                tev_cardinal* exception_index, tev_integer* result,
                                tev_Connection* opened = nullptr) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(handle.c_str(), node().type, &err);
  if (!object) return tev_ProtocolException_KernelError;
  tev_Server server = tev_ServerOfObject(object);
  tev_ExitServer(server, node().type);
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  if (!tev_StartCall(&call, server, node().type, method(index), 0, nullptr, &fresh, &err))
    return tev_ProtocolException_KernelError;
  if (opened) *opened = fresh;
  EXPECT_TRUE(tev_CallNeedsSizing(&call));
  tev_EnterServer(server, node().type);
  tev_cardinal size = tev_SizeOfObjectID(&call, object, true, node().type, &err);
  tev_ExitServer(server, node().type);
  size += tev_SizeOfInteger(&call, n, &err);
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  if (tev_StartRequest(&call, size, &err)) {
    tev_EnterServer(server, node().type);
    tev_OutputObjectID(&call, object, true, node().type, &err);
    tev_OutputInteger(&call, n, &err);
    if (!TEV_ERRNOK(err) && tev_FinishRequest(&call, &err)) {
      pe = tev_GetReply(&call, exception_index, &err);
      if (pe == tev_ProtocolException_Success) {
        tev_InputInteger(&call, result, &err);
        tev_ReplyRead(&call, &err);
      }
    }
  }
  tev_FinishCall(&call, &err);
  EXPECT_EQ(err.type, tev_ErrorType_success) << tev_ErrorFile(&err) << ":" << tev_ErrorLine(&err);
  tev_FreeErrp(&err);
  return pe;
}

// ---- GIOP by hand against a server in a child process

// What the child server's name begins with.
std::string child_name = "iiop-child-";

// Serves the node from the main loop until the process is ended; its handle goes to fd first.
template <bool record_marking>
[[noreturn]] void serve_node(int fd) {
  NodeServer server(child_name + std::to_string(getpid()), record_marking);
  const std::string text = server.handle() + "\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
  int stop = 0;
  tev_RunMainLoop(&stop);
  _exit(0);
}

// The child's body, once the node's types are defined here, so that both processes have them.
void (*with_node_defined(bool record_marking))(int) {
  define_node();
  return record_marking ? serve_node<true> : serve_node<false>;
}

struct ChildServer {
  tevt::Child child;
  std::string handle, sid;  // empty when the child gave no handle
  uint16_t port = 0;

  explicit ChildServer(bool record_marking = false)
      : child(with_node_defined(record_marking)),
        handle(tevt::read_line(child.out(), std::chrono::seconds(20), "")) {
    sid = handle.substr(4, handle.find('/') - 4);
    port = static_cast<uint16_t>(std::stoul(handle.substr(handle.rfind('_') + 1)));
  }

  Bytes key(const std::string& type = "tev:node-type", const std::string& ih = "n1") const {
    std::string k("tev\0", 4);
    k += type + '\0' + sid + '\0' + ih + '\0';
    return Bytes(k.begin(), k.end());
  }
};

// CDR written by hand in either byte order, aligned from the start of the message.
struct Giop {
  Bytes b;
  bool big = false;

  Giop& octet(tev_byte v) {
    b.push_back(v);
    return *this;
  }
  Giop& u32(uint32_t v) {
    while (b.size() % 4) b.push_back(0);
    for (int i = 0; i < 4; ++i) octet(static_cast<tev_byte>(v >> (8 * (big ? 3 - i : i))));
    return *this;
  }
  Giop& raw(const Bytes& o) {
    b.insert(b.end(), o.begin(), o.end());
    return *this;
  }
  Giop& octets(const Bytes& o) { return u32(static_cast<uint32_t>(o.size())).raw(o); }
  Giop& string(const std::string& s) {
    return u32(static_cast<uint32_t>(s.size() + 1)).raw(Bytes(s.begin(), s.end())).octet(0);
  }
  // The header, with the size filled in by done().
  Giop& header(tev_byte type) {
    return raw({'G', 'I', 'O', 'P', 1, 0, static_cast<tev_byte>(big ? 0 : 1), type}).u32(0);
  }
  Bytes done() {
    const auto size = static_cast<uint32_t>(b.size() - 12);
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<tev_byte>(size >> (8 * (big ? 3 - i : i)));
    return b;
  }
};

Bytes request(bool big, uint32_t id, const Bytes& key, const std::string& operation,
              int32_t argument, const Bytes& trailing = {}) {
  Giop g;
  g.big = big;
  g.header(0).u32(0).u32(id).octet(1).octets(key).string(operation).octets({});
  g.u32(static_cast<uint32_t>(argument)).raw(trailing);
  return g.done();
}

struct Peer {
  int fd = -1;

  struct Accepted {
    int fd;
  };
  explicit Peer(Accepted accepted) : fd(accepted.fd) {}

  explicit Peer(uint16_t port) : fd(tevt::connect_to_loopback(port)) {
    EXPECT_GE(fd, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Peer() { close(fd); }

  void send(const Bytes& bytes, bool octet_at_a_time = false) {
    if (!octet_at_a_time) {
      ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      return;
    }
    for (tev_byte b : bytes) ASSERT_EQ(write(fd, &b, 1), 1);
  }

  // Exactly n octets, or fewer when the peer closes; waits at most 10 seconds.
  Bytes receive(size_t n) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) break;
      tev_byte buffer[512];
      const ssize_t got = read(fd, buffer, std::min(sizeof buffer, n - out.size()));
      if (got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }

  // One whole GIOP message, its header first.
  Bytes message() {
    Bytes head = receive(12);
    if (head.size() < 12) return head;
    const bool little = head[6] == 1;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t{head[little ? 8 + i : 11 - i]} << (8 * i);
    const Bytes body = receive(size);
    head.insert(head.end(), body.begin(), body.end());
    return head;
  }
};

Bytes reply(uint32_t id, uint32_t status, const std::function<void(Giop&)>& rest) {
  Giop g;
  g.header(1).u32(0).u32(id).u32(status);
  rest(g);
  return g.done();
}

Bytes system_exception(uint32_t id, const std::string& name, uint32_t minor) {
  return reply(id, 2,
               [&](Giop& g) { g.string("IDL:omg.org/CORBA/" + name + ":1.0").u32(minor).u32(2); });
}

TEST(IiopWire, RequestsInEitherByteOrderOrInSingleOctetsGetExactReplies) {
  ChildServer child;
  ASSERT_FALSE(child.handle.empty());
  Peer peer(child.port);

  peer.send(request(false, 7, child.key(), "twice", 21));
  const Bytes expected = reply(7, 0, [](Giop& g) { g.u32(42); });
  EXPECT_EQ(peer.message(), expected);
  EXPECT_EQ(
      Bytes(expected.begin(), expected.begin() + 24),
      (Bytes{'G', 'I', 'O', 'P', 1, 0, 1, 1, 16, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));

  // A big-endian request is answered little-endian.
  peer.send(request(true, 8, child.key(), "twice", 100));
  EXPECT_EQ(peer.message(), reply(8, 0, [](Giop& g) { g.u32(200); }));

  peer.send(request(false, 9, child.key(), "twice", -3), true);
  EXPECT_EQ(peer.message(), reply(9, 0, [](Giop& g) { g.u32(static_cast<uint32_t>(-6)); }));

  // _is_a reaches the root type's method, whose reply is sized short and set right.
  Giop is_a;
  is_a.header(0).u32(0).u32(11).octet(1).octets(child.key()).string("_is_a").octets({});
  peer.send(is_a.string("tev:node-type").done());
  EXPECT_EQ(peer.message(), reply(11, 0, [](Giop& g) { g.octet(1); }));

  // A user exception names the exception's own string.
  peer.send(request(false, 10, child.key(), "fail", 5));
  EXPECT_EQ(peer.message(), reply(10, 1, [](Giop& g) { g.string(node().oops).u32(5); }));
}

// An encapsulation: its own byte-order octet, aligned from its own start.
Bytes encapsulation(const std::function<void(Giop&)>& body) {
  Giop g;
  g.octet(1);
  body(g);
  return g.b;
}

TEST(IiopWire, AReferenceInAReplyIsAnIorWithOurProfileAndAnIiopProfile) {
  ChildServer child;
  Peer peer(child.port);
  Giop g;
  g.header(0).u32(0).u32(3).octet(1).octets(child.key()).string("self").octets({});
  peer.send(g.done());
  const Bytes own = encapsulation([&](Giop& e) { e.octet(1).octet(0).string(child.handle); });
  const Bytes iiop = encapsulation([&](Giop& e) {
    e.octet(1).octet(0).string("127.0.0.1");
    while (e.b.size() % 2) e.b.push_back(0);
    e.octet(static_cast<tev_byte>(child.port)).octet(static_cast<tev_byte>(child.port >> 8));
    e.octets(child.key());
  });
  EXPECT_EQ(peer.message(), reply(3, 0, [&](Giop& r) {
              r.string("tev:node-type").u32(2).u32(0x54455600).octets(own).u32(0).octets(iiop);
            }));
}

TEST(IiopWire, AFailedRequestIsSkippedByItsSizeAndTheNextOneIsServed) {
  ChildServer child;
  Peer peer(child.port);
  const struct {
    const char* what;
    Bytes bad;
    Bytes answer;
  } cases[] = {
      {"unknown operation", request(false, 1, child.key(), "nosuch", 1),
       system_exception(1, "BAD_OPERATION", 3)},
      {"trailing bytes", request(false, 2, child.key(), "twice", 2, {9, 9, 9, 9, 9}),
       reply(2, 0, [](Giop& g) { g.u32(4); })},
      {"arguments cut short",
       [&] {
         Giop g;
         g.header(0).u32(0).u32(3).octet(1).octets(child.key()).string("twice").octets({});
         return g.done();
       }(),
       system_exception(3, "BAD_PARAM", 4)},
      {"an object of another type", request(false, 4, child.key("tev:node-type", "x"), "twice", 1),
       system_exception(4, "BAD_PARAM", 4)},
      {"unknown type in the key", request(false, 5, child.key("tev:nosuch"), "twice", 1),
       system_exception(5, "BAD_TYPECODE", 1)},
      {"key of another server",
       request(
           false, 6,
           [&] {
             std::string k("tev\0tev:node-type\0elsewhere\0n1\0", 31);
             return Bytes(k.begin(), k.end());
           }(),
           "twice", 1),
       system_exception(6, "BAD_PARAM", 4)},
  };
  for (const auto& c : cases) {
    peer.send(c.bad);
    EXPECT_EQ(peer.message(), c.answer) << c.what;
    peer.send(request(false, 100, child.key(), "twice", 50));
    EXPECT_EQ(peer.message(), reply(100, 0, [](Giop& g) { g.u32(100); })) << c.what;
  }
}

TEST(IiopWire, CancelAndLocateRequestsAreHandledByTheProtocol) {
  ChildServer child;
  Peer peer(child.port);
  peer.send(Giop().header(2).u32(5).done());  // CancelRequest: read and dropped
  peer.send(Giop().header(3).u32(11).octets(child.key()).done());
  EXPECT_EQ(peer.message(), Giop().header(4).u32(11).u32(1).done());  // OBJECT_HERE, size 8
  peer.send(Giop().header(3).u32(12).octets({'a', 'b', 'c'}).done());
  EXPECT_EQ(peer.message(), Giop().header(4).u32(12).u32(0).done());  // UNKNOWN_OBJECT
  peer.send(Giop().header(5).done());                                 // CloseConnection advisory
  peer.send(request(false, 13, child.key(), "twice", 1));
  EXPECT_EQ(peer.message(), reply(13, 0, [](Giop& g) { g.u32(2); }));
}

TEST(IiopWire, AHeaderThatIsNotGiopIsAnsweredWithMessageErrorAndTheConnectionCloses) {
  ChildServer child;
  for (const Bytes& bad : {Bytes{'G', 'I', 'O', 'X', 1, 0, 1, 0, 0, 0, 0, 0},
                           Bytes{'G', 'I', 'O', 'P', 1, 2, 1, 0, 0, 0, 0, 0},
                           Bytes{'G', 'I', 'O', 'P', 1, 0, 1, 9, 0, 0, 0, 0}}) {
    Peer peer(child.port);
    peer.send(bad);
    EXPECT_EQ(peer.message(), Giop().header(6).done());
    EXPECT_TRUE(peer.receive(1).empty());  // closed
  }
  // The server goes on serving others.
  Peer peer(child.port);
  peer.send(request(false, 1, child.key(), "twice", 4));
  EXPECT_EQ(peer.message(), reply(1, 0, [](Giop& g) { g.u32(8); }));
}

// Results, user exceptions, the kernel's own calls and a reference in a reply, from our client
// to the server that the handle names.
void check_calls(const std::string& handle, const std::string& contact) {
  EXPECT_NE(handle.find(contact), std::string::npos) << handle;
  tev_cardinal index = 9;
  tev_integer result = 0;
  EXPECT_EQ(call_node(handle, 0, 21, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(call_node(handle, 1, 7, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(call_node(handle, 0, -4, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(result, -8);

  // The kernel's own calls reach the server over IIOP too.
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(handle.c_str(), node().type, &err);
  ASSERT_NE(object, nullptr);
  tev_Server server = tev_ServerOfObject(object);
  tev_ExitServer(server, node().type);
  EXPECT_TRUE(tev_PingObject(object, nullptr));

  // A reference in a reply comes back as the same surrogate.
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  ASSERT_TRUE(tev_StartCall(&call, server, node().type, method(2), 0, nullptr, &fresh, &err));
  tev_EnterServer(server, node().type);
  const tev_cardinal size = tev_SizeOfObjectID(&call, object, true, node().type, &err);
  tev_ExitServer(server, node().type);
  tev_Object returned = nullptr;
  if (tev_StartRequest(&call, size, &err)) {
    tev_EnterServer(server, node().type);
    tev_OutputObjectID(&call, object, true, node().type, &err);
    if (tev_FinishRequest(&call, &err) &&
        tev_GetReply(&call, &index, &err) == tev_ProtocolException_Success) {
      tev_InputObjectID(&call, &returned, false, node().type, &err);
      if (returned) tev_ExitServer(tev_ServerOfObject(returned), node().type);
      tev_ReplyRead(&call, &err);
    }
  }
  tev_FinishCall(&call, &err);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(returned, object);
}

// On bare TCP the GIOP header's size is a message's only boundary; on record marking each
// message is also one record.
TEST(Iiop, OurClientCallsOurServerWithResultsAndUserExceptions) {
  for (bool record_marking : {false, true}) {
    SCOPED_TRACE(record_marking ? "record marking" : "bare TCP");
    ChildServer child(record_marking);
    check_calls(child.handle, record_marking ? ";iiop_1_0_1@sunrpcrm=tcp_127.0.0.1_"
                                             : ";iiop_1_0_1@tcp_127.0.0.1_");
  }
}

// A request's key is written from the target's type, server and instance; one longer than
// usual is written as whole as a short one.
TEST(Iiop, ARequestToAServerOfALongNameReachesIt) {
  child_name = std::string(300, 's');
  ChildServer child;
  child_name = "iiop-child-";
  tev_cardinal index = 9;
  tev_integer result = 0;
  EXPECT_EQ(call_node(child.handle, 0, 21, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(result, 42);
}

// Threads of one client call a peer that reads every request before it answers. With answer,
// it then answers them last first in one write, each reply with trailing octets of its own
// length: whichever call reads takes the replies of the others off the connection by their
// sizes and parks them for their owners. Without, it closes the connections instead, and every
// waiting call must end with LostConnection.
void call_from_threads(bool answer) {
  define_node();
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  int port = 0;
  const int listener = tevt::listen_on_loopback(4, &port);
  ASSERT_GE(listener, 0);
  const std::string handle =
      "tev:reversing/n1;tev%3Anode-type;iiop_1_0_1@tcp_127.0.0.1_" + std::to_string(port);

  constexpr int threads = 6;
  std::atomic<int> received{0};
  std::atomic<bool> done{false};
  size_t most_on_one = 0;
  std::thread peer([&] {
    // A call that starts while another writes its request opens a connection of its own, so
    // the peer takes every connection and answers each one's requests in reverse.
    std::vector<std::unique_ptr<Peer>> connections;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> requests;  // request id, argument
    for (int polls = 0; polls < 1000 && received < threads + 1; ++polls) {
      std::vector<pollfd> waiting{{listener, POLLIN, 0}};
      for (auto& c : connections) waiting.push_back({c->fd, POLLIN, 0});
      if (poll(waiting.data(), waiting.size(), 10) <= 0) continue;
      if (waiting[0].revents & POLLIN) {
        connections.push_back(
            std::make_unique<Peer>(Peer::Accepted{accept(listener, nullptr, nullptr)}));
        requests.emplace_back();
      }
      for (size_t i = 1; i < waiting.size(); ++i) {
        if (!(waiting[i].revents & POLLIN)) continue;
        Peer& c = *connections[i - 1];
        const Bytes m = c.message();
        if (m.size() < 24 || m[7] != 0) return;
        auto u32_at = [&](size_t at) {
          return uint32_t{m[at]} | uint32_t{m[at + 1]} << 8 | uint32_t{m[at + 2]} << 16 |
                 uint32_t{m[at + 3]} << 24;
        };
        const uint32_t id = u32_at(16), argument = u32_at(m.size() - 4);
        // The first call, made alone, is answered at once.
        if (received++ == 0)
          c.send(reply(id, 0, [&](Giop& g) { g.u32(2 * argument); }));
        else
          requests[i - 1].emplace_back(id, argument);
      }
    }
    if (!answer) {
      for (auto& c : connections)
        most_on_one = std::max(most_on_one, requests[&c - &connections[0]].size());
      connections.clear();
    }
    for (size_t i = 0; i < connections.size(); ++i) {
      Bytes all;
      for (auto r = requests[i].rbegin(); r != requests[i].rend(); ++r) {
        const Bytes one = reply(
            r->first, 0, [&](Giop& g) { g.u32(2 * r->second).raw(Bytes(r->second % 7, 0xEE)); });
        all.insert(all.end(), one.begin(), one.end());
      }
      connections[i]->send(all);
      most_on_one = std::max(most_on_one, requests[i].size());
    }
    for (int i = 0; i < 1000 && !done; ++i) poll(nullptr, 0, 10);
  });

  tev_cardinal first_index = 9;
  tev_integer first = 0;
  tev_Connection opened = nullptr;
  ASSERT_EQ(call_node(handle, 0, 1, &first_index, &first, &opened), tev_ProtocolException_Success);
  EXPECT_EQ(first, 2);
  // As a threaded runtime does, a thread of its own watches the new connection until it
  // closes. Without one the calls read for each other alone, and the connection that the peer
  // closes is destroyed once they are done.
  ASSERT_NE(opened, nullptr);
  std::thread watcher([opened, answer] {
    if (!answer) return;
    tev_Error e = TEV_INIT_NO_ERR;
    tev_OutgoingConnectionThreadProc(opened, &e);
    tev_FreeErrp(&e);
    tev_DestroyConnection(opened);
  });

  // Each thread calls once the request before its own has arrived, so that they find the
  // connection free; all then wait at once.
  std::atomic<int> right{0};
  std::vector<std::thread> callers;
  std::vector<tev_Connection> others(threads, nullptr);  // opened by a call that found none free
  for (int t = 0; t < threads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < 1000 && received < t + 1; ++i) poll(nullptr, 0, 5);
      tev_cardinal index = 9;
      tev_integer result = 0;
      const tev_ProtocolException pe =
          call_node(handle, 0, 100 + t, &index, &result, &others[static_cast<size_t>(t)]);
      if (answer ? pe == tev_ProtocolException_Success && index == 0 && result == 2 * (100 + t)
                 : pe == tev_ProtocolException_LostConnection)
        ++right;
    });
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(right.load(), threads);
  done = true;
  peer.join();
  EXPECT_GT(most_on_one, 2u);
  close(listener);
  watcher.join();
  if (!answer) tev_DestroyConnection(opened);
  for (tev_Connection c : others) {
    if (!c) continue;
    tev_CloseConnection(c);
    tev_DestroyConnection(c);
  }
}

TEST(Iiop, ThreadsShareOneConnectionAndTakeRepliesThatComeInReverseOrder) {
  call_from_threads(true);
}

TEST(Iiop, ThreadsWaitingOnAConnectionThatClosesEachLoseIt) {
  call_from_threads(false);
}

// Replies that no waiting call asked for (of requests given up, or of none at all) are read
// past and dropped, not parked: a peer that sends thousands of them before the real one leaves
// nothing behind on the connection, which may live for many more calls.
TEST(Iiop, RepliesThatNoCallAwaitsAreDroppedNotParked) {
  define_node();
  int port = 0;
  const int listener = tevt::listen_on_loopback(1, &port);
  ASSERT_GE(listener, 0);
  const std::string handle =
      "tev:straying/n1;tev%3Anode-type;iiop_1_0_1@tcp_127.0.0.1_" + std::to_string(port);

  std::atomic<bool> done{false};
  std::thread peer([&] {
    Peer c(Peer::Accepted{accept(listener, nullptr, nullptr)});
    const Bytes m = c.message();
    if (m.size() < 24) return;
    auto u32_at = [&](size_t at) {
      return uint32_t{m[at]} | uint32_t{m[at + 1]} << 8 | uint32_t{m[at + 2]} << 16 |
             uint32_t{m[at + 3]} << 24;
    };
    const uint32_t id = u32_at(16), argument = u32_at(m.size() - 4);
    Bytes all;
    for (uint32_t stray : {id + 1, id - 1, id + 1, 0xFFFFFFFFu}) {
      for (int i = 0; i < 500; ++i) {
        const Bytes one = reply(stray + static_cast<uint32_t>(i) * 7, 0,
                                [&](Giop& g) { g.u32(13).raw(Bytes(1024, 0xEE)); });
        all.insert(all.end(), one.begin(), one.end());
      }
    }
    const Bytes real = reply(id, 0, [&](Giop& g) { g.u32(2 * argument); });
    all.insert(all.end(), real.begin(), real.end());
    c.send(all);
    for (int i = 0; i < 1000 && !done; ++i) poll(nullptr, 0, 10);
  });

  tev_cardinal index = 9;
  tev_integer result = 0;
  EXPECT_EQ(call_node(handle, 0, 21, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(result, 42);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(handle.c_str(), node().type, &err);
  tev_Connection opened = object ? tev_ServerOfObject(object)->sr_conns.first : nullptr;
  if (object) tev_ExitServer(tev_ServerOfObject(object), node().type);
  const bool parked = opened && opened->co_replies;
  done = true;
  peer.join();
  close(listener);
  EXPECT_FALSE(parked);
  ASSERT_NE(opened, nullptr);
  tev_CloseConnection(opened);
  tev_DestroyConnection(opened);
}

// A request carries its target in the object key, which a singleton's call has none of: the
// call is refused before it is sent, and the connection serves the next call.
TEST(Iiop, ASingletonCallIsRefusedBeforeItIsSent) {
  ChildServer child;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(child.handle.c_str(), node().type, &err);
  ASSERT_NE(object, nullptr);
  tev_Server server = tev_ServerOfObject(object);
  tev_ExitServer(server, node().type);
  tevt::expect_singleton_call_refused(server, "tev:iiop-only-type", 0);

  tev_cardinal index = 9;
  tev_integer result = 0;
  EXPECT_EQ(call_node(child.handle, 0, 21, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(result, 42);
}

}  // namespace
