#pragma once

// A chained hash table with a fixed number of buckets. It owns neither keys nor values. Not
// thread-safe: its owner serialises calls.

#include "tevkern_containers.h"

typedef tev_cardinal (*hash_HashFunction)(const void* key, tev_cardinal size);
typedef tev_boolean (*hash_EqualFunction)(const void* a, const void* b);
typedef void (*hash_FreeFunction)(void* item);
typedef void (*hash_ApplyFunction)(void* value, void* rock);
typedef tev_boolean (*hash_PredicateFunction)(void* value, void* rock);

struct hash_Pair {
  void* key;
  void* value;
};

struct hash_Bucket {
  tev_shortcardinal count;     // pairs in use
  tev_shortcardinal capacity;  // pairs allocated
  hash_Pair* pairs;            // NULL while the bucket is empty
};

struct tev_HashTable_s {
  tev_cardinal size;  // buckets, fixed at creation
  tev_integer count;  // pairs in the table
  hash_HashFunction hash;
  hash_EqualFunction equal;
  hash_Bucket* buckets;
};

struct tev_HashEnumerator {
  tev_HashTable table;
  tev_cardinal bucket;
  tev_cardinal left;  // pairs still to visit in the current bucket
};

// A table of `size` buckets; NULL functions stand for string keys. NULL when memory is short.
tev_HashTable hash_CreateTable(tev_cardinal size, hash_HashFunction hash, hash_EqualFunction equal);

// The value under key, or NULL (also for a NULL table).
void* hash_LookupInTable(tev_HashTable table, const void* key);

// False when an equal key is present (nothing changes), memory is short or the table is NULL.
tev_boolean hash_AddToTable(tev_HashTable table, void* key, void* value);

// The value of the removed pair, or NULL when key is absent.
void* hash_RemoveFromTable(tev_HashTable table, const void* key);

tev_integer hash_TableCount(tev_HashTable table);

// Visits every pair; removing the pair just returned is safe.
void hash_BeginEnumeration(tev_HashTable table, tev_HashEnumerator* enumerator);
tev_boolean hash_NextInEnumeration(tev_HashEnumerator* enumerator, void** key, void** value);

void hash_ApplyToTable(tev_HashTable table, hash_ApplyFunction proc, void* rock);

// The first value for which pred answers true, or NULL.
void* hash_SearchTable(tev_HashTable table, hash_PredicateFunction pred, void* rock);

// Frees the table, after handing every non-NULL key and value to the freers given.
void hash_DestroyTable(tev_HashTable table, hash_FreeFunction key_freer,
                       hash_FreeFunction value_freer);

tev_cardinal hash_StringHash(const void* key, tev_cardinal size);
tev_boolean hash_StringsEqual(const void* a, const void* b);
tev_cardinal hash_PointerHash(const void* key, tev_cardinal size);
tev_boolean hash_PointersEqual(const void* a, const void* b);
