// Peers that we did not write, built with rpcgen and libtirpc: their client calls our singletons
// over TCP with AUTH_UNIX credentials and over UDP, and we call their server over both. No
// rpcbind is involved: each side is given the other's port.

#include <arpa/inet.h>
#include <rpc/rpc.h>
#include <sys/socket.h>

#include <algorithm>
#include <numeric>

#include "echo.h"
#include "echo_fixture.hh"

namespace {

// The client side of the Echo tests: a libtirpc handle connected to whatever address our server
// wrote into its singleton's handle. client is null when the connection failed, and
// clnt_spcreateerror then tells why.
struct Peer {
  CLIENT* client = nullptr;

  explicit Peer(const std::string& handle) {
    const std::string element = handle.substr(handle.find("@sunrpcrm=tcp_") + 14);
    const std::string host = element.substr(0, element.find('_'));
    const int port = std::stoi(element.substr(element.rfind('_') + 1));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // RPC_ANYSOCK makes the library open and connect a socket of its own. It would ask rpcbind
    // only if the port in address were 0. The two zeros choose default buffer sizes.
    int sock = RPC_ANYSOCK;
    client = clnttcp_create(&address, ECHO_PROG, ECHO_VERS, &sock, 0, 0);
  }

  // clnt_destroy leaves the credentials alone, so they are released first, while the handle that
  // points to them still exists. cl_auth is read here and not remembered earlier, because a test
  // may have replaced it.
  ~Peer() {
    if (!client) return;
    auth_destroy(client->cl_auth);
    clnt_destroy(client);
  }
};

TEST(Interop, AnRpcgenClientCallsOurSingletonWithUnixCredentials) {
  define_echo();
  ChildServer child("sunrpc_2_0x20000123_1");
  ASSERT_FALSE(child.handle.empty());
  Peer peer(child.handle);
  ASSERT_NE(peer.client, nullptr) << clnt_spcreateerror("clnttcp_create");

  add_args args{19, 23};
  // The generated stub answers a pointer to its own static result, or null when the call failed.
  // An int holds no decoded memory, so nothing has to be given back.
  int* sum = add_1(&args, peer.client);
  ASSERT_NE(sum, nullptr) << clnt_sperror(peer.client, "add_1");
  EXPECT_EQ(*sum, 42);

  // The handle still has the credentials that clnttcp_create installed. caller_uid_stub finds no
  // AUTH_UNIX identity for them and takes its -1 branch.
  int* uid = caller_uid_1(nullptr, peer.client);
  ASSERT_NE(uid, nullptr);
  EXPECT_EQ(*uid, -1);  // AUTH_NULL brings no identity

  gid_t groups[] = {4, 24};
  // The handle has room for one set of credentials, so the old one is destroyed before its pointer
  // is overwritten. The 2 passed below is the length of groups and has to follow it.
  auth_destroy(peer.client->cl_auth);
  peer.client->cl_auth = authunix_create(const_cast<char*>("wks"), 70001, 100, 2, groups);
  uid = caller_uid_1(nullptr, peer.client);
  ASSERT_NE(uid, nullptr) << clnt_sperror(peer.client, "caller_uid_1");
  // 70001 - 65536 = 4465 is the value expected. A uid above 65535 is used so that the narrowing
  // shows.
  EXPECT_EQ(*uid, 70001 & 0xFFFF);  // the identity keeps 16-bit ids
}

}  // namespace

// Strings, sequences, unions and a 1 MiB value between our kernel and a peer that we did not
// write, in both directions: an rpcgen client calls our singleton, and we call an rpcgen server.

