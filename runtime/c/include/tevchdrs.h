/* The C runtime: how C programs and generated C code see kernel objects, make calls on them,
   serve them, and learn of failures through a CORBA-style environment. Plain C11. */
#ifndef __tev_c_h_
#define __tev_c_h_

#include "tevkern.h"

TEV_BEGIN_DECLS

/* ---- The scalar names of the CORBA C mapping, at the sizes that go on the wire ---- */

typedef tev_byte CORBA_octet;
typedef tev_boolean CORBA_boolean;
typedef char CORBA_char;
typedef tev_shortinteger CORBA_short;
typedef tev_integer CORBA_long;
typedef tev_shortcardinal CORBA_unsigned_short;
typedef tev_cardinal CORBA_unsigned_long;
typedef tev_real CORBA_double;
typedef tev_shortreal CORBA_float;

/* The built-in string type; NULL stands for no string. */
typedef CORBA_char* tev_CString;

/* ---- Objects ---- */

/* The functions of one class's own methods, in the order of cl_methods. Generated code
   declares a block type per class with as many slots as the class has methods and casts it
   to this one. */
typedef struct _TEV_C_MethodBlock_s {
  tev_Class c;
  void (*methods[])(void);
} _TEV_C_MethodBlock;

/* The object's own block first, then the blocks of its supertypes; NULL ends it. */
typedef _TEV_C_MethodBlock** _TEV_C_TypeVector;

typedef struct _TEV_C_InterruptNode_s* _TEV_C_InterruptList;

/* The calls of the objects that share the handle, so that they can be interrupted together. */
typedef struct TEV_C_InterruptHandle_s {
  _TEV_C_InterruptList calls;
} * TEV_C_InterruptHandle;

/* A true or surrogate object. The runtime never frees the record: destroying the object, or
   closing its server, sets kernelObject to NULL and leaves the record to its holders. */
typedef struct _TEV_C_Object_s {
  _TEV_C_TypeVector typeVector;
  tev_Server server;
  tev_Object kernelObject; /* NULL once destroyed */
  void* data;              /* the application's, for true objects */
  TEV_C_InterruptHandle interruptHandle;
} TEV_C_Object;

typedef TEV_C_Object* TEV_C_OBJECT;
typedef TEV_C_OBJECT CORBA_Object;

/* ---- The environment, exceptions and system exceptions ---- */

/* An exception's identifier: a user exception from tev_DefineException or one of the
   ex_CORBA_ words. Identifiers are compared by pointer. */
typedef tev_Exception TEV_C_ExceptionCode;

#define TEV_C_NO_EXCEPTION 0
#define TEV_C_USER_EXCEPTION 1
#define TEV_C_SYSTEM_EXCEPTION 2

/* Supplied by the caller of every operation that can fail. ptr is heap storage owned by the
   environment until CORBA_exception_free. */
typedef struct TEV_C_ENVIRONMENT_s {
  tev_cardinal _major;
  TEV_C_ExceptionCode returnCode;
  void* ptr;
  void (*freeRoutine)(void* value); /* frees what is inside *ptr; may be NULL */
  tev_Passport callerPassport;
} TEV_C_ENVIRONMENT;
typedef TEV_C_ENVIRONMENT CORBA_Environment;

/* Takes a pointer to an environment. */
#define TEV_C_SUCCESSFUL(env) ((env)->_major == TEV_C_NO_EXCEPTION)

#define TEV_C_COMPLETED_YES 0
#define TEV_C_COMPLETED_NO 1
#define TEV_C_COMPLETED_MAYBE 2

/* The value of every system exception. */
typedef struct TEV_C_SystemExceptionValue_s {
  tev_cardinal minor;
  tev_cardinal completed; /* TEV_C_COMPLETED_... */
} TEV_C_SystemExceptionValue;

