// The one container of the model: a singly linked list of machine words.
#include "support.h"

namespace {

// Implements the lists that hold the model's records, strings and plain integers. The header keeps
// both ends and a count, so appending and asking for the size take constant time, while finding,
// indexing and removing walk the cells. Functions that change a list must keep head, tail and
// count in step, with both ends NULL when it is empty.
ListCell* new_cell(void* element, ListCell* next) {
  auto* cell = tdf::make<ListCell>();
  cell->data = element;
  cell->next = next;
  return cell;
}

}  // namespace

extern "C" {

TEVFRONT_API ItemList* tevparser_new_list(void) {
  return tdf::make<ItemList>();
}

TEVFRONT_API ItemList* list_insert(ItemList* list, void* element) {
  if (list == nullptr) return nullptr;
  ListCell* cell = new_cell(element, nullptr);
  if (list->tail == nullptr) {
    list->head = cell;
  } else {
    list->tail->next = cell;
  }
  list->tail = cell;
  ++list->count;
  return list;
}

TEVFRONT_API ItemList* list_push(ItemList* list, void* element) {
  if (list == nullptr) return nullptr;
  list->head = new_cell(element, list->head);
  // The first cell is also the last one, and list_insert relies on tail to find the end.
  if (list->tail == nullptr) list->tail = list->head;
  ++list->count;
  return list;
}

TEVFRONT_API int list_remove(ItemList* list, void* element) {
  if (list == nullptr || list->head == nullptr) return 0;
  // The first cell has no predecessor to relink, so it is handled apart, and a match here ends the
  // call.
  if (list->head->data == element) {
    ListCell* first = list->head;
    list->head = first->next;
    if (list->tail == first) list->tail = nullptr;
    --list->count;
    tevparser_Free(first);
    return 1;
  }
  int removed = 0;
  ListCell* previous = list->head;
  // After a removal previous stays put, so adjacent matches are caught: removing X from A, X, X, B
  // leaves A, B.
  while (ListCell* cell = previous->next) {
    if (cell->data != element) {
      previous = cell;
      continue;
    }
    previous->next = cell->next;
    if (list->tail == cell) list->tail = previous;
    --list->count;
    tevparser_Free(cell);
    removed = 1;
  }
  return removed;
}

TEVFRONT_API void list_clear(ItemList* list, int free_elements) {
  if (list == nullptr) return;
  ListCell* cell = list->head;
  while (cell != nullptr) {
    // Read before the cell is freed.
    ListCell* next = cell->next;
    // Elements freed here must come from tevparser_Malloc and occur once in the list.
    if (free_elements && cell->data != nullptr) tevparser_Free(cell->data);
    tevparser_Free(cell);
    cell = next;
  }
  list->head = list->tail = nullptr;
  list->count = 0;
}

TEVFRONT_API void list_enumerate(ItemList* list, void (*fn)(void*, void*), void* rock) {
  if (list == nullptr) return;
  // The next pointer is read after fn returns, so fn must not free the current cell.
  for (ListCell* cell = list->head; cell != nullptr; cell = cell->next) fn(cell->data, rock);
}

TEVFRONT_API void* list_find(ItemList* list, int (*predicate)(void*, void*), void* rock) {
  if (list == nullptr) return nullptr;
  for (ListCell* cell = list->head; cell != nullptr; cell = cell->next) {
    // A matching element that is itself zero looks the same as no match.
    if (predicate(cell->data, rock)) return cell->data;
  }
  return nullptr;
}

TEVFRONT_API int32_t list_size(ItemList* list) {
  return list == nullptr ? 0 : list->count;
}

TEVFRONT_API void* list_ref(ItemList* list, int32_t index) {
  // Checking against count keeps the walk below from running past the last cell.
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  ListCell* cell = list->head;
  while (index-- > 0) cell = cell->next;
  return cell->data;
}

TEVFRONT_API void* list_car(ItemList* list) {
  return list == nullptr || list->head == nullptr ? nullptr : list->head->data;
}

TEVFRONT_API ItemList* list_cdr(ItemList* list) {
  if (list == nullptr || list->head == nullptr) return nullptr;
  auto* rest = tdf::make<ItemList>();
  rest->head = list->head->next;
  rest->tail = list->tail;
  rest->count = list->count - 1;
  return rest;
}

}  // extern "C"
