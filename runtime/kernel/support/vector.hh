#pragma once

// A growable array of pointers; it does not own its elements. Not thread-safe.

#include "tevkern_containers.h"

struct tev_Vector_s {
  void** elements;
  tev_cardinal capacity;  // at least 1
  tev_cardinal size;
};

typedef void (*tev_VectorFreer)(void* element);

// A vector with room for max(n, 1) elements; NULL when memory is short.
tev_Vector _tev_VectorNew(tev_cardinal n);

// Hands every element to freer when given, then frees the vector; nothing for NULL.
void _tev_VectorDestroy(tev_Vector v, tev_VectorFreer freer);

tev_cardinal _tev_VectorSize(tev_Vector v);
void** _tev_VectorElements(tev_Vector v);

// These answer false when memory is short (or v is NULL); the vector is then as it was.
tev_boolean _tev_VectorAppend(tev_Vector v, void* e);
tev_boolean _tev_VectorAppendIfAbsent(tev_Vector v, void* e);

// Removes every element that is the pointer e, keeping the order of the others.
void _tev_VectorRemove(tev_Vector v, const void* e);

// A new vector with v's elements in order; NULL when memory is short or v is NULL.
tev_Vector _tev_VectorCopy(tev_Vector v);

// Overwrites dst's first elements with src's and appends the rest of src; dst's elements past
// src's size stay.
tev_boolean _tev_VectorAssign(tev_Vector dst, tev_Vector src);
