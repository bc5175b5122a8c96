/* The kernel's containers as records name them, and the CRC-32 that hashes its strings. */
#ifndef TEVKERN_CONTAINERS_H
#define TEVKERN_CONTAINERS_H

#include "tevkern_base.h"

TEV_BEGIN_DECLS

/* A chained hash table and a growable array of pointers; kernel-internal. */
typedef struct tev_HashTable_s* tev_HashTable;
typedef struct tev_Vector_s* tev_Vector;

/* The reflected CRC-32 (polynomial 0x04C11DB7) of length bytes, continuing from accumulator.
   The result is not complemented. */
TEV_EXPORT tev_cardinal _tev_CRC32WithAccum(const void* bytes, size_t length,
                                            tev_cardinal accumulator);

/* _tev_CRC32WithAccum from 0xFFFFFFFF: the complement of the usual CRC-32. */
TEV_EXPORT tev_cardinal _tev_CRC32(const void* bytes, size_t length);

TEV_END_DECLS

#endif
