// The window program as its users run it: in a pipe, and on a terminal inside tmux.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Returns what the command wrote to its standard output, or an empty string if the shell could not
// be started. The exit status from pclose is dropped, so callers that need it append `echo
// "status=$?"`; after a pipeline that is the status of its last command, the program.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  pclose(pipe);
  return output;
}

// A file that cannot be opened reads as an empty string, which the terminal test uses to show that
// the status file has not been written yet.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string working_directory() {
  char path[4096];
  return getcwd(path, sizeof path) ? path : "";
}

// The prompt goes between the directory and the arguments, because the program asks for arguments
// only after printing where it runs.
std::string started(const std::string& args, const std::string& prompt = "") {
  std::string text = "Working Drive = C\nWorking Directory = " + working_directory() + "\n";
  return text + prompt + "Arguments = " + args + "\n";
}

std::string lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

const std::string program = WINDOW_PROGRAM;

}  // namespace

TEST(WindowProgramInAPipe, EndsByItselfWithItsWholeOutputAndItsOwnStatus) {
  // Status 3 is not the length of the line read: the terminal test reads two characters and gets 3
  // as well.
  const std::string out =
      run("printf 'abc\\n' | " + program + " 300 2>/dev/null; echo \"status=$?\"");
  EXPECT_EQ(out, started("300") + "argv[0] = window_program\nargv[1] = 300\n" + lines(300) +
                     "read 3 [abc]\nstatus=3\n");
}

TEST(WindowProgramInAPipe, ReadsItsArgumentsFromStandardInputWhenGivenNone) {
  // The first input line becomes the arguments, and the second is left for the program's own read.
  const std::string out =
      run("printf '2 more\\nxyz\\n' | " + program + " 2>/dev/null; echo \"status=$?\"");
  EXPECT_EQ(out, started("2 more", "Enter args:\n") +
                     "argv[0] = window_program\nargv[1] = 2\nargv[2] = more\n" + lines(2) +
                     "read 3 [xyz]\nstatus=3\n");
}

TEST(WindowProgramInAPipe, TheEndOfInputAndOverlongLinesAreHandled) {
  // `:` writes nothing, so the program's first read meets the end of input, which gives status 4
  // instead of 3.
  EXPECT_EQ(run(": | " + program + " 0 2>/dev/null; echo \"status=$?\""),
            started("0") + "argv[0] = window_program\nargv[1] = 0\nend of input\nstatus=4\n");
  // Makes one line of 5000 x's; the bracket expected right after 4095 of them shows where the read
  // is cut.
  const std::string out =
      run("head -c 5000 /dev/zero | tr '\\0' x | sed 's/$/\\n/' | " + program + " 0 2>/dev/null");
  EXPECT_NE(out.find("read 4095 [" + std::string(4095, 'x') + "]\n"), std::string::npos);
}

namespace {

// A tmux server of our own, with one 80 x 24 pane running a shell command.
class Tmux {
 public:
  // The process id in the socket name keeps this server apart from the user's own, and /dev/null
  // keeps their configuration out. The command is put between single quotes, so it must contain
  // none.
  explicit Tmux(const std::string& command) : socket_("ttyview-test-" + std::to_string(getpid())) {
    run(tmux() + " -f /dev/null new-session -d -x 80 -y 24 '" + command + "'");
  }
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }

  std::string screen() const { return run(tmux() + " capture-pane -p -t 0"); }
  // The shell splits the keys at spaces, so each word reaches tmux as a separate key.
  void keys(const std::string& keys) const { run(tmux() + " send-keys -t 0 " + keys); }

  // Waits, for ten seconds at most, until the screen holds text (or, with absent, does not).
  bool shows(const std::string& text, bool present = true) const {
    for (int i = 0; i < 200; ++i) {
      // With present false, the first capture that lacks the text is enough, even an empty one.
      if ((screen().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  std::string socket_;
};

}  // namespace

TEST(WindowProgramOnATerminal, ScrollsReadsALineAndGivesTheTerminalBack) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  char dir_template[] = "/tmp/ttyview-tmux-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  // "finished" is printed only after both files are written, so seeing it means they can be read.
  // The last sleep keeps the pane alive for further captures.
  Tmux tmux("stty -g >" + dir + "/before; TTYVIEW_SHOW=1 " + program + " 60; echo status=$? >" +
            dir + "/status; stty -g >" + dir + "/after; echo finished; sleep 60");

  ASSERT_TRUE(tmux.shows("Type a line:")) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_NE(screen.find("Window program"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ctrl-C closes"), std::string::npos) << screen;
  EXPECT_NE(screen.find("line 60"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Working Drive"), std::string::npos) << screen;

  tmux.keys("Home");
  EXPECT_TRUE(tmux.shows("Working Drive = C")) << tmux.screen();
  EXPECT_TRUE(tmux.shows("line 60", false)) << tmux.screen();
  tmux.keys("End");
  EXPECT_TRUE(tmux.shows("Working Drive", false)) << tmux.screen();
  EXPECT_TRUE(tmux.shows("line 60", false)) << tmux.screen();
  // End put the last line (65) at the top; a page is 21 of the 22 rows, line 44 is "line 40".
  tmux.keys("PageUp");
  EXPECT_TRUE(tmux.shows("\nline 40 ")) << tmux.screen();
  tmux.keys("Down");
  EXPECT_TRUE(tmux.shows("\nline 41 ")) << tmux.screen();
  EXPECT_TRUE(tmux.shows("\nline 40 ", false)) << tmux.screen();
  tmux.keys("End");

  // BSpace removes the y, which leaves "xz".
  tmux.keys("x y BSpace z Enter");
  EXPECT_TRUE(tmux.shows("read 2 [xz]")) << tmux.screen();
  // The program has ended and waits for the window to be closed.
  EXPECT_TRUE(tmux.shows("Window program")) << tmux.screen();
  // The shell writes this file only once the program's process exits, so an empty read shows it is
  // still running.
  EXPECT_EQ(read_file(dir + "/status"), "");

  tmux.keys("C-c");
  EXPECT_TRUE(tmux.shows("finished")) << tmux.screen();
  EXPECT_TRUE(tmux.shows("Window program", false)) << tmux.screen();
  EXPECT_EQ(read_file(dir + "/status"), "status=3\n");  // its own status, not the window's
  // `stty -g` prints all the settings in one comparable string, so equality shows that the
  // terminal's modes were restored.
  EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
  std::system(("rm -rf " + dir).c_str());
}
