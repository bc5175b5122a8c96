// The transport registry, creator lookup and transport-info vectors.

#include <cstring>
#include <string_view>

#include "builtin_transports.hh"
#include "owned.hh"
#include "raise.hh"
#include "text.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

struct TransportEntry {
  const char* name;
  tev_TransportCreatorMaker maker;
};

constexpr size_t transport_slots = 10;

// Filled in order; the built-in transports come first.
TransportEntry* transport_table() {
  static TransportEntry* table = [] {
    static TransportEntry entries[transport_slots] = {};
    size_t n = 0;
    for (const auto& builtin : builtin_transports()) entries[n++] = {builtin.name, builtin.maker};
    return entries;
  }();
  return table;
}

// The text of a tinfo element before its first '_'.
std::string_view layer_name(const char* element) {
  std::string_view text(element);
  return text.substr(0, text.find('_'));
}

const TransportEntry* find_transport(const char* element) {
  if (!element) return nullptr;
  const std::string_view name = layer_name(element);
  for (size_t i = 0; i < transport_slots; ++i) {
    const TransportEntry& entry = transport_table()[i];
    if (!entry.name) break;
    if (std::strlen(entry.name) == name.size() &&
        _tev_StrNCaseCmp(entry.name, name.data(), name.size()) == 0) {
      TEV_TRACE(CONNECTION, "(FindTransport)(%s) => %p\n", element,
                reinterpret_cast<void*>(entry.maker));
      return &entry;
    }
  }
  TEV_TRACE(CONNECTION, "(FindTransport)(%s) => NIL\n", element);
  return nullptr;
}

size_t tinfo_length(tev_TransportInfo tinfo) {
  size_t n = 0;
  while (tinfo && tinfo[n]) ++n;
  return n;
}

// One block: the pointer array, then every element's characters.
tev_TransportInfo build_tinfo(const char* first, tev_TransportInfo rest, tev_Error* err) {
  const size_t count = (first ? 1 : 0) + tinfo_length(rest);
  size_t size = (count + 1) * sizeof(char*);
  if (first) size += std::strlen(first) + 1;
  for (size_t i = 0; rest && rest[i]; ++i) size += std::strlen(rest[i]) + 1;
  auto* block = static_cast<char**>(tev_MallocE(size, err));
  if (!block) return nullptr;
  char* text = reinterpret_cast<char*>(block + count + 1);
  size_t n = 0;
  auto append = [&](const char* element) {
    const size_t length = std::strlen(element) + 1;
    std::memcpy(text, element, length);
    block[n++] = text;
    text += length;
  };
  if (first) append(first);
  for (size_t i = 0; rest && rest[i]; ++i) append(rest[i]);
  block[n] = nullptr;
  return block;
}

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_Error tev_RegisterTransport(const char* name, tev_TransportCreatorMaker maker,
                                           tev_boolean override_p) {
  tev_Error err = tev_success_err;
  TEV_TRACE(EXPORT, "tev_RegisterTransport (%s)\n", name);
  TransportEntry* table = transport_table();
  for (size_t i = 0; i < transport_slots; ++i) {
    TransportEntry& entry = table[i];
    if (!entry.name) {
      entry = {name, maker};
      return err;
    }
    if (std::strcmp(entry.name, name) != 0) continue;
    if (override_p) {
      entry.maker = maker;
      return err;
    }
    TEV_TRACE(EXPORT, "tev_RegisterTransport:  \"%s\" already registered.\n", name);
    tev_ErrorMembers members{};
    members.TransportAlreadyRegistered = {name, reinterpret_cast<const void*>(entry.maker),
                                          reinterpret_cast<const void*>(maker)};
    raise(&err, tev_ErrorType_TransportAlreadyRegistered, members);
    return err;
  }
  TEV_TRACE(EXPORT, "tev_RegisterTransport:  too many transports(%d) to register \"%s\"\n",
            static_cast<int>(transport_slots), name);
  tev_ErrorMembers members{};
  members.MaxCountExceeded.limit = transport_slots;
  raise(&err, tev_ErrorType_MaxCountExceeded, members);
  return err;
}

tev_TransportCreator _tev_GetTransportCreator(tev_TransportInfo tinfo, tev_Error* err) {
  const TransportEntry* entry = find_transport(tinfo ? tinfo[0] : nullptr);
  if (!entry) return raise(err, inv_objref::unknown_transport);
  tev_TransportCreator creator = entry->maker(tinfo, err);
  TEV_TRACE(CONNECTION, "_tev_GetTransportCreator (%s...) => %p\n", tinfo[0],
            static_cast<void*>(creator));
  return creator;
}

tev_boolean _tev_EqualTinfo(tev_TransportInfo a, tev_TransportInfo b) {
  const size_t n = tinfo_length(a);
  if (n != tinfo_length(b)) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(a[i], b[i]) != 0) return false;
  return true;
}

tev_TransportInfo _tev_CopyTinfo(tev_TransportInfo tinfo, tev_Error* err) {
  return build_tinfo(nullptr, tinfo, err);
}

tev_TransportInfo _tev_PrependTinfo(const char* name, tev_TransportInfo tinfo, tev_Error* err) {
  return build_tinfo(name, tinfo, err);
}

char* _tev_StringifyTinfo(tev_TransportInfo tinfo, tev_Error* err) {
  size_t size = 1;
  for (size_t i = 0; tinfo && tinfo[i]; ++i) size += std::strlen(tinfo[i]) + 1;
  auto* text = static_cast<char*>(tev_MallocE(size, err));
  if (!text) return nullptr;
  char* end = text;
  for (size_t i = 0; tinfo && tinfo[i]; ++i) {
    if (i) *end++ = '=';
    const size_t length = std::strlen(tinfo[i]);
    std::memcpy(end, tinfo[i], length);
    end += length;
  }
  *end = '\0';
  return text;
}

void _tev_PrintTinfo(tev_TransportInfo tinfo) {
  for (size_t i = 0; tinfo && tinfo[i]; ++i) tev_DebugPrintf("<%s>", tinfo[i]);
}

}  // extern "C"
