/* A stand-in for the C runtime's header, for the compile tests of generated code only: it declares
 * exactly the names, types and prototypes that tevcgen's output uses, and nothing is linked
 * against it. The runtime's own header must offer every one of them with these signatures. */
#ifndef __tev_c_h_
#define __tev_c_h_

#include <stddef.h>

#include "tevkern.h"

/* What generated code uses of the kernel's objects, locks, calls and marshalling, for kernels
 * whose headers do not offer it yet; the kernel's own declarations win once they exist. */
#ifndef TEVKERN_OBJECTS_H
typedef char* tev_string;
/* The struct behind this handle is left incomplete in this header, as are those of tev_Server,
   tev_Object and tev_Passport. Generated code can therefore store and pass the handles, but it
   cannot look inside one or take the size of what it points to. */
typedef struct _tev_Call_s* tev_Call;
typedef struct _tev_Server_s* tev_Server;
typedef struct _tev_Object_s* tev_Object;
typedef struct _tev_Passport_s* tev_Passport;
/* An exception is a string pointer, yet generated code tells exceptions apart with ==. The address
   is the identity, so two strings with equal text at different addresses count as different
   exceptions. */
typedef const char* tev_Exception;
/* A stub gets nothing but the call, so it has to read the arguments out of the call itself, and it
   has no return value to report failure with. */
typedef void (*tev_StubProc)(tev_Call call);
/* The typedef names a pointer to the struct, so tev_Method is already a handle and needs no extra
   star. */
typedef struct _tev_Method_s {
  char* me_name;
  tev_cardinal me_id;
  tev_cardinal me_cacheable;
  tev_cardinal me_asynchronous;
  tev_Exception* me_exceptionVector;
  tev_cardinal me_exceptionCount;
  /* tev_DefineMethod has no parameter for a stub procedure, so defining a method does not supply
     this member; it has to be filled in by a separate step. */
  tev_StubProc me_stubproc;
} * tev_Method;
typedef struct _tev_Class_s {
  char* cl_name;
  struct _tev_Method_s* cl_methods;
  tev_cardinal cl_methodCount;
} * tev_Class;
/* The method count is fixed here, before any method is defined, and must agree with the
   tev_DefineMethod calls that follow. Failure is reported through err, which generated code tests
   instead of the returned class. */
tev_Class tev_DefineObjectType(const char* name, const char* brand, const char* unique_id,
                               const char* singleton, tev_boolean optional, tev_boolean collectible,
                               const char* authentication, tev_cardinal method_count,
                               tev_cardinal supertype_count, char** supertype_ids, tev_Error* err);
/* index is the position within the class and id is a separate number. The calc stubs define
   "apply" with index 0 and id 1, and later look the method up by index 0. */
tev_Method tev_DefineMethod(tev_Class type, tev_cardinal index, const char* name, tev_cardinal id,
                            tev_boolean functional, tev_boolean asynchronous,
                            tev_cardinal exception_count, tev_Exception* exceptions,
                            tev_Error* err);
tev_Exception tev_DefineException(const char* interface_name, const char* name, tev_Error* err);
#endif

#ifndef TEVKERN_LOCKS_H
typedef struct tev_Mutex_s* tev_Mutex;
/* Generated initialization holds this mutex while it defines its exceptions, classes and methods. */
tev_Mutex tev_GetOTMutex(void);
tev_boolean tev_EnterMutexWork(tev_Mutex m, tev_boolean hard, tev_Error* err, const char* file,
                               int line);
tev_boolean tev_ExitMutexWork(tev_Mutex m, tev_boolean hard, tev_Error* err, const char* file,
                              int line);
/* These have to be macros: __FILE__ and __LINE__ then expand at the place that takes or leaves the
   mutex, where a wrapping function would report its own position. */
#define tev_EnterMutex(m, hard, err) tev_EnterMutexWork((m), (hard), (err), __FILE__, __LINE__)
#define tev_ExitMutex(m, hard, err) tev_ExitMutexWork((m), (hard), (err), __FILE__, __LINE__)
#endif