namespace {

// These are ids, not indexes: define_wide puts concat, id 1, at index 0 and reverse, id 4, at
// index 3. Caller::call takes the index.
constexpr tev_cardinal concat_id = 1, sum_id = 2, mirror_id = 3, reverse_id = 4;
// The discriminants of the figure union, used by our stubs and by the rpcgen procedures alike. Any
// other value, such as the 9 in the tests, selects the arm without a value.
constexpr tev_cardinal side_kind = 1, label_kind = 2;
constexpr size_t mebibyte = 1 << 20;

// Null until define_wide has run in this process; the stubs' callers and Caller rely on it being
// set.
tev_Class wide_type = nullptr;

// One finished input: the request is read, or the call ends with the error.
bool request_read(tev_Call call, tev_Error* err) {
  // On true the caller still owes the reply and tev_FinishCall. On false the call is already
  // finished, so the caller may only free its own memory and return; finishing again would end the
  // same call twice.
  if (!TEV_ERRNOK(*err) && tev_RequestRead(call, err)) return true;
  tev_FinishCall(call, err);
  return false;
}

void concat_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!enter_singleton(call, &err)) return;
  char* first = nullptr;
  char* second = nullptr;
  tev_cardinal n1 = 0, n2 = 0;
  // The two strings travel as one record, the counterpart of rpcgen's pair. Each step is skipped
  // once an earlier one has failed, so the first error is the one that request_read sees.
  tev_InputRecord(call, &err);
  if (!TEV_ERRNOK(err)) tev_InputString(call, &first, &n1, 0, &err);
  if (!TEV_ERRNOK(err)) tev_InputString(call, &second, &n2, 0, &err);
  if (!TEV_ERRNOK(err)) tev_EndRecord(call, &err);
  // Built from pointer and length, so the strings need no terminator. After a failed read this is
  // only a partial value, and request_read returns before it could be sent.
  const std::string joined =
      std::string(first ? first : "", n1) + std::string(second ? second : "", n2);
  // The decoded strings are this stub's to free. Doing it before request_read covers the early
  // return too, and free accepts the null left by a string that was never read.
  free(first);
  free(second);
  if (!request_read(call, &err)) return;
  if (tev_BeginReply(call, false, 0, &err)) {
    tev_OutputString(call, joined.data(), static_cast<tev_cardinal>(joined.size()), 0, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

void sum_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!enter_singleton(call, &err)) return;
  tev_cardinal count = 0;
  tev_integer total = 0;
  tev_InputSequence(call, &count, 0, &err);
  // The error test in the condition stops the loop at the first element that cannot be read,
  // whatever count the request announced. An empty sequence skips the loop and answers 0.
  for (tev_cardinal i = 0; i < count && !TEV_ERRNOK(err); ++i) {
    tev_integer n = 0;
    tev_InputInteger(call, &n, &err);
    total += n;
  }
  if (!TEV_ERRNOK(err)) tev_EndSequence(call, &err);
  if (!request_read(call, &err)) return;
  if (tev_BeginReply(call, false, 0, &err)) {
    tev_OutputInteger(call, total, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

// A figure comes back with its side doubled or its label reversed; other kinds carry nothing.
struct Figure {
  tev_cardinal kind = 0;
  tev_integer side = 0;
  std::string label;
};

// Used for both directions of traffic: mirror_stub writes its reply with it and the client writes
// its request. It has to stay in step with input_figure, arm for arm.
void output_figure(tev_Call call, const Figure& f, tev_Error* err) {
  tev_OutputUnion(call, f.kind, 4, err);
  if (f.kind == side_kind) tev_OutputInteger(call, f.side, err);
  if (f.kind == label_kind)
    tev_OutputString(call, f.label.data(), static_cast<tev_cardinal>(f.label.size()), 0, err);
  if (!TEV_ERRNOK(*err)) tev_EndUnion(call, err);
}

Figure input_figure(tev_Call call, tev_Error* err) {
  Figure f;
  tev_InputUnion(call, &f.kind, 4, err);
  // Only the arm that kind names is read. For kind 9 neither line applies, and the union is ended
  // directly after its discriminant.
  if (!TEV_ERRNOK(*err) && f.kind == side_kind) tev_InputInteger(call, &f.side, err);
  if (!TEV_ERRNOK(*err) && f.kind == label_kind) {
    char* s = nullptr;
    tev_cardinal n = 0;
    tev_InputString(call, &s, &n, 0, err);
    // The label is copied by length and the decoded buffer freed at once, so a Figure owns all it
    // holds and can be returned by value.
    if (s) f.label.assign(s, n);
    free(s);
  }
  if (!TEV_ERRNOK(*err)) tev_EndUnion(call, err);
  return f;
}

void mirror_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!enter_singleton(call, &err)) return;
  Figure f = input_figure(call, &err);
  if (!request_read(call, &err)) return;
  // Both fields are changed without looking at kind. The one not in use is 0 or empty and stays
  // so, and output_figure sends only the selected arm: side 21 comes back as 42, "abc" as "cba".
  f.side *= 2;
  std::reverse(f.label.begin(), f.label.end());
  if (tev_BeginReply(call, false, 0, &err)) {
    output_figure(call, f, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

void reverse_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!enter_singleton(call, &err)) return;
  tev_bytes bytes = nullptr;
  tev_cardinal length = 0;
  tev_InputBytes(call, &bytes, &length, 0, &err);
  // Unlike in concat_stub, the buffer must outlive this check, because the reply is written from
  // it. It is therefore freed on two paths, here and after the reply.
  if (!request_read(call, &err)) {
    free(bytes);
    return;
  }
  // Reversed in place, so a 1 MiB value needs no second buffer in this stub.
  std::reverse(bytes, bytes + length);
  if (tev_BeginReply(call, false, 0, &err)) {
    tev_OutputBytes(call, bytes, length, 0, &err);
    tev_FinishReply(call, &err);
  }
  free(bytes);
  tev_FinishCall(call, &err);
}

void define_wide() {
  define_echo();
  // Makes repeated calls harmless: each Caller calls this, and several tests may run in one
  // process.
  if (wide_type) return;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  // The 4 is the number of methods, and must agree with the table below and with both loops.
  wide_type = tev_DefineObjectType("t.Wide", nullptr, "tev:wide-type", "sunrpc_2_0x20000124_1",
                                   false, false, nullptr, 4, 0, nullptr, &err);
  // A row's position is its method's index, which Caller::call uses, so reordering rows changes
  // what the tests call. The table feeds two loops because methods are defined while tev_otmu is
  // held and stubs are attached after its release.
  const struct {
    const char* name;
    tev_cardinal id;
    tev_StubProc stub;
  } methods[] = {{"concat", concat_id, concat_stub},
                 {"sum", sum_id, sum_stub},
                 {"mirror", mirror_id, mirror_stub},
                 {"reverse", reverse_id, reverse_stub}};
  for (tev_cardinal i = 0; i < 4; ++i)
    tev_DefineMethod(wide_type, i, methods[i].name, methods[i].id, false, false, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  for (tev_cardinal i = 0; i < 4; ++i)
    tev_SetMethodStubProc(&wide_type->cl_methods[i], methods[i].stub);
}

Bytes pattern(size_t n) {
  Bytes b(n);
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts the values as it goes on. Byte 0 is 0
  // but byte 256 is (1792 + 1) mod 256 = 1, so a block that is lost or swapped in transit shows up
  // in the comparison.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<tev_byte>(i * 7 + i / 251);
  return b;
}

// A child process that serves until it is ended; `serve` writes the text the parent needs to
// the descriptor and then serves.
struct Child {
  // Must stay declared before text, whose initializer reads from this process's output. Members
  // are initialized in the order of declaration.
  tevt::Child process;
  std::string text;  // empty when the child wrote none

  template <typename Serve>
  explicit Child(Serve serve)
      : process(serve), text(tevt::read_line(process.out(), std::chrono::seconds(20), "")) {}
};

void say(int fd, const std::string& line) {
  // The newline completes the line that the parent's read_line waits for. A short write ends the
  // child, and since the descriptor is closed afterwards, say can be used once per descriptor.
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
  close(fd);
}

// A singleton of ours with the instance handle ih, served from the main loop on a port of the
// protocol and transport given; its handle goes to fd first.
void serve_singleton(int fd, tev_Class type, const char* ih, const char* pinfo,
                     tev_TransportInfo tinfo) {
  // Static so that the connection handler below can reach it without a capture; only a lambda
  // without captures converts to a plain function pointer. It also means one such port per
  // process.
  static tev_Port port = nullptr;
  const tev_cardinal language = tev_RegisterLanguage("test-peer");
  tev_Server server = tev_CreateTrueServer(const_cast<char*>("peer-server"), nullptr, language);
  int lso = 0;
  tev_EnterServer(server, type);
  tev_Object self = tev_FindOrCreateTrueObject(ih, server, type, &lso);
  tev_ExitServer(server, type);
  tev_Error err = TEV_INIT_NO_ERR;
  port = tev_CreatePort(server, pinfo, tinfo, nullptr, &err);
  // Leaving before say has run gives the parent no handle, which the tests' assertions on the text
  // turn into a failure.
  if (!port) _exit(3);
  tev_SetConnectionRequestHandler(
      port,
      [](void*) {
        // Runs for each new connection and gives it an input handler, with the connection itself
        // as the argument. Without that the main loop would accept clients but not read their
        // requests.
        tev_boolean closed = false;
        tev_Connection c = tev_HandleNewConnection(port, &closed);
        tev_Error e = TEV_INIT_NO_ERR;
        if (c) tev_SetConnectionInputHandler(c, tevt::PortServing::on_input, c, &e);
      },
      nullptr, &err);
  tev_EnterServer(server, type);
  // Taken after the port exists, because the handle carries the port's contact, with the number
  // the system chose in place of 0. It is announced last, when the handlers are in place.
  const std::string handle = tev_SBHOfObject(self);
  tev_ExitServer(server, type);
  say(fd, handle);
  int stop = 0;
  tev_RunMainLoop(&stop);
}

// Our server of the Wide singleton on a TCP port.
void serve_wide(int fd) {
  define_wide();
  // Port 0 asks the system for a free one. The array ends with a null pointer, and its entries are
  // writable arrays because its element type is char*.
  char tcp[] = "tcp_127.0.0.1_0";
  char rm[] = "sunrpcrm";
  char* tinfo[] = {rm, tcp, nullptr};
  serve_singleton(fd, wide_type, "wide", "sunrpc_2_0x20000124_1", tinfo);
}

// The handle must contain the TCP marker, which the caller checks beforehand. The UDP test has
// another marker and takes its port out itself.
sockaddr_in address_of(const std::string& handle) {
  const std::string element = handle.substr(handle.find("@sunrpcrm=tcp_") + 14);
  const std::string host = element.substr(0, element.find('_'));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port =
      htons(static_cast<uint16_t>(std::stoi(element.substr(element.rfind('_') + 1))));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  return address;
}

// The client's results that its decoding allocated go back through it.
template <typename T>
void free_result(CLIENT* client, bool_t (*decode)(XDR*, T*), T* result) {
  clnt_freeres(client, reinterpret_cast<xdrproc_t>(decode), reinterpret_cast<char*>(result));
}

TEST(Interop, AnRpcgenClientSendsOurSingletonStringsSequencesUnionsAndAMebibyte) {
  Child child(serve_wide);
  ASSERT_NE(child.text.find("@sunrpcrm=tcp_"), std::string::npos);
  sockaddr_in address = address_of(child.text);
  int sock = RPC_ANYSOCK;
  CLIENT* client = clnttcp_create(&address, WIDE_PROG, WIDE_VERS, &sock, 0, 0);
  ASSERT_NE(client, nullptr) << clnt_spcreateerror("clnttcp_create");
  gid_t groups[] = {7};
  auth_destroy(client->cl_auth);
  client->cl_auth = authunix_create(const_cast<char*>("wks"), 501, 20, 1, groups);

  pair words{const_cast<char*>("tele"), const_cast<char*>("phone")};
  char** joined = concat_1(&words, client);
  ASSERT_NE(joined, nullptr) << clnt_sperror(client, "concat_1");
  EXPECT_STREQ(*joined, "telephone");
  // Given back before the next concat_1, since the stub clears its static result on each call and
  // the pointer to this string would be lost.
  free_result(client, xdr_wrapstring, joined);
  pair empty{const_cast<char*>(""), const_cast<char*>("")};
  joined = concat_1(&empty, client);
  ASSERT_NE(joined, nullptr);
  EXPECT_STREQ(*joined, "");
  free_result(client, xdr_wrapstring, joined);

  // An empty sequence, a single element, and a mix with a negative number: the sums are 0, 5 and
  // 300003.
  for (std::vector<int> values : {std::vector<int>{}, {5}, {1, -2, 300000, 4}}) {
    numbers seq{static_cast<u_int>(values.size()), values.data()};
    int* total = sum_1(&seq, client);
    ASSERT_NE(total, nullptr) << clnt_sperror(client, "sum_1");
    EXPECT_EQ(*total, std::accumulate(values.begin(), values.end(), 0));
  }

  figure square{};
  square.kind = side_kind;
  square.figure_u.side = 21;
  figure* back = mirror_1(&square, client);
  ASSERT_NE(back, nullptr) << clnt_sperror(client, "mirror_1");
  EXPECT_EQ(back->kind, 1);
  EXPECT_EQ(back->figure_u.side, 42);
  figure named{};
  named.kind = label_kind;
  named.figure_u.label = const_cast<char*>("abc");
  back = mirror_1(&named, client);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, 2);
  EXPECT_STREQ(back->figure_u.label, "cba");
  // Only the label arm made the decoder allocate; the side and the default arm hold nothing to
  // free.
  free_result(client, xdr_figure, back);
  figure blank{};
  blank.kind = 9;  // the default arm carries nothing
  back = mirror_1(&blank, client);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, 9);

  Bytes data = pattern(mebibyte);
  blob value{static_cast<u_int>(data.size()), reinterpret_cast<char*>(data.data())};
  blob* reversed = reverse_1(&value, client);
  ASSERT_NE(reversed, nullptr) << clnt_sperror(client, "reverse_1");
  // Fatal on a wrong length, so that the comparison below is made only on a value of the full
  // size.
  ASSERT_EQ(reversed->blob_len, mebibyte);
  // Our copy is reversed only now, because value points into data and the call had to send it in
  // its first order.
  std::reverse(data.begin(), data.end());
  EXPECT_EQ(Bytes(reversed->blob_val, reversed->blob_val + reversed->blob_len), data);
  free_result(client, xdr_blob, reversed);

  auth_destroy(client->cl_auth);
  clnt_destroy(client);
}

}  // namespace