/* The system exceptions, in the order of the kernel's error types 1 to 25. */
#define TEV_C_SYSTEM_EXCEPTIONS(X)                                 \
  X(UNKNOWN, "CORBA: an unknown exception was encountered")        \
  X(BAD_PARAM, "CORBA: a bad parameter was passed")                \
  X(NO_MEMORY, "CORBA: dynamic memory allocation failure")         \
  X(IMP_LIMIT, "CORBA: some implementation limit exceeded")        \
  X(COMM_FAILURE, "CORBA: communication failure")                  \
  X(INV_OBJREF, "CORBA: invalid object reference")                 \
  X(NO_PERMISSION, "CORBA: no permission for attempted operation") \
  X(INTERNAL, "CORBA: ORB internal error")                         \
  X(MARSHAL, "CORBA: error marshalling parameter or result")       \
  X(INITIALIZE, "CORBA: ORB initialization failure")               \
  X(NO_IMPLEMENT, "CORBA: operation implementation unavailable")   \
  X(BAD_TYPECODE, "CORBA: bad typecode")                           \
  X(BAD_OPERATION, "CORBA: invalid operation")                     \
  X(NO_RESOURCES, "CORBA: insufficient resources for operation")   \
  X(NO_RESPONSE, "CORBA: response to request not yet available")   \
  X(PERSIST_STORE, "CORBA: persistent storage failure")            \
  X(BAD_INV_ORDER, "CORBA: routine invocations out of order")      \
  X(TRANSIENT, "CORBA: transient failure -- reissue request")      \
  X(FREE_MEM, "CORBA: cannot free memory")                         \
  X(INV_IDENT, "CORBA: invalid identifier syntax")                 \
  X(INV_FLAG, "CORBA: invalid modifier or option was specified")   \
  X(INTF_REPOS, "CORBA: error accessing interface repository")     \
  X(BAD_CONTEXT, "CORBA: error processing context object")         \
  X(OBJ_ADAPTER, "CORBA: error detected by object adapter")        \
  X(DATA_CONVERSION, "CORBA: data conversion error")

#define TEV_C_SYSTEM_EXCEPTION_DECLARATION_(name, text) \
  extern TEV_EXPORT const TEV_C_ExceptionCode ex_CORBA_##name;
TEV_C_SYSTEM_EXCEPTIONS(TEV_C_SYSTEM_EXCEPTION_DECLARATION_)
#undef TEV_C_SYSTEM_EXCEPTION_DECLARATION_

/* The one ORB. */
typedef struct TEV_C_ORB_s* CORBA_ORB;
extern TEV_EXPORT const CORBA_ORB TEV_C_ORB;

TEV_EXPORT TEV_C_ExceptionCode CORBA_exception_id(TEV_C_ENVIRONMENT* env);
TEV_EXPORT void* CORBA_exception_value(TEV_C_ENVIRONMENT* env);

/* Frees the exception's value (after its freeRoutine) and clears ptr and freeRoutine; _major
   and returnCode stay. An object value (freeRoutine _TEV_C_FreeObjectValue) is the object
   itself and is not freed. */
TEV_EXPORT void CORBA_exception_free(TEV_C_ENVIRONMENT* env);

/* The freeRoutine of an exception whose value is an object; ptr then is the TEV_C_OBJECT. */
TEV_EXPORT void _TEV_C_FreeObjectValue(void* object);

/* n + 1 bytes from the kernel's heap, or NULL; free with CORBA_free. */
TEV_EXPORT CORBA_char* CORBA_string_alloc(CORBA_unsigned_long n);
TEV_EXPORT void CORBA_free(void* p);

/* Always fails: NO_IMPLEMENT for TEV_C_ORB, INV_OBJREF for any other ORB. */
TEV_EXPORT void CORBA_ORB_get_default_context(CORBA_ORB orb, void* context, TEV_C_ENVIRONMENT* env);

/* The object's IOR as a new string that the caller frees with CORBA_free; NULL with INV_OBJREF
   when there is none. */