#ifndef TEVKERN_MARSHAL_H
/* Sixteen bits wide, so one tev_character holds 0 to 65535; the WString functions below take
   arrays of these where the String functions take char. */
typedef uint16_t tev_character;
typedef char tev_shortcharacter;
/* tev_opaque and tev_bytes are the same C type, so the compiler will not catch a mix-up. The
   functions differ: an opaque's length is known to the caller and passed by value on input, while
   bytes have a limit and their length is read back through a pointer. */
typedef tev_byte* tev_opaque;
typedef tev_byte* tev_bytes;
/* Declares the three functions each scalar kind needs. For Integer it yields tev_OutputInteger and
   tev_SizeOfInteger, which take the value, and tev_InputInteger, which takes the address to store
   it at. */
#define TEV_C_STAND_IN_SCALAR_(Kind, type)                          \
  void tev_Output##Kind(tev_Call call, type value, tev_Error* err); \
  void tev_Input##Kind(tev_Call call, type* value, tev_Error* err); \
  tev_cardinal tev_SizeOf##Kind(tev_Call call, type value, tev_Error* err);
TEV_C_STAND_IN_SCALAR_(Optional, tev_boolean)
TEV_C_STAND_IN_SCALAR_(Integer, tev_integer)
TEV_C_STAND_IN_SCALAR_(Cardinal, tev_cardinal)
TEV_C_STAND_IN_SCALAR_(ShortInteger, tev_shortinteger)
TEV_C_STAND_IN_SCALAR_(ShortCardinal, tev_shortcardinal)
TEV_C_STAND_IN_SCALAR_(Real, tev_real)
TEV_C_STAND_IN_SCALAR_(ShortReal, tev_shortreal)
TEV_C_STAND_IN_SCALAR_(LongInteger, tev_longinteger)
TEV_C_STAND_IN_SCALAR_(LongCardinal, tev_longcardinal)
TEV_C_STAND_IN_SCALAR_(LongReal, tev_longreal)
TEV_C_STAND_IN_SCALAR_(Byte, tev_byte)
TEV_C_STAND_IN_SCALAR_(Boolean, tev_boolean)
TEV_C_STAND_IN_SCALAR_(Character, tev_character)
TEV_C_STAND_IN_SCALAR_(ShortCharacter, tev_shortcharacter)
TEV_C_STAND_IN_SCALAR_(Enum, tev_shortcardinal)
#undef TEV_C_STAND_IN_SCALAR_
void tev_OutputString(tev_Call call, const char* s, tev_cardinal length, tev_cardinal limit,
                      tev_Error* err);
/* Both s and length are results here: the callee sets the pointer, and the generated code then
   owns the string and releases it with tev_free. */
void tev_InputString(tev_Call call, char** s, tev_cardinal* length, tev_cardinal limit,
                     tev_Error* err);
tev_cardinal tev_SizeOfString(tev_Call call, const char* s, tev_cardinal length, tev_cardinal limit,
                              tev_Error* err);
/* The Vec forms take no limit, and even on input the length goes in by value, because both sides
   already know how long the text is. */
void tev_OutputStringVec(tev_Call call, const char* s, tev_cardinal length, tev_Error* err);
void tev_InputStringVec(tev_Call call, tev_string* buffer, tev_cardinal length, tev_Error* err);
tev_cardinal tev_SizeOfStringVec(tev_Call call, const char* s, tev_cardinal length, tev_Error* err);
void tev_OutputWString(tev_Call call, const tev_character* s, tev_cardinal length,
                       tev_cardinal limit, tev_Error* err);
void tev_InputWString(tev_Call call, tev_character** s, tev_cardinal* length, tev_cardinal limit,
                      tev_Error* err);
