#include "hash_table.hh"

#include <cstring>
#include <limits>

#include "tevkern_memory.h"

namespace {

constexpr tev_shortcardinal bucket_growth = 5;

hash_Bucket& bucket_of(tev_HashTable table, const void* key) {
  return table->buckets[table->hash(key, table->size)];
}

// Room for one more pair; false when memory is short or the bucket cannot count further.
bool make_room(hash_Bucket& bucket) {
  if (bucket.count < bucket.capacity) return true;
  if (bucket.capacity > std::numeric_limits<tev_shortcardinal>::max() - bucket_growth) return false;
  const tev_shortcardinal capacity = bucket.capacity + bucket_growth;
  void* grown = tev_full_realloc(bucket.pairs, capacity * sizeof(hash_Pair), __FILE__, __LINE__);
  if (!grown) return false;
  bucket.pairs = static_cast<hash_Pair*>(grown);
  bucket.capacity = capacity;
  return true;
}

}  // namespace

tev_HashTable hash_CreateTable(tev_cardinal size, hash_HashFunction hash,
                               hash_EqualFunction equal) {
  auto* table =
      static_cast<tev_HashTable>(tev_full_malloc(sizeof(tev_HashTable_s), __FILE__, __LINE__));
  if (!table) return nullptr;
  auto* buckets =
      static_cast<hash_Bucket*>(tev_full_malloc(size * sizeof(hash_Bucket), __FILE__, __LINE__));
  if (!buckets) {
    tev_full_free(table, __FILE__, __LINE__);
    return nullptr;
  }
  std::memset(buckets, 0, size * sizeof(hash_Bucket));
  *table = {size, 0, hash ? hash : hash_StringHash, equal ? equal : hash_StringsEqual, buckets};
  return table;
}

void* hash_LookupInTable(tev_HashTable table, const void* key) {
  if (!table) return nullptr;
  const hash_Bucket& bucket = bucket_of(table, key);
  for (tev_cardinal i = bucket.count; i-- > 0;) {
    if (table->equal(key, bucket.pairs[i].key)) return bucket.pairs[i].value;
  }
  return nullptr;
}

tev_boolean hash_AddToTable(tev_HashTable table, void* key, void* value) {
  if (!table) return tev_FALSE;
  hash_Bucket& bucket = bucket_of(table, key);
  for (tev_cardinal i = bucket.count; i-- > 0;) {
    if (table->equal(key, bucket.pairs[i].key)) return tev_FALSE;
  }
  if (!make_room(bucket)) return tev_FALSE;
  bucket.pairs[bucket.count++] = {key, value};
  table->count += 1;
  return tev_TRUE;
}

void* hash_RemoveFromTable(tev_HashTable table, const void* key) {
  if (!table) return nullptr;
  hash_Bucket& bucket = bucket_of(table, key);
  for (tev_cardinal i = 0; i < bucket.count; ++i) {
    if (!table->equal(bucket.pairs[i].key, key)) continue;
    void* value = bucket.pairs[i].value;
    bucket.pairs[i] = bucket.pairs[bucket.count - 1];
    bucket.count -= 1;
    table->count -= 1;
    if (bucket.count == 0) {
      tev_full_free(bucket.pairs, __FILE__, __LINE__);
      bucket.pairs = nullptr;
      bucket.capacity = 0;
    }
    return value;
  }
  return nullptr;
}

tev_integer hash_TableCount(tev_HashTable table) {
  return table ? table->count : 0;
}

void hash_BeginEnumeration(tev_HashTable table, tev_HashEnumerator* enumerator) {
  *enumerator = {table, 0, table && table->size > 0 ? table->buckets[0].count : 0u};
}

tev_boolean hash_NextInEnumeration(tev_HashEnumerator* enumerator, void** key, void** value) {
  const tev_HashTable table = enumerator->table;
  if (!table || enumerator->bucket >= table->size) return tev_FALSE;
  // The caller may have removed pairs of this bucket since the last step.
  if (table->buckets[enumerator->bucket].count < enumerator->left) {
    enumerator->left = table->buckets[enumerator->bucket].count;
  }
  while (enumerator->left == 0) {
    if (++enumerator->bucket >= table->size) return tev_FALSE;
    enumerator->left = table->buckets[enumerator->bucket].count;
  }
  const hash_Pair& pair = table->buckets[enumerator->bucket].pairs[--enumerator->left];
  *key = pair.key;
  *value = pair.value;
  return tev_TRUE;
}

void hash_ApplyToTable(tev_HashTable table, hash_ApplyFunction proc, void* rock) {
  if (!table) return;
  for (tev_cardinal b = 0; b < table->size; ++b) {
    const hash_Bucket& bucket = table->buckets[b];
    for (tev_cardinal i = 0; i < bucket.count; ++i) proc(bucket.pairs[i].value, rock);
  }
}

void* hash_SearchTable(tev_HashTable table, hash_PredicateFunction pred, void* rock) {
  if (!table) return nullptr;
  for (tev_cardinal b = 0; b < table->size; ++b) {
    const hash_Bucket& bucket = table->buckets[b];
    for (tev_cardinal i = 0; i < bucket.count; ++i) {
      if (pred(bucket.pairs[i].value, rock)) return bucket.pairs[i].value;
    }
  }
  return nullptr;
}

void hash_DestroyTable(tev_HashTable table, hash_FreeFunction key_freer,
                       hash_FreeFunction value_freer) {
  if (!table) return;
  for (tev_cardinal b = 0; b < table->size; ++b) {
    hash_Bucket& bucket = table->buckets[b];
    for (tev_cardinal i = 0; i < bucket.count; ++i) {
      if (key_freer && bucket.pairs[i].key) key_freer(bucket.pairs[i].key);
      if (value_freer && bucket.pairs[i].value) value_freer(bucket.pairs[i].value);
    }
    tev_full_free(bucket.pairs, __FILE__, __LINE__);
  }
  tev_full_free(table->buckets, __FILE__, __LINE__);
  tev_full_free(table, __FILE__, __LINE__);
}

tev_cardinal hash_StringHash(const void* key, tev_cardinal size) {
  const auto* text = static_cast<const char*>(key);
  return _tev_CRC32(text, std::strlen(text)) % size;
}

tev_boolean hash_StringsEqual(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

// Every byte of the pointer, each as a signed byte, summed.
tev_cardinal hash_PointerHash(const void* key, tev_cardinal size) {
  unsigned char bytes[sizeof key];
  std::memcpy(bytes, &key, sizeof key);
  int sum = 0;
  for (unsigned char byte : bytes) sum += static_cast<signed char>(byte);
  return static_cast<tev_cardinal>(sum) % size;
}

tev_boolean hash_PointersEqual(const void* a, const void* b) {
  return a == b;
}