TEV_EXPORT CORBA_char* CORBA_ORB_object_to_string(CORBA_ORB orb, CORBA_Object object,
                                                  TEV_C_ENVIRONMENT* env);

/* The object that a binding handle of any form names; NULL with INV_OBJREF when none. */
TEV_EXPORT CORBA_Object CORBA_ORB_string_to_object(CORBA_ORB orb, const CORBA_char* text,
                                                   TEV_C_ENVIRONMENT* env);

/* References are not counted: duplicate answers the object, release does nothing. */
TEV_EXPORT CORBA_boolean CORBA_Object_is_nil(CORBA_Object object, TEV_C_ENVIRONMENT* env);
TEV_EXPORT CORBA_Object CORBA_Object_duplicate(CORBA_Object object, TEV_C_ENVIRONMENT* env);
TEV_EXPORT void CORBA_Object_release(CORBA_Object object, TEV_C_ENVIRONMENT* env);

/* Uninitialised buffers of n elements of the built-in kinds, freed with CORBA_free; NULL (after
   the allocation message) when memory is short. */
#define TEV_C_BUFALLOC_TYPES(X)           \
  X(octet, CORBA_octet)                   \
  X(boolean, CORBA_boolean)               \
  X(char, CORBA_char)                     \
  X(unsigned_short, CORBA_unsigned_short) \
  X(unsigned_long, CORBA_unsigned_long)   \
  X(short, CORBA_short)                   \
  X(long, CORBA_long)                     \
  X(float, CORBA_float)                   \
  X(double, CORBA_double)                 \
  X(string, CORBA_char*)
#define TEV_C_BUFALLOC_DECLARATION_(name, type) \
  TEV_EXPORT type* CORBA_sequence_##name##_bufalloc(CORBA_unsigned_long n);
TEV_C_BUFALLOC_TYPES(TEV_C_BUFALLOC_DECLARATION_)
#undef TEV_C_BUFALLOC_DECLARATION_

/* Zeroed buffers of n elements of each built-in type, under the names that generated aliases
   of built-in types use; NULL (after the allocation message) when memory is short. */
#define TEV_C_BUILTIN_TYPES(X)            \
  X(octet, CORBA_octet)                   \
  X(boolean, CORBA_boolean)               \
  X(tev_character, tev_character)         \
  X(char, CORBA_char)                     \
  X(short, CORBA_short)                   \
  X(long, CORBA_long)                     \
  X(tev_longinteger, tev_longinteger)     \
  X(unsigned_short, CORBA_unsigned_short) \
  X(unsigned_long, CORBA_unsigned_long)   \
  X(tev_longcardinal, tev_longcardinal)   \
  X(double, CORBA_double)                 \
  X(float, CORBA_float)                   \
  X(tev_longreal, tev_longreal)
#define TEV_C_ALLOCBUF_DECLARATION_(name, type) \
  TEV_EXPORT type* CORBA_sequence_##name##_allocbuf(CORBA_unsigned_long count);
TEV_C_BUILTIN_TYPES(TEV_C_ALLOCBUF_DECLARATION_)
#undef TEV_C_ALLOCBUF_DECLARATION_

/* Reports a failed allocation of `bytes` through tev_DebugPrintf; answers 0. */
TEV_EXPORT int _TEV_C_MallocFailure(size_t bytes);

/* Fill env with the system exception for a protocol exception, or for a kernel error (whose
   members are freed) with the given completion. */
TEV_EXPORT void _TEV_C_SetProtocolError(TEV_C_ENVIRONMENT* env, tev_ProtocolException pe);
TEV_EXPORT void _TEV_C_ConvertError(TEV_C_ENVIRONMENT* env, tev_Error* err,
                                    tev_cardinal completion);

/* ---- Classes and objects ---- */

/* Makes surrogates of the class with the type vector (the newest registration wins). Register
   before threads start. */
TEV_EXPORT void _TEV_C_RegisterSurrogateCType(tev_Class type, _TEV_C_TypeVector vector);

