// Generated stubs of wire.tdf with the C++ runtime: a client here and a true object in a child
// process, over Sun RPC on TCP. Values through every role; the wire form that the C stubs fix,
// through hand-made calls in that form; and requests and replies cut short after every step.
// The child answers what its object saw through a pipe of its own, and its leak check, when the
// build has one, runs when it is told to end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hh"
#include "wire.hh"

namespace {

wire_T_WStr wide_of(const std::vector<tev_Character>& characters) {
  wire_T_WStr s = _wire_T_WStr_sequence::Create(0, nullptr);
  for (tev_Character c : characters) s->Append(c);
  return s;
}

std::vector<tev_Character> characters_of(wire_T_WStr s) {
  std::vector<tev_Character> v;
  for (tev_Cardinal i = 0; s != nullptr && i < s->Length(); ++i) v.push_back(s->Nth(i));
  return v;
}

char* copy(const char* text) {
  return text == nullptr ? nullptr : strdup(text);
}

char* copy_with(const char* text, const char* tail) {
  std::string joined(text);
  joined.append(tail);
  return copy(joined.c_str());
}

// A record whose every part the stubs allocate and free.
wire_T_Rec make_rec(int seed) {
  wire_T_Rec r{};
  r.points = _wire_T_Points_sequence::Create(0, nullptr);
  for (int i = 0; i < 2; ++i) {
    wire_T_Point p{seed + i, copy_with("p", std::to_string(seed + i).c_str())};
    r.points->Append(&p);
  }
  r.maybe = new tev_Integer(seed * 10);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) r.plane[i][j] = static_cast<tev_Byte>(seed + i * 3 + j);
  r.wide = wide_of({static_cast<tev_Character>(0x3b1 + seed), 'w'});
  const tev_Byte bytes[] = {0, 255, static_cast<tev_Byte>(seed)};
  r.bytes = _wire_T_Bytes_sequence::Create(0, nullptr);
  for (tev_Byte b : bytes) r.bytes->Append(b);
  return r;
}

bool same_rec(wire_T_Rec* a, wire_T_Rec* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->points->Length() != b->points->Length()) return false;
  for (tev_Cardinal i = 0; i < a->points->Length(); ++i)
    if (a->points->Nth(i)->x != b->points->Nth(i)->x ||
        std::strcmp(a->points->Nth(i)->name, b->points->Nth(i)->name))
      return false;
  if ((a->maybe == nullptr) != (b->maybe == nullptr) || (a->maybe && *a->maybe != *b->maybe))
    return false;
  if (std::memcmp(a->plane, b->plane, sizeof a->plane) != 0) return false;
  if (characters_of(a->wide) != characters_of(b->wide)) return false;
  return a->bytes->Length() == b->bytes->Length() &&
         std::memcmp(a->bytes->Array(), b->bytes->Array(), a->bytes->Length()) == 0;
}

// The true object answers each method from its arguments; it counts its calls and notes any
// call whose arguments were not the ones sent.
class TrueEcho : public wire_T_Echo {
 public:
  int calls = 0;
  bool wrong_arguments = false;
  wire_T_Rec sent_rec = make_rec(1);
  wire_T_Rec kept_rec{};  // returned storage stays with the object; its contents go to the stub
  wire_T_Plane kept_plane{};
  wire_T_Label kept_label{};
  std::vector<char*> kept_strings;  // returned strings stay with it

  ~TrueEcho() override {
    wire_G::Free_Rec(&sent_rec);
    for (char* s : kept_strings) free(s);
  }

  wire_T_WStr wide(wireStatus*, wire_T_WStr a, wire_T_WStr b, wire_T_WStr c) override {
    ++calls;
    for (tev_Character ch : characters_of(a)) {
      b->Append(ch);
      c->Append(ch);
    }
    return wide_of(characters_of(a));
  }

