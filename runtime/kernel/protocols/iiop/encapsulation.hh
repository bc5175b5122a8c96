#pragma once

// CDR encapsulations: octets that carry their own byte order in their first octet, written and
// read by a packet over an in-memory buffer transport.

#include "packet.hh"
#include "transport_io.hh"

namespace tevk::iiop {

// A little-endian encapsulation being written; position 0 is its byte-order octet, which the
// writer puts itself.
class Encapsulation {
 public:
  explicit Encapsulation(tev_Error* err);
  ~Encapsulation();
  Encapsulation(const Encapsulation&) = delete;
  Encapsulation& operator=(const Encapsulation&) = delete;

  tev_IIOPPacket packet() const { return packet_; }
  // Hands out the octets written, which the caller then owns.
  bool finish(tev_byte** bytes, tev_cardinal* length, tev_Error* err);

 private:
  tev_Transport transport_ = nullptr;
  tev_IIOPPacket packet_ = nullptr;
};

// Reads an encapsulation in place (bytes are not copied): the byte-order octet is read on
// construction, and reads stop at its end.
class EncapsulationReader {
 public:
  EncapsulationReader(const tev_byte* bytes, tev_cardinal length, tev_Error* err);
  ~EncapsulationReader();
  EncapsulationReader(const EncapsulationReader&) = delete;
  EncapsulationReader& operator=(const EncapsulationReader&) = delete;

  // NULL when the encapsulation could not be opened (err says why).
  tev_IIOPPacket packet() const { return packet_; }

 private:
  tev_Transport transport_ = nullptr;
  tev_IIOPPacket packet_ = nullptr;
};

}  // namespace tevk::iiop
