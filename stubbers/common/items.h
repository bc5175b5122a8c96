#pragma once

#include "tevparser.h"

namespace stubs {

// The elements of a parser list as records of type T, for range-for loops. A NULL list is empty.
template <typename T>
class Items {
 public:
  explicit Items(ItemList* list) : list_(list) {}

  class Iterator {
   public:
    explicit Iterator(ListCell* cell) : cell_(cell) {}
    T* operator*() const { return static_cast<T*>(cell_->data); }
    Iterator& operator++() {
      cell_ = cell_->next;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return cell_ != other.cell_; }

   private:
    ListCell* cell_;
  };

  Iterator begin() const { return Iterator(list_ != nullptr ? list_->head : nullptr); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  ItemList* list_;
};

}  // namespace stubs
