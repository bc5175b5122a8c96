// The UTF-8 form of wide strings that the binary encodings share.

#include "value_slots.hh"

namespace tevk::utf8 {

// Converts wide characters to UTF-8 and back one at a time: encode picks one to three bytes by the
// character's value and decode picks the form from the lead byte, so each half of a surrogate pair
// travels as three bytes of its own.
size_t encode(const tev_character* chars, tev_cardinal count, tev_byte* out) {
  size_t n = 0;
  for (tev_cardinal i = 0; i < count; ++i) {
    const unsigned c = chars[i];
    // For example, 0x20AC becomes E2 82 AC.
    if (c >= 0x800) {
      out[n++] = static_cast<tev_byte>(0xE0 | (c >> 12));
      out[n++] = static_cast<tev_byte>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<tev_byte>(0x80 | (c & 0x3F));
    } else if (c >= 0x80) {
      out[n++] = static_cast<tev_byte>(0xC0 | ((c >> 6) & 0x1F));
      out[n++] = static_cast<tev_byte>(0x80 | (c & 0x3F));
    } else {
      out[n++] = static_cast<tev_byte>(c);
    }
  }
  return n;
}

bool decode(const tev_byte* bytes, tev_cardinal length, tev_character* out, tev_cardinal count) {
  tev_cardinal used = 0, produced = 0;
  while (produced < count && used < length) {
    const unsigned b0 = bytes[used];
    unsigned c;
    if ((b0 & 0xF0) == 0xE0) {
      // The loop condition keeps used below length, so this subtraction cannot wrap.
      if (length - used < 3) return false;
      c = ((b0 & 0x0F) << 12) | ((bytes[used + 1] & 0x3Fu) << 6) | (bytes[used + 2] & 0x3Fu);
      used += 3;
    } else if ((b0 & 0xE0) == 0xC0) {
      if (length - used < 2) return false;
      c = ((b0 & 0x1F) << 6) | (bytes[used + 1] & 0x3Fu);
      used += 2;
    } else {
      // Continuation bytes and lead bytes of longer forms stand for themselves.
      c = b0 & 0x7F;
      used += 1;
    }
    out[produced++] = static_cast<tev_character>(c);
  }
  // Leftover bytes fail just as missing ones do, and out may already hold characters by then.
  return produced == count && used == length;
}

}  // namespace tevk::utf8
