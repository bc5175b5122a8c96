// The true side of the HTTP tests: stubs written as generated code writes them, and a server
// that serves them from its main loop.

#include "http_fixture.hh"

#include <functional>

#include <gtest/gtest.h>

#include "connection.hh"
#include "object.hh"
#include "serving.hh"

namespace http_test {

// One table shared by the stubs, the server and define_types, which fills it. Until that has run,
// resource is null.
Types& types() {
  static Types t;
  return t;
}

namespace {

// Reads the object a call is for, which comes before the arguments, so a stub must call this
// first. Reading an object leaves its server entered; the exit here balances that. When the result
// is null there is no server to leave.
tev_Object self_of(tev_Call call, tev_Class type, tev_Error* err) {
  tev_Object self = nullptr;
  tev_InputObjectID(call, &self, true, type, err);
  if (self) tev_ExitServer(tev_ServerOfObject(self), type);
  return self;
}

// A resource answers with what it was asked: its method, URL and header count as headers, and
// the body it was sent (or a greeting for GET, nothing for HEAD).
void resource_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object self = self_of(call, types().resource, &err);
  Message request;
  // The chain keeps the protocol's order: object, arguments, then tev_RequestRead to end the
  // request, and only then a reply. The first step to fail stops the rest.
  if (self && input_message(call, &request, false, 0, &err) && tev_RequestRead(call, &err)) {
    const std::string method = tev_MethodOfCall(call)->me_name;
    Message reply;
    // A 404 is an ordinary reply here, with the same headers and body as a 200. Any URL containing
    // "missing" gets it.
    reply.status = request.url.find("missing") != std::string::npos ? 404 : 200;
    reply.headers = {{"X-Method", method},
                     {"X-Url", request.url},
                     {"X-Headers", std::to_string(request.headers.size())},
                     {"X-Empty", std::nullopt}};
    // The body goes back unchanged, so a client can compare what it sent with what it received.
    if (method == "POST") reply.body = request.body;
    if (method == "GET") reply.body = "hello from " + std::string(self->ob_ih);
    if (tev_BeginReply(call, false, 0, &err)) {
      output_message(call, reply, true, &err);
      // A reply whose output failed is not finished.
      if (ok(&err)) tev_FinishReply(call, &err);
    }
  }
  // Reached on every path, whether or not a reply was sent. The error is freed last because this
  // call still uses it.
  tev_FinishCall(call, &err);
  tev_FreeErrp(&err);
}

void add_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer a = 0, b = 0;
  // Arguments are read in the order they were sent, the second only if nothing has failed before
  // it.
  if (self_of(call, types().calc, &err)) tev_InputInteger(call, &a, &err);
  if (ok(&err)) tev_InputInteger(call, &b, &err);
  if (ok(&err) && tev_RequestRead(call, &err) && tev_BeginReply(call, false, 0, &err)) {
    tev_OutputInteger(call, a + b, &err);
    if (ok(&err)) tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
  tev_FreeErrp(&err);
}

void fail_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer code = 0;
  if (self_of(call, types().calc, &err)) tev_InputInteger(call, &code, &err);
  // An exception takes the place of a reply. The 1 picks the first exception declared for the
  // method, which define_types gives as t.oops.
  if (ok(&err) && tev_RequestRead(call, &err) && tev_BeginException(call, 1, 0, &err)) {
    // Doubling the code shows that the value really went through the server: 21 comes back as 42.
    tev_OutputInteger(call, code * 2, &err);
    if (ok(&err)) tev_FinishException(call, &err);
  }
  tev_FinishCall(call, &err);
  tev_FreeErrp(&err);
}

}  // namespace

// Equality by value, except that long_real is compared octet by octet and objects by pointer. Two
// objects are equal only if they are the same one in this process.
bool Kinds::operator==(const Kinds& o) const {
  return integer == o.integer && cardinal == o.cardinal && short_integer == o.short_integer &&
         short_cardinal == o.short_cardinal && real == o.real && short_real == o.short_real &&
         long_integer == o.long_integer && long_cardinal == o.long_cardinal &&
         std::memcmp(long_real.bytes, o.long_real.bytes, 16) == 0 && byte == o.byte &&
         boolean == o.boolean && character == o.character && short_character == o.short_character &&
         enumeration == o.enumeration && text == o.text && bytes == o.bytes && wide == o.wide &&
         opaque == o.opaque && present == o.present && sequence == o.sequence &&
         discriminant == o.discriminant && arm == o.arm && nil == o.nil && object == o.object;
}

