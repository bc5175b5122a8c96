// The class tables of the numbered protocols.

#include "program_numbers.hh"

#include <cstring>
#include <string_view>

#include "tevkern_assert.h"
#include "tevkern_debug.h"
#include "trace.hh"
#include "types.hh"

namespace tevk {

void ProgramNumbers::make_ready() {
  if (ready_) return;
  ready_ = true;
  add(tev_rootClass);
  add(tev_GetGcCallbackClass());
}

void ProgramNumbers::add(tev_Class type) {
  refuse_outdated_stubs(type);
  ProgramNumber number{type, type->cl_uniqueId, 0, 0};
  if (!numbering_(type, &number)) return;
  auto [entry, fresh] = by_id_.emplace(type->cl_uniqueId, number);
  _tev_Assert(fresh, id_clue_);
  const bool numbered =
      by_number_.emplace(std::make_pair(number.program, number.version), &entry->second).second;
  _tev_Assert(numbered, number_clue_);
}

const ProgramNumber* ProgramNumbers::lookup(tev_cardinal program, tev_cardinal version) const {
  auto found = by_number_.find({program, version});
  return found == by_number_.end() ? nullptr : found->second;
}

const ProgramNumber* ProgramNumbers::of_class(tev_Class type) {
  make_ready();
  auto found = by_id_.find(std::string_view(type->cl_uniqueId));
  if (found == by_id_.end()) {
    add(type);
    found = by_id_.find(std::string_view(type->cl_uniqueId));
    if (found == by_id_.end()) return nullptr;
  }
  return &found->second;
}

const ProgramNumber* ProgramNumbers::find(tev_cardinal program, tev_cardinal version) {
  make_ready();
  if (const ProgramNumber* number = lookup(program, version)) return number;
  enumerate_classes(
      [](tev_Class type, void* table) { static_cast<ProgramNumbers*>(table)->of_class(type); },
      this);
  return lookup(program, version);
}

const ProgramNumber* ProgramNumbers::find_for_request(tev_cardinal program, tev_cardinal version,
                                                      tev_cardinal received, const char* who,
                                                      tev_cardinal trace_flag) {
  const ProgramNumber* info = find(program, version);
  if (!info) {
    tev_DebugPrintf("(TEV:%s):  Couldn't find class for program number 0x%lx, version %lu\n", who,
                    static_cast<unsigned long>(received), static_cast<unsigned long>(version));
    return nullptr;
  }
  if (tracing(trace_flag))
    trace("%s:  Class \"%s:%s\", pnumber is 0x%lx, version is %lu.\n", who, info->type->cl_name,
          info->unique_id, static_cast<unsigned long>(program),
          static_cast<unsigned long>(version));
  return info;
}

}  // namespace tevk