/* NULL for a NULL object. */
TEV_EXPORT tev_Class TEV_C_ClassRecordOfInstance(TEV_C_OBJECT object);
TEV_EXPORT const char* TEV_C_ClassName(TEV_C_OBJECT object);
TEV_EXPORT const char* TEV_C_ClassID(TEV_C_OBJECT object);
TEV_EXPORT tev_Class TEV_C_FindTEVClassByTypeName(const char* name);
TEV_EXPORT tev_Class TEV_C_FindTEVClassByTypeID(const char* id);

/* The function at `index` of the object's block for `type`, or NULL when it has none. */
typedef void (*_TEV_C_MethodFunction)(void);
TEV_EXPORT _TEV_C_MethodFunction _TEV_C_FindMethod(TEV_C_OBJECT object, tev_Class type,
                                                   tev_cardinal index);

/* Returns the kernel object with the object's server entered; the caller exits it with the
   object's class. NULL (a destroyed object) leaves nothing entered. */
TEV_EXPORT tev_Object _TEV_C_KernelObjOfObj(TEV_C_OBJECT object);

/* The kernel's cached binding handle (kernel-owned), or NULL for a destroyed object. */
TEV_EXPORT const char* TEV_C_SBHOfObject(TEV_C_OBJECT object);

/* A new IOR string that the caller frees with CORBA_free, or NULL after a message; a destroyed
   or NULL object gives an empty text. Takes and leaves the object's server. */
TEV_EXPORT char* TEV_C_IOROfObject(TEV_C_OBJECT object);

/* The C object for a binding handle; `type` (the static type expected) may be NULL. NULL with
   a system exception in env when none can be had. */
TEV_EXPORT TEV_C_OBJECT TEV_C_SBHToObject(const char* sbh, tev_Class type, TEV_C_ENVIRONMENT* env);

/* The surrogate of the instance in the server (NULL: the default server). */
TEV_EXPORT TEV_C_OBJECT TEV_C_CreateSurrogateObject(tev_Class type, const char* ih,
                                                    tev_Server server, TEV_C_ENVIRONMENT* env);

/* A true object of the vector's type in server (NULL: the default server); ih NULL invents
   one. inServer says that the caller holds the server entered. NULL after a message. */
TEV_EXPORT TEV_C_OBJECT _TEV_C_CreateTrueObject(_TEV_C_TypeVector vector, const char* ih,
                                                tev_Server server, void* data,
                                                tev_boolean inServer);

/* Clears env when the object answers; otherwise a system exception. */
TEV_EXPORT void TEV_C_PingObject(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env);

/* Detaches the C object from its kernel object; takes the server. */
TEV_EXPORT void TEV_C_DestroyObject(TEV_C_OBJECT object);

/* Closes the server, detaching every C object of it; counts go through the non-NULL pointers.
   Always succeeds. */
TEV_EXPORT void TEV_C_CloseServer(tev_Server server, tev_cardinal* detached,
                                  tev_cardinal* veryInterested, tev_cardinal* ioingConnections,
                                  TEV_C_ENVIRONMENT* env);
TEV_EXPORT void TEV_C_DestroyObjectAndServer(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env);

/* TRUE when the object answers a ping; an object whose server cannot be reached is destroyed
   with its server (FALSE, env cleared of the failure). */
TEV_EXPORT tev_boolean TEV_C_ValidateOrDestroyObjSvr(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env);

/* Any thread may interrupt the calls of a handle while other threads call through its objects:
   one lock of the runtime's orders the changes and walks of every handle. A call leaves its
   handle before it is finished, so an interruption reaches only calls that still run. */
TEV_EXPORT TEV_C_InterruptHandle TEV_C_NewInterruptHandle(void);
TEV_EXPORT void TEV_C_SetObjectInterruptHandle(TEV_C_OBJECT object, TEV_C_InterruptHandle handle);
TEV_EXPORT void TEV_C_InterruptHandleCalls(TEV_C_InterruptHandle handle);

