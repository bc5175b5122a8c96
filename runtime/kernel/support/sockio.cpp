// The socket reads and writes of the stream and datagram transports.

#include <climits>

#include "sockio.hh"

#include "platform_socket.h"
#include "raise.hh"
#include "tevkern.h"
#include "trace.hh"

namespace {

using plat::SockError;

// A receive that finds the connection gone reports the end of the stream, not an error.
bool connection_lost(SockError e) {
  switch (e) {
    case SockError::net_down:
    case SockError::aborted:
    case SockError::reset:
    case SockError::net_reset:
    case SockError::timed_out:
    case SockError::refused:
    case SockError::unreachable:
    case SockError::not_connected:
      return true;
    default:
      return false;
  }
}

// A send that finds the connection broken (a peer that closed it included) fails the call.
bool connection_broken(SockError e) {
  return connection_lost(e) || e == SockError::no_buffers || e == SockError::shut_down;
}

// One receive of up to `length` bytes by `attempt`, retried when interrupted: the count read, or
// 0 when nothing waits, with report->eof set at the end of the stream or of the connection.
template <class Attempt>
tev_cardinal receive(int fd, tev_cardinal length, tev_TransportReport* report, tev_Error* err,
                     Attempt attempt) {
  report->eof = false;
  // A receive of nothing answers 0 as the end of the stream does; it is not one.
  if (length == 0) {
    TEV_CLER(*err);
    return 0;
  }
  for (;;) {
    const plat::SockResult got = attempt();
    if (got.count > 0) {
      TEV_CLER(*err);
      return static_cast<tev_cardinal>(got.count);
    }
    if (got.count == 0) {
      report->eof = true;
      TEV_TRACE(CONNECTION, "_tev_NbSockRead: Clean EOF detected on FD %d.\n", fd);
      TEV_CLER(*err);
      return 0;
    }
    if (got.error == SockError::interrupted) continue;
    if (got.error == SockError::would_block || got.error == SockError::in_progress) {
      TEV_CLER(*err);
      return 0;
    }
    if (connection_lost(got.error)) {
      TEV_TRACE(CONNECTION, "_tev_NbSockRead: Connection failure (errno %d) from recv(%d).\n",
                got.code, fd);
      report->eof = true;
      TEV_CLER(*err);
      return 0;
    }
    TEV_TRACE(CONNECTION, "_tev_NbSockRead: Impossible errno (%d) from recv(%d).\n", got.code, fd);
    return tevk::raise(err, tevk::internal::impossible_socket_error), 0;
  }
}

}  // namespace

extern "C" {

TEV_EXPORT tev_cardinal _tev_NbSockRead(int fd, void* buffer, tev_cardinal length,
                                        tev_TransportReport* report, tev_Error* err) {
  return receive(fd, length, report, err, [&] { return plat::receive_some(fd, buffer, length); });
}

TEV_EXPORT tev_boolean _tev_SockWrite(int fd, const void* bytes, tev_cardinal length,
                                      tev_Error* err) {
  return tevk::sock_write(fd, bytes, length, plat::MoreFollows::no, err);
}

}  // extern "C"

namespace tevk {

bool sock_write(int fd, const void* bytes, tev_cardinal length, plat::MoreFollows more,
                tev_Error* err) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  tev_cardinal sent = 0;
  bool first = true;
  int sure = 0;
  while (sent < length) {
    if (!first) {
      _tev_WaitForOutputOnFD(fd, &sure, nullptr, err);
      if (TEV_ERRNOK(*err)) return false;
    }
    first = false;
    const plat::SockResult put = plat::send_some(fd, from + sent, length - sent, more);
    if (put.count >= 0) {
      sent += static_cast<tev_cardinal>(put.count);
      continue;
    }
    if (put.error == SockError::interrupted) continue;
    if (put.error == SockError::would_block) {
      if (sure) TEV_TRACE(CONNECTION, "_tev_SockWrite: Sure write to FD %d WOULDBLOCK!\n", fd);
      continue;
    }
    if (connection_broken(put.error)) {
      TEV_TRACE(CONNECTION, "_tev_SockWrite: Connection failure (errno %d) on FD %d.\n", put.code,
                fd);
      return tevk::raise(err, tevk::comm_failure::connection_broken);
    }
    TEV_TRACE(CONNECTION, "_tev_SockWrite: Impossible errno (%d) for FD %d.\n", put.code, fd);
    return tevk::raise(err, tevk::internal::impossible_socket_error);
  }
  TEV_CLER(*err);
  return true;
}

bool sock_write_gathered(int fd, std::span<const plat::SendPiece> pieces, plat::MoreFollows more,
                         tev_Error* err) {
  const plat::SockResult put = plat::send_gathered(fd, pieces, more);
  // Whatever the one send did not take, or a failure it met, the plain writes take or report.
  auto sent = static_cast<std::size_t>(put.count > 0 ? put.count : 0);
  for (const plat::SendPiece& piece : pieces) {
    if (sent >= piece.length) {
      sent -= piece.length;
      continue;
    }
    if (!sock_write(fd, static_cast<const tev_byte*>(piece.bytes) + sent,
                    static_cast<tev_cardinal>(piece.length - sent), more, err))
      return false;
    sent = 0;
  }
  TEV_CLER(*err);
  return true;
}

tev_cardinal sock_read_waiting(int fd, void* buffer, tev_cardinal length,
                               tev_TransportReport* report, tev_Error* err) {
  // A signal ends the wait with nothing read, so that the caller sees an interruption that
  // its handler made.
  return receive(fd, length, report, err, [&] {
    plat::SockResult got = plat::receive_waiting(fd, buffer, length);
    if (got.error == SockError::interrupted) got.error = SockError::would_block;
    return got;
  });
}

tev_cardinal sock_read_pair(int fd, tev_byte* first, tev_cardinal first_length, tev_byte* second,
                            tev_cardinal second_length, tev_TransportReport* report,
                            tev_Error* err) {
  return receive(fd, first_length, report, err, [&] {
    return plat::receive_pair(fd, first, first_length, second, second_length);
  });
}

}  // namespace tevk
