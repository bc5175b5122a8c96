/*
 * Checks the model's own functions: item lists, names, string comparison, walks over types and
 * exceptions, marks and record layout. The list tests store small integers as pointers through
 * word and read them back with contents, so order can be checked without real elements. Most type
 * tests parse a text for their input and then follow the records, or relink them by hand. The last
 * test compares the table that the C++ compiler builds from MODEL_LAYOUT with the one that
 * model_layout_in_c holds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model.h"
#include "model_layout.h"
#include "parse_text.h"

namespace {

// The result is a number carried in a pointer and must not be dereferenced or freed; word(0) is
// the null pointer.
void* word(intptr_t n) {
  return reinterpret_cast<void*>(n);
}

std::vector<intptr_t> contents(ItemList* list) {
  std::vector<intptr_t> words;
  // The lambda captures nothing, so that it converts to a plain function pointer; the vector
  // travels through rock instead.
  list_enumerate(
      list,
      [](void* element, void* rock) {
        static_cast<std::vector<intptr_t>*>(rock)->push_back(reinterpret_cast<intptr_t>(element));
      },
      &words);
  return words;
}

TEST(ItemList, KeepsInsertionOrderAndPushesToTheFront) {
  ItemList* list = tevparser_new_list();
  EXPECT_EQ(list_insert(list, word(2)), list);
  list_insert(list, word(0));
  list_push(list, word(1));
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 0}));
  EXPECT_EQ(list_size(list), 3);
  EXPECT_EQ(list_ref(list, 2), word(0));
  // A null result can also be a stored element, as word(0) is at index 2, so a caller that stores
  // nulls has to check the index against list_size.
  EXPECT_EQ(list_ref(list, 3), nullptr);
  EXPECT_EQ(list_ref(list, -1), nullptr);
  EXPECT_EQ(list_find(
                list, [](void* e, void* rock) { return int{e == rock}; }, word(2)),
            word(2));
  EXPECT_EQ(list_find(
                list, [](void*, void*) { return 0; }, nullptr),
            nullptr);

  // Pushing onto an empty list has to set tail as well as head, or the insert that follows would
  // not link 6 behind 5.
  ItemList* empty = tevparser_new_list();
  list_push(empty, word(5));
  EXPECT_EQ(empty->head, empty->tail);
  list_insert(empty, word(6));
  EXPECT_EQ(contents(empty), (std::vector<intptr_t>{5, 6}));
}

TEST(ItemList, NullListsAreSafeEverywhere) {
  EXPECT_EQ(list_insert(nullptr, word(1)), nullptr);
  EXPECT_EQ(list_push(nullptr, word(1)), nullptr);
  EXPECT_EQ(list_remove(nullptr, word(1)), 0);
  list_clear(nullptr, 1);
  list_enumerate(
      nullptr, [](void*, void*) { FAIL(); }, nullptr);
  EXPECT_EQ(list_find(
                nullptr, [](void*, void*) { return 1; }, nullptr),
            nullptr);
  EXPECT_EQ(list_size(nullptr), 0);
  EXPECT_EQ(list_ref(nullptr, 0), nullptr);
  EXPECT_EQ(list_car(nullptr), nullptr);
  EXPECT_EQ(list_cdr(nullptr), nullptr);
  EXPECT_EQ(list_cdr(tevparser_new_list()), nullptr);
}

// The result is a flag and not a count: taking both 7s out of {1, 7, 2, 7} returns 1. With a 7 in
// front, as in {7, 1, 7}, just that one goes and the later 7 stays.
TEST(ItemList, RemoveTakesOnlyTheFirstCellWhenItMatchesElseEveryMatch) {
  const struct {
    std::vector<intptr_t> before;
    intptr_t element;
    int removed;
    std::vector<intptr_t> after;
  } cases[] = {
      {{7, 1, 7}, 7, 1, {1, 7}}, {{1, 7, 2, 7}, 7, 1, {1, 2}},
      {{1, 2}, 3, 0, {1, 2}},    {{1, 2}, 2, 1, {1}},
      {{4}, 4, 1, {}},
  };
  for (const auto& c : cases) {
    ItemList* list = tevparser_new_list();
    for (intptr_t n : c.before) list_insert(list, word(n));
    EXPECT_EQ(list_remove(list, word(c.element)), c.removed);
    EXPECT_EQ(contents(list), c.after);
    EXPECT_EQ(list_size(list), static_cast<int32_t>(c.after.size()));
    // The tail must still be right for the next append.
    list_insert(list, word(99));
    EXPECT_EQ(list->tail->data, word(99));
    EXPECT_EQ(list_size(list), static_cast<int32_t>(c.after.size() + 1));
  }
}

TEST(ItemList, CdrSharesTheCellsAfterTheFirst) {
  ItemList* one = list_insert(tevparser_new_list(), word(8));
  ItemList* rest = list_cdr(one);
  EXPECT_EQ(list_size(rest), 0);
  EXPECT_EQ(rest->head, nullptr);
  // The new list keeps the original's tail, so here it has a tail but no head, and emptiness has
  // to be judged by head. Because cells are shared, clearing the original frees cells that the
  // result still points to.
  EXPECT_EQ(rest->tail, one->head);
  EXPECT_EQ(list_car(rest), nullptr);

  ItemList* three = tevparser_new_list();
  for (intptr_t n : {1, 2, 3}) list_insert(three, word(n));
  EXPECT_EQ(contents(list_cdr(three)), (std::vector<intptr_t>{2, 3}));
  EXPECT_EQ(list_car(three), word(1));
}

TEST(ItemList, ClearFreesCellsAndOptionallyTheElements) {
  ItemList* list = tevparser_new_list();
  list_insert(list, tev_strdup("a"));
  list_insert(list, nullptr);
  // The 1 asks for the elements to be freed too, so they must come from the heap, as the copy from
  // tev_strdup does, or be null. Numbers made by word would not do. The list itself stays usable.
  list_clear(list, 1);
  EXPECT_EQ(list_size(list), 0);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  list_insert(list, word(1));
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1}));
}

TEST(Names, StoreCopiesUnderExactKeys) {
  Name* name = tdf::new_name("base");
  EXPECT_STREQ(name_set_base_name(name, "other"), "other");
  EXPECT_STREQ(name_base_name(name), "other");
  // The argument is the stored string itself, so the setter has to copy it before it lets go of
  // the old one.
  EXPECT_STREQ(name_set_base_name(name, name_base_name(name)), "other");
  char key[] = "C";
  char value[] = "c_name";
  name_set_lang_name(name, key, value);
  // Changing both arrays after the call shows that key and value were copied.
  key[0] = 'X';
  value[0] = 'X';
  EXPECT_STREQ(name_lang_name(name, "C"), "c_name");
  EXPECT_EQ(name_lang_name(name, "c"), nullptr);
  name_set_lang_name(name, "C", "again");
  EXPECT_STREQ(name_lang_name(name, "C"), "again");
  EXPECT_EQ(list_size(name->langnames), 1);

  EXPECT_EQ(name_base_name(nullptr), nullptr);
  EXPECT_EQ(name_set_base_name(nullptr, "x"), nullptr);
  EXPECT_EQ(name_lang_name(nullptr, "C"), nullptr);
  name_set_lang_name(nullptr, "C", "x");
}

TEST(Strings, CaseInsensitiveComparisonGivesTheByteDifference) {
  EXPECT_EQ(tev_strcasecmp("Integer", "INTEGER"), 0);
  EXPECT_LT(tev_strcasecmp("a", "b"), 0);
  EXPECT_GT(tev_strcasecmp("ab", "a"), 0);
  EXPECT_EQ(tev_strcasecmp("\xe9", "\xe9"), 0);
  EXPECT_GT(tev_strcasecmp("\xe9", "a"), 0);  // bytes compare unsigned
  const char* same = "x";
  EXPECT_EQ(tev_strcasecmp(same, same), 0);
}

TEST(Types, AccessorsFollowAliasChainsAndCacheDescriptions) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "TYPE r = RECORD a : INTEGER END;\n"
      "TYPE b = r;\n"
      "TYPE a = b;\n"
      "TYPE c = OBJECT;\n"
      "TYPE d = c;\n"
      "TYPE x = y;\n"
      "TYPE s = other.t;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  Interface* i = parsed.interface();
  NamedType* r = type_named(i, "r");
  NamedType* a = type_named(i, "a");
  EXPECT_EQ(type_kind(a), kind_alias);
  EXPECT_EQ(type_basic_type(a), kind_alias);
  EXPECT_EQ(type_ur_kind(a), kind_record);
  // For a = b and b = r, ur_type goes to the end of the chain and gives r, while under_type takes
  // one step and gives b. A type that is no alias is its own answer.
  EXPECT_EQ(ur_type(a), r);
  EXPECT_EQ(under_type(a), type_named(i, "b"));
  EXPECT_EQ(under_type(r), r);
  // The order of these checks matters: the type_description call fills the cache, and the
  // accessors used before it leave it null.
  EXPECT_EQ(a->cached_description, nullptr);
  EXPECT_EQ(type_description(a), r->description);
  EXPECT_EQ(a->cached_description, r->description);

  EXPECT_EQ(class_object(type_named(i, "d")), type_named(i, "c")->description->object);
  EXPECT_EQ(class_object(r), nullptr);

  NamedType* y = type_named(i, "y");
  // The text uses y but does not define it, which shows as def 0 and kind_invalid; a null type, by
  // contrast, counts as void.
  EXPECT_EQ(y->def, 0);
  EXPECT_EQ(type_kind(y), kind_invalid);
  EXPECT_EQ(type_description(y), nullptr);
  EXPECT_EQ(type_kind(nullptr), kind_void);
  EXPECT_STREQ(type_name(nullptr), "void");
  EXPECT_EQ(ur_type(nullptr), nullptr);

  // A scoped reference, once resolved, is stepped through by under_type and type_interface.
  NamedType* s = type_named(i, "s");
  NamedType* reference = s->supertype;
  ASSERT_STREQ(reference->import_interface, "other");
  Interface* other = tdf::new_interface("other");
  NamedType* target = tdf::find_or_create_type(other, "t");
  // Linking supertype by hand resolves the reference. From then on under_type(s) passes over it
  // straight to target, and the reference reports target's interface, while s keeps its own.
  reference->supertype = target;
  EXPECT_EQ(under_type(s), target);
  EXPECT_EQ(type_interface(reference), other);
  EXPECT_EQ(type_interface(s), i);
  EXPECT_EQ(ur_type(s), target);
}

TEST(Types, ACycleOfAliasesEndsEveryWalk) {
  const Parsed parsed =
      parse_text("INTERFACE i;\nTYPE a = b;\nTYPE b = c;\nTYPE c = a;\nTYPE self = self;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  for (const char* name : {"a", "b", "self"}) {
    NamedType* t = type_named(parsed.interface(), name);
    // Going round the cycle gives back the starting type, for the three-step cycle of a, b and c
    // as for self. As that is still an alias, there is no description and no class to return.
    EXPECT_EQ(ur_type(t), t) << name;
    EXPECT_EQ(type_description(t), nullptr) << name;
    EXPECT_EQ(type_ur_kind(t), kind_alias) << name;
    EXPECT_EQ(class_object(t), nullptr) << name;
  }
}

struct Visits {
  std::vector<std::string> names;
};

void note_visit(NamedType* t, void* rock) {
  static_cast<Visits*>(rock)->names.push_back(type_name(t));
}

// A type is guarded only while the walk is below it, so leaf, used by both fields of two, is
// visited twice. From list the path runs through maybe back to list: the second list is skipped
// and maybe is visited. The methods of obj are not followed, so leaf does not appear there.
TEST(Types, RecurseVisitsPartsBeforeTheirTypeAndGuardsOnlyThePath) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "TYPE leaf = RECORD v : BYTE END;\n"
      "TYPE two = RECORD a : leaf, b : leaf END;\n"
      "TYPE list = RECORD next : maybe, o : obj END;\n"
      "TYPE maybe = OPTIONAL list;\n"
      "TYPE obj = OBJECT METHODS m () : leaf END;\n"
      "TYPE u = UNION leaf, seq END;\n"
      "TYPE seq = SEQUENCE OF arr;\n"
      "TYPE arr = ARRAY 3 OF alias;\n"
      "TYPE alias = BOOLEAN;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  const struct {
    const char* root;
    std::vector<std::string> visits;
  } cases[] = {
      {"two", {"byte", "leaf", "byte", "leaf", "two"}},
      {"list", {"maybe", "obj", "list"}},
      {"u", {"byte", "leaf", "boolean", "alias", "arr", "seq", "u"}},
  };
  for (const auto& c : cases) {
    Visits visits;
    NamedType* root = type_named(parsed.interface(), c.root);
    type_recurse(root, note_visit, &visits);
    EXPECT_EQ(visits.names, c.visits) << c.root;
    EXPECT_EQ(root->marked, 0);
  }
}

TEST(Model, NamesOfRecordsAndTheExceptionImportChain) {
  EXPECT_EQ(interface_name(nullptr), nullptr);
  EXPECT_EQ(exception_name(nullptr), nullptr);
  EXPECT_EQ(argument_name(nullptr), nullptr);
  Interface* i = tdf::new_interface("i");
  Exception* reference = tdf::find_or_create_exception(i, "j.e");
  Exception* original = tdf::find_or_create_exception(i, "e");
  EXPECT_EQ(tdf::find_or_create_exception(i, "j.e"), reference);
  EXPECT_STREQ(name_lang_name(reference->name, "import"), "e");
  original->type = tdf::builtin_type(i, kind_byte);
  reference->import = original;
  EXPECT_EQ(exception_type(reference), original->type);
  // An exception named with the interface's own scope stays a reference.
  EXPECT_STREQ(tdf::find_or_create_exception(i, "i.e")->import_interface, "i");
  // Types differ from exceptions here: i.t inside i is the type t itself.
  EXPECT_EQ(tdf::find_or_create_type(i, "i.t"), tdf::find_or_create_type(i, "t"));
}

TEST(Model, ClearingMarksReachesTypesMethodsAndExceptionsOfLoadedInterfaces) {
  const Parsed parsed = parse_text(
      "INTERFACE marks;\nEXCEPTION e;\nTYPE o = OBJECT METHODS m () RAISES e, x.f END END;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  Interface* i = parsed.interface();
  // clear_all_marks works through the loaded interfaces, so i has to be in that list for its marks
  // to be reached.
  list_insert(tdf::loaded_interfaces(), i);
  NamedType* o = type_named(i, "o");
  auto* m = element<Procedure>(class_object(o)->methods, 0);
  o->marked = m->marked = 1;
  for (ListCell* cell = m->exceptions->head; cell != nullptr; cell = cell->next) {
    static_cast<Exception*>(cell->data)->marked = 1;
  }
  tdf::clear_all_marks();
  EXPECT_EQ(o->marked, 0);
  EXPECT_EQ(m->marked, 0);
  EXPECT_EQ(element<Exception>(m->exceptions, 0)->marked, 0);
  EXPECT_EQ(element<Exception>(m->exceptions, 1)->marked, 0);
  EXPECT_EQ(tdf::find_loaded_interface("marks"), i);
  EXPECT_EQ(tdf::find_loaded_interface("none"), nullptr);
}

}  // namespace

// Declared outside the unnamed namespaces, because a name declared inside one has internal linkage
// and would not refer to the C function.
extern "C" size_t model_layout_in_c(int which);

namespace {

TEST(Model, RecordsHaveTheSameLayoutInCAndCxx) {
  const size_t layout[] = MODEL_LAYOUT;
  for (int n = 0; n < static_cast<int>(std::size(layout)); ++n) {
    EXPECT_EQ(model_layout_in_c(n), layout[n]) << n;
  }
  // Each field is one word: the kind, then four words of which the first is a pointer.
  EXPECT_EQ(offsetof(TypeDescription, arms), 2 * sizeof(void*));
  EXPECT_EQ(offsetof(ConstantValue, digits), 2 * sizeof(void*));
  EXPECT_EQ(offsetof(NamedType, interface), 6 * sizeof(void*));
}

}  // namespace
