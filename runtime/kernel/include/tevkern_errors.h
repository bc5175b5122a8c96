/* Error values: what every fallible kernel operation fills in through its trailing tev_Error *
   argument, the 46 error types, and the mapping of a kernel error to a CORBA system exception. */
#ifndef TEVKERN_ERRORS_H
#define TEVKERN_ERRORS_H

#include "tevkern_assert.h"
#include "tevkern_base.h"

TEV_BEGIN_DECLS

/* The shapes of an error's members; which one an error uses depends on its type. */
typedef struct {
  uintptr_t reserved;
} tev_ErrNone;
typedef struct {
  tev_cardinal minor;
} tev_ErrMinor;
typedef struct {
  tev_shortcardinal set; /* interruption bits */
} tev_ErrInterrupted;
typedef struct {
  const char* what; /* static text */
} tev_ErrWhat;
typedef struct {
  const void* pointer;
  const char* type_name; /* static text, e.g. "tev_Server" */
  const char* problem;   /* static text, e.g. "has NIL sr_objs" */
} tev_ErrBadData;
typedef struct {
  uintptr_t word;
  char* text; /* heap text, freed with the error */
} tev_ErrWordText;
typedef struct {
  uintptr_t limit;
  uintptr_t unused[2];
} tev_ErrLimit;
typedef struct {
  const char* name;
  const void* registered;
  const void* offered;
} tev_ErrRegistered;
typedef struct {
  char* text; /* heap text, freed with the error */
} tev_ErrText;

/* Every error type in index order, with the shape of its members. */
#define TEV_ERROR_TYPES(X)                         \
  X(success, tev_ErrNone)                          \
  X(unknown, tev_ErrMinor)                         \
  X(bad_param, tev_ErrMinor)                       \
  X(no_memory, tev_ErrMinor)                       \
  X(imp_limit, tev_ErrMinor)                       \
  X(comm_failure, tev_ErrMinor)                    \
  X(inv_objref, tev_ErrMinor)                      \
  X(no_permission, tev_ErrMinor)                   \
  X(internal, tev_ErrMinor)                        \
  X(marshal, tev_ErrMinor)                         \
  X(initialize, tev_ErrMinor)                      \
  X(no_implement, tev_ErrMinor)                    \
  X(bad_typecode, tev_ErrMinor)                    \
  X(bad_operation, tev_ErrMinor)                   \
  X(no_resources, tev_ErrMinor)                    \
  X(no_response, tev_ErrMinor)                     \
  X(persist_store, tev_ErrMinor)                   \
  X(bad_inv_order, tev_ErrMinor)                   \
  X(transient, tev_ErrMinor)                       \
  X(free_mem, tev_ErrMinor)                        \
  X(inv_ident, tev_ErrMinor)                       \
  X(inv_flag, tev_ErrMinor)                        \
  X(intf_repos, tev_ErrMinor)                      \
  X(bad_context, tev_ErrMinor)                     \
  X(obj_adapter, tev_ErrMinor)                     \
  X(data_conversion, tev_ErrMinor)                 \
  X(bad_locks, tev_ErrNone)                        \
  X(broken_locks, tev_ErrNone)                     \
  X(interrupted, tev_ErrInterrupted)               \
  X(gss_security, tev_ErrMinor)                    \
  X(KernelBroken, tev_ErrWhat)                     \
  X(BadDataStructure, tev_ErrBadData)              \
  X(MallocFailure, tev_ErrNone)                    \
  X(MalformedKernelObject, tev_ErrWordText)        \
  X(MaxCountExceeded, tev_ErrLimit)                \
  X(ProtocolAlreadyRegistered, tev_ErrRegistered)  \
  X(TransportAlreadyRegistered, tev_ErrRegistered) \
  X(WrongLocks, tev_ErrNone)                       \
  X(BadProtocolInfo, tev_ErrText)                  \
  X(BadArguments, tev_ErrWordText)                 \
  X(GcRegFailed, tev_ErrWhat)                      \
  X(NoConnection, tev_ErrNone)                     \
  X(ClosedServer, tev_ErrText)                     \
  X(ObjectNotFoundInServer, tev_ErrText)           \
  X(NoObjectForSBH, tev_ErrText)                   \
  X(CantCondition, tev_ErrNone)

/* tev_ErrorType_success (0) to tev_ErrorType_CantCondition (45). */
typedef enum tev_ErrorType_e {
#define TEV_ERROR_TYPE_ENUMERATOR_(name, shape) tev_ErrorType_##name,
  TEV_ERROR_TYPES(TEV_ERROR_TYPE_ENUMERATOR_)
#undef TEV_ERROR_TYPE_ENUMERATOR_
      tev_ErrorType_count
} tev_ErrorType;

