/*
 * Calls the kernel's CRC-32, hash table and vector directly, and reads their capacity and bucket
 * fields where the growth rule itself is under test. Tables and vectors hold the pointers they are
 * given, so most checks compare addresses rather than text, and the items must outlive their
 * container. The callbacks note_freed and note_destroyed record into vectors at namespace level,
 * which the one test using each expects to find empty. Failing memory is arranged with
 * _tev_test_FailAllocations just before the call that must fail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hash_table.hh"
#include "tevkern.h"
#include "tevkern_testing.h"
#include "vector.hh"

namespace {

// The table takes pointers that are not const. The cast is sound only while nothing writes to or
// frees the text, as the callers pass literals.
void* key(const char* text) {
  return const_cast<char*>(text);
}

TEST(Crc32, MatchesPublishedValuesUncomplemented) {
  EXPECT_EQ(_tev_CRC32("abc", 3), 0xCADBBE3Du);
  // With no input the starting value, all ones, comes back unchanged.
  EXPECT_EQ(_tev_CRC32("", 0), 0xFFFFFFFFu);
  // The check value of CRC-32 over "123456789" is 0xCBF43926; ours is its complement.
  EXPECT_EQ(_tev_CRC32("123456789", 9), ~0xCBF43926u);
  // Because the result is not complemented at the end, it can serve as the starting value for the
  // next piece: "ab" and then "c" gives the same as "abc".
  EXPECT_EQ(_tev_CRC32WithAccum("c", 1, _tev_CRC32("ab", 2)), 0xCADBBE3Du);
}

TEST(HashTable, KeepsTheFirstValueOfAKeyAndFindsEveryPair) {
  tev_HashTable table = hash_CreateTable(3, nullptr, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("key" + std::to_string(i));
  // Pointers into the strings are taken only after the vector is complete. While it grew, its
  // strings could move, and short ones carry their text with them.
  for (auto& k : keys) EXPECT_TRUE(hash_AddToTable(table, k.data(), k.data()));
  // Equal text at another address: the second add is refused because keys are compared by content
  // here.
  std::string again = "key7";
  EXPECT_FALSE(hash_AddToTable(table, again.data(), key("other")));
  EXPECT_EQ(hash_TableCount(table), 40);
  for (auto& k : keys) EXPECT_EQ(hash_LookupInTable(table, k.c_str()), k.data()) << k;
  EXPECT_EQ(hash_LookupInTable(table, "key40"), nullptr);

  EXPECT_EQ(hash_RemoveFromTable(table, "key7"), keys[7].data());
  EXPECT_EQ(hash_RemoveFromTable(table, "key7"), nullptr);
  EXPECT_EQ(hash_LookupInTable(table, "key7"), nullptr);
  for (auto& k : keys) {
    if (k == "key7") continue;
    EXPECT_EQ(hash_LookupInTable(table, k.c_str()), k.data()) << k;
  }
  EXPECT_EQ(hash_TableCount(table), 39);
  hash_DestroyTable(table, nullptr, nullptr);
}

TEST(HashTable, BucketsGrowFiveAtATimeAndAreFreedWhenEmptied) {
  // A single bucket forces all pairs together, so its growth can be followed exactly.
  tev_HashTable table = hash_CreateTable(1, nullptr, nullptr);
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  const hash_Bucket& bucket = table->buckets[0];
  hash_AddToTable(table, key("a"), key("A"));
  EXPECT_EQ(bucket.capacity, 5);
  hash_RemoveFromTable(table, "a");
  // Removing the last pair gives the array back, so the next add starts again at five.
  EXPECT_EQ(bucket.pairs, nullptr);
  EXPECT_EQ(bucket.capacity, 0);
  for (const char* name : names) hash_AddToTable(table, key(name), key(name));
  EXPECT_EQ(bucket.capacity, 10);
  EXPECT_EQ(bucket.count, 6);
  // The last pair fills the hole of a removed one.
  hash_RemoveFromTable(table, "b");
  // "b" was at index 1 and "f" at index 5. Removal therefore does not keep the order of a bucket.
  EXPECT_STREQ(static_cast<const char*>(bucket.pairs[1].key), "f");
  hash_DestroyTable(table, nullptr, nullptr);
}

TEST(HashTable, NullTablesAnswerNothing) {
  EXPECT_EQ(hash_LookupInTable(nullptr, "a"), nullptr);
  EXPECT_EQ(hash_RemoveFromTable(nullptr, "a"), nullptr);
  EXPECT_EQ(hash_TableCount(nullptr), 0);
  EXPECT_FALSE(hash_AddToTable(nullptr, key("a"), key("b")));
  // There is no result to check: returning at all is the test.
  hash_DestroyTable(nullptr, nullptr, nullptr);
}

TEST(HashTable, AddingWithoutMemoryAnswersFalseAndChangesNothing) {
  tev_HashTable table = hash_CreateTable(7, nullptr, nullptr);
  // Only the next allocation fails. The same add succeeds two lines on without any reset.
  _tev_test_FailAllocations(1);
  EXPECT_FALSE(hash_AddToTable(table, key("a"), key("A")));
  EXPECT_EQ(hash_TableCount(table), 0);
  EXPECT_TRUE(hash_AddToTable(table, key("a"), key("A")));
  _tev_test_FailAllocations(1);
  EXPECT_EQ(hash_CreateTable(7, nullptr, nullptr), nullptr);
  hash_DestroyTable(table, nullptr, nullptr);
}

TEST(HashTable, EnumerationVisitsEveryPairEvenWhileEachIsRemoved) {
  // With 23 items in 4 buckets, at least one bucket holds six or more, so removals there move
  // pairs about during the walk.
  tev_HashTable table = hash_CreateTable(4, hash_PointerHash, hash_PointersEqual);
  int items[23];
  for (int& item : items) hash_AddToTable(table, &item, &item);
  std::set<void*> seen;
  tev_HashEnumerator enumerator;
  hash_BeginEnumeration(table, &enumerator);
  void* k = nullptr;
  void* v = nullptr;
  while (hash_NextInEnumeration(&enumerator, &k, &v)) {
    EXPECT_EQ(k, v);
    // No pair may come up twice, even though a removal moves another pair into the hole. The size
    // check after the loop shows that none was skipped.
    EXPECT_TRUE(seen.insert(k).second);
    EXPECT_EQ(hash_RemoveFromTable(table, k), v);
  }
  EXPECT_EQ(seen.size(), std::size(items));
  EXPECT_EQ(hash_TableCount(table), 0);
  hash_DestroyTable(table, nullptr, nullptr);
}

std::vector<std::string> freed;
void note_freed(void* item) {
  freed.emplace_back(static_cast<const char*>(item));
}
void count_value(void* value, void* rock) {
  *static_cast<int*>(rock) += *static_cast<int*>(value);
}
tev_boolean is_three(void* value, void*) {
  return *static_cast<int*>(value) == 3;
}

TEST(HashTable, ApplySearchAndDestroyReachEveryValue) {
  tev_HashTable table = hash_CreateTable(5, nullptr, nullptr);
  int values[] = {1, 2, 3, 4};
  const char* names[] = {"one", "two", "three", "four"};
  for (int i = 0; i < 4; ++i) hash_AddToTable(table, key(names[i]), &values[i]);
  int sum = 0;
  hash_ApplyToTable(table, count_value, &sum);
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(hash_SearchTable(table, is_three, nullptr), &values[2]);
  hash_RemoveFromTable(table, "three");
  EXPECT_EQ(hash_SearchTable(table, is_three, nullptr), nullptr);

  tev_HashTable strings = hash_CreateTable(2, nullptr, nullptr);
  hash_AddToTable(strings, key("k1"), key("v1"));
  // The null value must not reach note_freed, which would build a string from it. Only three
  // entries are expected below.
  hash_AddToTable(strings, key("k2"), nullptr);
  hash_DestroyTable(strings, note_freed, note_freed);
  EXPECT_THAT(freed, testing::UnorderedElementsAre("k1", "v1", "k2"));
  // These values live on the stack and the keys are literals, so no freeing functions are passed.
  hash_DestroyTable(table, nullptr, nullptr);
}

TEST(HashTable, KeyFunctionsHashAsSpecified) {
  // The bytes add up to 120 + 86 + 52 + 18 = 276, and 276 % 7 is 3.
  EXPECT_EQ(hash_PointerHash(reinterpret_cast<void*>(0x12345678), 7), 3u);  // 0x78+0x56+0x34+0x12
  EXPECT_EQ(hash_PointerHash(reinterpret_cast<void*>(0xFF), 7), 3u);        // -1 is 0xFFFFFFFF
  EXPECT_EQ(hash_StringHash("abc", 1000), 0xCADBBE3Du % 1000);
  std::string a = "same";
  EXPECT_TRUE(hash_StringsEqual(a.c_str(), "same"));
  EXPECT_FALSE(hash_StringsEqual("Same", "same"));
  // Same text, different address.
  EXPECT_FALSE(hash_PointersEqual(a.c_str(), "same"));
}

std::vector<void*> elements(tev_Vector v) {
  void** first = _tev_VectorElements(v);
  return std::vector<void*>(first, first + _tev_VectorSize(v));
}

TEST(Vector, DoublesWhenFullAndRemovesEveryCopy) {
  int a, b, c;
  tev_Vector v = _tev_VectorNew(0);
  // A request for 0 gives room for one, since doubling zero would never grow.
  EXPECT_EQ(v->capacity, 1u);
  const tev_cardinal capacities[] = {1, 2, 4};
  int* items[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    _tev_VectorAppend(v, items[i]);
    EXPECT_EQ(v->capacity, capacities[i]);
  }
  _tev_VectorAppendIfAbsent(v, &b);
  _tev_VectorAppend(v, &a);
  EXPECT_EQ(elements(v), (std::vector<void*>{&a, &b, &c, &a}));
  // Both copies of &a go, and the others close up in order.
  _tev_VectorRemove(v, &a);
  EXPECT_EQ(elements(v), (std::vector<void*>{&b, &c}));
  EXPECT_EQ(_tev_VectorSize(nullptr), 0u);
  EXPECT_EQ(_tev_VectorElements(nullptr), nullptr);
  _tev_VectorDestroy(v, nullptr);
}

TEST(Vector, CopyAndAssignKeepOrder) {
  int a, b, c, d;
  tev_Vector src = _tev_VectorNew(2);
  _tev_VectorAppend(src, &a);
  _tev_VectorAppend(src, &b);
  _tev_VectorAppend(src, &c);
  tev_Vector copy = _tev_VectorCopy(src);
  // The source has grown to a capacity of 4, but the copy gets room for just its three elements.
  EXPECT_EQ(copy->capacity, 3u);
  EXPECT_EQ(elements(copy), elements(src));

  tev_Vector longer = _tev_VectorNew(4);
  for (int* e : {&d, &d, &d, &d}) _tev_VectorAppend(longer, e);
  _tev_VectorAssign(longer, src);
  // Assignment overwrites the first three places and does not shorten the target, so the fourth
  // keeps &d.
  EXPECT_EQ(elements(longer), (std::vector<void*>{&a, &b, &c, &d}));

  tev_Vector shorter = _tev_VectorNew(1);
  _tev_VectorAppend(shorter, &d);
  _tev_VectorAssign(shorter, src);
  EXPECT_EQ(elements(shorter), elements(src));

  for (tev_Vector v : {src, copy, longer, shorter}) _tev_VectorDestroy(v, nullptr);
}

std::vector<void*> destroyed;
void note_destroyed(void* e) {
  destroyed.push_back(e);
}

TEST(Vector, DestroyHandsOverElementsInOrderAndAppendWithoutMemoryChangesNothing) {
  int a, b;
  tev_Vector v = _tev_VectorNew(1);
  _tev_VectorAppend(v, &a);
  // The vector is full with one element, so the next append has to allocate.
  _tev_test_FailAllocations(1);
  EXPECT_FALSE(_tev_VectorAppend(v, &b));
  EXPECT_EQ(elements(v), (std::vector<void*>{&a}));
  EXPECT_TRUE(_tev_VectorAppend(v, &b));
  _tev_VectorDestroy(v, note_destroyed);
  EXPECT_EQ(destroyed, (std::vector<void*>{&a, &b}));
}

}  // namespace
