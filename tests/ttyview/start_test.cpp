#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ttyview.h"

namespace {

// Standard input as the text given, the way a pipe would supply it.
void feed_standard_input(const std::string& text) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  close(fds[0]);
}

struct Start {
  int result = 0;
  int argc = -1;
  std::vector<std::string> args;
  bool ends_with_null = false;
  std::string printed;
};

Start setmain(const char* command_line, int maxargs) {
  static char buffer[TTYVIEW_LINE_MAX];
  std::vector<char*> argv(static_cast<size_t>(maxargs) + 1, nullptr);
  argv.back() = reinterpret_cast<char*>(&argv);  // a guard that must stay untouched
  Start s;
  testing::internal::CaptureStdout();
  s.result = ttyview_setmain(nullptr, nullptr, command_line, 0, &s.argc, argv.data(), maxargs,
                             "Start test", "prog.exe", buffer);
  s.printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(argv.back(), reinterpret_cast<char*>(&argv));
  if (s.result == 1) {
    for (int i = 0; i < s.argc; ++i) s.args.emplace_back(argv[i]);
    s.ends_with_null = argv[s.argc] == nullptr;
  }
  return s;
}

// The vector that a fresh process builds from command_line, as "argv0|arg|...", or the result
// when it is not 1. One window per process, so each start runs in a child.
std::string vector_in_child(const char* command_line, int maxargs) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Start s = setmain(command_line, maxargs);
    std::string text = s.result == 1 ? "" : std::to_string(s.result);
    for (size_t i = 0; i < s.args.size(); ++i) text += (i ? "|" : "") + s.args[i];
    if (s.result == 1 && !s.ends_with_null) text += "|no NULL";
    [[maybe_unused]] auto n = ::write(fds[1], text.data(), text.size());
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return text;
}

}  // namespace

TEST(Setmain, SplitsTheCommandLineAtRunsOfBlanksAndTabs) {
  const struct {
    const char* command_line;
    int maxargs;
    const char* vector;
  } cases[] = {
      {"-batch x.tdf  y", 64, "prog.exe|-batch|x.tdf|y"},
      {"-batch x.tdf  y", 5, "prog.exe|-batch|x.tdf|y"},
      {"-batch x.tdf  y", 4, "-1"},  // refused rather than dropping y
      {"-batch x.tdf  y", 3, "-1"},
      {"\t a\t\tb ", 64, "prog.exe|a|b"},
      {"\"a b\"", 64, "prog.exe|\"a|b\""},  // quotes are not special
      {"x", 1, "-1"},                       // no room for the final NULL
  };
  for (const auto& c : cases)
    EXPECT_EQ(vector_in_child(c.command_line, c.maxargs), c.vector)
        << c.command_line << " with " << c.maxargs;
}

TEST(Setmain, EchoesTheDirectoryTheArgumentsAndTheVector) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  Start s = setmain("-batch x.tdf", 64);
  EXPECT_EQ(s.printed, std::string("Working Drive = C\nWorking Directory = ") + cwd +
                           "\nArguments = -batch x.tdf\nargv[0] = prog.exe\n"
                           "argv[1] = -batch\nargv[2] = x.tdf\n");
}

TEST(Setmain, MoreArgumentsThanTheVectorHoldsAreRefusedNotDropped) {
  testing::internal::CaptureStderr();
  Start s = setmain("-batch x.tdf  y", 3);
  EXPECT_EQ(s.result, -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Start test: Too many arguments: at most 1 are taken.\n");
  EXPECT_EQ(ttyview_hwnd(), nullptr);  // the window went with it
}

TEST(Setmain, ACommandLineThatDoesNotFitIsRefusedNotCut) {
  const std::string too_long(TTYVIEW_LINE_MAX, 'a');
  testing::internal::CaptureStderr();
  EXPECT_EQ(setmain(too_long.c_str(), 64).result, -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("longer than 4095"), std::string::npos);
}

TEST(Setmain, WithoutACommandLineTheArgumentsAreTypedAtThePrompt) {
  feed_standard_input("  one   two\n");
  Start s = setmain("", 64);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.args, (std::vector<std::string>{"prog.exe", "one", "two"}));
  EXPECT_NE(s.printed.find("Enter args:\nArguments =   one   two\n"), std::string::npos);
}

TEST(Setmain, ALineOfBlanksAtThePromptGivesOnlyTheProgram) {
  feed_standard_input(" \t \n");
  Start s = setmain(nullptr, 64);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.args, std::vector<std::string>{"prog.exe"});
}

TEST(Setmain, TheEndOfInputAtThePromptEndsTheProgram) {
  feed_standard_input("");
  EXPECT_EQ(setmain("", 64).result, -1);
  EXPECT_EQ(ttyview_hwnd(), nullptr);
}

TEST(SetmainArgv, EachHostArgumentStaysOneArgument) {
  static char buffer[TTYVIEW_LINE_MAX];
  char* host[] = {const_cast<char*>("/bin/tool"), const_cast<char*>("-dir"),
                  const_cast<char*>("my output"), const_cast<char*>("a b.tdf"), nullptr};
  char* argv[8];
  int argc = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(ttyview_setmain_argv(4, host, &argc, argv, 8, "Tool", "tool.exe", buffer), 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(argc, 4);
  EXPECT_STREQ(argv[0], "tool.exe");
  EXPECT_STREQ(argv[2], "my output");
  EXPECT_STREQ(argv[3], "a b.tdf");
  EXPECT_EQ(argv[4], nullptr);
  EXPECT_NE(printed.find("Arguments = -dir my output a b.tdf\n"), std::string::npos);
}

TEST(SetmainArgv, MoreHostArgumentsThanTheVectorHoldsAreRefused) {
  static char buffer[TTYVIEW_LINE_MAX];
  char* host[] = {const_cast<char*>("tool"), const_cast<char*>("a"), const_cast<char*>("b"),
                  const_cast<char*>("c")};
  char* argv[3];
  int argc = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ttyview_setmain_argv(4, host, &argc, argv, 3, "Tool", "tool.exe", buffer), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tool: Too many arguments: at most 1 are taken.\n");
}

TEST(Console, ClosesByItselfAtExit) {
  EXPECT_EXIT(
      {
        ASSERT_EQ(ttyview_console(nullptr, nullptr, 0, 0, "Quiet"), 1);
        ttyview_onclose([] { std::fputs("closed at exit\n", stderr); });
        std::exit(5);
      },
      testing::ExitedWithCode(5), "closed at exit");
}
