/*
 * Computes a 20-byte digest by collecting input in a 64-byte block and mixing each full block into
 * five state words. The sha0 function drives one hash object through update and then finish, which
 * pads the message, appends its length and writes out the state.
 */
#include "sha0.h"

#include <cstddef>

namespace tdf {
namespace {

// n must lie between 1 and 31, since 0 would shift a 32-bit value by 32, which is undefined.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Between calls fill_ is below 64, because compress runs as soon as the block is full and sets it
// back to 0. An object serves for one message: finish leaves the state and length as they are.
class Sha0 {
 public:
  void update(std::string_view bytes) {
    for (char c : bytes) {
      block_[fill_++] = static_cast<std::uint8_t>(c);
      if (fill_ == block_.size()) compress();
    }
    length_ += bytes.size();
  }

  Sha0Digest finish() {
    // Taken before the padding, which goes straight into block_ and never counts towards length_.
    const std::uint64_t bits = length_ * 8;
    block_[fill_++] = 0x80;
    // The last eight bytes of the final block hold the length. A 55-byte message reaches 56 with
    // the 0x80 and fits in one block; a 56-byte one reaches 57, so this block is zero-filled and
    // compressed and the length goes into another.
    if (fill_ > 56) {
      while (fill_ < block_.size()) block_[fill_++] = 0;
      compress();
    }
    while (fill_ < 56) block_[fill_++] = 0;
    for (int i = 7; i >= 0; --i) block_[fill_++] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress();

    Sha0Digest digest{};
    // Writes each word with its high byte first: byte 5 is state_[1] shifted right by 16.
    for (std::size_t i = 0; i < digest.size(); ++i)
      digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
  }

 private:
  void compress() {
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i)
      w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 |
             std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
    // The schedule without the rotation that the later revision of the standard added.
    for (std::size_t i = 16; i < 80; ++i) w[i] = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];

    // The binding copies the state, so the old words are still there to be added to after the
    // rounds.
    auto [a, b, c, d, e] = state_;
    for (std::size_t i = 0; i < 80; ++i) {
      std::uint32_t f = 0;
      std::uint32_t k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    fill_ = 0;
  }

  std::array<std::uint32_t, 5> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::array<std::uint8_t, 64> block_{};
  std::size_t fill_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

Sha0Digest sha0(std::string_view bytes) {
  Sha0 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace tdf
