/*
 * Keeps pointers in a heap array that doubles when it is full; the control block and the array are
 * two separate allocations. Appending always goes through one growth check, and copying and
 * assigning build on the same construction and append steps. Nothing here locks, and a pointer to
 * the array is good only until an append has to grow it.
 */
#include "vector.hh"

#include <algorithm>
#include <cstring>

#include "owned.hh"

namespace {

tev_Vector new_vector(tev_cardinal capacity) {
  // The owner gives the control block back if the array cannot be had.
  tevk::Owned<tev_Vector_s> v(
      static_cast<tev_Vector>(tev_full_malloc(sizeof(tev_Vector_s), __FILE__, __LINE__)));
  if (!v) return nullptr;
  v->elements = static_cast<void**>(tev_full_malloc(capacity * sizeof(void*), __FILE__, __LINE__));
  if (!v->elements) return nullptr;
  v->capacity = capacity;
  v->size = 0;
  return v.release();
}

bool grow_if_full(tev_Vector v) {
  if (v->size < v->capacity) return true;
  // Doubling relies on a capacity of at least 1, which the callers of new_vector ensure: 4 becomes
  // 8, but 0 would stay 0.
  const tev_cardinal capacity = v->capacity * 2;
  // The result is held apart until it is known to be good, so that a failure leaves v with its old
  // array.
  void* grown = tev_full_realloc(v->elements, capacity * sizeof(void*), __FILE__, __LINE__);
  if (!grown) return false;
  v->elements = static_cast<void**>(grown);
  v->capacity = capacity;
  return true;
}

}  // namespace

tev_Vector _tev_VectorNew(tev_cardinal n) {
  return new_vector(std::max<tev_cardinal>(n, 1));
}

void _tev_VectorDestroy(tev_Vector v, tev_VectorFreer freer) {
  if (!v) return;
  if (freer) std::for_each(v->elements, v->elements + v->size, freer);
  tev_full_free(v->elements, __FILE__, __LINE__);
  tev_full_free(v, __FILE__, __LINE__);
}

tev_cardinal _tev_VectorSize(tev_Vector v) {
  return v ? v->size : 0;
}

void** _tev_VectorElements(tev_Vector v) {
  return v ? v->elements : nullptr;
}

tev_boolean _tev_VectorAppend(tev_Vector v, void* e) {
  if (!v || !grow_if_full(v)) return tev_FALSE;
  v->elements[v->size++] = e;
  return tev_TRUE;
}

tev_boolean _tev_VectorAppendIfAbsent(tev_Vector v, void* e) {
  if (!v) return tev_FALSE;
  // A pointer already present counts as success, so true does not mean that the size went up.
  if (std::find(v->elements, v->elements + v->size, e) != v->elements + v->size) return tev_TRUE;
  return _tev_VectorAppend(v, e);
}

void _tev_VectorRemove(tev_Vector v, const void* e) {
  if (!v) return;
  // std::remove only moves the kept pointers down: a, e, b, e becomes a, b and the size falls from
  // 4 to 2. The capacity stays.
  void** end = std::remove(v->elements, v->elements + v->size, e);
  v->size = static_cast<tev_cardinal>(end - v->elements);
}

tev_Vector _tev_VectorCopy(tev_Vector v) {
  if (!v) return nullptr;
  tev_Vector copy = new_vector(std::max<tev_cardinal>(v->size, 1));
  if (!copy) return nullptr;
  std::copy(v->elements, v->elements + v->size, copy->elements);
  copy->size = v->size;
  return copy;
}

tev_boolean _tev_VectorAssign(tev_Vector dst, tev_Vector src) {
  const tev_cardinal shared = std::min(dst->size, src->size);
  std::copy(src->elements, src->elements + shared, dst->elements);
  // With 2 elements in dst and 5 in src, two are overwritten and three appended. A failed append
  // leaves those already written in place.
  for (tev_cardinal i = shared; i < src->size; ++i) {
    if (!_tev_VectorAppend(dst, src->elements[i])) return tev_FALSE;
  }
  return tev_TRUE;
}
