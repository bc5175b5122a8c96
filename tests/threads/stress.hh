#pragma once

// What the threaded tests share: their repeat count, a watchdog that ends a hung test with a
// message, a child process for the server, and a group of client threads whose faults are
// gathered for the test to report.

#include <gtest/gtest.h>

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

}  // namespace threads_test