// The rpcgen server's dispatcher, which its header does not declare, and its procedures. Its
// dispatcher keeps the results it is handed until the next call, so each answer lives in a static.
extern "C" {

void wide_prog_1(svc_req* request, SVCXPRT* transport);

int* add_1_svc(add_args* args, svc_req*) {
  static int sum;
  sum = args->a + args->b;
  return &sum;
}

int* caller_uid_1_svc(void*, svc_req* request) {
  static int uid;
  // rq_clntcred may be read as authunix_parms only when the flavor is AUTH_UNIX, so the flavor is
  // tested first. Other callers get -1, the same answer as from caller_uid_stub.
  uid = request->rq_cred.oa_flavor == AUTH_UNIX
            ? static_cast<int>(reinterpret_cast<authunix_parms*>(request->rq_clntcred)->aup_uid)
            : -1;
  return &uid;
}

char** concat_1_svc(pair* words, svc_req*) {
  static std::string joined;
  // The procedure returns a pointer to a char*, so that pointer needs a static of its own besides
  // the string it points into. It is set again on each call, since the assignment to joined may
  // move the characters.
  static char* text;
  joined = std::string(words->first) + words->second;
  text = joined.data();
  return &text;
}

int* sum_1_svc(numbers* values, svc_req*) {
  static int total;
  total = std::accumulate(values->numbers_val, values->numbers_val + values->numbers_len, 0);
  return &total;
}

figure* mirror_1_svc(figure* f, svc_req*) {
  static figure back;
  static std::string label;
  // The copy brings kind and arm over, so a figure of kind 9 goes back unchanged. A label is then
  // pointed at the static string, and the caller's argument is left as it was.
  back = *f;
  if (f->kind == side_kind) back.figure_u.side = f->figure_u.side * 2;
  if (f->kind == label_kind) {
    label = f->figure_u.label;
    std::reverse(label.begin(), label.end());
    back.figure_u.label = label.data();
  }
  return &back;
}

blob* reverse_1_svc(blob* b, svc_req*) {
  // back holds only a length and a pointer, so the bytes need a static as well to last until the
  // reply is encoded.
  static Bytes bytes;
  static blob back;
  bytes.assign(b->blob_val, b->blob_val + b->blob_len);
  std::reverse(bytes.begin(), bytes.end());
  back = blob{static_cast<u_int>(bytes.size()), reinterpret_cast<char*>(bytes.data())};
  return &back;
}

}  // extern "C"

