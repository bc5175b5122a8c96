/* A stand-in for the C runtime's header, for the compile tests of generated code only: it declares
 * exactly the names, types and prototypes that tevcgen's output uses, and nothing is linked
 * against it. The runtime's own header must offer every one of them with these signatures. */
#ifndef __tev_c_h_
#define __tev_c_h_

#include <stddef.h>

#include "tevkern.h"

/* Kernel calls of the server side that the kernel's headers do not declare yet. */
tev_boolean tev_CallNeedsSizing(tev_Call call);
tev_cardinal tev_BeginSizingReply(tev_Call call, tev_boolean exceptions_possible, tev_Error* err);
tev_Passport tev_CallerPassportOfCall(tev_Call call);

typedef unsigned char CORBA_octet;
typedef unsigned char CORBA_boolean;
typedef char CORBA_char;
typedef int16_t CORBA_short;
typedef int32_t CORBA_long;
typedef uint16_t CORBA_unsigned_short;
typedef uint32_t CORBA_unsigned_long;
typedef float CORBA_float;
typedef double CORBA_double;

typedef tev_Exception TEV_C_ExceptionCode;

typedef struct _TEV_C_MethodBlock {
  tev_Class c;
  void (*methods[1])(void);
} _TEV_C_MethodBlock;
typedef _TEV_C_MethodBlock** _TEV_C_TypeVector;

typedef struct _TEV_C_InterruptHandle_s* TEV_C_InterruptHandle;

typedef struct TEV_C_Object {
  _TEV_C_TypeVector typeVector;
  tev_Server server;
  tev_Object kernelObject;
  void* data;
  TEV_C_InterruptHandle interruptHandle;
} TEV_C_Object;
typedef TEV_C_Object* TEV_C_OBJECT;

#define TEV_C_NO_EXCEPTION 0
#define TEV_C_USER_EXCEPTION 1
#define TEV_C_SYSTEM_EXCEPTION 2

typedef struct TEV_C_ENVIRONMENT {
  uint32_t _major;
  TEV_C_ExceptionCode returnCode;
  void* ptr;
  void (*freeRoutine)(void*);
  tev_Passport callerPassport;
} TEV_C_ENVIRONMENT;
typedef TEV_C_ENVIRONMENT CORBA_Environment;
#define TEV_C_SUCCESSFUL(env) ((env)->_major == TEV_C_NO_EXCEPTION)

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
unsigned _TEV_C_MallocFailure(unsigned long bytes);

/* Objects and classes */
void (*_TEV_C_FindMethod(TEV_C_OBJECT object, tev_Class type, int index))(void);
void _TEV_C_RegisterSurrogateCType(tev_Class type, _TEV_C_MethodBlock** vector);
TEV_C_OBJECT TEV_C_SBHToObject(char* sbh, tev_Class type, TEV_C_ENVIRONMENT* env);
TEV_C_OBJECT _TEV_C_CreateTrueObject(_TEV_C_MethodBlock** vector, tev_string ih, tev_Server server,
                                     void* data, tev_boolean in_server);
void _TEV_C_EnsureGcClient(void);

/* Marshalling */
TEV_C_OBJECT _TEV_C_InputObject(tev_Call call, tev_Class type, tev_boolean discriminant, tev_Error* err);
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
char* _TEV_C_ExtendString(CORBA_char** text, CORBA_char c, CORBA_boolean at_end);
tev_character* _TEV_C_ExtendWString(tev_character** text, tev_character c, CORBA_boolean at_end);
void _TEV_C_PopString(CORBA_char** text, CORBA_char* c);
void _TEV_C_PopWString(tev_character** text, tev_character* c);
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
tev_boolean _TEV_C_BeginReply(tev_Call call, tev_boolean exceptions_possible, tev_cardinal size,
                              tev_Error* err);
tev_boolean _TEV_C_FinishReply(tev_Call call, tev_Error* err);
tev_boolean _TEV_C_NoReply(tev_Call call, tev_Error* err);
void _TEV_C_FinishServingCall(tev_Call call, tev_Error* err);

#endif