  wire_T_Plane* plane(wireStatus*, wire_T_Plane a, wire_T_Plane b, wire_T_Plane c) override {
    ++calls;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) {
        b[i][j] = static_cast<tev_Byte>(b[i][j] + a[i][j]);
        c[i][j] = a[i][j];
        kept_plane[i][j] = static_cast<tev_Byte>(a[i][j] * 2);
      }
    return &kept_plane;
  }

  wire_T_Label* label(wireStatus*, wire_T_WLabel a, wire_T_Label b, wire_T_WLabel c,
                      wire_T_Label d) override {
    ++calls;
    std::memcpy(c, a, sizeof(wire_T_WLabel));
    std::memcpy(d, b, sizeof(wire_T_Label));
    for (int i = 0; i < 4; ++i) kept_label[i] = b[3 - i];
    return &kept_label;
  }

  wire_T_MaybeMaybe maybe(wireStatus*, wire_T_MaybeMaybe a, wire_T_MaybeMaybe* b,
                          wire_T_MaybeMaybe* c) override {
    ++calls;
    if (*b != nullptr) ***b += 1;
    *c = a != nullptr ? new tev_Integer*(new tev_Integer(**a + 10)) : nullptr;
    return a != nullptr ? new tev_Integer*(new tev_Integer(**a)) : nullptr;
  }

  wire_T_Shape kept_shape{};

  wire_T_Shape* shape(wireStatus*, wire_T_Shape* a, wire_T_Shape* b, wire_T_Shape* c) override {
    ++calls;
    if (a->discriminator != wire_T_Color_green || a->value.dots->Length() != 2)
      wrong_arguments = true;
    wire_G::Free_Shape(b);  // an InOut value that the method replaces is its to free
    b->discriminator = wire_T_Color_red;
    b->value.round = 2.5;
    c->discriminator = wire_T_Color_green;
    c->value.dots = _wire_T_Points_sequence::Create(0, nullptr);
    for (tev_Cardinal i = 0; i < a->value.dots->Length(); ++i) {
      wire_T_Point p{a->value.dots->Nth(i)->x * 2, copy(a->value.dots->Nth(i)->name)};
      c->value.dots->Append(&p);
    }
    kept_shape.discriminator = wire_T_Color_blue;
    kept_shape.value.tag = copy("ret");
    return &kept_shape;
  }

  wire_T_Rec* rec(wireStatus*, wire_T_Rec* a, wire_T_Rec* b, wire_T_Rec* c) override {
    ++calls;
    if (!same_rec(a, &sent_rec)) wrong_arguments = true;
    *b->maybe += 1;
    *c = make_rec(2);
    kept_rec = make_rec(3);
    return &kept_rec;
  }

  wire_T_Str str(wireStatus*, wire_T_Str a, wire_T_Str* b, wire_T_Str* c) override {
    ++calls;
    free(*b);
    *b = copy_with(a, "+");
    *c = copy(a);  // an Out string goes to the stub, which frees it after the reply
    kept_strings.push_back(copy_with(a, "!"));
    return kept_strings.back();
  }

  tev_Integer fail(wireStatus* status, tev_Integer code) override {
    ++calls;
    static wire_T_Point point{7, const_cast<char*>("seven")};
    switch (code) {
      case 1:
        wire_G::RaiseException(status, wire_E_Bad, &point);
        break;
      case 2:
        wire_G::RaiseException(status, wire_E_Small, static_cast<tev_ShortInteger>(-7));
        break;
      case 3:
        wire_G::RaiseException(status, wire_E_Plain);
        break;
      case 4:  // a code that the method does not declare
        status->returnCode = tev::ProtocolError;
        break;
      default:
        break;
    }
    return 42;
  }
};

// One step of a hand-made message; false when it failed.
using Step = std::function<bool(tevCall)>;

tev_Method method_named(const char* name) {
  tev_Class type = wire_T_Echo::TEVClassRecord;
  for (tev_Cardinal i = 0; i < type->cl_methodCount; ++i) {
    if (std::strcmp(type->cl_methods[i].me_name, name) == 0) return &type->cl_methods[i];
  }
  return nullptr;
}

