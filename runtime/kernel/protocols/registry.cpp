// The protocol registry: protocol names to the getters of their records.

#include "registry.hh"

#include <cstring>
#include <string_view>

#include "builtin_protocols.hh"
#include "raise.hh"
#include "text.hh"

namespace tevk {
namespace {

struct ProtocolEntry {
  const char* name;
  tev_ProtocolGetter getter;
};

constexpr size_t protocol_slots = 10;
constexpr size_t longest_name = 999;

ProtocolEntry* protocol_table() {
  static ProtocolEntry* table = [] {
    static ProtocolEntry entries[protocol_slots] = {};
    size_t n = 0;
    for (const auto& builtin : builtin_protocols()) entries[n++] = {builtin.name, builtin.getter};
    return entries;
  }();
  return table;
}

const ProtocolEntry* find_protocol(const char* pinfo) {
  if (!pinfo) return nullptr;
  std::string_view name(pinfo);
  name = name.substr(0, name.find('_'));
  if (name.size() > longest_name) return nullptr;
  for (size_t i = 0; i < protocol_slots; ++i) {
    const ProtocolEntry& entry = protocol_table()[i];
    if (!entry.name) break;
    if (std::strlen(entry.name) == name.size() &&
        _tev_StrNCaseCmp(entry.name, name.data(), name.size()) == 0)
      return &entry;
  }
  return nullptr;
}

}  // namespace

tev_Protocol protocol_of_pinfo(const char* pinfo) {
  const ProtocolEntry* entry = find_protocol(pinfo);
  return entry ? entry->getter() : nullptr;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_Error tev_RegisterProtocol(const char* name, tev_ProtocolGetter getter,
                                          tev_boolean override_p) {
  tev_Error err = tev_success_err;
  ProtocolEntry* table = protocol_table();
  for (size_t i = 0; i < protocol_slots; ++i) {
    ProtocolEntry& entry = table[i];
    if (!entry.name) {
      entry = {name, getter};
      return err;
    }
    if (std::strcmp(entry.name, name) != 0) continue;
    if (override_p) {
      entry.getter = getter;
      return err;
    }
    tev_ErrorMembers members{};
    members.ProtocolAlreadyRegistered = {name, reinterpret_cast<const void*>(entry.getter),
                                         reinterpret_cast<const void*>(getter)};
    raise(&err, tev_ErrorType_ProtocolAlreadyRegistered, members);
    return err;
  }
  tev_ErrorMembers members{};
  members.MaxCountExceeded.limit = protocol_slots;
  raise(&err, tev_ErrorType_MaxCountExceeded, members);
  return err;
}

}  // extern "C"