namespace {

// The rpcgen server on a TCP or UDP socket of our choosing, registered without rpcbind.
template <int SocketType>
void serve_peer(int fd) {
  const int sock = socket(AF_INET, SocketType, 0);
  // The port stays 0, so bind picks a free one, and getsockname writes the real number back into
  // address for say to report below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t size = sizeof address;
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    _exit(3);
  SVCXPRT* transport = nullptr;
  // Only a stream socket can listen. A failed listen leaves transport null and so ends in the same
  // exit as a failed create.
  if constexpr (SocketType == SOCK_STREAM)
    transport = listen(sock, 4) == 0 ? svctcp_create(sock, 0, 0) : nullptr;
  else
    transport = svcudp_create(sock);
  // Protocol 0 registers the dispatcher in this process only, without telling rpcbind. The port is
  // reported after this, so the first call already finds the program.
  if (!transport || !svc_register(transport, WIDE_PROG, WIDE_VERS, wide_prog_1, 0)) _exit(4);
  say(fd, std::to_string(ntohs(address.sin_port)));
  svc_run();
}

// Our client of the rpcgen server: one call with the arguments and results that the functions
// write and read.
struct Caller {
  // Stays null when the handle could not be resolved; exchange_with_peer asserts on it before the
  // first call.
  tev_Server server = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;