// The steps of a Rec in the C stubs' form.
void rec_steps(std::vector<Step>& steps, const wire_T_Rec* r) {
  steps.push_back([](tevCall call) { return tev::OutputRecord(call); });
  steps.push_back([r](tevCall call) { return tev::OutputSequence(call, r->points->Length(), 0); });
  for (tev_Cardinal i = 0; i < r->points->Length(); ++i) {
    const wire_T_Point* p = r->points->Nth(i);
    steps.push_back([](tevCall call) { return tev::OutputRecord(call); });
    steps.push_back([p](tevCall call) { return tev::OutputInteger(call, p->x); });
    steps.push_back([p](tevCall call) {
      return tev::OutputString(call, p->name, static_cast<tev_Cardinal>(std::strlen(p->name)), 50);
    });
  }
  steps.push_back([r](tevCall call) { return tev::OutputOptional(call, r->maybe != nullptr); });
  if (r->maybe) steps.push_back([r](tevCall call) { return tev::OutputInteger(call, *r->maybe); });
  for (int row = 0; row < 2; ++row)
    steps.push_back([r, row](tevCall call) { return tev::OutputOpaque(call, r->plane[row], 3); });
  steps.push_back([r](tevCall call) {
    return tev::OutputWString(call, r->wide->Array(), r->wide->Length(), 30);
  });
  steps.push_back([r](tevCall call) {
    return tev::OutputBytes(call, r->bytes->Array(), r->bytes->Length(), 0);
  });
}

// A call of the echo written by hand: the request's steps, then the reply read by read when the
// call succeeded. Answers the protocol exception.
tev_ProtocolException hand_call(tev_KernelObject echo, const char* method,
                                const std::vector<Step>& request,
                                const std::function<void(tevCall)>& read = nullptr) {
  tevCall_s call[1];
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  tev_Server server = tev::GetObjectServer(echo);
  tev_Class type = wire_T_Echo::TEVClassRecord;
  if (tev::StartCall(call, server, type, method_named(method)) && tev::StartRequest(call, 0)) {
    tev::EnterServer(server, type);
    bool written = tev::OutputObjectID(call, echo, tev_TRUE, nullptr);
    for (const Step& step : request) written = written && step(call);
    if (written && tev::FinishRequest(call)) {
      tev_Cardinal code = 0;
      pe = tev::WaitForReply(call, &code);
      if (pe == tev_ProtocolException_Success && read) {
        read(call);
        tev::ReplyRead(call);
        if (TEV_ERRNOK(call->err)) pe = tev_ProtocolException_KernelError;
      }
    }
  }
  tev::FinishCall(call);
  return pe;
}

// A true object that is no echo when a request asks for one.
class NotAnEcho final : public TrueEcho {
 public:
  void* TEVCastDown(tev_Class cast_to) override {
    return cast_to == nullptr ? static_cast<tevObject*>(this) : nullptr;
  }
};

// How many of the reply's steps cut_rec_reply writes before it finishes the reply.
size_t reply_cut = 0;
void cut_rec_reply(tevCall call);

// The child: an echo and an object that is none, served until told to end. Commands, one byte
// each on its command pipe: 'q' answers "<calls> <wrong arguments>", 'c' followed by a byte n
// puts cut_rec_reply in rec's stub slot to write n steps, 'g' puts the generated stub back,
// 'x' ends the process.
struct Child {
  tevt::Pipe commands;
  tevt::Child process{[this](int answers) {
    commands.close_write_end();
    serve(commands.read_end(), answers);
  }};
  std::string echo_sbh = line(), lost_sbh = line();

  static inline TrueEcho* echo = nullptr;
  static inline NotAnEcho* lost = nullptr;
  static inline tev_StubProc generated = nullptr;
  static inline int answer_fd = -1;

