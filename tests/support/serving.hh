#pragma once

// Serving a true server's requests in a test as a runtime does: one request from a connection,
// or every connection of some ports from the main loop.

#include <memory>
#include <vector>

#include "tevkern.h"

namespace tevt {

// Reads one request from c and runs its method's stub; answers what the kernel made of it.
inline tev_RcvReqStat serve_request(tev_Connection c) {
  tev_Call_s call;
  tev_boolean initted = false;
  tev_Class type = nullptr;
  tev_Method m = nullptr;
  tev_cardinal sn = 0;
  tev_Error err = TEV_INIT_NO_ERR;
  const tev_RcvReqStat status = tev_ReceiveRequest(&call, &initted, c, &type, &m, &sn, &err);
  if (status == tev_RcvReqStat_request)
    m->me_stubproc(&call);
  else if (initted)
    tev_FinishCall(&call, &err);
  tev_FreeErrp(&err);
  return status;
}

// Serves the connections of ports from the main loop. It owns the connections it accepts and
// destroys them at end(); or, given a test of a closed connection, each as soon as it quits or
// is closed. The ports stay their owner's, who destroys them after end().
class PortServing {
 public:
  using ClosedTest = bool (*)(tev_Connection);

  explicit PortServing(ClosedTest closed = nullptr) : closed_(closed) {}
  PortServing(const PortServing&) = delete;
  PortServing& operator=(const PortServing&) = delete;
  ~PortServing() { end(); }

  // From now on the main loop accepts the port's connections and serves their requests.
  void serve(tev_Port port) {
    listeners_.push_back(std::make_unique<Listener>(Listener{this, port}));
    tev_Error err = TEV_INIT_NO_ERR;
    tev_SetConnectionRequestHandler(port, on_connect, listeners_.back().get(), &err);
    tev_FreeErrp(&err);
  }

  // Destroys the connections that are still kept.
  void end() {
    for (tev_Connection c : connections_) tev_DestroyConnection(c);
    connections_.clear();
  }

  // The connections accepted and kept so far.
  const std::vector<tev_Connection>& connections() const { return connections_; }

  // The main loop's handler for a connection accepted some other way; it serves until the
  // connection quits, and the connection stays with whoever accepted it.
  static void on_input(void* rock) {
    auto* c = static_cast<tev_Connection>(rock);
    if (serve_request(c) == tev_RcvReqStat_quit) {
      stop(c);
      return;
    }
    // Requests that arrived together wait in the buffers: serve them before the socket's turn.
    listen(c, on_input);
  }

 private:
  struct Listener {
    PortServing* self;
    tev_Port port;
  };

  static void stop(tev_Connection c) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_ClearConnectionInputHandler(c, &err);
    tev_FreeErrp(&err);
  }

  static void listen(tev_Connection c, void (*handler)(void*)) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_SetConnectionInputHandler(c, handler, c, &err);
    tev_FreeErrp(&err);
  }

  // A connection served until it goes: a peer that closes after its reply leaves a closed
  // connection with no quit to read.
  struct Passing {
    ClosedTest closed;
    tev_Connection c;
  };

  static void on_input_passing(void* rock) {
    auto* passing = static_cast<Passing*>(rock);
    tev_Connection c = passing->c;
    if (serve_request(c) == tev_RcvReqStat_quit || passing->closed(c)) {
      stop(c);
      tev_DestroyConnection(c);
      delete passing;
      return;
    }
    tev_Error err = TEV_INIT_NO_ERR;
    tev_SetConnectionInputHandler(c, on_input_passing, passing, &err);
    tev_FreeErrp(&err);
  }

  static void on_connect(void* rock) {
    auto* listener = static_cast<Listener*>(rock);
    tev_boolean closed = false;
    tev_Connection c = tev_HandleNewConnection(listener->port, &closed);
    if (!c) return;
    PortServing* self = listener->self;
    if (self->closed_) {
      tev_Error err = TEV_INIT_NO_ERR;
      tev_SetConnectionInputHandler(c, on_input_passing, new Passing{self->closed_, c}, &err);
      tev_FreeErrp(&err);
      return;
    }
    self->connections_.push_back(c);
    listen(c, on_input);
  }

  ClosedTest closed_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<tev_Connection> connections_;
};

}  // namespace tevt
