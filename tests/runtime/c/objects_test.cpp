// C objects for kernel objects: surrogates from binding handles, true objects, destruction.

#include <gtest/gtest.h>

#include <string>

#include "../../kernel/support/captured_output.hh"
#include "kept_records.hh"
#include "tevchdrs.h"

namespace {

// The type is defined with tev_otmu held, and the error is checked after the mutex is released.
// supertype_ids holds as many type ids as supertypes says; the default is a type without any.
tev_Class define(const char* name, const char* id, tev_cardinal supertypes = 0,
                 char** supertype_ids = nullptr) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class type = tev_DefineObjectType(name, nullptr, id, nullptr, tev_FALSE, tev_FALSE, nullptr,
                                        0, supertypes, supertype_ids, &err);
  tev_ReleaseMutex(tev_otmu);
  EXPECT_FALSE(TEV_ERRNOK(err));
  return type;
}

// A type's method block and vector as generated code lays them out; no methods needed here.
struct Vector {
  // The block begins with the class, which is how a vector leads to its type, and a null entry
  // ends the list. entries[0] points into the same Vector, so a copy would still refer to the
  // block of the original, and the result of vector() is valid only while the Vector lives.
  struct {
    tev_Class c;
  } block;
  _TEV_C_MethodBlock* entries[2];

  explicit Vector(tev_Class type)
      : block{type}, entries{reinterpret_cast<_TEV_C_MethodBlock*>(&block), nullptr} {}
  _TEV_C_TypeVector vector() { return entries; }
};

// handle_of("far", "obj", "tev:c-remote") begins "tev:far/obj;tev:c-remote;" and ends with a fixed
// contact. The id after the first semicolon is the object's own type, which may differ from the
// type a test declares when it resolves the handle.
std::string handle_of(const char* sid, const char* ih, const char* type_id) {
  return std::string("tev:") + sid + "/" + ih + ";" + type_id +
         ";sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_9";
}

// Frees the exception after reading it, so checks on env.ptr must come before this call, while
// returnCode can still be read afterwards. An environment without a value gives ~0u.
tev_cardinal minor_of(TEV_C_ENVIRONMENT& env) {
  auto* value = static_cast<TEV_C_SystemExceptionValue*>(env.ptr);
  tev_cardinal minor = value ? value->minor : ~0u;
  CORBA_exception_free(&env);
  return minor;
}

TEST(Surrogates, AHandleGivesOneCObjectWithTheNewestRegisteredVector) {
  tev_Class type = define("c.Remote", "tev:c-remote");
  Vector older(type), newer(type);
  _TEV_C_RegisterSurrogateCType(type, older.vector());
  // Both vectors belong to the same type, so the object's typeVector tells which registration was
  // used: the later one.
  _TEV_C_RegisterSurrogateCType(type, newer.vector());
  const std::string handle = handle_of("far", "obj", "tev:c-remote");

  TEV_C_ENVIRONMENT env{};
  TEV_C_OBJECT object = TEV_C_SBHToObject(handle.c_str(), type, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->typeVector, newer.vector());
  EXPECT_EQ(object->data, nullptr);
  // The same handle gives the same C object again, not a second surrogate for it.
  EXPECT_EQ(TEV_C_SBHToObject(handle.c_str(), type, &env), object);
  EXPECT_STREQ(TEV_C_SBHOfObject(object), handle.c_str());
  EXPECT_STREQ(TEV_C_ClassName(object), "c.Remote");
}

