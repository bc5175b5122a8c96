/*
 * Exercises how the C runtime reports failures through a TEV_C_ENVIRONMENT and how it hands out
 * buffers. Kernel errors and protocol exceptions are converted into an environment, and
 * system_exception_of then flattens the result into a SystemException that can be compared whole,
 * freeing the value on the way. That freeing lets one environment serve several calls in a row.
 * The later tests set up environments by hand to pin down what freeing and clearing do, then check
 * element sizes, zeroing and the message of a failed allocation.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../kernel/support/captured_output.hh"
#include "tevchdrs.h"
#include "tevkern_testing.h"

namespace {

struct SystemException {
  TEV_C_ExceptionCode code;
  tev_cardinal minor;
  tev_cardinal completed;
};

// Copies the fields out before CORBA_exception_free, because value points into the storage that
// call releases. An environment without a value gives ~0u for minor and completed, which matches
// no expected row, so the comparison in the caller fails instead of a null pointer being read. The
// null freeRoutine expected here means a system exception value needs no routine of its own to be
// freed.
SystemException system_exception_of(TEV_C_ENVIRONMENT& env) {
  EXPECT_EQ(env._major, tev_cardinal{TEV_C_SYSTEM_EXCEPTION});
  EXPECT_EQ(env.freeRoutine, nullptr);
  auto* value = static_cast<TEV_C_SystemExceptionValue*>(env.ptr);
  if (!value) return {env.returnCode, ~0u, ~0u};
  SystemException result{env.returnCode, value->minor, value->completed};
  CORBA_exception_free(&env);
  return result;
}

// Codes are compared as pointers, so two codes are equal when they are the same constant, not when
// their texts happen to agree.
bool operator==(const SystemException& a, const SystemException& b) {
  return a.code == b.code && a.minor == b.minor && a.completed == b.completed;
}

TEST(SystemExceptions, IdentifiersFollowTheKernelErrorTypesAndCarryTheirTexts) {
  const struct {
    const TEV_C_ExceptionCode* code;
    const char* text;
  } table[] = {
      {&ex_CORBA_UNKNOWN, "CORBA: an unknown exception was encountered"},
      {&ex_CORBA_BAD_PARAM, "CORBA: a bad parameter was passed"},
      {&ex_CORBA_NO_MEMORY, "CORBA: dynamic memory allocation failure"},
      {&ex_CORBA_IMP_LIMIT, "CORBA: some implementation limit exceeded"},
      {&ex_CORBA_COMM_FAILURE, "CORBA: communication failure"},
      {&ex_CORBA_INV_OBJREF, "CORBA: invalid object reference"},
      {&ex_CORBA_NO_PERMISSION, "CORBA: no permission for attempted operation"},
      {&ex_CORBA_INTERNAL, "CORBA: ORB internal error"},
      {&ex_CORBA_MARSHAL, "CORBA: error marshalling parameter or result"},
      {&ex_CORBA_INITIALIZE, "CORBA: ORB initialization failure"},
      {&ex_CORBA_NO_IMPLEMENT, "CORBA: operation implementation unavailable"},
      {&ex_CORBA_BAD_TYPECODE, "CORBA: bad typecode"},
      {&ex_CORBA_BAD_OPERATION, "CORBA: invalid operation"},
      {&ex_CORBA_NO_RESOURCES, "CORBA: insufficient resources for operation"},
      {&ex_CORBA_NO_RESPONSE, "CORBA: response to request not yet available"},
      {&ex_CORBA_PERSIST_STORE, "CORBA: persistent storage failure"},
      {&ex_CORBA_BAD_INV_ORDER, "CORBA: routine invocations out of order"},
      {&ex_CORBA_TRANSIENT, "CORBA: transient failure -- reissue request"},
      {&ex_CORBA_FREE_MEM, "CORBA: cannot free memory"},
      {&ex_CORBA_INV_IDENT, "CORBA: invalid identifier syntax"},
      {&ex_CORBA_INV_FLAG, "CORBA: invalid modifier or option was specified"},
      {&ex_CORBA_INTF_REPOS, "CORBA: error accessing interface repository"},
      {&ex_CORBA_BAD_CONTEXT, "CORBA: error processing context object"},
      {&ex_CORBA_OBJ_ADAPTER, "CORBA: error detected by object adapter"},
      {&ex_CORBA_DATA_CONVERSION, "CORBA: data conversion error"},
  };
  // Row order matters: the type number advances by one per row, so the third row,
  // ex_CORBA_NO_MEMORY, is tested with tev_ErrorType_unknown + 2. A row inserted or moved out of
  // step with the kernel's numbering makes the rows after it fail.
  int type = tev_ErrorType_unknown;
  for (auto [code, text] : table) {
    EXPECT_STREQ(*code, text);
    tev_Error err = TEV_INIT_NO_ERR;
    (void)TEV_ERR_CONS1(unknown, &err, minor, 0, 0);
    // The error is built once as unknown with minor 0 and then only its type is replaced, which
    // spares a separate constructor call for each name in the table.
    err.type = type++;
    TEV_C_ENVIRONMENT env{};
    _TEV_C_ConvertError(&env, &err, TEV_C_COMPLETED_MAYBE);
    EXPECT_EQ(system_exception_of(env), (SystemException{*code, 0, TEV_C_COMPLETED_MAYBE})) << text;
  }
}

// Minor 17 and TEV_C_COMPLETED_YES both differ from the 0 and MAYBE of the table test above, so a
// conversion that filled in fixed values would pass there and fail here.
TEST(SystemExceptions, AConvertedErrorKeepsItsMinorCodeAndTakesTheCompletionGiven) {
  tev_Error err = TEV_INIT_NO_ERR;
  (void)TEV_ERR_CONS1(comm_failure, &err, minor, 17, 0);
  TEV_C_ENVIRONMENT env{};
  _TEV_C_ConvertError(&env, &err, TEV_C_COMPLETED_YES);
  EXPECT_EQ(system_exception_of(env),
            (SystemException{ex_CORBA_COMM_FAILURE, 17, TEV_C_COMPLETED_YES}));
}

// This error carries a text instead of a minor code, so there is none to pass on; the conversion
// supplies 1000. The completion still comes from the caller.
TEST(SystemExceptions, KernelErrorsOutsideTheCorbaTypesBecomeInternalWithMinor1000) {
  tev_Error err = TEV_INIT_NO_ERR;
  (void)TEV_ERR_CONS1(KernelBroken, &err, what, "no protocol", 0);
  TEV_C_ENVIRONMENT env{};
  _TEV_C_ConvertError(&env, &err, TEV_C_COMPLETED_NO);
  EXPECT_EQ(system_exception_of(env),
            (SystemException{ex_CORBA_INTERNAL, 1000, TEV_C_COMPLETED_NO}));
}

TEST(SystemExceptions, ProtocolExceptionsMapToTheirSystemExceptionAndCompletion) {
  const struct {
    tev_ProtocolException pe;
    SystemException expected;
  } table[] = {
      {tev_ProtocolException_NoSuchClassAtServer, {ex_CORBA_BAD_TYPECODE, 0, TEV_C_COMPLETED_NO}},
      {tev_ProtocolException_ClassVersionMismatch, {ex_CORBA_BAD_TYPECODE, 0, TEV_C_COMPLETED_NO}},
      {tev_ProtocolException_NoSuchMethodOnClass, {ex_CORBA_BAD_OPERATION, 0, TEV_C_COMPLETED_NO}},
      {tev_ProtocolException_GarbageArguments, {ex_CORBA_BAD_PARAM, 0, TEV_C_COMPLETED_NO}},
      {tev_ProtocolException_Unknown, {ex_CORBA_UNKNOWN, 0, TEV_C_COMPLETED_MAYBE}},
      {tev_ProtocolException_LostConnection, {ex_CORBA_COMM_FAILURE, 0, TEV_C_COMPLETED_MAYBE}},
      {tev_ProtocolException_RequestRejected, {ex_CORBA_BAD_OPERATION, 0, TEV_C_COMPLETED_NO}},
      {tev_ProtocolException_RequestTimeout, {ex_CORBA_NO_RESPONSE, 0, TEV_C_COMPLETED_MAYBE}},
      // Values without a mapping mark the failure but keep the code the environment had.
      {tev_ProtocolException_Success, {ex_CORBA_TRANSIENT, 0, TEV_C_COMPLETED_NO}},
      {tev_ProtocolException_KernelError, {ex_CORBA_TRANSIENT, 0, TEV_C_COMPLETED_NO}},
  };
  for (auto [pe, expected] : table) {
    TEV_C_ENVIRONMENT env{};
    // Starts from a code that no mapped row expects. A mapped exception has to overwrite it, while
    // the last two rows show it left in place.
    env.returnCode = ex_CORBA_TRANSIENT;
    _TEV_C_SetProtocolError(&env, pe);
    EXPECT_EQ(system_exception_of(env), expected) << pe;
  }
}

int freed_values = 0;
// Reading 42 proves the value is still intact when the routine runs. The routine does not release
// the block itself.
void count_free(void* value) {
  EXPECT_EQ(*static_cast<int*>(value), 42);
  ++freed_values;
}

TEST(Environment, ExceptionFreeRunsTheFreeRoutineOnceAndKeepsTheOutcome) {
  TEV_C_ENVIRONMENT env{};
  env._major = TEV_C_USER_EXCEPTION;
  env.returnCode = ex_CORBA_MARSHAL;
  env.ptr = tev_malloc(sizeof(int));
  *static_cast<int*>(env.ptr) = 42;
  env.freeRoutine = count_free;
  EXPECT_EQ(CORBA_exception_id(&env), ex_CORBA_MARSHAL);
  EXPECT_EQ(CORBA_exception_value(&env), env.ptr);

  CORBA_exception_free(&env);
  // The first call has cleared ptr and freeRoutine, so this one finds nothing to do and the count
  // stays at 1. The major code and returnCode survive both calls, so the environment still reads
  // as failed.
  CORBA_exception_free(&env);
  EXPECT_EQ(freed_values, 1);
  EXPECT_EQ(env.ptr, nullptr);
  EXPECT_EQ(env.freeRoutine, nullptr);
  EXPECT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(env.returnCode, ex_CORBA_MARSHAL);
  EXPECT_FALSE(TEV_C_SUCCESSFUL(&env));
}

TEST(Environment, AnObjectValueIsTheObjectAndIsNotFreed) {
  static TEV_C_Object object{};
  TEV_C_ENVIRONMENT env{};
  env._major = TEV_C_USER_EXCEPTION;
  env.ptr = &object;
  // With this routine env.ptr is the object itself, not a block that holds a pointer to it, so
  // CORBA_exception_free must leave the storage alone.
  env.freeRoutine = _TEV_C_FreeObjectValue;
  CORBA_exception_free(&env);  // freeing a static record would be caught by the sanitizers
  EXPECT_EQ(env.ptr, nullptr);
  EXPECT_EQ(env.freeRoutine, nullptr);
}

TEST(Orb, DefaultContextNeverExistsAndOtherOrbsAreInvalid) {
  TEV_C_ENVIRONMENT env{};
  CORBA_ORB_get_default_context(TEV_C_ORB, nullptr, &env);
  EXPECT_EQ(system_exception_of(env),
            (SystemException{ex_CORBA_NO_IMPLEMENT, 0, TEV_C_COMPLETED_NO}));
  int other = 0;
  // The address of a local stands for an ORB other than TEV_C_ORB. The environment can be used
  // again because system_exception_of has freed the first exception.
  CORBA_ORB_get_default_context(reinterpret_cast<CORBA_ORB>(&other), nullptr, &env);
  EXPECT_EQ(system_exception_of(env),
            (SystemException{ex_CORBA_INV_OBJREF, 0, TEV_C_COMPLETED_NO}));
}

TEST(Orb, ReferencesAreNotCountedAndEveryOperationClearsTheEnvironment) {
  TEV_C_Object object{};
  TEV_C_ENVIRONMENT env{};
  // A stale failure is planted before the call, since an environment that began clean could not
  // show that the operation clears it.
  env._major = TEV_C_SYSTEM_EXCEPTION;
  EXPECT_TRUE(CORBA_Object_is_nil(nullptr, &env));
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  env._major = TEV_C_SYSTEM_EXCEPTION;
  EXPECT_FALSE(CORBA_Object_is_nil(&object, &env));
  EXPECT_EQ(CORBA_Object_duplicate(&object, &env), &object);
  env._major = TEV_C_SYSTEM_EXCEPTION;
  // The object lives on the stack, so a release that tried to free it would be an error.
  CORBA_Object_release(&object, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
}

TEST(Buffers, ElementsHaveTheSizesOfTheirCTypesAndAllocbufZeroes) {
  char** strings = CORBA_sequence_string_bufalloc(3);
  // Writes the last of the three elements: were they sized smaller than a pointer, this would run
  // past the buffer.
  strings[2] = nullptr;  // a pointer fits each element
  CORBA_free(strings);

  tev_longreal* reals = CORBA_sequence_tev_longreal_allocbuf(2);
  for (unsigned char byte : reals[1].bytes) EXPECT_EQ(byte, 0);
  CORBA_free(reals);

  CORBA_char* text = CORBA_string_alloc(3);
  // Index 3 is valid because CORBA_string_alloc(3) leaves room for three characters and the
  // terminator.
  text[3] = 0;
  CORBA_free(text);
  CORBA_free(nullptr);
}

TEST(Buffers, AFailedAllocationIsReportedWithItsSize) {
  tevtest::capture_diagnostics();
  _tev_test_FailAllocations(1);
  // Five doubles of 8 bytes make the 40 in the expected message, which gives the size in bytes and
  // not the element count.
  EXPECT_EQ(CORBA_sequence_double_bufalloc(5), nullptr);
  EXPECT_EQ(tevtest::captured_output(), "*** tev_malloc(40) failed.  Returning NIL.\n");
}

}  // namespace