  Child() { commands.close_read_end(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  ~Child() {
    send('x');
    const int status = process.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
  }

  std::string line() const { return tevt::read_line(process.out(), std::chrono::seconds(20), ""); }
  void send(char c) const { EXPECT_EQ(write(commands.write_end(), &c, 1), 1); }
  std::string ask(char c) const {
    send(c);
    return line();
  }
  int calls() const { return std::atoi(ask('q').c_str()); }
  bool wrong_arguments() const { return ask('q').find(" 1") != std::string::npos; }
  void cut_replies_after(size_t steps) const {
    send('c');
    ask(static_cast<char>(steps));
  }
  void generated_replies() const { ask('g'); }

  static void answer(const std::string& text) {
    const std::string line = text + "\n";
    if (write(answer_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
  }

  static void command(int fd, void*) {
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == 'x') std::exit(0);
    tev_Method rec = method_named("rec");
    if (c == 'q') {
      answer(std::to_string(echo->calls) + " " + (echo->wrong_arguments ? "1" : "0"));
    } else if (c == 'c') {
      char n = 0;
      if (read(fd, &n, 1) != 1) std::exit(3);
      reply_cut = static_cast<unsigned char>(n);
      tev_SetMethodStubProc(rec, reinterpret_cast<tev_StubProc>(cut_rec_reply));
      answer("ok");
    } else if (c == 'g') {
      tev_SetMethodStubProc(rec, generated);
      answer("ok");
    }
  }

  [[noreturn]] static void serve(int command_fd, int fd) {
    answer_fd = fd;
    generated = tev_GetMethodStubProc(method_named("rec"));
    auto* server = new tevServer(nullptr, nullptr);
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {rm, tcp, nullptr};
    if (!server->AddPort("sunrpc", tinfo, tev_TRUE)) _exit(4);
    tev::SetDefaultServer(server);
    echo = new TrueEcho;
    lost = new NotAnEcho;
    for (tevObject* object : {static_cast<tevObject*>(echo), static_cast<tevObject*>(lost)}) {
      const char* sbh = object->TEVStringBindingHandle();
      if (!sbh) _exit(5);
      answer(sbh);
    }
    if (!tev::RegisterInputHandler(command_fd, command, nullptr)) _exit(6);
    tevServer::Run();
    _exit(0);
  }
};

class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    child = std::make_unique<Child>();
    client = wire_T_Echo::TEVCreateFromSBH(child->echo_sbh.data());
    ASSERT_NE(client, nullptr);
    echo = client->TEVGetRPCObject();
    ASSERT_NE(echo, nullptr);
    tev::ExitServer(tev::GetObjectServer(echo), wire_T_Echo::TEVClassRecord);
  }

  std::unique_ptr<Child> child;
  wire_T_Echo* client = nullptr;
  tev_KernelObject echo = nullptr;
  wireStatus status{};
  TrueEcho local;  // for the values that the child's echo was made with
};

TEST_F(Wire, WideStringsAndCharacterAndByteRowsTravelBothWays) {
  wire_T_WStr a = wide_of({'h', 0x3bb, 'i'});
  wire_T_WStr b = wide_of({'x'});
  wire_T_WStr c = wide_of({});
  wire_T_WStr r = client->wide(&status, a, b, c);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_EQ(characters_of(b), (std::vector<tev_Character>{'x', 'h', 0x3bb, 'i'}));
  EXPECT_EQ(characters_of(c), characters_of(a));
  EXPECT_EQ(characters_of(r), characters_of(a));
  delete a;
  delete b;
  delete c;
  delete r;

  wire_T_Plane pa = {{1, 2, 3}, {4, 5, 6}}, pb = {{10, 10, 10}, {20, 20, 20}}, pc{};
  wire_T_Plane* pr = client->plane(&status, pa, pb, pc);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_EQ(pb[1][2], 26);
  EXPECT_EQ(pc[1][0], 4);
  ASSERT_NE(pr, nullptr);
  EXPECT_EQ((*pr)[1][1], 10);
  free(pr);

  wire_T_WLabel wa = {'a', 0x3c9, 'z'}, wc{};
  wire_T_Label la = {'t', 'e', 's', 't'}, ld{};
  wire_T_Label* lr = client->label(&status, wa, la, wc, ld);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_EQ(wc[1], 0x3c9);
  EXPECT_EQ(std::string(ld, 4), "test");
  ASSERT_NE(lr, nullptr);
  EXPECT_EQ(std::string(*lr, 4), "tset");
  free(lr);
}

// The server stubs read and write these kinds as blocks, as the C stubs do: a wide string in one
// piece, a row of characters or bytes in one piece, and nested optionals as one flag. Since the
// client stubs agree with the server stubs on every value above, they write and read them so.
TEST_F(Wire, TheServerStubsSpeakTheCStubsFormOfBlocksAndOptionals) {
  const tev_Character hi[] = {'h', 0x3bb, 'i'}, x[] = {'x'};
  std::vector<tev_Character> returned, in_out, out;
  auto wide_of_reply = [](tevCall call, std::vector<tev_Character>& into) {
    tev_Cardinal length = 0;
    tev_Character* text = tev::InputWString(call, nullptr, &length, 30);
    if (text) into.assign(text, text + length);
    free(text);
  };
  EXPECT_EQ(hand_call(echo, "wide",
                      {[&](tevCall call) { return tev::OutputWString(call, hi, 3, 30); },
                       [&](tevCall call) { return tev::OutputWString(call, x, 1, 30); }},
                      [&](tevCall call) {
                        wide_of_reply(call, returned);
                        wide_of_reply(call, in_out);
                        wide_of_reply(call, out);
                      }),
            tev_ProtocolException_Success);
  EXPECT_EQ(returned, (std::vector<tev_Character>{'h', 0x3bb, 'i'}));
  EXPECT_EQ(in_out, (std::vector<tev_Character>{'x', 'h', 0x3bb, 'i'}));
  EXPECT_EQ(out, returned);

  const tev_Byte rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
  tev_Byte planes[3][2][3] = {};
  std::vector<Step> plane_request;
  for (int copy = 0; copy < 2; ++copy)
    for (int row = 0; row < 2; ++row)
      plane_request.push_back(
          [&, row](tevCall call) { return tev::OutputOpaque(call, rows[row], 3); });
  EXPECT_EQ(hand_call(echo, "plane", plane_request,
                      [&](tevCall call) {
                        for (auto& plane : planes)
                          for (auto& row : plane) tev::InputOpaque(call, row, 3);
                      }),
            tev_ProtocolException_Success);
  EXPECT_EQ(planes[0][1][2], 12);  // returned: twice a
  EXPECT_EQ(planes[1][1][2], 12);  // b + a
  EXPECT_EQ(planes[2][1][2], 6);   // a

  const tev_Character wide_label[3] = {'a', 0x3c9, 'z'};
  const tev_ShortCharacter label[4] = {'t', 'e', 's', 't'};
  tev_ShortCharacter label_back[4] = {}, label_out[4] = {};
  tev_Character wide_out[3] = {};
  EXPECT_EQ(hand_call(echo, "label",
                      {[&](tevCall call) { return tev::OutputWStringVec(call, wide_label, 3); },
                       [&](tevCall call) { return tev::OutputStringVec(call, label, 4); }},
                      [&](tevCall call) {
                        tev::InputStringVec(call, label_back, 4);
                        tev::InputWStringVec(call, wide_out, 3);
                        tev::InputStringVec(call, label_out, 4);
                      }),
            tev_ProtocolException_Success);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(label_back), 4), "tset");
  EXPECT_EQ(wide_out[1], 0x3c9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(label_out), 4), "test");

  // maybe (5, 1): one flag and the value for each, whatever the depth of the optionals.
  std::vector<tev_Integer> answers;
  EXPECT_EQ(hand_call(echo, "maybe",
                      {[](tevCall call) { return tev::OutputOptional(call, tev_TRUE); },
                       [](tevCall call) { return tev::OutputInteger(call, 5); },
                       [](tevCall call) { return tev::OutputOptional(call, tev_TRUE); },
                       [](tevCall call) { return tev::OutputInteger(call, 1); }},
                      [&](tevCall call) {
                        for (int i = 0; i < 3; ++i) {
                          tev_Boolean present = tev::InputOptional(call, nullptr);
                          answers.push_back(present ? tev::InputInteger(call, nullptr) : -1);
                        }
                      }),
            tev_ProtocolException_Success);
  EXPECT_EQ(answers, (std::vector<tev_Integer>{5, 2, 15}));
}