// The order of the steps is the wire format. read_kinds lists the same kinds in the same order
// with the same widths, so a change to one must be made in both.
void write_kinds(tev_Call call, const Kinds& k, tev_Class object_type, tev_Error* err) {
  // One step per output keeps the error check in a single place, the loop below. The lambdas
  // capture by reference and all run before the function returns.
  const std::vector<std::function<void()>> steps = {
      [&] { tev_OutputInteger(call, k.integer, err); },
      [&] { tev_OutputCardinal(call, k.cardinal, err); },
      [&] { tev_OutputShortInteger(call, k.short_integer, err); },
      [&] { tev_OutputShortCardinal(call, k.short_cardinal, err); },
      [&] { tev_OutputReal(call, k.real, err); },
      [&] { tev_OutputShortReal(call, k.short_real, err); },
      [&] { tev_OutputLongInteger(call, k.long_integer, err); },
      [&] { tev_OutputLongCardinal(call, k.long_cardinal, err); },
      [&] { tev_OutputLongReal(call, k.long_real, err); },
      [&] { tev_OutputByte(call, k.byte, err); },
      [&] { tev_OutputBoolean(call, k.boolean, err); },
      [&] { tev_OutputCharacter(call, k.character, err); },
      [&] { tev_OutputShortCharacter(call, k.short_character, err); },
      [&] { tev_OutputEnum(call, k.enumeration, err); },
      [&] { output_text(call, k.text, err); },
      [&] {
        tev_OutputBytes(call, reinterpret_cast<const tev_byte*>(k.bytes.data()),
                        static_cast<tev_cardinal>(k.bytes.size()), 0, err);
      },
      [&] {
        tev_OutputWString(call, k.wide.data(), static_cast<tev_cardinal>(k.wide.size()), 0, err);
      },
      [&] { tev_OutputOpaque(call, reinterpret_cast<const tev_byte*>(k.opaque.data()), 4, err); },
      [&] { tev_OutputOptional(call, k.present, err); },
      [&] { tev_OutputSequence(call, static_cast<tev_cardinal>(k.sequence.size()), 0, err); },
      [&] {
        // One step writes several values here, so it needs its own check between elements.
        for (tev_integer v : k.sequence)
          if (ok(err)) tev_OutputInteger(call, v, err);
      },
      [&] { tev_EndSequence(call, err); },
      [&] { tev_OutputUnion(call, k.discriminant, 4, err); },
      [&] { tev_OutputInteger(call, k.arm, err); },
      [&] { tev_EndUnion(call, err); },
      [&] { tev_OutputObjectID(call, k.nil, false, object_type, err); },
      [&] {
        // An object is written with its server entered, the counterpart of the exit after reading
        // one. k.object must therefore not be null, while k.nil is written without entering any
        // server.
        tev_EnterServer(tev_ServerOfObject(k.object), object_type);
        tev_OutputObjectID(call, k.object, false, object_type, err);
      },
  };
  for (const auto& step : steps) {
    // Checked before each step, so nothing is written after a failure. An error in the last step
    // is left in err for the caller.
    if (!ok(err)) return;
    step();
  }
}

