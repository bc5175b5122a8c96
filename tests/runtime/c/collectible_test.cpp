// Garbage collection of a collectible object of generated C code between two processes: its
// owner keeps it while a C client holds a surrogate, and lets it go after the client destroys
// the surrogate or is killed. The owner's clock is moved on by command, so no test waits for a
// timeout.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "painter_owner.h"
#include "server_child.hh"
#include "tevchdrs.h"

extern "C" {
#include "painters.h"
}

namespace {

using crun_test::Child;
using crun_test::read_line;

struct Owner {
  int commands[2] = {-1, -1};
  bool commands_made = pipe(commands) == 0;  // before the child, which reads them
  Child child{[this](int out) {
    close(commands[1]);
    painter_owner_serve(out, commands[0]);
  }};
  std::string handle;

  Owner() {
    close(commands[0]);
    handle = read_line(child.out());
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { close(commands[1]); }

  void send(char c) const { EXPECT_EQ(write(commands[1], &c, 1), 1); }
  std::string next() const { return read_line(child.out()); }
};

struct Collectible : testing::Test {
  Owner owner;
  CORBA_Environment env{};

  void SetUp() override {
    ASSERT_TRUE(owner.commands_made);
    ASSERT_EQ(owner.handle.rfind("tev:", 0), 0u) << owner.handle;
  }

  // The client's side: the surrogate registers this address space's interest as it is made.
  painters_Painter take_painter() {
    painters__Initialize();
    painters_Painter painter =
        painters_Painter__CreateFromSBH(const_cast<char*>(owner.handle.c_str()), &env);
    EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
    return painter;
  }
};

// Runs the main loop, so that this client answers the owner's pings, until the owner says a line.
std::string serve_until_owner_says(const Owner& owner) {
  struct Waiting {
    std::string line;
    int stop = 0;
  } waiting;
  tev_RegisterInputSource(
      owner.child.out(),
      [](int fd, void* rock) {
        auto* w = static_cast<Waiting*>(rock);
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') {
          w->stop = 1;
          return;
        }
        w->line += c;
      },
      &waiting);
  TEV_C_Stoppable_Run(&waiting.stop);
  tev_UnregisterInputSource(owner.child.out());
  return waiting.line;
}

// Holds the owner's object past a sweep and past its window, then lets it go. Threads answer
// the sweep's ping by themselves; without them this client serves its loop while it waits.
void hold_then_let_go(Collectible& test, bool threaded) {
  Owner& owner = test.owner;
  painters_Painter painter = test.take_painter();
  ASSERT_NE(painter, nullptr);
  EXPECT_EQ(owner.next(), "kept");

  shapes_Point where{3, 4};
  shapes_Canvas canvas = painters_Painter_paint(painter, &where, &test.env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&test.env));
  EXPECT_EQ(canvas, painter);  // the reference that came back is the surrogate already held

  owner.send('s');
  owner.send('?');
  EXPECT_EQ(threaded ? owner.next() : serve_until_owner_says(owner), "kept");
  owner.send('w');
  owner.send('?');
  EXPECT_EQ(owner.next(), "kept");

  // Letting go withdraws the interest; the object stays for its window, then goes.
  TEV_C_DestroyObject(painter);
  tev_free(painter);  // a detached record is its holder's
  owner.send('?');
  EXPECT_EQ(owner.next(), "kept");
  owner.send('w');
  EXPECT_EQ(owner.next(), "released");
}

TEST_F(Collectible, AnObjectLivesWhileACClientHoldsItAndIsReleasedAfterItLetsGo) {
  hold_then_let_go(*this, false);
}

TEST_F(Collectible, AThreadedClientHoldsAnObjectAndLetsItGoTheSameWay) {
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  hold_then_let_go(*this, true);
}

TEST_F(Collectible, AnObjectIsReleasedAfterItsClientIsKilled) {
  Child client([this](int out) {
    const bool held = take_painter() != nullptr;
    if (write(out, held ? "held\n" : "none\n", 5) != 5) _exit(2);
    for (;;) pause();
  });
  EXPECT_EQ(read_line(client.out()), "held");
  EXPECT_EQ(owner.next(), "kept");
  client.kill_now();

  // The sweep finds the client gone and drops its interest; the window then runs out.
  owner.send('s');
  owner.send('?');
  EXPECT_EQ(owner.next(), "kept");
  owner.send('w');
  EXPECT_EQ(owner.next(), "released");
}

}  // namespace