typedef union tev_ErrorMembers_u {
#define TEV_ERROR_MEMBER_(name, shape) shape name;
  TEV_ERROR_TYPES(TEV_ERROR_MEMBER_)
#undef TEV_ERROR_MEMBER_
  uintptr_t words[3];
} tev_ErrorMembers;

/* An error value lives in its caller's storage and is copied by value. Success is type 0 with
   a NULL file. Whoever receives a non-success error frees its members with tev_FreeErrp. */
typedef struct tev_Error_s {
  const char* file; /* source file of the raise; NULL for success */
  int line;
  int type; /* a tev_ErrorType */
  tev_ErrorMembers members;
} tev_Error;

typedef struct tev_ErrorTypeDetails_s {
  const char* name;
  const char* description;
  void (*freer)(tev_Error* e); /* frees the members the type owns */
} tev_ErrorTypeDetails;

/* One record per type: tev_ETS_success ... tev_ETS_CantCondition. */
#define TEV_ERROR_DETAILS_DECLARATION_(name, shape) \
  extern TEV_EXPORT const tev_ErrorTypeDetails tev_ETS_##name;
TEV_ERROR_TYPES(TEV_ERROR_DETAILS_DECLARATION_)
#undef TEV_ERROR_DETAILS_DECLARATION_

/* Success with every word 0; copy it to reset an error. */
extern TEV_EXPORT const tev_Error tev_success_err;

/* The bad_param minor code of a method, declared without exceptions, that reports one. */
#define tev_bpm_some_raise 25

#define TEV_INIT_NO_ERR \
  {                     \
    NULL, 0, 0, {       \
      { 0 }             \
    }                   \
  }
#define TEV_ERRNOK(e) ((e).type != tev_ErrorType_success)
#define TEV_CLER(e) ((void)((e).type = tev_ErrorType_success, (e).file = NULL))

/* Raises `type` on the error pointer err with one member set, then yields result. */
#define TEV_ERR_CONS1(etype, err, member, value, result)                                \
  (_tev_NoteRaise(tev_ErrorType_##etype, __FILE__, __LINE__),                           \
   _tev_FullAssert((err) != NULL, #err " is null", __FILE__, __LINE__),                 \
   (err)->type = tev_ErrorType_##etype, (err)->file = __FILE__, (err)->line = __LINE__, \
   (err)->members.etype.member = (value), (result))

/* The details of a type; an index outside 0..45 fails an assertion. */
TEV_EXPORT const tev_ErrorTypeDetails* tev_GetErrorTypeDetails(int index);

/* The source position of e's raise; a NULL e fails an assertion. */
TEV_EXPORT const char* tev_ErrorFile(const tev_Error* e);
TEV_EXPORT int tev_ErrorLine(const tev_Error* e);

/* Frees the members that e's type owns; e keeps its type. A NULL e fails an assertion. */
TEV_EXPORT void tev_FreeErrp(tev_Error* e);

/* Frees the members of a heap error and then the record itself; NULL does nothing. */
TEV_EXPORT void tev_FreeNestedErr(tev_Error* e);

/* A heap copy of e, or NULL when memory is short (or e is NULL). The copy shares e's member
   pointers: free the members of only one of the two. */
TEV_EXPORT tev_Error* tev_ErrDup(const tev_Error* e);

/* A pointer to e's members when e has that type, else NULL: tev_ErrpQua_success ...
   tev_ErrpQua_CantCondition. */
#define TEV_ERRPQUA_DECLARATION_(name, shape) TEV_EXPORT shape* tev_ErrpQua_##name(tev_Error* e);
TEV_ERROR_TYPES(TEV_ERRPQUA_DECLARATION_)
#undef TEV_ERRPQUA_DECLARATION_

/* Called with every raise, before the error is stored. */
typedef void (*tev_RaiseDebugHook)(int type, const char* file, int line);

/* Installs the raise hook (NULL removes it) and returns the hook given. */
TEV_EXPORT tev_RaiseDebugHook tev_SetRaiseDebugHook(tev_RaiseDebugHook hook);

/* Tells the raise hook, if any, about a raise; every raise site calls it first. */
TEV_EXPORT void _tev_NoteRaise(int type, const char* file, int line);

/* Maps e to a CORBA system exception: stores its index (0 unknown ... 24 data_conversion, -1
   when e is none) in *index, frees e's members and returns the minor code. */
TEV_EXPORT tev_cardinal tev_CORBAizeSystemErr(tev_Error* e, int* index);

TEV_END_DECLS

#endif
