#pragma once

// What the threaded tests share: their repeat count, a watchdog that ends a hung test with a
// message, a child process for the server, a group of client threads whose faults are gathered
// for the test to report, and the rounds that the C and the C++ clients both run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hh"

extern "C" {
#include "relay_rows.h"
}

namespace threads_test {

constexpr int client_threads = 16;

// TEV_THREADS_REPEATS, or a few, so that the ordinary run stays quick.
inline int repeats() {
  const char* text = std::getenv("TEV_THREADS_REPEATS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 3;
}

// Aborts the process with a message naming what still runs once `seconds` have passed.
class Watchdog {
 public:
  Watchdog(std::string what, int seconds)
      : what_(std::move(what)), thread_([this, seconds] { watch(seconds); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void watch(int seconds) {
    std::unique_lock<std::mutex> hold(lock_);
    if (wake_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) return;
    std::fprintf(stderr, "watchdog: %s still running after %d s\n", what_.c_str(), seconds);
    std::abort();
  }

  std::string what_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// The faults that client threads saw, each with its thread, kept up to a few.
class Faults {
 public:
  void add(int thread, const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    ++count_;
    if (kept_.size() < 8) kept_.push_back("thread " + std::to_string(thread) + ": " + what);
  }
  int count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }
  std::string text() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const std::string& one : kept_) all += one + "\n";
    return all;
  }

 private:
  mutable std::mutex lock_;
  int count_ = 0;
  std::vector<std::string> kept_;
};

// Runs body(thread number) on `count` threads at once and waits for all of them.
inline void on_threads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> workers;
  workers.reserve(count);
  for (int t = 0; t < count; ++t) workers.emplace_back(body, t);
  for (std::thread& worker : workers) worker.join();
}

// The server's process. Made before the test starts any thread.
using tevt::Child;

// How long a client waits for each handle the server's process writes.
constexpr std::chrono::seconds handle_wait{20};

// Rounds of `calls` calls on each of sixteen threads, one round a row, repeated: call(row,
// thread, call number) answers "" when its call came back right, else what went wrong.
inline void run_rows(const std::string& what, int calls,
                     const std::function<std::string(int, int, int)>& call) {
  for (int repeat = 0; repeat < repeats(); ++repeat)
    for (int r = 0; r < RELAY_ROWS; ++r) {
      Watchdog watchdog(what + " on " + relay_rows[r].name, 60);
      Faults faults;
      on_threads(client_threads, [&](int t) {
        for (int i = 0; i < calls; ++i)
          if (std::string fault = call(r, t, i); !fault.empty()) faults.add(t, fault);
      });
      ASSERT_EQ(faults.count(), 0) << relay_rows[r].name << ", repeat " << repeat << "\n"
                                   << faults.text();
    }
}

// What one add came to: whether it answered, and what was wrong with it ("" for nothing).
struct Answer {
  bool answered;
  std::string fault;
};

// Sixteen threads add over every row while another thread kills the server once some adds
// have answered. add(row, thread, call number) makes one call; no answer may be wrong, and
// some calls must fail.
inline void add_while_the_server_is_killed(const std::string& what, Child& server,
                                           const std::function<Answer(int, int, int)>& add) {
  Watchdog watchdog(what, 120);
  std::atomic<int> answered{0}, failed{0};
  Faults faults;
  std::thread killer([&] {
    while (answered < client_threads * 4) std::this_thread::yield();
    server.kill_now();
  });
  on_threads(client_threads, [&](int t) {
    for (int i = 0; i < 40; ++i) {
      const int r = (t + i) % RELAY_ROWS;
      // UDP waits out its retransmissions; keep its share small.
      if (r == 1 && i > 8) continue;
      const Answer answer = add(r, t, i);
      ++(answer.answered ? answered : failed);
      if (!answer.fault.empty()) faults.add(t, answer.fault);
    }
  });
  killer.join();
  EXPECT_EQ(faults.count(), 0) << faults.text();
  EXPECT_GT(failed.load(), 0);
}

}  // namespace threads_test