  // transport is the handle's contact: record marking over TCP, or UDP.
  explicit Caller(const std::string& port, const std::string& transport = "sunrpcrm=tcp") {
    define_wide();
    const std::string handle = "tev:rpcgen-peer/wide;tev:wide-type;sunrpc_2_0x20000124_1@" +
                               transport + "_127.0.0.1_" + port;
    tev_Object object = tev_ObjectOfSBH(handle.c_str(), wide_type, &err);
    EXPECT_NE(object, nullptr) << err.type;
    if (!object) return;
    server = tev_ServerOfObject(object);
    // The lookup returns with the server entered for wide_type, and this balances it. When no
    // object came back there is nothing to exit, hence the return above.
    tev_ExitServer(server, wide_type);
  }

  template <typename Write, typename Read>
  tev_ProtocolException call(tev_cardinal index, Write write, Read read) {
    // Drops the previous call's error, so err afterwards describes this call alone and the tests
    // can print its type.
    tev_FreeErrp(&err);
    err = tev_success_err;
    tev_Call_s call;
    tev_Connection fresh = nullptr;
    if (!tev_StartCall(&call, server, wide_type, &wide_type->cl_methods[index], 99, nullptr, &fresh,
                       &err))
      return tev_ProtocolException_KernelError;
    // The answer for every failure before tev_GetReply has spoken: a request that could not be
    // started, written or finished.
    tev_ProtocolException pe = tev_ProtocolException_KernelError;
    if (tev_StartRequest(&call, 0, &err)) {
      write(&call, &err);
      if (!TEV_ERRNOK(err) && tev_FinishRequest(&call, &err)) {
        tev_cardinal exception_index = 0;
        pe = tev_GetReply(&call, &exception_index, &err);
        if (pe == tev_ProtocolException_Success) {
          read(&call, &err);
          if (!TEV_ERRNOK(err)) tev_ReplyRead(&call, &err);
        }
      }
    }
    // Reached on each path once tev_StartCall has succeeded, whatever failed in between. After a
    // failed start it is not called.
    tev_FinishCall(&call, &err);
    return pe;
  }
};

// Strings, sequences, unions and, where the transport carries one, a mebibyte to the peer.
void exchange_with_peer(Caller& caller, bool with_mebibyte) {
  ASSERT_NE(caller.server, nullptr);
  std::string joined;
  auto pe = caller.call(
      0,
      [](tev_Call c, tev_Error* e) {
        tev_OutputRecord(c, e);
        tev_OutputString(c, "tele", 4, 0, e);
        tev_OutputString(c, "phone", 5, 0, e);
        tev_EndRecord(c, e);
      },
      [&](tev_Call c, tev_Error* e) {
        char* s = nullptr;
        tev_cardinal n = 0;
        tev_InputString(c, &s, &n, 0, e);
        if (s) joined.assign(s, n);
        free(s);
      });
  ASSERT_EQ(pe, tev_ProtocolException_Success) << caller.err.type;
  EXPECT_EQ(joined, "telephone");

  for (std::vector<tev_integer> values : {std::vector<tev_integer>{}, {1, -2, 300000, 4}}) {
    // Starts at -1 so that a result that was never read cannot pass for the empty sequence's sum,
    // which is 0.
    tev_integer total = -1;
    pe = caller.call(
        1,
        [&](tev_Call c, tev_Error* e) {
          tev_OutputSequence(c, static_cast<tev_cardinal>(values.size()), 0, e);
          for (tev_integer v : values) tev_OutputInteger(c, v, e);
          tev_EndSequence(c, e);
        },
        [&](tev_Call c, tev_Error* e) { tev_InputInteger(c, &total, e); });
    ASSERT_EQ(pe, tev_ProtocolException_Success) << caller.err.type;
    EXPECT_EQ(total, std::accumulate(values.begin(), values.end(), 0));
  }

  // Each row holds the figure sent and the one expected back, one row per arm of the union.
  const Figure figures[][2] = {{{side_kind, 21, ""}, {side_kind, 42, ""}},
                               {{label_kind, 0, "abc"}, {label_kind, 0, "cba"}},
                               {{9, 0, ""}, {9, 0, ""}}};
  for (const auto& sent_and_expected : figures) {
    const Figure& sent = sent_and_expected[0];
    const Figure& expected = sent_and_expected[1];
    Figure back;
    pe = caller.call(
        2, [&](tev_Call c, tev_Error* e) { output_figure(c, sent, e); },
        [&](tev_Call c, tev_Error* e) { back = input_figure(c, e); });
    ASSERT_EQ(pe, tev_ProtocolException_Success) << caller.err.type;
    EXPECT_EQ(back.kind, expected.kind);
    EXPECT_EQ(back.side, expected.side);
    EXPECT_EQ(back.label, expected.label);
  }

  // A UDP datagram over IPv4 holds less than 64 KiB, so the mebibyte goes to the peer only over
  // TCP.
  if (!with_mebibyte) return;
  Bytes data = pattern(mebibyte);
  Bytes reversed;
  pe = caller.call(
      3,
      [&](tev_Call c, tev_Error* e) {
        tev_OutputBytes(c, data.data(), static_cast<tev_cardinal>(data.size()), 0, e);
      },
      [&](tev_Call c, tev_Error* e) {
        tev_bytes bytes = nullptr;
        tev_cardinal n = 0;
        tev_InputBytes(c, &bytes, &n, 0, e);
        // Copied out because the decoded buffer is freed here, while the comparison comes after
        // the call.
        if (bytes) reversed.assign(bytes, bytes + n);
        free(bytes);
      });
  ASSERT_EQ(pe, tev_ProtocolException_Success) << caller.err.type;
  std::reverse(data.begin(), data.end());
  EXPECT_EQ(reversed, data);
}

TEST(Interop, WeSendAnRpcgenServerStringsSequencesUnionsAndAMebibyte) {
  Child peer(serve_peer<SOCK_STREAM>);
  ASSERT_FALSE(peer.text.empty());
  Caller caller(peer.text);
  exchange_with_peer(caller, true);
}

// Echo's singleton, served by us over UDP.
void serve_over_udp(int fd) {
  define_echo();
  // Each datagram is one whole message, so no record marking layer is listed before the transport,
  // unlike in serve_wide.
  char udp[] = "udp_127.0.0.1_0";
  char* tinfo[] = {udp, nullptr};
  serve_singleton(fd, echo().type, "echo", "sunrpc_2_0x20000123_1", tinfo);
}

TEST(Interop, AnRpcgenClientCallsOurSingletonOverUdp) {
  Child child(serve_over_udp);
  const size_t at = child.text.find("@udp_127.0.0.1_");
  ASSERT_NE(at, std::string::npos) << child.text;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The marker found above is 15 characters long, and the port's digits follow it directly.
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(child.text.substr(at + 15))));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  int sock = RPC_ANYSOCK;
  // The half second is the wait before a request is sent again. Resending is harmless here, as a
  // repeated add gives the same sum.
  CLIENT* client = clntudp_create(&address, ECHO_PROG, ECHO_VERS, timeval{0, 500000}, &sock);
  ASSERT_NE(client, nullptr) << clnt_spcreateerror("clntudp_create");
  // Twenty calls through one handle, each with its own sum from 1000 to 1019, so a reply matched
  // to the wrong request would be noticed.
  for (int i = 0; i < 20; ++i) {
    add_args args{i, 1000};
    int* sum = add_1(&args, client);
    ASSERT_NE(sum, nullptr) << clnt_sperror(client, "add_1");
    EXPECT_EQ(*sum, 1000 + i);
  }
  auth_destroy(client->cl_auth);
  clnt_destroy(client);
}

TEST(Interop, WeSendAnRpcgenServerStringsSequencesAndUnionsOverUdp) {
  Child peer(serve_peer<SOCK_DGRAM>);
  ASSERT_FALSE(peer.text.empty());
  Caller caller(peer.text, "udp");
  exchange_with_peer(caller, false);
}

}  // namespace