/* Simple binding in the directory TEV_BINDING_DIRECTORY. Publish answers the proof of the
   publication, which the caller keeps and hands to TEV_C_WithdrawObject; that frees it, except
   for a destroyed object (FALSE, the proof stays the caller's). Publish answers NULL for a
   destroyed object, one without a binding handle, or a file that cannot be written. Lookup
   answers the object of `type` (or a subtype) published under the pair, after a ping when it
   is a surrogate, or NULL; *changed tells whether the server's contact info was new or replaced.
   Each takes and leaves the servers it needs. */
TEV_EXPORT char* TEV_C_PublishObject(TEV_C_OBJECT object);
TEV_EXPORT tev_boolean TEV_C_WithdrawObject(TEV_C_OBJECT object, char* proof);
TEV_EXPORT TEV_C_OBJECT TEV_C_LookupObject(const char* sid, const char* ih, tev_Class type);
TEV_EXPORT TEV_C_OBJECT TEV_C_ReLookupObject(const char* sid, const char* ih, tev_Class type,
                                             tev_boolean* changed);

/* The kernel's passport functions under the runtime's names. */
TEV_EXPORT tev_Passport TEV_C_CreatePassport(tev_IdentityInfo identity, tev_Error* err);
TEV_EXPORT tev_IdentityInfo TEV_C_CopyIdentity(tev_IdentityInfo identity, tev_Error* err);
TEV_EXPORT tev_boolean TEV_C_AddIdentity(tev_Passport passport, tev_IdentityInfo identity,
                                         tev_Error* err);
TEV_EXPORT tev_IdentityInfo TEV_C_FindIdentity(tev_Passport passport, tev_IdentityType type);
TEV_EXPORT tev_boolean TEV_C_DestroyPassport(tev_Passport passport, tev_Error* err);

/* The object table of a true server, made by the application and given to
   TEV_C_InitializeServer; the server owns it from then on and calls freeSelf once as it
   closes. objectOfIh runs with the server entered and must not enter another server. */
typedef struct TEV_C_ObjectTable_s {
  TEV_C_OBJECT (*objectOfIh)(tev_string ih, void* userData);
  void (*freeSelf)(void* userData);
  void* userData;
  tev_ObjectTable kernelTable;
} TEV_C_ObjectTable;

TEV_EXPORT TEV_C_ObjectTable* TEV_C_CreateObjectTable(TEV_C_OBJECT (*objectOfIh)(tev_string ih,
                                                                                 void* userData),
                                                      void (*freeSelf)(void* userData),
                                                      void* userData);

/* The kernel table's operations, which call the C table's. */
TEV_EXPORT tev_Object _TEV_C_ObjectTableObjectOfIH(tev_ObjectTable table, const char* ih);
TEV_EXPORT void _TEV_C_ObjectTableFreeSelf(tev_ObjectTable table);

/* Object values in calls. Input returns the object with nothing entered; NULL on error. */
TEV_EXPORT TEV_C_OBJECT _TEV_C_InputObject(tev_Call call, tev_Class type, tev_boolean discriminant,
                                           tev_Error* err);
TEV_EXPORT tev_boolean _TEV_C_OutputObject(tev_Call call, TEV_C_OBJECT object, tev_Class type,
                                           tev_boolean discriminant, tev_Error* err);
TEV_EXPORT tev_cardinal _TEV_C_SizeOfObject(tev_Call call, TEV_C_OBJECT object, tev_Class type,
                                            tev_boolean discriminant, tev_Error* err);

/* The target of a request to a singleton type, or NULL. */
TEV_EXPORT TEV_C_OBJECT _TEV_C_GetServerSingleton(tev_Call call, tev_Error* err);

/* A copy from the allocation that cannot fail; NULL for NULL. */
TEV_EXPORT char* TEV_C_Strdup(const char* text);