tev_cardinal tev_SizeOfWString(tev_Call call, const tev_character* s, tev_cardinal length,
                               tev_cardinal limit, tev_Error* err);
void tev_OutputWStringVec(tev_Call call, const tev_character* s, tev_cardinal length,
                          tev_Error* err);
void tev_InputWStringVec(tev_Call call, tev_character** buffer, tev_cardinal length,
                         tev_Error* err);
tev_cardinal tev_SizeOfWStringVec(tev_Call call, const tev_character* s, tev_cardinal length,
                                  tev_Error* err);
void tev_OutputOpaque(tev_Call call, const tev_byte* bytes, tev_cardinal length, tev_Error* err);
void tev_InputOpaque(tev_Call call, tev_opaque* buffer, tev_cardinal length, tev_Error* err);
tev_cardinal tev_SizeOfOpaque(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                              tev_Error* err);
void tev_OutputBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length, tev_cardinal limit,
                     tev_Error* err);
void tev_InputBytes(tev_Call call, tev_bytes* bytes, tev_cardinal* length, tev_cardinal limit,
                    tev_Error* err);
tev_cardinal tev_SizeOfBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                             tev_cardinal limit, tev_Error* err);
/* Only the length goes through this call. The elements follow, each with its own call, and
   tev_EndSequence closes the group. */
void tev_OutputSequence(tev_Call call, tev_cardinal length, tev_cardinal limit, tev_Error* err);
void tev_InputSequence(tev_Call call, tev_cardinal* length, tev_cardinal limit, tev_Error* err);
/* One function ends a sequence whether it was being written, read or measured, so generated code
   calls it in all three cases; tev_EndRecord is used the same way. */
tev_boolean tev_EndSequence(tev_Call call, tev_Error* err);
tev_cardinal tev_SizeOfSequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                tev_Error* err);
void tev_OutputArray(tev_Call call, tev_cardinal length, tev_Error* err);
/* Unlike tev_InputSequence, this hands back no length, so the reading code must know the number of
   elements beforehand. */
void tev_InputArray(tev_Call call, tev_Error* err);
tev_boolean tev_EndArray(tev_Call call, tev_Error* err);
tev_cardinal tev_SizeOfArray(tev_Call call, tev_cardinal length, tev_Error* err);
void tev_OutputRecord(tev_Call call, tev_Error* err);
void tev_InputRecord(tev_Call call, tev_Error* err);
tev_boolean tev_EndRecord(tev_Call call, tev_Error* err);
tev_cardinal tev_SizeOfRecord(tev_Call call, tev_Error* err);
void tev_OutputUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size, tev_Error* err);
/* The discriminant comes back through a pointer, since the reader needs it to choose which arm to
   read next. */
void tev_InputUnion(tev_Call call, tev_cardinal* discriminant, tev_cardinal size, tev_Error* err);
tev_boolean tev_EndUnion(tev_Call call, tev_Error* err);
tev_cardinal tev_SizeOfUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                             tev_Error* err);
#endif

/* Kernel calls of the server side that the kernel's headers do not declare yet. */
tev_boolean tev_CallNeedsSizing(tev_Call call);
tev_cardinal tev_BeginSizingReply(tev_Call call, tev_boolean exceptions_possible, tev_Error* err);
tev_Passport tev_CallerPassportOfCall(tev_Call call);

typedef unsigned char CORBA_octet;
/* One byte wide whatever tev_boolean is, which is why TEV_C_InputBoolean and its two companions
   further down exist: they take a CORBA_boolean, or its address, directly. */
typedef unsigned char CORBA_boolean;
typedef char CORBA_char;
typedef int16_t CORBA_short;
/* Exactly 32 bits, although C's own long has 64 on many platforms. Code must not treat a
   CORBA_long pointer as a long pointer. */
typedef int32_t CORBA_long;
typedef uint16_t CORBA_unsigned_short;
typedef uint32_t CORBA_unsigned_long;
typedef float CORBA_float;
typedef double CORBA_double;

