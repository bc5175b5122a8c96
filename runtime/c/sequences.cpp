// Strings and sequences as the generated sequence operations use them.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "tevchdrs.h"

namespace {

template <class Char>
tev_cardinal length_of(const Char* text) {
  if (!text) return 0;
  // Every string of a record passes here on its way out: the library's word-wide scan.
  if constexpr (sizeof(Char) == 1) return static_cast<tev_cardinal>(std::strlen(text));
  tev_cardinal n = 0;
  while (text[n] != 0) ++n;
  return n;
}

template <class Char>
Char* extend(Char** text, Char ch, bool at_end) {
  const tev_cardinal length = length_of(*text);
  auto* grown = static_cast<Char*>(tev_must_malloc((size_t{length} + 2) * sizeof(Char)));
  Char* rest = at_end ? grown : grown + 1;
  if (length) std::memcpy(rest, *text, length * sizeof(Char));
  if (at_end)
    grown[length] = ch;
  else
    grown[0] = ch;
  grown[length + 1] = 0;
  *text = grown;
  return grown;
}

template <class Char>
void pop(Char** text, Char* ch) {
  if (!*text || **text == 0) return;
  *ch = **text;
  ++*text;
}

std::byte* element_at(TEV_C_Sequence sequence, unsigned long index, size_t size) {
  return static_cast<std::byte*>(sequence->_buffer) + index * size;
}

// Makes room for `capacity` elements; false (the sequence unchanged) when it cannot be had.
bool reserve(TEV_C_Sequence sequence, unsigned long capacity, size_t size) {
  if (capacity > std::numeric_limits<size_t>::max() / size) return false;
  void* buffer = tev_realloc(sequence->_buffer, capacity * size);
  if (!buffer) {
    _TEV_C_MallocFailure(capacity * size);
    return false;
  }
  sequence->_buffer = buffer;
  sequence->_maximum = capacity;
  return true;
}

}  // namespace

extern "C" {

TEV_EXPORT tev_cardinal _TEV_C_SafeStrlen(const char* text) {
  return length_of(text);
}
TEV_EXPORT tev_cardinal _TEV_C_SafeWStrlen(const tev_character* text) {
  return length_of(text);
}
TEV_EXPORT tev_cardinal _TEV_C_WStrlen(const tev_character* text) {
  return length_of(text);
}

TEV_EXPORT char* _TEV_C_ExtendString(char** text, char ch, CORBA_boolean atEnd) {
  return extend(text, ch, atEnd != 0);
}

TEV_EXPORT tev_character* _TEV_C_ExtendWString(tev_character** text, tev_character ch,
                                               CORBA_boolean atEnd) {
  return extend(text, ch, atEnd != 0);
}

TEV_EXPORT void _TEV_C_PopString(char** text, char* ch) {
  pop(text, ch);
}
TEV_EXPORT void _TEV_C_PopWString(tev_character** text, tev_character* ch) {
  pop(text, ch);
}

// A full buffer grows by five elements, or doubles once that is more, so that a sequence read
// element by element costs a constant number of copies per element however long it grows.
TEV_EXPORT void _TEV_C_AppendGeneric(TEV_C_Sequence sequence, const void* element, size_t size) {
  const unsigned long grown = std::max(sequence->_maximum + 5, sequence->_maximum * 2);
  if (sequence->_length >= sequence->_maximum && !reserve(sequence, grown, size)) return;
  std::memcpy(element_at(sequence, sequence->_length, size), element, size);
  ++sequence->_length;
}

TEV_EXPORT void _TEV_C_PushGeneric(TEV_C_Sequence sequence, const void* element, size_t size) {
  const unsigned long length = sequence->_length + 1;
  if (length > sequence->_maximum && !reserve(sequence, length, size)) return;
  std::memmove(element_at(sequence, 1, size), element_at(sequence, 0, size),
               sequence->_length * size);
  std::memcpy(element_at(sequence, 0, size), element, size);
  sequence->_length = length;
}

TEV_EXPORT void _TEV_C_PopGeneric(TEV_C_Sequence sequence, void* element, size_t size) {
  if (!sequence || sequence->_length == 0) return;
  std::memcpy(element, element_at(sequence, 0, size), size);
  --sequence->_length;
  std::memmove(element_at(sequence, 0, size), element_at(sequence, 1, size),
               sequence->_length * size);
}

TEV_EXPORT void _TEV_C_EveryElement(TEV_C_Sequence sequence, void (*fn)(void* element, void* data),
                                    size_t size, void* data) {
  if (!sequence) return;
  for (unsigned long i = 0; i < sequence->_length; ++i) fn(element_at(sequence, i, size), data);
}

}  // extern "C"