// Fills k in the order write_kinds writes. k should be fresh, because the sequence is appended to
// and not replaced. After a failure the remaining fields keep what they had.
void read_kinds(tev_Call call, Kinds* k, tev_Class object_type, tev_Error* err) {
  const std::vector<std::function<void()>> steps = {
      [&] { tev_InputInteger(call, &k->integer, err); },
      [&] { tev_InputCardinal(call, &k->cardinal, err); },
      [&] { tev_InputShortInteger(call, &k->short_integer, err); },
      [&] { tev_InputShortCardinal(call, &k->short_cardinal, err); },
      [&] { tev_InputReal(call, &k->real, err); },
      [&] { tev_InputShortReal(call, &k->short_real, err); },
      [&] { tev_InputLongInteger(call, &k->long_integer, err); },
      [&] { tev_InputLongCardinal(call, &k->long_cardinal, err); },
      [&] { tev_InputLongReal(call, &k->long_real, err); },
      [&] { tev_InputByte(call, &k->byte, err); },
      [&] { tev_InputBoolean(call, &k->boolean, err); },
      [&] { tev_InputCharacter(call, &k->character, err); },
      [&] { tev_InputShortCharacter(call, &k->short_character, err); },
      [&] { tev_InputEnum(call, &k->enumeration, err); },
      [&] { input_text(call, &k->text, 0, err); },
      [&] {
        tev_bytes bytes = nullptr;
        tev_cardinal n = 0;
        tev_InputBytes(call, &bytes, &n, 0, err);
        // Copied only on success, but freed on both paths, which is why the pointer starts as
        // null.
        if (ok(err)) k->bytes.assign(reinterpret_cast<char*>(bytes), n);
        tev_free(bytes);
      },
      [&] {
        tev_character* wide = nullptr;
        tev_cardinal n = 0;
        tev_InputWString(call, &wide, &n, 0, err);
        if (ok(err)) k->wide.assign(wide, wide + n);
        tev_free(wide);
      },
      [&] {
        // The four octets are read in place: the call is given a pointer that already points into
        // k, so k->opaque must have room for them.
        tev_opaque buffer = reinterpret_cast<tev_byte*>(k->opaque.data());
        tev_InputOpaque(call, &buffer, 4, err);
      },
      [&] {
        tev_boolean present = false;
        tev_InputOptional(call, &present, err);
        k->present = present;
      },
      [&] {
        tev_cardinal n = 0;
        // At most 16 elements are accepted, while write_kinds sets no limit. A longer sequence can
        // be sent but is not read back.
        tev_InputSequence(call, &n, 16, err);
        for (tev_cardinal i = 0; ok(err) && i < n; ++i) {
          tev_integer v = 0;
          tev_InputInteger(call, &v, err);
          k->sequence.push_back(v);
        }
      },
      [&] { tev_EndSequence(call, err); },
      [&] { tev_InputUnion(call, &k->discriminant, 4, err); },
      [&] { tev_InputInteger(call, &k->arm, err); },
      [&] { tev_EndUnion(call, err); },
      [&] { tev_InputObjectID(call, &k->nil, false, object_type, err); },
      [&] {
        tev_InputObjectID(call, &k->object, false, object_type, err);
        // Reading a null object enters no server, so there is none to leave.
        if (k->object) tev_ExitServer(tev_ServerOfObject(k->object), object_type);
      },
  };
  for (const auto& step : steps) {
    if (!ok(err)) return;
    step();
  }
}

namespace {

// Reads every kind and writes the same values back, so a client can compare the two with
// Kinds::operator==. The whole request is read before the reply begins.
void kinds_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  Kinds k;
  if (self_of(call, types().calc, &err)) read_kinds(call, &k, types().calc, &err);
  if (ok(&err) && tev_RequestRead(call, &err) && tev_BeginReply(call, false, 0, &err)) {
    write_kinds(call, k, types().calc, &err);
    if (ok(&err)) tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
  tev_FreeErrp(&err);
}

}  // namespace

