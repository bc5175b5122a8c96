#pragma once

// Kernel mutexes, conditions and alarms live as long as the process; a test keeps those it makes
// reachable here, so that the leak checker does not count them.

#include <vector>

namespace tevtest {

template <class T>
T kept(T made) {
  static auto* all = new std::vector<T>;
  all->push_back(made);
  return made;
}

}  // namespace tevtest