/* Makes this address space a garbage-collection client, once. */
TEV_EXPORT void _TEV_C_EnsureGcClient(void);

/* ---- Strings, sequences and booleans for generated code ---- */

/* The layout every generated sequence type shares. */
typedef struct TEV_C_Sequence_s {
  unsigned long _maximum;
  unsigned long _length;
  void* _buffer;
} * TEV_C_Sequence;

/* Lengths; 0 for NULL. */
TEV_EXPORT tev_cardinal _TEV_C_SafeStrlen(const char* text);
TEV_EXPORT tev_cardinal _TEV_C_SafeWStrlen(const tev_character* text);
TEV_EXPORT tev_cardinal _TEV_C_WStrlen(const tev_character* text);

/* Store and return a new string with ch at the end or in front. The old string is not freed:
   it stays the caller's. */
TEV_EXPORT char* _TEV_C_ExtendString(char** text, char ch, CORBA_boolean atEnd);
TEV_EXPORT tev_character* _TEV_C_ExtendWString(tev_character** text, tev_character ch,
                                               CORBA_boolean atEnd);

/* Move the first character of a non-empty string into *ch and advance the string. */
TEV_EXPORT void _TEV_C_PopString(char** text, char* ch);
TEV_EXPORT void _TEV_C_PopWString(tev_character** text, tev_character* ch);

/* Copy an element of `size` bytes in at the end or the front, or out of the front. Growing a
   buffer that cannot be had leaves the sequence as it was. */
TEV_EXPORT void _TEV_C_AppendGeneric(TEV_C_Sequence sequence, const void* element, size_t size);
TEV_EXPORT void _TEV_C_PushGeneric(TEV_C_Sequence sequence, const void* element, size_t size);
TEV_EXPORT void _TEV_C_PopGeneric(TEV_C_Sequence sequence, void* element, size_t size);
TEV_EXPORT void _TEV_C_EveryElement(TEV_C_Sequence sequence, void (*fn)(void* element, void* data),
                                    size_t size, void* data);

TEV_EXPORT tev_cardinal TEV_C_SizeOfBoolean(tev_Call call, CORBA_boolean value, tev_Error* err);
TEV_EXPORT void TEV_C_OutputBoolean(tev_Call call, CORBA_boolean value, tev_Error* err);
TEV_EXPORT void TEV_C_InputBoolean(tev_Call call, CORBA_boolean* value, tev_Error* err);

/* The marshalling functions of tev_CString (unbounded). Input allocates the string. */
TEV_EXPORT tev_cardinal _tev_CString__SizeOf(tev_Call call, tev_CString text, tev_Error* err);
TEV_EXPORT void _tev_CString__Output(tev_Call call, tev_CString text, tev_Error* err);
TEV_EXPORT tev_CString _tev_CString__Input(tev_Call call, tev_CString* text, tev_Error* err);
TEV_EXPORT void tev_CString__Free(tev_CString* text);

/* ---- Client calls and exception sending ---- */

/* The functions of a value in an exception description. */
typedef tev_cardinal (*TEV_C_SizeFn)(tev_Call call, void* value, tev_Error* err);
typedef void (*TEV_C_OutputFn)(tev_Call call, void* value, tev_Error* err);
typedef void (*TEV_C_InputFn)(tev_Call call, void* value, tev_Error* err);
typedef void (*TEV_C_FreeFn)(void* value);

/* One exception of a method. Client side: sizeOrKind is the value's size (0: none), inputFn
   reads it and freeFn frees what is inside it. True side: sizeOrKind is the signature letter
   of the value's type, sizeFn and outputFn write it. objType is the class of an object value. */
struct _TEV_C_ExceptionDescription_s {
  unsigned int sizeOrKind;
  tev_Class objType;
  TEV_C_SizeFn sizeFn;
  TEV_C_OutputFn outputFn;
  TEV_C_InputFn inputFn;
  TEV_C_FreeFn freeFn;
};

