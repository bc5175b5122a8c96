#include "encapsulation.hh"

#include "raise.hh"
#include "tevkern_memory.h"

namespace tevk::iiop {

Encapsulation::Encapsulation(tev_Error* err) {
  transport_ = _tev_BufferTransport(64, nullptr, err);
  if (transport_) packet_ = cdr::make_packet(transport_, cdr::little_endian, 0, err);
}

Encapsulation::~Encapsulation() {
  cdr::destroy_packet(packet_);
  if (!transport_) return;
  tev_Error ignored = TEV_INIT_NO_ERR;
  tev_byte* bytes = nullptr;
  tev_cardinal length = 0;
  _tev_CloseBufferTransport(transport_, &length, &bytes, &ignored);
  tev_free(bytes);
}

bool Encapsulation::finish(tev_byte** bytes, tev_cardinal* length, tev_Error* err) {
  cdr::destroy_packet(packet_);
  packet_ = nullptr;
  tev_Transport t = transport_;
  transport_ = nullptr;
  return _tev_CloseBufferTransport(t, length, bytes, err);
}

EncapsulationReader::EncapsulationReader(const tev_byte* bytes, tev_cardinal length,
                                         tev_Error* err) {
  if (length == 0) {
    raise(err, marshal::end_of_message);
    return;
  }
  // The buffer transport only reads them.
  transport_ = _tev_BufferTransport(length, const_cast<tev_byte*>(bytes), err);
  if (!transport_) return;
  packet_ = cdr::make_packet(transport_, cdr::little_endian, 0, err);
  if (!packet_) return;
  packet_->pk_inputEnd = length;
  uint8_t order = 0;
  if (!cdr::get<uint8_t>(packet_, &order, err)) {
    cdr::destroy_packet(packet_);
    packet_ = nullptr;
    return;
  }
  packet_->pk_byteOrder = order ? cdr::little_endian : cdr::big_endian;
}

EncapsulationReader::~EncapsulationReader() {
  cdr::destroy_packet(packet_);
  if (!transport_) return;
  tev_Error ignored = TEV_INIT_NO_ERR;
  _tev_CloseBufferTransport(transport_, nullptr, nullptr, &ignored);
}

}  // namespace tevk::iiop