typedef tev_Exception TEV_C_ExceptionCode;

/* methods is declared with one element but is indexed by method number, so a real block for a
   class of three methods has to be laid out with three. The entries have lost their types: each
   must be cast back to its true signature before it is called, since C leaves a call through the
   wrong function type undefined. */
typedef struct _TEV_C_MethodBlock {
  tev_Class c;
  void (*methods[1])(void);
} _TEV_C_MethodBlock;
/* A pointer to block pointers, so one object can carry blocks for several classes; the member c of
   a block says whose methods it holds. */
typedef _TEV_C_MethodBlock** _TEV_C_TypeVector;

typedef struct _TEV_C_InterruptHandle_s* TEV_C_InterruptHandle;

typedef struct TEV_C_Object {
  _TEV_C_TypeVector typeVector;
  tev_Server server;
  tev_Object kernelObject;
  /* Belongs to the application: the generated SetUserData and GetUserData functions write and read
     it by casting the object handle to TEV_C_Object. */
  void* data;
  TEV_C_InterruptHandle interruptHandle;
} TEV_C_Object;
typedef TEV_C_Object* TEV_C_OBJECT;

#define TEV_C_NO_EXCEPTION 0
#define TEV_C_USER_EXCEPTION 1
#define TEV_C_SYSTEM_EXCEPTION 2

/* Carries the outcome of one call. The generated dispatchers reset the first four members before
   each call, and an exception sets them again. */
typedef struct TEV_C_ENVIRONMENT {
  uint32_t _major;
  TEV_C_ExceptionCode returnCode;
  void* ptr;
  /* Releases storage held inside the value at ptr but not the block at ptr itself, so it may be 0
     for a value that holds no pointers. */
  void (*freeRoutine)(void*);
  tev_Passport callerPassport;
} TEV_C_ENVIRONMENT;
typedef TEV_C_ENVIRONMENT CORBA_Environment;
/* Looks at _major alone, so it is meaningful only after the call has set or reset the environment. */
#define TEV_C_SUCCESSFUL(env) ((env)->_major == TEV_C_NO_EXCEPTION)

/* The generated sequence types are cast to this one, so they must declare the same three members
   with the same types in the same order. _maximum is the room in the buffer and _length the part
   in use. Both are unsigned long, which can be wider than CORBA_unsigned_long. */
typedef struct TEV_C_Sequence_s {
  unsigned long _maximum;
  unsigned long _length;
  void* _buffer;
} * TEV_C_Sequence;

typedef tev_cardinal (*TEV_C_SizeFn)(tev_Call, void*, tev_Error*);
typedef void (*TEV_C_OutputFn)(tev_Call, void*, tev_Error*);
typedef void (*TEV_C_InputFn)(tev_Call, void*, tev_Error*);
typedef void (*TEV_C_FreeFn)(void*);

struct _TEV_C_ExceptionDescription_s {
  unsigned int sizeOrKind;
  tev_Class objType;
  TEV_C_SizeFn sizeFn;
  TEV_C_OutputFn outputFn;
  TEV_C_InputFn inputFn;
  TEV_C_FreeFn freeFn;
};

/* Environment and the CORBA mapping */
void CORBA_exception_free(TEV_C_ENVIRONMENT* env);
void CORBA_free(void* p);
void CORBA_Object_release(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env);
/* Called after an allocation has failed, with the number of bytes wanted. The generated allocators
   pass 0xFFFFFFFF when the true size would not fit in 32 bits. */
unsigned _TEV_C_MallocFailure(unsigned long bytes);

/* Objects and classes */
void (*_TEV_C_FindMethod(TEV_C_OBJECT object, tev_Class type, int index))(void);
void _TEV_C_RegisterSurrogateCType(tev_Class type, _TEV_C_MethodBlock** vector);
TEV_C_OBJECT TEV_C_SBHToObject(char* sbh, tev_Class type, TEV_C_ENVIRONMENT* env);
TEV_C_OBJECT _TEV_C_CreateTrueObject(_TEV_C_MethodBlock** vector, tev_string ih, tev_Server server,
                                     void* data, tev_boolean in_server);
