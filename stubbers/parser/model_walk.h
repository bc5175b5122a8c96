// Walking the lists of the model with their element types.
#pragma once

#include <cstdint>

#include "tevparser.h"

namespace tdf {

// Calls fn on each element of list (which may be NULL), as a T*.
template <class T, class Fn>
void for_each(ItemList* list, Fn&& fn) {
  if (list == nullptr) return;
  for (ListCell* cell = list->head; cell != nullptr; cell = cell->next) fn(static_cast<T*>(cell->data));
}

// Calls fn on each line number of a list of lines.
template <class Fn>
void for_each_line(ItemList* lines, Fn&& fn) {
  if (lines == nullptr) return;
  for (ListCell* cell = lines->head; cell != nullptr; cell = cell->next)
    fn(static_cast<long>(reinterpret_cast<std::intptr_t>(cell->data)));
}

}  // namespace tdf
