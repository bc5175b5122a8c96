/*
 * Checks how the runtime's generic helpers grow, shift and walk sequences, and how its string
 * helpers extend and consume narrow and wide strings. The sequence tests start from an empty
 * LongSequence, pass it through generic() with the element size, and then inspect its fields
 * directly. The helpers allocate the memory, and the tests release it with tev_free.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tevchdrs.h"
#include "tevkern_testing.h"

namespace {

// The layout that generated sequence types have.
struct LongSequence {
  // The helpers see this struct only through a cast pointer, so the order and types of the fields
  // must stay as they are.
  unsigned long _maximum;
  unsigned long _length;
  CORBA_long* _buffer;
};

TEV_C_Sequence generic(LongSequence& s) {
  return reinterpret_cast<TEV_C_Sequence>(&s);
}

// Copies just the _length elements in use, not the spare slots up to _maximum. An empty sequence
// with a null buffer gives an empty vector.
std::vector<CORBA_long> elements(const LongSequence& s) {
  return {s._buffer, s._buffer + s._length};
}

void append(LongSequence& s, CORBA_long v) {
  _TEV_C_AppendGeneric(generic(s), &v, sizeof v);
}
void push(LongSequence& s, CORBA_long v) {
  _TEV_C_PushGeneric(generic(s), &v, sizeof v);
}

TEST(Sequences, AppendGrowsByFiveElementsThenByDoubling) {
  LongSequence s{0, 0, nullptr};
  append(s, 1);
  EXPECT_EQ(s._maximum, 5u);
  // The sixth element is the first that does not fit in five slots, so the capacity doubles to 10.
  for (CORBA_long v = 2; v <= 6; ++v) append(s, v);
  EXPECT_EQ(s._maximum, 10u);
  EXPECT_EQ(elements(s), (std::vector<CORBA_long>{1, 2, 3, 4, 5, 6}));
  for (CORBA_long v = 7; v <= 11; ++v) append(s, v);
  EXPECT_EQ(s._maximum, 20u);
  // Doubling from 20 goes through 40, 80, 160, 320 and 640 to 1280, the first capacity that holds
  // 1000 elements.
  for (CORBA_long v = 12; v <= 1000; ++v) append(s, v);
  EXPECT_EQ(s._maximum, 1280u);
  EXPECT_EQ(s._length, 1000u);
  EXPECT_EQ(s._buffer[999], 1000);
  tev_free(s._buffer);
}

TEST(Sequences, PushOnAFullSequenceGrowsToExactlyTheNewLengthAndPutsTheElementFirst) {
  LongSequence s{0, 0, nullptr};
  push(s, 3);
  push(s, 2);
  push(s, 1);
  EXPECT_EQ(s._maximum, 3u);
  push(s, 0);
  EXPECT_EQ(s._maximum, 4u);
  EXPECT_EQ(elements(s), (std::vector<CORBA_long>{0, 1, 2, 3}));
  tev_free(s._buffer);
}

TEST(Sequences, PopTakesTheFirstElementAndLeavesAnEmptySequenceAlone) {
  LongSequence s{0, 0, nullptr};
  for (CORBA_long v : {7, 8, 9}) append(s, v);
  CORBA_long out = 0;
  _TEV_C_PopGeneric(generic(s), &out, sizeof out);
  EXPECT_EQ(out, 7);
  // The remaining elements must again start at _buffer, which also has to stay the start of the
  // allocation for tev_free below.
  EXPECT_EQ(elements(s), (std::vector<CORBA_long>{8, 9}));

  LongSequence empty{0, 0, nullptr};
  out = -1;
  // Neither an empty nor a null sequence has an element to give, so out must keep its -1.
  _TEV_C_PopGeneric(generic(empty), &out, sizeof out);
  _TEV_C_PopGeneric(nullptr, &out, sizeof out);
  EXPECT_EQ(out, -1);
  tev_free(s._buffer);
}

TEST(Sequences, EveryElementVisitsInOrder) {
  LongSequence s{0, 0, nullptr};
  for (CORBA_long v : {4, 5, 6}) append(s, v);
  std::vector<CORBA_long> seen;
  _TEV_C_EveryElement(
      generic(s),
      [](void* element, void* data) {
        static_cast<std::vector<CORBA_long>*>(data)->push_back(*static_cast<CORBA_long*>(element));
      },
      sizeof(CORBA_long), &seen);
  _TEV_C_EveryElement(nullptr, nullptr, sizeof(CORBA_long), nullptr);
  EXPECT_EQ(seen, elements(s));
  tev_free(s._buffer);
}

TEST(Sequences, GrowthThatCannotBeHadLeavesTheSequenceAsItWas) {
  LongSequence s{0, 0, nullptr};
  for (CORBA_long v : {1, 2, 3, 4, 5}) append(s, v);
  tev_SetDebugMessageHandler(nullptr);
  // The sequence is full at five of five, so both the append and the push below have to allocate
  // and both meet a failure.
  _tev_test_FailAllocations(2);
  append(s, 6);
  push(s, 0);
  EXPECT_EQ(s._maximum, 5u);
  EXPECT_EQ(elements(s), (std::vector<CORBA_long>{1, 2, 3, 4, 5}));
  tev_free(s._buffer);
}

TEST(Strings, ExtendMakesANewStringAndLeavesTheOldOneToItsOwner) {
  char* text = nullptr;
  char* one = _TEV_C_ExtendString(&text, 'b', 1);
  EXPECT_STREQ(one, "b");
  EXPECT_EQ(text, one);
  // A last argument of 0 puts the character in front and 1 puts it at the end: "b" becomes "ab",
  // then "abc".
  char* two = _TEV_C_ExtendString(&text, 'a', 0);
  char* three = _TEV_C_ExtendString(&text, 'c', 1);
  EXPECT_STREQ(one, "b");
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(_TEV_C_SafeStrlen(text), 3u);
  EXPECT_EQ(_TEV_C_SafeStrlen(nullptr), 0u);

  // Popping advances the pointer it is given, so a separate cursor leaves text at the start of its
  // allocation.
  char* cursor = text;
  char ch = 0;
  _TEV_C_PopString(&cursor, &ch);
  EXPECT_EQ(ch, 'a');
  EXPECT_STREQ(cursor, "bc");
  // Two past the start of "bc" is its terminator. Popping there takes nothing, and ch keeps its
  // 'x'.
  char* end = cursor + 2;
  ch = 'x';
  _TEV_C_PopString(&end, &ch);
  EXPECT_EQ(ch, 'x');
  // Each extension left the previous string allocated, so all three are freed; text is the same
  // pointer as three.
  for (char* s : {one, two, three}) tev_free(s);
}

TEST(Strings, WideStringsCountSixteenBitUnits) {
  tev_character* text = nullptr;
  tev_character* one = _TEV_C_ExtendWString(&text, 0x263a, 1);
  tev_character* two = _TEV_C_ExtendWString(&text, 0x41, 0);
  EXPECT_EQ(_TEV_C_SafeWStrlen(text), 2u);
  EXPECT_EQ(_TEV_C_WStrlen(nullptr), 0u);
  EXPECT_EQ(text[0], 0x41);
  EXPECT_EQ(text[1], 0x263a);
  EXPECT_EQ(text[2], 0);

  // The cursor moves by one whole unit, leaving text equal to two, which is freed below.
  tev_character* cursor = text;
  tev_character ch = 0;
  _TEV_C_PopWString(&cursor, &ch);
  EXPECT_EQ(ch, 0x41);
  EXPECT_EQ(cursor[0], 0x263a);
  tev_free(one);
  tev_free(two);
}

}  // namespace
