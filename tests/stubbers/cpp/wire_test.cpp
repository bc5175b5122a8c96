// Generated stubs of wire.tdf against the recording runtime: what goes on the wire for the kinds
// whose form the C stubs fix, values through every role, and a failure at every single step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recording_runtime.hh"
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

class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    recording::reset();
    recording::publish("echo", &server);
    client = wire_T_Echo::TEVCreateFromSBH(const_cast<char*>("echo"));
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override { recording::forget_objects(); }

  TrueEcho server;
  wire_T_Echo* client = nullptr;
  wireStatus status{};
};

TEST_F(Wire, WideStringsAndCharacterAndByteRowsTravelAsBlocks) {
  wire_T_WStr a = wide_of({'h', 0x3bb, 'i'});
  wire_T_WStr b = wide_of({'x'});
  wire_T_WStr c = wide_of({});
  wire_T_WStr r = client->wide(&status, a, b, c);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_EQ(recording::kinds(recording::request), "Object WString WString");
  EXPECT_EQ(recording::kinds(recording::reply), "Reply WString WString WString");
  EXPECT_EQ(recording::request[1].wide, (std::vector<unsigned>{'h', 0x3bb, 'i'}));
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
  EXPECT_EQ(recording::kinds(recording::request), "Object Opaque Opaque Opaque Opaque");
  EXPECT_EQ(recording::request[2].text, std::string("\4\5\6", 3));
  EXPECT_EQ(pb[1][2], 26);
  EXPECT_EQ(pc[1][0], 4);
  ASSERT_NE(pr, nullptr);
  EXPECT_EQ((*pr)[1][1], 10);
  free(pr);

  wire_T_WLabel wa = {'a', 0x3c9, 'z'}, wc{};
  wire_T_Label la = {'t', 'e', 's', 't'}, ld{};
  wire_T_Label* lr = client->label(&status, wa, la, wc, ld);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_EQ(recording::kinds(recording::request), "Object WStringVec StringVec");
  EXPECT_EQ(recording::kinds(recording::reply), "Reply StringVec WStringVec StringVec");
  EXPECT_EQ(wc[1], 0x3c9);
  EXPECT_EQ(std::string(ld, 4), "test");
  ASSERT_NE(lr, nullptr);
  EXPECT_EQ(std::string(*lr, 4), "tset");
  free(lr);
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
    EXPECT_EQ(recording::kinds(recording::request), present
                                                        ? "Object Optional Integer Optional Integer"
                                                        : "Object Optional Optional Integer");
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
  wire_T_Rec* r = client->rec(&status, &server.sent_rec, &b, &c);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_FALSE(server.wrong_arguments);
  EXPECT_EQ(*b.maybe, 11);
  wire_T_Rec two = make_rec(2), three = make_rec(3);
  EXPECT_TRUE(same_rec(&c, &two));
  EXPECT_TRUE(same_rec(r, &three));
  for (wire_T_Rec* x : {&b, &c, r, &two, &three}) wire_G::Free_Rec(x);
  free(r);

  wire_T_Shape sa{wire_T_Color_green, {}}, sb_shape{wire_T_Color_blue, {}}, sc_shape{};
  sa.value.dots = server.sent_rec.points;
  sb_shape.value.tag = copy("old");
  wire_T_Shape* sr_shape = client->shape(&status, &sa, &sb_shape, &sc_shape);
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_FALSE(server.wrong_arguments);
  EXPECT_EQ(recording::kinds(recording::request),
            "Object Union Sequence Record Integer String Record Integer String Union String");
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

// A failure at each step of a call is reported as a failure, never as Success, and leaks
// nothing (the sanitizer build checks); the method never runs with arguments that did not arrive.
TEST_F(Wire, AFailureAtEveryStepIsReportedAndLeaksNothing) {
  wire_T_Rec b0 = make_rec(1), c0{};
  wire_T_Rec* r0 = client->rec(&status, &server.sent_rec, &b0, &c0);
  ASSERT_EQ(status.returnCode, nullptr);
  const int steps = recording::operations;
  for (wire_T_Rec* x : {&b0, &c0, r0}) wire_G::Free_Rec(x);
  free(r0);

  int failures = 0;
  for (int at = 1; at <= steps; ++at) {
    recording::reset();
    recording::fail_at = at;
    wire_T_Rec b = make_rec(1), c{};
    wireStatus s{};
    s.returnCode = wire_E_Plain;  // must be overwritten
    wire_T_Rec* r = client->rec(&s, &server.sent_rec, &b, &c);
    if (s.returnCode == tev::ProtocolError) {
      ++failures;
      EXPECT_NE(s.values.anyvalue, static_cast<tev_Cardinal>(tev_ProtocolException_Success)) << at;
    } else {
      ADD_FAILURE() << "a failure at step " << at << " of " << steps << " was reported as success";
    }
    for (wire_T_Rec* x : {&b, &c, r}) wire_G::Free_Rec(x);
    free(r);
  }
  EXPECT_EQ(failures, steps);
  EXPECT_FALSE(server.wrong_arguments);

  // A value that its type does not let be missing fails the call before anything is sent.
  recording::reset();
  const int calls = server.calls;
  wire_T_Rec b = make_rec(1), c{};
  wire_T_Rec* r = client->rec(&status, nullptr, &b, &c);
  EXPECT_EQ(status.returnCode, tev::ProtocolError);
  EXPECT_TRUE(recording::request.empty());
  EXPECT_EQ(server.calls, calls);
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
  recording::publish("nobody", nullptr);
  wire_T_Echo* lost = wire_T_Echo::TEVCreateFromSBH(const_cast<char*>("nobody"));
  ASSERT_NE(lost, nullptr);
  const int calls = server.calls;
  lost->fail(&status, 0);
  EXPECT_EQ(status.returnCode, tev::ProtocolError);
  EXPECT_EQ(status.values.anyvalue,
            static_cast<tev_Cardinal>(tev_ProtocolException_GarbageArguments));
  EXPECT_EQ(server.calls, calls);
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
