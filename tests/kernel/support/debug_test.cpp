/*
 * Checks the kernel's diagnostics: how the debug mask is chosen, where messages go, and what
 * traces, packet dumps and parsed numbers look like. Most tests install the capturing handler
 * first, act, and then compare captured_output(), clearing it between steps to drop the banner and
 * mask notices. Mask, handler and the single reading of the environment belong to the process, and
 * several tests count on finding them untouched. Each test therefore needs a process of its own,
 * and must set its environment variables before the kernel call that reads them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "captured_output.hh"
#include "tevkern.h"
#include "text.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using tevtest::captured_output;

constexpr char all_names[] =
    " PACKET CONNECTION INCOMING EXPORT AUTHENTICATION OBJECT SUNRPC CALL TCP UDP PELTAR BRANTLE "
    "GC SERVER LOCK DCERPC MALLOC MAINLOOP IIOP SECURITY ERROR SUNRPCRM INMEM BINDING W3MUX W3NG "
    "THREAD LSR MOST ALL\n";

// The name is quoted exactly as it was given, even when empty, and the line break comes from the
// end of all_names.
std::string bad_option(const std::string& name) {
  return "_tev_AutoSetDebugLevel:  Bad debug option \"" + name +
         "\" specified.  Valid flags are:  " + all_names;
}

TEST(DebugMask, IsReadFromNumbersOrFlagNames) {
  const struct {
    const char* text;
    // A leading zero alone does not mean octal, so "022" is 22, while "0o22" is 2 * 8 + 2 = 18.
    // Names are joined by OR in any letter case: call 0x400 and tcp 0x800 give 0xc00. A bad name
    // is reported but the good ones beside it still count, whereas "12abc" is not read as 12.
    tev_cardinal mask;
    const char* bad;  // the name reported as bad, if any
  } cases[] = {
      {"0x12", 0x12, nullptr},
      {"18", 18, nullptr},
      {"022", 22, nullptr},
      {"0o22", 18, nullptr},
      {"0b101", 5, nullptr},
      {"0d17", 17, nullptr},
      {"-1", 0xffffffff, nullptr},
      {"call:Tcp", 0xc00, nullptr},
      {"udp", 0x800, nullptr},
      {"MOST", 0xfffffffc, nullptr},
      {"call:bogus", 0x400, "bogus"},
      {"12abc", 0, "12abc"},
      {"", 0, ""},
      {"lock::gc", 0x2002, ""},
  };
  tevtest::capture_diagnostics();
  for (const auto& c : cases) {
    tev_SetDebugLevel(0);
    // Setting the mask may itself print, so the text is cleared after it and not before.
    captured_output().clear();
    tev_SetDebugLevelViaString(c.text);
    // Passing null changes nothing and answers the mask now in force, which is the one the line
    // above has set.
    EXPECT_EQ(tev_SetDebugLevelViaString(nullptr), c.mask) << c.text;
    if (c.bad) {
      EXPECT_THAT(captured_output(), StartsWith(bad_option(c.bad))) << c.text;
    } else {
      EXPECT_THAT(captured_output(), Not(HasSubstr("Bad debug option"))) << c.text;
    }
  }
}

TEST(DebugMask, EnvironmentIsReadOnceAndAnExplicitMaskWins) {
  tevtest::capture_diagnostics();
  setenv("TEV_DEBUG", "call:tcp", 1);
  _tev_AutoSetDebugLevel();
  EXPECT_EQ(_tev_DebugLevel, 0xc00u);
  setenv("TEV_DEBUG", "all", 1);
  // The second call must ignore the new value, so the mask stays at 0xc00.
  _tev_AutoSetDebugLevel();
  EXPECT_EQ(_tev_DebugLevel, 0xc00u);
}

TEST(DebugMask, ExplicitMaskBeforeTheSetUpWinsOverTheEnvironment) {
  tevtest::capture_diagnostics();
  setenv("TEV_DEBUG", "all", 1);
  // Any mask set by the program counts as a choice, and the later set-up leaves it alone.
  tev_SetDebugLevel(0x4);
  _tev_AutoSetDebugLevel();
  EXPECT_EQ(_tev_DebugLevel, 0x4u);
}

TEST(DebugMask, DebugFileFromTheEnvironmentReceivesTheTraces) {
  // mkstemp writes the final name over the X's, so this must be an array that can be modified.
  char path[] = "/tmp/tev-debug-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  setenv("TEV_DEBUG_FILE", path, 1);
  setenv("TEV_DEBUG", "malloc", 1);
  testing::internal::CaptureStderr();
  _tev_AutoSetDebugLevel();
  tev_free(tev_malloc(3));
  const std::string standard_error = testing::internal::GetCapturedStderr();
  // The file is read while the process is still running, so the traces must have been written out
  // by now, not just buffered.
  std::ifstream file(path);
  std::stringstream contents;
  contents << file.rdbuf();
  EXPECT_THAT(contents.str(), StartsWith("TEV version 2.0alpha8.\n"));
  EXPECT_THAT(contents.str(), HasSubstr("tev_malloc(3=0x3)@"));
  EXPECT_EQ(standard_error, "");
  unlink(path);
}

TEST(DebugMask, ChangeIsAnnouncedWithTheBanner) {
  tevtest::capture_diagnostics();
  setenv("TEV_BINDING_DIRECTORY", "/srv/bind", 1);
  tev_SetDebugLevel(0x400);
  // The sizes and byte order are those of a little-endian 64-bit POSIX build. A platform with
  // other sizes needs other text here.
  const std::string expected_start =
      "TEV version 2.0alpha8.\n"
      "------------------------------------------------------------\n"
      "Configuration info: little-endian, not BSD, POSIX, threads, size_t=unsigned long\n"
      "  char=1s, short=2, int=4, long=8, void *=8, fnptr=8, long long=8, long double=16, "
      "enum=4,\n"
      "  protocols = sunrpc brantle iiop http, transports = inmem tcp udp sunrpcrm,\n"
      "  binding via shared files in /srv/bind\n"
      "------------------------------------------------------------\n"
      "tev_SetDebugLevel:  setting debug mask from 0x0 to 0x400\n";
  EXPECT_EQ(captured_output(), expected_start);

  captured_output().clear();
  // The setter answers the mask it replaced, here the 0x400 from above.
  EXPECT_EQ(tev_SetDebugLevel(0), 0x400u);
  EXPECT_THAT(captured_output(), HasSubstr("setting debug mask from 0x400 to 0x0\n"));
  captured_output().clear();
  // Setting the mask it already has says nothing.
  tev_SetDebugLevel(0);
  EXPECT_EQ(captured_output(), "");
}

TEST(DebugOutput, StandardErrorIsUntouchedUntilThereIsSomethingToSay) {
  testing::internal::CaptureStderr();
  tev_SetDebugLevel(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  tev_SetDebugLevel(0x400);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), StartsWith("TEV version 2.0alpha8.\n"));
}

TEST(DebugOutput, HandlerChosenFirstKeepsAllOutput) {
  tevtest::capture_diagnostics();
  testing::internal::CaptureStderr();
  tev_SetDebugLevel(0x400);
  tev_DebugPrintf("%s %d\n", "one", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(captured_output(), HasSubstr("0x400\none 1\n"));

  // A null handler drops messages altogether. The value 1 further down is not an address to call
  // but the mark that brings standard error back.
  tev_SetDebugMessageHandler(nullptr);
  tev_DebugPrintf("silenced\n");
  testing::internal::CaptureStderr();
  tev_SetDebugMessageHandler(reinterpret_cast<tev_DebugMessageHandler>(1));
  _tev_DebugFPrintf(stderr, "back %s\n", "home");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "back home\n");
  EXPECT_THAT(captured_output(), Not(HasSubstr("silenced")));
}

TEST(DebugOutput, LongMessagesReachStandardErrorWhole) {
  // The bar printed after the 3000 characters would be lost if the message were cut anywhere.
  const std::string text(3000, 'x');
  testing::internal::CaptureStderr();
  tev_DebugPrintf("%s|\n", text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "|\n");
}

TEST(DebugOutput, UnopenableFileIsReportedAndTheHandlerKept) {
  tevtest::capture_diagnostics();
  tev_SendDebugOutputToFile("/nonexistent-dir/x.log");
  // The message about the failure arrives through the handler that was to be replaced, which shows
  // that it is still in place.
  EXPECT_EQ(captured_output(), "Can't open debugging output file \"/nonexistent-dir/x.log\".\n");
}

TEST(DebugOutput, ErrorFlagPrintsEveryRaise) {
  tevtest::capture_diagnostics();
  tev_SetDebugLevel(0x8);
  EXPECT_THAT(captured_output(),
              HasSubstr("tev_SetDebugLevel:  noting error raises via <debug:printErrorRaises>\n"));
  captured_output().clear();
  // The expected line number is worked out as __LINE__ - 2 from the raise just below. Keep the
  // distance between the two as it is and insert no line there, or the check fails.
  tev_Error err = TEV_INIT_NO_ERR;
  (void)TEV_ERR_CONS1(marshal, &err, minor, 3, 0);
  EXPECT_EQ(captured_output(), "**** TEV:  Error <marshal> raised in " __FILE__ ", line " +
                                   std::to_string(__LINE__ - 2) + "\n");
}

TEST(Tracing, FormatsOnlyWhenItsFlagIsSet) {
  tevtest::capture_diagnostics();
  int evaluated = 0;
  // The mask is 0, so the arguments must not even be evaluated, and evaluated stays 0.
  TEV_TRACE(CALL, "call %d\n", ++evaluated);
  EXPECT_EQ(evaluated, 0);
  tev_SetDebugLevel(0x800);  // TCP, UDP and PELTAR share this bit
  captured_output().clear();
  TEV_TRACE(CALL, "call %d\n", ++evaluated);
  TEV_TRACE(UDP, "udp %d %s\n", ++evaluated, "sent");
  // Of the last two traces only the UDP one ran its increment.
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(captured_output(), "udp 1 sent\n");
}

std::string dump(const void* bytes, size_t length, const char* description) {
  tevtest::capture_diagnostics();
  _tev_DumpPacket(bytes, length, description);
  return captured_output();
}

// Uses the same %p form that the dump is expected to print, so the two texts can match.
std::string address_of(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

TEST(PacketDump, RowsLineUpTheirCharacterColumn) {
  // The character column starts 53 places after the offset: 16 bytes of three places each, 3 gaps
  // between groups of four, and 2 more. Two bytes use 6 of them and leave 47 blanks.
  const unsigned char ab[] = {0x41, 0x42};
  EXPECT_EQ(dump(ab, 2, "x"), "DumpPacket of x packet " + address_of(ab) +
                                  ", length 2 bytes, dumping 2 bytes:\n"
                                  "     0:  41 42 " +
                                  std::string(47, ' ') + "AB\n");

  unsigned char bytes[17];
  // Sixteen letters fill the first row, and 0x7f, which is not printable, opens the second and
  // shows as a dot. It uses 3 places and leaves 50.
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>(i == 16 ? 0x7f : 'a' + i);
  EXPECT_EQ(dump(bytes, 17, nullptr),
            "DumpPacket of packet " + address_of(bytes) +
                ", length 17 bytes, dumping 17 bytes:\n"
                "     0:  61 62 63 64  65 66 67 68  69 6a 6b 6c  6d 6e 6f 70   abcdefghijklmnop\n"
                "    16:  7f " +
                std::string(50, ' ') + ".\n");
}

TEST(PacketDump, LongAndMissingPacketsAreSaidSo) {
  // One byte more than the 10000 that are dumped. Those fill 625 rows of 16, so the last row
  // starts at 9984 and one at 10000 would mean that the extra byte was printed.
  static unsigned char big[10001];
  const std::string out = dump(big, sizeof big, "big");
  EXPECT_THAT(out, StartsWith("Request to dump big packet of 10001 bytes.  Only 10000 bytes being "
                              "dumped.\nDumpPacket of big packet "));
  EXPECT_THAT(out, HasSubstr(", length 10001 bytes, dumping 10000 bytes:\n"));
  EXPECT_THAT(out, HasSubstr("\n  9984:  00 "));
  EXPECT_THAT(out, Not(HasSubstr(" 10000:  ")));
  EXPECT_EQ(dump(nullptr, 5, "none"), "Attempt to dump NIL packet.\n");
}

TEST(Text, IntegersTakeASignAndABasePrefix) {
  const struct {
    const char* text;
    long value;
    // Reading stops at the first character that does not fit, as in "0o17z", where 1 * 8 + 7 = 15
    // comes from four characters. A prefix or sign without digits counts as nothing read, so "0x"
    // gives 0 and not the single digit "0".
    size_t read;  // characters consumed
  } cases[] = {
      {"0x1F", 31, 4}, {"-0x10", -16, 5}, {"+7", 7, 2},  {"022", 22, 3}, {"0o17z", 15, 4},
      {"0B11", 3, 4},  {"0d09", 9, 4},    {"0", 0, 1},   {"0x", 0, 0},   {"-", 0, 0},
      {"abc", 0, 0},   {"12_3", 12, 2},   {"0xg", 0, 0}, {"", 0, 0},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(_tev_ParseInteger(c.text, &end), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.read) << c.text;
  }
}

// The first kernel call of a program may come before any lock is taken; those that trace or
// raise read the environment themselves.
struct FirstCall {
  const char* name;
  // The flag name put into TEV_DEBUG before the call.
  const char* mask;
  void (*call)();
  const char* printed;
};

// Lets GoogleTest show a failing parameter by its name instead of its raw bytes.
void PrintTo(const FirstCall& call, std::ostream* out) {
  *out << call.name;
}

void parse_a_handle_without_scheme() {
  tev_Error err = TEV_INIT_NO_ERR;
  char* ih = nullptr;
  char* sid = nullptr;
  EXPECT_FALSE(tev_ParseSBH("nowhere", &ih, &sid, nullptr, nullptr, nullptr, &err));
  tev_FreeErrp(&err);
}

void register_a_language() {
  (void)tev_RegisterLanguage("lisp");
}

template <const char* element>
void make_a_creator() {
  // The transport information is a list of strings ended by a null pointer.
  char* tinfo[] = {const_cast<char*>(element), nullptr};
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(_tev_GetTransportCreator(tinfo, &err), nullptr);
  tev_FreeErrp(&err);
}

// Arrays at namespace scope, because a string literal cannot be a template argument.
constexpr char bad_tcp[] = "tcp_127.0.0.1_x";
constexpr char bad_udp[] = "udp_127.0.0.1_x";

class FirstCallReadsTheEnvironment : public testing::TestWithParam<FirstCall> {};

TEST_P(FirstCallReadsTheEnvironment, AndTraces) {
  tevtest::capture_diagnostics();
  // Set before the call and with no explicit set-up in between: the call has to read the variable
  // by itself for its output to appear.
  setenv("TEV_DEBUG", GetParam().mask, 1);
  GetParam().call();
  EXPECT_THAT(captured_output(), HasSubstr(GetParam().printed));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FirstCallReadsTheEnvironment,
    testing::Values(FirstCall{"HandleParsing", "error", parse_a_handle_without_scheme,
                              "**** TEV:  Error <inv_objref> raised in"},
                    FirstCall{"LanguageRegistration", "server", register_a_language,
                              "tev_RegisterLanguage(lisp) returns"},
                    FirstCall{"TcpCreator", "error", make_a_creator<bad_tcp>,
                              "**** TEV:  Error <inv_objref> raised in"},
                    FirstCall{"UdpCreator", "error", make_a_creator<bad_udp>,
                              "**** TEV:  Error <inv_objref> raised in"}),
    [](const testing::TestParamInfo<FirstCall>& call) { return std::string(call.param.name); });

TEST(Text, CaseInsensitiveComparisonsOrderLikeLowerCase) {
  // Results are exactly -1, 0 or 1. The count n limits only the second comparison, so "abc" and
  // "ab" differ as a whole but are equal over 2 characters.
  const struct {
    const char* a;
    const char* b;
    unsigned long n;
    int whole;
    int counted;
  } cases[] = {
      {"Call", "cALL", 10, 0, 0}, {"abc", "abd", 2, -1, 0}, {"ab", "abc", 3, -1, -1},
      {"abc", "ab", 2, 1, 0},     {"B", "a", 1, 1, 1},      {"", "", 5, 0, 0},
      {"[", "a", 1, -1, -1},  // '[' sorts below 'a' but above 'A'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_tev_StrCaseCmp(c.a, c.b), c.whole) << c.a << " " << c.b;
    EXPECT_EQ(_tev_StrNCaseCmp(c.a, c.b, c.n), c.counted) << c.a << " " << c.b;
  }
}

}  // namespace
