// A single-threaded server whose descriptor budget has room for one idle connection evicts the
// idle one for each new client. Nothing but the kernel knows of an evicted connection any more,
// so it must not be lost: under the leak checker none of them is left when the process ends,
// and the server goes on serving.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "loopback.hh"
#include "tevchdrs.h"

extern "C" {
#include "faults.h"
}

extern "C" CORBA_long server_faults_Target_add(faults_Target, CORBA_long a, CORBA_long b,
                                               CORBA_Environment*) {
  return a + b;
}

extern "C" CORBA_long server_faults_Target_hold(faults_Target, CORBA_Environment*) {
  return 0;
}

namespace {

// True once the server has closed the socket's connection.
bool closed_by_server(int fd) {
  char byte = 0;
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Runs the main loop until `done` holds, looking every 5 ms, for two seconds at most; answers
// whether it came to hold.
class ServeUntil {
 public:
  explicit ServeUntil(std::function<bool()> done) : done_(std::move(done)) {
    look(this);
    if (!stop_) tev_RunMainLoop(&stop_);
    tev_UnsetAlarm(alarm_);
  }
  bool held() const { return held_; }

 private:
  static void look(void* rock) {
    auto* self = static_cast<ServeUntil*>(rock);
    self->held_ = self->done_();
    if (self->held_ || ++self->looks_ > 400) return tev_ExitMainLoop(&self->stop_);
    const tev_FineTime step{0, tev_FineTimeRate / 200};
    tev_SetAlarm(self->alarm_, tev_FineTime_Add(tev_FineTime_Now(), step), look, self);
  }

  // Alarms are never destroyed: one serves every wait.
  static tev_Alarm the_alarm() {
    static const tev_Alarm alarm = tev_CreateAlarm();
    return alarm;
  }

  std::function<bool()> done_;
  tev_Alarm alarm_ = the_alarm();
  int stop_ = 0, looks_ = 0;
  bool held_ = false;
};

TEST(EvictedConnections, ASingleThreadedServerEvictsIdleClientsWithoutLosingTheirRecords) {
  faults__InitializeServer();
  const char* tinfo[] = {"sunrpcrm", "tcp_127.0.0.1_0", nullptr};
  tev_Server server = TEV_C_InitializeServer(nullptr, nullptr, "sunrpc", const_cast<char**>(tinfo),
                                             nullptr, tev_TRUE);
  ASSERT_NE(server, nullptr);
  faults_Target target = faults_Target__CreateTrue(const_cast<char*>("target"), server, nullptr);
  const std::string handle = TEV_C_SBHOfObject(target);
  const size_t at = handle.find("tcp_127.0.0.1_");
  ASSERT_NE(at, std::string::npos) << handle;
  const int port = std::atoi(handle.c_str() + at + 14);
  const tev_cardinal held = tev_SetFDBudget(0);
  tev_SetFDBudget(held + 1);

  std::vector<int> clients;
  for (int i = 0; i < 20; ++i) {
    const int fd = tevt::connect_to_loopback(port);
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
    // The server takes each client as it comes, and the one before it goes.
    if (i > 0) {
      const int before = clients[clients.size() - 2];
      ASSERT_TRUE(ServeUntil([before] { return closed_by_server(before); }).held())
          << "client " << i - 1 << " was not evicted";
    }
  }
  EXPECT_FALSE(closed_by_server(clients.back()));
  for (int fd : clients) close(fd);
  // The closed last client goes too, and the server is still there for the next one.
  const int next = tevt::connect_to_loopback(port);
  EXPECT_GE(next, 0);
  if (next >= 0) close(next);
}

}  // namespace