void _TEV_C_EnsureGcClient(void);

/* Marshalling */
TEV_C_OBJECT _TEV_C_InputObject(tev_Call call, tev_Class type, tev_boolean discriminant,
                                tev_Error* err);
tev_boolean _TEV_C_OutputObject(tev_Call call, TEV_C_OBJECT object, tev_Class type,
                                tev_boolean discriminant, tev_Error* err);
tev_cardinal _TEV_C_SizeOfObject(tev_Call call, TEV_C_OBJECT object, tev_Class type,
                                 tev_boolean discriminant, tev_Error* err);
void TEV_C_OutputBoolean(tev_Call call, CORBA_boolean value, tev_Error* err);
void TEV_C_InputBoolean(tev_Call call, CORBA_boolean* value, tev_Error* err);
tev_cardinal TEV_C_SizeOfBoolean(tev_Call call, CORBA_boolean value, tev_Error* err);
void _tev_CString__Output(tev_Call call, CORBA_char* text, tev_Error* err);
tev_cardinal _tev_CString__SizeOf(tev_Call call, CORBA_char* text, tev_Error* err);
CORBA_char* _tev_CString__Input(tev_Call call, CORBA_char** text, tev_Error* err);
void tev_CString__Free(CORBA_char** text);

/* Strings and sequences */
tev_cardinal _TEV_C_SafeStrlen(const char* text);
tev_cardinal _TEV_C_SafeWStrlen(const tev_character* text);
/* at_end picks the side: the generated Append passes 1 and Push passes 0. The string is given by
   address so that the caller's pointer can be replaced. */
char* _TEV_C_ExtendString(CORBA_char** text, CORBA_char c, CORBA_boolean at_end);
tev_character* _TEV_C_ExtendWString(tev_character** text, tev_character c, CORBA_boolean at_end);
void _TEV_C_PopString(CORBA_char** text, CORBA_char* c);
void _TEV_C_PopWString(tev_character** text, tev_character* c);
/* These functions see only untyped memory, so the caller must pass the exact size of one element
   along with its address. */
void _TEV_C_AppendGeneric(TEV_C_Sequence sequence, char* element, unsigned long size);
void _TEV_C_PushGeneric(TEV_C_Sequence sequence, char* element, unsigned long size);
void _TEV_C_PopGeneric(TEV_C_Sequence sequence, char* destination, unsigned long size);
void _TEV_C_EveryElement(TEV_C_Sequence sequence, void (*fn)(void*, void*), unsigned long size,
                         void* data);

/* Calls */
void _TEV_C_GenericCall(tev_Class type, tev_Method method,
                        struct _TEV_C_ExceptionDescription_s* exceptions, TEV_C_OBJECT object,
                        TEV_C_ENVIRONMENT* env, const char* signature, ...);
void _TEV_C_SendException(tev_Call call, struct _TEV_C_ExceptionDescription_s* exceptions,
                          TEV_C_ENVIRONMENT* env, tev_Error* err);
TEV_C_OBJECT _TEV_C_GetServerSingleton(tev_Call call, tev_Error* err);
tev_boolean _TEV_C_FinishParameters(tev_Call call, TEV_C_OBJECT object, tev_Error* err);
/* The size is an argument, so any measuring of the results has to be finished before the reply
   begins. */
tev_boolean _TEV_C_BeginReply(tev_Call call, tev_boolean exceptions_possible, tev_cardinal size,
                              tev_Error* err);
tev_boolean _TEV_C_FinishReply(tev_Call call, tev_Error* err);
tev_boolean _TEV_C_NoReply(tev_Call call, tev_Error* err);
void _TEV_C_FinishServingCall(tev_Call call, tev_Error* err);

#endif