void define_types() {
  Types& t = types();
  // Makes a second call harmless. The resource type is the first thing set, so it stands for all
  // the others.
  if (t.resource) return;
  tev_Error err = TEV_INIT_NO_ERR;
  // Held while types, methods and the exception are defined, and released before the stubs are
  // attached.
  tev_AcquireMutex(tev_otmu);
  t.resource =
      tev_DefineObjectType("http.ResourceObject", nullptr, "tev:Tev_Http_1_0_resource_object",
                           nullptr, false, false, nullptr, 3, 0, nullptr, &err);
  // Methods have an index from 0 and a separate number from 1. The indexes must stay below the 3
  // given when the type was defined.
  tev_DefineMethod(t.resource, 0, "GET", 1, false, false, 0, nullptr, &err);
  tev_DefineMethod(t.resource, 1, "HEAD", 2, false, false, 0, nullptr, &err);
  tev_DefineMethod(t.resource, 2, "POST", 3, false, false, 0, nullptr, &err);
  // Must come before the "fail" method, which is given its address and so needs the value already
  // set.
  t.oops = tev_DefineException("t", "Oops", &err);
  t.calc = tev_DefineObjectType("t.Calc", nullptr, "tev:http-calc-type", nullptr, true, false,
                                nullptr, 3, 0, nullptr, &err);
  tev_DefineMethod(t.calc, 0, "add", 1, false, false, 0, nullptr, &err);
  tev_DefineMethod(t.calc, 1, "fail", 2, false, false, 1, &t.oops, &err);
  tev_DefineMethod(t.calc, 2, "kinds", 3, false, false, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  // All three resource methods share one stub, which tells them apart by the method's name.
  for (tev_cardinal i = 0; i < 3; ++i)
    tev_SetMethodStubProc(&t.resource->cl_methods[i], resource_stub);
  tev_SetMethodStubProc(&t.calc->cl_methods[0], add_stub);
  tev_SetMethodStubProc(&t.calc->cl_methods[1], fail_stub);
  tev_SetMethodStubProc(&t.calc->cl_methods[2], kinds_stub);
}

namespace {

// Serves the resources and the calculator on an HTTP port until the process is ended; the
// calculator's handle goes to fd first.
[[noreturn]] void serve_both(int fd) {
  // The order matters to the parent: the port must be serving before the handle is written,
  // because the handle is its sign to connect. This never returns; exit code 3 means no port, 2
  // that the handle could not be written.
  tev_SetAssertionFailureAction(70);
  tev_SetCheckFailureAction(71);
  static tevt::PortServing serving([](tev_Connection c) { return c->co_closed != 0; });
  static tev_Server server = nullptr;
  static int lso = 0;
  // The process id keeps servers apart when several tests run at once.
  static std::string id = "http-test-" + std::to_string(getpid());
  server = tev_CreateTrueServer(id.data(), nullptr, tev_RegisterLanguage("http-test"));
  // "/missing" is a real object as well, so its 404 comes from resource_stub and not from a failed
  // lookup.
  for (const char* path : {"/index.html", "/big", "/missing"}) {
    // Objects are created with their server entered, and each entry is matched by an exit for the
    // same type.
    tev_EnterServer(server, types().resource);
    tev_FindOrCreateTrueObject(path, server, types().resource, &lso);
    tev_ExitServer(server, types().resource);
  }
  tev_EnterServer(server, types().calc);
  tev_Object calc = tev_FindOrCreateTrueObject("calc", server, types().calc, &lso);
  tev_ExitServer(server, types().calc);
  tev_Error err = TEV_INIT_NO_ERR;
  // Port 0 on the loopback address lets the system choose a free port, so tests running side by
  // side do not collide.
  char tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {tcp, nullptr};
  tev_Port http = tev_CreatePort(server, "http_1_0", tinfo, nullptr, &err);
  if (!http) _exit(3);
  serving.serve(http);
  tev_EnterServer(server, types().calc);
  // Asked for after the port exists, since the parent takes the port number from the handle. The
  // text is copied while the server is entered, and the newline ends the line the parent waits
  // for.
  const std::string text = std::string(tev_SBHOfObject(calc)) + "\n";
  tev_ExitServer(server, types().calc);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
  int stop = 0;
  // Nothing sets stop, so the loop runs until the process is ended from outside.
  tev_RunMainLoop(&stop);
  _exit(0);
}

// The child's body, once the types are defined here, so that both processes have them.
void (*with_types_defined(void (*body)(int)))(int) {
  // Returns the body it was given. Its use as the argument for the child makes the types exist
  // before the child is started.
  define_types();
  return body;
}

}  // namespace

ChildServer::ChildServer()
    : child(with_types_defined(serve_both)),
      calc_handle(tevt::read_line(child.out(), std::chrono::seconds(20), "")) {
  const size_t tcp = calc_handle.rfind('_');
  if (tcp != std::string::npos) port = std::stoi(calc_handle.substr(tcp + 1));
}

}  // namespace http_test