TEST_F(Wire, NestedOptionalsTravelAsOne) {
  const struct {
    bool present;
    int value;
  } cases[] = {{true, 5}, {false, 0}};
  for (auto [present, value] : cases) {
    tev_Integer* inner = present ? new tev_Integer(value) : nullptr;
    wire_T_MaybeMaybe a = present ? &inner : nullptr;
    wire_T_MaybeMaybe b = new tev_Integer*(new tev_Integer(1));
    wire_T_MaybeMaybe c = nullptr;
    wire_T_MaybeMaybe r = client->maybe(&status, a, &b, &c);
    EXPECT_EQ(status.returnCode, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(**b, 2);
    EXPECT_EQ(c != nullptr, present);
    EXPECT_EQ(r != nullptr, present);
    if (present) {
      EXPECT_EQ(**c, value + 10);
      EXPECT_EQ(**r, value);
    }
    wire_G::Free_MaybeMaybe(b);
    wire_G::Free_MaybeMaybe(c);
    wire_G::Free_MaybeMaybe(r);
    delete inner;
  }
}

TEST_F(Wire, RecordsUnionsAndStringsArriveInEveryRole) {
  wire_T_Rec b = make_rec(1), c{};
  wire_T_Rec* r = client->rec(&status, &local.sent_rec, &b, &c);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_FALSE(child->wrong_arguments());
  EXPECT_EQ(*b.maybe, 11);
  wire_T_Rec two = make_rec(2), three = make_rec(3);
  EXPECT_TRUE(same_rec(&c, &two));
  EXPECT_TRUE(same_rec(r, &three));
  for (wire_T_Rec* x : {&b, &c, r, &two, &three}) wire_G::Free_Rec(x);
  free(r);

  wire_T_Shape sa{wire_T_Color_green, {}}, sb_shape{wire_T_Color_blue, {}}, sc_shape{};
  sa.value.dots = local.sent_rec.points;
  sb_shape.value.tag = copy("old");
  wire_T_Shape* sr_shape = client->shape(&status, &sa, &sb_shape, &sc_shape);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_FALSE(child->wrong_arguments());
  EXPECT_EQ(sb_shape.discriminator, wire_T_Color_red);
  EXPECT_EQ(sb_shape.value.round, 2.5);
  ASSERT_EQ(sc_shape.discriminator, wire_T_Color_green);
  ASSERT_EQ(sc_shape.value.dots->Length(), 2u);
  EXPECT_EQ(sc_shape.value.dots->Nth(1)->x, 4);
  EXPECT_STREQ(sc_shape.value.dots->Nth(1)->name, "p2");
  ASSERT_NE(sr_shape, nullptr);
  EXPECT_STREQ(sr_shape->value.tag, "ret");
  for (wire_T_Shape* x : {&sb_shape, &sc_shape, sr_shape}) wire_G::Free_Shape(x);
  free(sr_shape);

  char* sb = copy("in-out");
  char* sc = nullptr;
  char* sr = client->str(&status, const_cast<char*>("text"), &sb, &sc);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_STREQ(sb, "text+");
  EXPECT_STREQ(sc, "text");
  EXPECT_STREQ(sr, "text!");
  for (char* s : {sb, sc, sr}) free(s);

  // A NULL string goes as the empty one.
  char* nb = nullptr;
  char* nc = nullptr;
  char* nr = client->str(&status, nullptr, &nb, &nc);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_STREQ(nc, "");
  for (char* s : {nb, nc, nr}) free(s);
}

TEST_F(Wire, ExceptionsArriveWithTheirValuesAndUndeclaredOnesAsUnknown) {
  EXPECT_EQ(client->fail(&status, 0), 42);
  EXPECT_EQ(status.returnCode, nullptr);

  client->fail(&status, 1);
  ASSERT_EQ(status.returnCode, wire_E_Bad);
  EXPECT_EQ(status.values.wire_E_Bad_Value->x, 7);
  EXPECT_STREQ(status.values.wire_E_Bad_Value->name, "seven");
  free(status.values.wire_E_Bad_Value->name);
  free(status.values.wire_E_Bad_Value);

  client->fail(&status, 2);
  ASSERT_EQ(status.returnCode, wire_E_Small);
  EXPECT_EQ(status.values.wire_E_Small_Value, -7);

  client->fail(&status, 3);
  EXPECT_EQ(status.returnCode, wire_E_Plain);

  client->fail(&status, 4);
  EXPECT_EQ(status.returnCode, tev::ProtocolError);
  EXPECT_EQ(status.values.anyvalue, static_cast<tev_Cardinal>(tev_ProtocolException_Unknown));
}

// A true stub for rec that reads the request as the generated one does, then answers with the
// first reply_cut steps of the reply that the echo would give.
void cut_rec_reply(tevCall call) {
  auto* self = static_cast<wire_T_Echo*>(
      tevObject::InputObject(call, tev_TRUE, wire_T_Echo::TEVClassRecord));
  wire_T_Rec a{}, b{};
  wire_G::Input_Rec(call, &a);
  wire_G::Input_Rec(call, &b);
  if (tev::FinishParameters(call, self) && !TEV_ERRNOK(call->err)) {
    wire_T_Rec returned = make_rec(3), out = make_rec(2);
    std::vector<Step> steps;
    for (const wire_T_Rec* r : {&returned, &b, &out}) rec_steps(steps, r);
    steps.resize(std::min(reply_cut, steps.size()));
    const tev_Cardinal size = tev::BeginSizingReply(call, tev_FALSE);
    if (tev::BeginReply(call, tev_FALSE, size)) {
      for (const Step& step : steps) step(call);
      tev::FinishReply(call);
    }
    wire_G::Free_Rec(&returned);
    wire_G::Free_Rec(&out);
  }
  wire_G::Free_Rec(&a);
  wire_G::Free_Rec(&b);
}

size_t rec_reply_steps() {
  std::vector<Step> steps;
  wire_T_Rec r = make_rec(1);
  for (int i = 0; i < 3; ++i) rec_steps(steps, &r);
  wire_G::Free_Rec(&r);
  return steps.size();
}

// A request cut after any step never runs the method, and is answered with GarbageArguments;
// the whole request, in the C stubs' form, runs it with the values sent. What the stub read of
// a cut request is freed (the sanitizer build checks).
TEST_F(Wire, ARequestCutShortAfterAnyStepNeverRunsTheMethod) {
  wire_T_Rec b = make_rec(1);
  std::vector<Step> steps;
  rec_steps(steps, &local.sent_rec);
  rec_steps(steps, &b);
  for (size_t cut = 0; cut <= steps.size(); ++cut) {
    const std::vector<Step> sent(steps.begin(), steps.begin() + static_cast<long>(cut));
    const int calls = child->calls();
    const tev_ProtocolException pe = hand_call(echo, "rec", sent);
    if (cut < steps.size()) {
      EXPECT_EQ(pe, tev_ProtocolException_GarbageArguments) << cut;
      EXPECT_EQ(child->calls(), calls) << cut;
    } else {
      EXPECT_EQ(pe, tev_ProtocolException_Success);
      EXPECT_EQ(child->calls(), calls + 1);
    }
  }
  EXPECT_FALSE(child->wrong_arguments());
  wire_G::Free_Rec(&b);
}

// A reply cut after any step is reported as a failure, never as Success, and the client stub
// frees what it read of it; the whole reply gives every value.
TEST_F(Wire, AReplyCutShortAfterAnyStepIsReportedAndLeaksNothing) {
  const size_t steps = rec_reply_steps();
  ASSERT_LT(steps, 256u);
  for (size_t cut = 0; cut <= steps; ++cut) {
    child->cut_replies_after(cut);
    wire_T_Rec b = make_rec(1), c{};
    wireStatus s{};
    s.returnCode = wire_E_Plain;  // must be overwritten
    wire_T_Rec* r = client->rec(&s, &local.sent_rec, &b, &c);
    if (cut < steps) {
      EXPECT_EQ(s.returnCode, tev::ProtocolError) << cut;
      EXPECT_NE(s.values.anyvalue, static_cast<tev_Cardinal>(tev_ProtocolException_Success)) << cut;
    } else {
      EXPECT_EQ(s.returnCode, nullptr);
      wire_T_Rec two = make_rec(2), three = make_rec(3);
      EXPECT_TRUE(same_rec(&c, &two));
      EXPECT_TRUE(same_rec(r, &three));
      wire_G::Free_Rec(&two);
      wire_G::Free_Rec(&three);
    }
    for (wire_T_Rec* x : {&b, &c, r}) wire_G::Free_Rec(x);
    free(r);
  }
  child->generated_replies();
}

TEST_F(Wire, AValueThatMayNotBeMissingFailsTheCallBeforeAnythingIsSent) {
  const int calls = child->calls();
  wire_T_Rec b = make_rec(1), c{};
  wire_T_Rec* r = client->rec(&status, nullptr, &b, &c);
  EXPECT_EQ(status.returnCode, tev::ProtocolError);
  EXPECT_EQ(child->calls(), calls);
  for (wire_T_Rec* x : {&b, &c, r}) wire_G::Free_Rec(x);
  free(r);
}

// The raise hook sees every error raised the kernel's way.
int bad_param_raises = 0;
void count_bad_param(int type, const char*, int) {
  if (type == tev_ErrorType_bad_param) ++bad_param_raises;
}

TEST(WireErrors, AMissingValueIsRaisedAsTheKernelRaisesAndLeavesAnEarlierErrorStanding) {
  tev_SetRaiseDebugHook(count_bad_param);
  const struct {
    int earlier_type;  // success: no error before the sizing
    int type;
    tev_cardinal minor;
    int raises;
  } cases[] = {
      {tev_ErrorType_success, tev_ErrorType_bad_param, 0, 1},
      {tev_ErrorType_comm_failure, tev_ErrorType_comm_failure, 7, 0},
  };
  for (const auto& c : cases) {
    tevCall_s call{};
    call.err = tev_success_err;
    if (c.earlier_type != tev_ErrorType_success) {
      call.err.type = c.earlier_type;
      call.err.file = "earlier";
      call.err.members.comm_failure.minor = 7;
    }
    bad_param_raises = 0;
    EXPECT_EQ(wire_G::SizeOf_Rec(&call, nullptr), 0u);
    EXPECT_EQ(call.err.type, c.type) << c.earlier_type;
    EXPECT_EQ(call.err.members.bad_param.minor, c.minor) << c.earlier_type;
    EXPECT_NE(call.err.file, nullptr) << c.earlier_type;
    EXPECT_EQ(bad_param_raises, c.raises) << c.earlier_type;
  }
  tev_SetRaiseDebugHook(nullptr);
}

TEST_F(Wire, ARequestForAnObjectThatIsNotThereIsAnsweredWithGarbageArguments) {
  wire_T_Echo* lost = wire_T_Echo::TEVCreateFromSBH(child->lost_sbh.data());
  ASSERT_NE(lost, nullptr);
  const int calls = child->calls();
  lost->fail(&status, 0);
  EXPECT_EQ(status.returnCode, tev::ProtocolError);
  EXPECT_EQ(status.values.anyvalue,
            static_cast<tev_Cardinal>(tev_ProtocolException_GarbageArguments));
  EXPECT_EQ(child->calls(), calls);
}

TEST_F(Wire, SequenceObjectsGrowFromAnyStart) {
  // A buffer handed over with room for nothing.
  auto* empty = static_cast<tev_Character*>(malloc(sizeof(tev_Character)));
  const struct {
    tev_Cardinal size;
    tev_Character* data;
  } starts[] = {{0, nullptr}, {0, empty}, {3, nullptr}};
  for (auto [size, data] : starts) {
    wire_T_WStr s = _wire_T_WStr_sequence::Create(size, data);
    for (tev_Character ch = 0; ch < 45; ++ch) s->Append(ch);
    ASSERT_EQ(s->Length(), 45u);
    EXPECT_EQ(s->Nth(44), 44);
    EXPECT_EQ(s->RemoveHead(), 0);
    EXPECT_EQ(s->RemoveTail(), 44);
    EXPECT_EQ(s->Length(), 43u);
    delete s;
  }
}

}  // namespace
