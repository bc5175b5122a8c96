#pragma once

// The program and version numbers that a numbered protocol gives each class, kept both ways:
// from a class to its numbers and from a request's numbers back to its class.

#include <map>
#include <utility>

#include "tevkern_protocols.h"
#include "text_map.hh"

namespace tevk {

struct ProgramNumber {
  tev_Class type;
  const char* unique_id;
  tev_cardinal program;
  tev_cardinal version;
};

// One protocol's table, guarded by tev_prmu. The root class and the collector's callback class
// are numbered on first use; entries are never removed, so the pointers handed out stay good.
class ProgramNumbers {
 public:
  // Fills the program and version of a class; false (after any message of its own) when the
  // class takes none of this protocol's numbers.
  using Numbering = bool (*)(tev_Class type, ProgramNumber* number);

  // The clues name the assertions that a class registers once, and its numbers once.
  ProgramNumbers(Numbering numbering, const char* id_clue, const char* number_clue)
      : numbering_(numbering), id_clue_(id_clue), number_clue_(number_clue) {}

  // The numbers of a class, registering it when it is new; NULL when it has none.
  const ProgramNumber* of_class(tev_Class type);

  // The class of a program and version; a miss registers every known class and looks once more.
  // NULL when none has them.
  const ProgramNumber* find(tev_cardinal program, tev_cardinal version);

  // The same for a request, with a miss reported and a find traced under the protocol's debug
  // flag, both naming the protocol's routine `who`; `received` is the program as it came.
  const ProgramNumber* find_for_request(tev_cardinal program, tev_cardinal version,
                                        tev_cardinal received, const char* who,
                                        tev_cardinal trace_flag);

 private:
  void make_ready();
  void add(tev_Class type);
  const ProgramNumber* lookup(tev_cardinal program, tev_cardinal version) const;

  Numbering numbering_;
  const char* id_clue_;
  const char* number_clue_;
  TextMap<ProgramNumber> by_id_;
  std::map<std::pair<tev_cardinal, tev_cardinal>, ProgramNumber*> by_number_;
  bool ready_ = false;
};

}  // namespace tevk