TEST(Surrogates, AnObjectOfAnotherTypeThanDeclaredIsRefused) {
  tev_Class declared = define("c.Declared", "tev:c-declared");
  tev_Class other = define("c.Other", "tev:c-other");
  Vector vector(other);
  // Registering surrogate code for the handle's own type rules out the failure for missing code,
  // which reports minor 0. The 17 below therefore comes from the type check.
  _TEV_C_RegisterSurrogateCType(other, vector.vector());

  TEV_C_ENVIRONMENT env{};
  const std::string handle = handle_of("elsewhere", "x", "tev:c-other");
  EXPECT_EQ(TEV_C_SBHToObject(handle.c_str(), declared, &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  EXPECT_EQ(minor_of(env), 17u);
}

TEST(Surrogates, ASubtypeStandsForItsSupertype) {
  tev_Class base = define("c.Base", "tev:c-base");
  char base_id[] = "tev:c-base";
  // Supertypes are named by type id, and base is defined before the type that refers to it.
  char* supers[] = {base_id};
  tev_Class derived = define("c.Derived", "tev:c-derived", 1, supers);
  Vector vector(derived);
  _TEV_C_RegisterSurrogateCType(derived, vector.vector());

  TEV_C_ENVIRONMENT env{};
  const std::string handle = handle_of("elsewhere", "d", "tev:c-derived");
  TEV_C_OBJECT object = TEV_C_SBHToObject(handle.c_str(), base, &env);
  ASSERT_NE(object, nullptr);
  // The object keeps the type named in its handle, not the base type it was asked for.
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(object), derived);
}

TEST(Surrogates, ATypeWithoutSurrogateCodeGivesInvalidReference) {
  tev_Class type = define("c.Unloaded", "tev:c-unloaded");
  // Capture has to start before the lookup, which writes the message checked below. No vector is
  // registered for c.Unloaded, which is what makes the lookup fail.
  tevtest::capture_diagnostics();
  TEV_C_ENVIRONMENT env{};
  const std::string handle = handle_of("far", "u", "tev:c-unloaded");
  EXPECT_EQ(TEV_C_SBHToObject(handle.c_str(), type, &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  EXPECT_EQ(minor_of(env), 0u);
  EXPECT_EQ(tevtest::captured_output(),
            "TEV_C:  attempt to create surrogate instance of class \"c.Unloaded\", but surrogate "
            "code is not loaded.\n");
}

TEST(Surrogates, KernelFailuresBecomeSystemExceptionsNotCompleted) {
  tev_Class type = define("c.Any", "tev:c-any");
  TEV_C_ENVIRONMENT env{};
  EXPECT_EQ(TEV_C_SBHToObject("nothing", type, &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  // Completion is read before minor_of, which frees the value it is stored in.
  EXPECT_EQ(static_cast<TEV_C_SystemExceptionValue*>(env.ptr)->completed,
            tev_cardinal{TEV_C_COMPLETED_NO});
  EXPECT_EQ(minor_of(env), 12u);
}

TEST(Orb, StringToObjectAcceptsAnObjectOfAnyTypeFromTheOneOrb) {
  tev_Class type = define("c.Stringed", "tev:c-stringed");
  Vector vector(type);
  _TEV_C_RegisterSurrogateCType(type, vector.vector());
  const std::string handle = handle_of("far", "s", "tev:c-stringed");

  TEV_C_ENVIRONMENT env{};
  // No type is passed here, so the handle alone decides the class of the object.
  TEV_C_OBJECT object = CORBA_ORB_string_to_object(TEV_C_ORB, handle.c_str(), &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(object), type);

  int other = 0;
  EXPECT_EQ(CORBA_ORB_string_to_object(reinterpret_cast<CORBA_ORB>(&other), handle.c_str(), &env),
            nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  EXPECT_EQ(minor_of(env), 0u);
  // A malformed string gives minor 0 here, whereas TEV_C_SBHToObject reported the kernel's 12 for
  // its malformed handle.
  EXPECT_EQ(CORBA_ORB_string_to_object(TEV_C_ORB, "tev:broken", &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  EXPECT_EQ(minor_of(env), 0u);
}

// Without a table the server gets a null kernel table. The language is registered under the same
// name that the tests use to look up the C object of a kernel object.
tev_Server true_server(const char* id, TEV_C_ObjectTable* table = nullptr) {
  return tev_CreateTrueServer(TEV_C_Strdup(id), table ? table->kernelTable : nullptr,
                              tev_RegisterLanguage("ANSI-C"));
}

TEST(TrueObjects, HandlesAreInventedInOrderAndTheKernelObjectLeadsBack) {
  tev_Class type = define("c.True", "tev:c-true");
  Vector vector(type);
  tev_Server server = true_server("c-true-server");
  int data = 0;
  // A null instance handle asks the server to invent one: the first two objects become "1" and
  // "2".
  TEV_C_OBJECT first = _TEV_C_CreateTrueObject(vector.vector(), nullptr, server, &data, tev_FALSE);
  TEV_C_OBJECT second =
      _TEV_C_CreateTrueObject(vector.vector(), nullptr, server, nullptr, tev_FALSE);
  TEV_C_OBJECT named =
      _TEV_C_CreateTrueObject(vector.vector(), "named", server, nullptr, tev_FALSE);
  ASSERT_TRUE(first && second && named);
  EXPECT_EQ(first->data, &data);

  const struct {
    TEV_C_OBJECT object;
    const char* ih;
  } expected[] = {{first, "1"}, {second, "2"}, {named, "named"}};
  for (auto [object, ih] : expected) {
    // A non-null result comes back with the object's server entered, so each pass through the loop
    // must end in tev_ExitServer.
    tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
    ASSERT_NE(kernel_object, nullptr);
    EXPECT_STREQ(tev_IhOfObject(kernel_object), ih);
    EXPECT_EQ(tev_GetLanguageSpecificObject(kernel_object, tev_RegisterLanguage("ANSI-C")), object);
    tev_ExitServer(server, type);
  }
  // Without a default port the server's objects have no binding handle.
  EXPECT_EQ(TEV_C_SBHOfObject(first), nullptr);
  // A handle taken already belongs to another object.
  EXPECT_EQ(_TEV_C_CreateTrueObject(Vector(define("c.Else", "tev:c-else")).vector(), "named",
                                    server, nullptr, tev_FALSE),
            nullptr);
}

TEST(TrueObjects, ADestroyedObjectIsDetachedAndStaysSo) {
  tev_Class type = define("c.Doomed", "tev:c-doomed");
  Vector vector(type);
  tev_Server server = true_server("c-doomed-server");
  TEV_C_OBJECT object = _TEV_C_CreateTrueObject(vector.vector(), "d", server, nullptr, tev_FALSE);
  ASSERT_NE(object, nullptr);
  TEV_C_DestroyObject(object);
  EXPECT_EQ(object->kernelObject, nullptr);
  // A null result leaves no server entered, so there is no tev_ExitServer to match it.
  EXPECT_EQ(_TEV_C_KernelObjOfObj(object), nullptr);
  EXPECT_EQ(TEV_C_SBHOfObject(object), nullptr);
  // Destroying a detached object again does nothing, and the record stays valid until its holder
  // frees it below.
  TEV_C_DestroyObject(object);
  tev_free(object);  // a detached record is its holder's
  // The handle is free again.
  EXPECT_NE(_TEV_C_CreateTrueObject(vector.vector(), "d", server, nullptr, tev_FALSE), nullptr);
}

TEST(TrueObjects, ClosingAServerDetachesEveryCObjectOfIt) {
  tev_Class type = define("c.Closed", "tev:c-closed");
  Vector vector(type);
  tev_Server server = true_server("c-closed-server");
  crun_test::keep_reachable(server);
  TEV_C_OBJECT a = _TEV_C_CreateTrueObject(vector.vector(), "a", server, nullptr, tev_FALSE);
  TEV_C_OBJECT b = _TEV_C_CreateTrueObject(vector.vector(), "b", server, nullptr, tev_FALSE);
  // Held by the kernel, as by a call that uses it: the close counts it as very interested.
  TEV_C_OBJECT held = _TEV_C_CreateTrueObject(vector.vector(), "held", server, nullptr, tev_FALSE);
  ASSERT_TRUE(a && b && held);
  // Destroyed before the close, b is no longer counted: the 2 detached are a and held, and the 1
  // very interested is held.
  TEV_C_DestroyObject(b);
  // The hold count is changed between entering and leaving the server, and the error is checked
  // only once the server has been left.
  tev_EnterServer(server, type);
  tev_Error err = tev_DeltaHolds(held->kernelObject, +1);
  tev_ExitServer(server, type);
  ASSERT_FALSE(TEV_ERRNOK(err));

  TEV_C_ENVIRONMENT env{};
  env._major = TEV_C_SYSTEM_EXCEPTION;
  // The counts start at 9, a value the close must replace, just as the stale failure above must be
  // cleared.
  tev_cardinal detached = 9, very_interested = 9;
  TEV_C_CloseServer(server, &detached, &very_interested, nullptr, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  EXPECT_EQ(detached, 2u);
  EXPECT_EQ(very_interested, 1u);
  EXPECT_EQ(a->kernelObject, nullptr);
  EXPECT_EQ(held->kernelObject, nullptr);
  EXPECT_EQ(_TEV_C_CreateTrueObject(vector.vector(), "c", server, nullptr, tev_FALSE), nullptr);
  // The close detaches the C records but does not free them, so all three are released here.
  tev_free(a);
  tev_free(b);
  tev_free(held);
}

// State shared by the two callbacks through their data pointer. server is filled in late, because
// the server can be created only once the table exists, while object_of_ih needs the server.
struct Table {
  Vector* vector;
  tev_Server server = nullptr;
  int freed = 0;
};

TEV_C_OBJECT object_of_ih(tev_string ih, void* data) {
  auto* table = static_cast<Table*>(data);
  if (std::string(ih) != "lazy") return nullptr;
  // The last argument is tev_TRUE because this runs with the server already entered, as the test
  // below does before asking. The other calls pass tev_FALSE and are made from outside the server.
  return _TEV_C_CreateTrueObject(table->vector->vector(), ih, table->server, nullptr, tev_TRUE);
}

void free_table(void* data) {
  ++static_cast<Table*>(data)->freed;
}

TEST(ObjectTables, TheKernelAsksTheCTableForMissingObjects) {
  tev_Class type = define("c.Lazy", "tev:c-lazy");
  Vector vector(type);
  Table state{&vector};
  TEV_C_ObjectTable* table = TEV_C_CreateObjectTable(object_of_ih, free_table, &state);
  // ot_rock is the way from the kernel's table back to the C table.
  ASSERT_EQ(table->kernelTable->ot_rock, table);
  state.server = true_server("c-lazy-server", table);

  tev_EnterServer(state.server, type);
  tev_Object made = table->kernelTable->ot_object_of_ih(table->kernelTable, "lazy");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(tev_IhOfObject(made), "lazy");
  EXPECT_EQ(table->kernelTable->ot_object_of_ih(table->kernelTable, "other"), nullptr);
  tev_ExitServer(state.server, type);

  // Taken before ot_free_self so that table need not be read afterwards. That call runs free_table
  // once and leaves the kernel table's own storage to be freed here.
  tev_ObjectTable kernel_table = table->kernelTable;
  kernel_table->ot_free_self(kernel_table);
  EXPECT_EQ(state.freed, 1);
  tev_free(kernel_table);
}

}  // namespace