/* Calls the method on the object; every outcome goes into env. The signature and the variable
   arguments that follow it are those that tevcgen writes for the method. */
TEV_EXPORT void _TEV_C_GenericCall(tev_Class type, tev_Method method,
                                   struct _TEV_C_ExceptionDescription_s* exceptions,
                                   TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env,
                                   const char* signature, ...);

/* Sends the user exception that env names as the reply of the call; nothing when env names
   none. bad_param minor 25 for an exception the method does not declare. */
TEV_EXPORT void _TEV_C_SendException(tev_Call call,
                                     struct _TEV_C_ExceptionDescription_s* exceptions,
                                     TEV_C_ENVIRONMENT* env, tev_Error* err);

/* Reads a user exception reply (index from 1) into env; FALSE with a kernel error in err. */
TEV_EXPORT tev_boolean _TEV_C_CatchUserException(tev_Call call, tev_Method method,
                                                 struct _TEV_C_ExceptionDescription_s* exceptions,
                                                 TEV_C_ENVIRONMENT* env, tev_cardinal index,
                                                 tev_Error* err);

TEV_EXPORT tev_boolean _TEV_C_AddCallToInterruptHandle(tev_Call call, TEV_C_InterruptHandle handle);
TEV_EXPORT void _TEV_C_RemoveCallFromInterruptHandle(tev_Call call, TEV_C_InterruptHandle handle);

/* ---- Servers, dispatch and threads ---- */

/* Starts a thread running proc(arg); the application's. */
typedef void (*TEV_C_ForkProc)(tev_ThreadProc proc, void* arg);
typedef tev_boolean (*TEV_C_ForkProcWithError)(tev_ThreadProc proc, void* arg, tev_Error* err);

/* A true server with the given id (NULL: invented), object table (owned by the server from
   now on), port (defaults: "sunrpc" over {"sunrpcrm", "tcp_0_0"}) and a local in-memory port.
   NULL when the port cannot be opened; ends the process when no server can be made. */
TEV_EXPORT tev_Server TEV_C_InitializeServer(const char* id, TEV_C_ObjectTable* table,
                                             const char* pinfo, tev_TransportInfo tinfo,
                                             tev_Passport passport, tev_boolean setDefaultPort);

/* Switch the runtime to threads started through fork; only before the runtime started
   (before any server was made or the loop run). FALSE when too late or refused. */
TEV_EXPORT tev_boolean TEV_C_SetFork(TEV_C_ForkProc fork);
TEV_EXPORT tev_boolean TEV_C_EnableThreads(tev_boolean (*init)(tev_Error* err),
                                           TEV_C_ForkProcWithError fork);

/* Serve for ever, or until *stop is set. */
TEV_EXPORT void TEV_C_Run(void);
TEV_EXPORT void TEV_C_Stoppable_Run(int* stop);

/* The calls a true stub makes around the application's method. */
TEV_EXPORT tev_boolean _TEV_C_FinishParameters(tev_Call call, TEV_C_OBJECT object, tev_Error* err);
TEV_EXPORT tev_boolean _TEV_C_BeginReply(tev_Call call, tev_boolean exceptionsPossible,
                                         tev_cardinal size, tev_Error* err);
TEV_EXPORT tev_boolean _TEV_C_BeginException(tev_Call call, tev_cardinal index, tev_cardinal size,
                                             tev_Error* err);
TEV_EXPORT tev_boolean _TEV_C_FinishReply(tev_Call call, tev_Error* err);
TEV_EXPORT tev_boolean _TEV_C_FinishException(tev_Call call, tev_Error* err);
TEV_EXPORT tev_boolean _TEV_C_NoReply(tev_Call call, tev_Error* err);

/* Ends the request; frees err's members. */
TEV_EXPORT void _TEV_C_FinishServingCall(tev_Call call, tev_Error* err);

TEV_END_DECLS

#endif
