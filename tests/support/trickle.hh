#pragma once

// A read-only transport that hands out one byte per read, so that every value read through it
// crosses the slow paths of the buffered I/O. It points at itself, so it stays where it is made.

#include <utility>
#include <vector>

#include "tevkern.h"

namespace tevt {

struct Trickle {
  std::vector<tev_byte> bytes;
  size_t next = 0;
  tev_byte current = 0;
  tev_TransportClass_s type{};
  tev_Transport_s transport{};

  explicit Trickle(std::vector<tev_byte> b) : bytes(std::move(b)) {
    type.tc_read_bytes = read;
    type.tc_wait_for_input = wait;
    transport.tr_class = &type;
    transport.tr_data = this;
  }
  Trickle(const Trickle&) = delete;
  Trickle& operator=(const Trickle&) = delete;

  static tev_cardinal read(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                           tev_TransportReport* report, tev_Error* err) {
    auto* self = static_cast<Trickle*>(t->tr_data);
    TEV_CLER(*err);
    if (self->next == self->bytes.size()) {
      report->eom = true;
      return 0;
    }
    self->current = self->bytes[self->next++];
    t->tr_inBuff = &self->current;
    t->tr_inNext = 0;
    t->tr_inLimit = 1;
    if (!buffer || length == 0) return 1;
    *buffer = self->current;
    t->tr_inNext = 1;
    return 1;
  }

  static tev_boolean wait(tev_Transport, tev_FineTime*, tev_Error* err) {
    TEV_CLER(*err);
    return true;
  }
};

}  // namespace tevt
