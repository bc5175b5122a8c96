/* The C++ runtime: class tev (the kernel's C++ face for generated code), the base class of
   every C++ object, servers with their object tables, and the bridge to a main loop of the
   application's own. Generated C++ code includes this header; it compiles as C++17 and later.

   Errors: the members that take a tevCall report through the call's err. The first error of a
   call sticks: a later operation on the same call does nothing and answers FALSE (0, NULL),
   so generated code may test err once after a run of operations. Members without a call
   record that must not fail (the Define and mutex members) fail an assertion instead. No C++
   exception leaves this library. */
#ifndef __tev_H_
#define __tev_H_ 1

#include <stddef.h>

#include "tevkern.h"

#if defined(__GNUC__)
#define TEV_CXX_EXPORT __attribute__((visibility("default")))
#else
#define TEV_CXX_EXPORT
#endif

extern "C" {

/* The names generated C++ code gives the built-in kinds. */
typedef tev_byte tev_Byte;
typedef tev_boolean tev_Boolean;
typedef tev_character tev_Character;
typedef tev_shortcharacter tev_ShortCharacter;
typedef tev_shortinteger tev_ShortInteger;
typedef tev_integer tev_Integer;
typedef tev_longinteger tev_LongInteger;
typedef tev_shortcardinal tev_ShortCardinal;
typedef tev_cardinal tev_Cardinal;
typedef tev_longcardinal tev_LongCardinal;
typedef tev_real tev_Real;
typedef tev_shortreal tev_ShortReal;
typedef tev_longreal tev_LongReal;
typedef char* tev_CString;
/* The built-in interface "tev" that every interface imports: its one type. */
typedef char* tev_T_CString;

typedef tev_Object tev_KernelObject;

#define tev_kernelTRUE 1
#define tev_kernelFALSE 0

} /* extern "C" */

/* One call in progress: the kernel's record, then the error of the call's first failed
   operation (success while none failed). Generated stubs declare tevCall_s _call[1]. */
struct tevCall_s {
  tev_Call_s call;
  tev_Error err;
};
typedef struct tevCall_s* tevCall;

class tevObject;
class tevServer;
class tevMainLoop;

/* Static members only: the kernel's operations as generated C++ code calls them. */
class TEV_CXX_EXPORT tev {
 public:
  /* The exception code of no exception (NULL), and the one generated stubs put in a status
     record when a call failed at the protocol level ("tev.ProtocolError"). */
  static tev_Exception Success;
  static tev_Exception ProtocolError;

  /* Prints a warning line when *err is not success; the error is left as it is. */
  static void FullPreferSuccess(tev_Error* err, const char* file, int line);

  /* Types and methods. EnterOTMu and ExitOTMu bracket the Define members. */
  static tev_cardinal CppLangIdx();
  static void EnterOTMu();
  static void ExitOTMu();
  static void ObjectTypeDefined(tev_Class type);
  static tev_Exception DefineException(const char* interface_name, const char* name);
  static tev_Class DefineObjectType(const char* name, const char* brand, const char* unique_id,
                                    const char* singleton, tev_Boolean optional,
                                    tev_Boolean collectible, const char* authentication,
                                    tev_Cardinal method_count, tev_Cardinal superclass_count,
                                    tev_CString* superclass_ids);
  static void DefineMethod(tev_Class type, tev_Cardinal index, const char* name, tev_Cardinal id,
                           tev_Boolean cacheable, tev_Boolean asynchronous,
                           tev_Cardinal exception_count, tev_Exception* exceptions);
  /* Counts from 1; NULL out of range. */
  static tev_Exception ExceptionOfMethod(tev_Method method, tev_Cardinal index);
  static tev_Class FindClassFromTypeName(const char* name);
  static tev_Class FindClassFromID(const char* unique_id);

  /* The client side of a call, in calling order. Every call that StartCall began ends with
     FinishCall, whatever happened between. WaitForReply answers the protocol exception (1000
     for a kernel error) and stores the user exception's number (0 for none). */
  static tev_Boolean StartCall(tevCall call, tev_Server server, tev_Class type, tev_Method method);
  static tev_Boolean StartRequest(tevCall call, tev_Cardinal argument_size);
  static tev_Boolean FinishRequest(tevCall call);
  static tev_ProtocolException WaitForReply(tevCall call, tev_Cardinal* exception_index);
  static tev_Boolean ReplyRead(tevCall call);
  static tev_Boolean FinishCall(tevCall call);

  /* The server side. FinishParameters ends the reading of the arguments. FALSE when the
     method must not run: for a NULL object (answered with GarbageArguments here), or for
     arguments that failed to arrive (answered by the end of the call with GarbageArguments,
     or with the kernel's own protocol exception, such as NoSuchClassAtServer). */
  static tev_Boolean FinishParameters(tevCall call, void* object);
  static tev_Cardinal BeginSizingReply(tevCall call, tev_Boolean exceptions_possible);
  static tev_Boolean BeginReply(tevCall call, tev_Boolean exceptions_possible, tev_Cardinal size);
  static tev_Cardinal BeginSizingException(tevCall call, tev_Cardinal exception_index);
  static tev_Boolean BeginException(tevCall call, tev_Cardinal exception_index, tev_Cardinal size);
  static tev_Boolean FinishReply(tevCall call);
  static tev_Boolean FinishException(tevCall call);
  static void NoReply(tevCall call);
  static tev_RcvReqStat ReceiveRequest(tev_Connection connection, tevCall call,
                                       tev_Boolean* initted, tev_Class* type, tev_Method* method,
                                       tev_Cardinal* serial_number);

  /* Marshalling. Output answers TRUE when the value went out; SizeOf the bytes it takes;
     Input the value read (0 after a failure), also stored through the pointer when given. */
#define TEV_CXX_SCALAR_(Kind, type)                           \
  static tev_Boolean Output##Kind(tevCall call, type value);  \
  static tev_Cardinal SizeOf##Kind(tevCall call, type value); \
  static type Input##Kind(tevCall call, type* value);
  TEV_CXX_SCALAR_(Byte, tev_Byte)
  TEV_CXX_SCALAR_(Boolean, tev_Boolean)
  TEV_CXX_SCALAR_(Optional, tev_Boolean)
  TEV_CXX_SCALAR_(Cardinal, tev_Cardinal)
  TEV_CXX_SCALAR_(Character, tev_Character)
  TEV_CXX_SCALAR_(Enum, tev_ShortCardinal)
  TEV_CXX_SCALAR_(Integer, tev_Integer)
  TEV_CXX_SCALAR_(Real, tev_Real)
  TEV_CXX_SCALAR_(ShortCardinal, tev_ShortCardinal)
  TEV_CXX_SCALAR_(ShortInteger, tev_ShortInteger)
  TEV_CXX_SCALAR_(ShortReal, tev_ShortReal)
  TEV_CXX_SCALAR_(LongCardinal, tev_LongCardinal)
#undef TEV_CXX_SCALAR_
  static tev_ShortCharacter InputShortCharacter(tevCall call, tev_ShortCharacter* value);
  static tev_Boolean OutputLongInteger(tevCall call, tev_LongInteger value);
  static tev_Cardinal SizeOfLongInteger(tevCall call, tev_LongInteger value);
  static void InputLongInteger(tevCall call, tev_LongInteger* value);
  static tev_Boolean OutputLongReal(tevCall call, tev_LongReal value);
  static tev_Cardinal SizeOfLongReal(tevCall call, tev_LongReal value);
  static void InputLongReal(tevCall call, tev_LongReal* value);

  /* Input of the counted and fixed-length forms returns the buffer: the one given, or a new
     one (malloc) that the caller frees; NULL after a failure. */
  static tev_Boolean OutputBytes(tevCall call, const tev_Byte* bytes, tev_Cardinal length,
                                 tev_Cardinal limit);
  static tev_Cardinal SizeOfBytes(tevCall call, const tev_Byte* bytes, tev_Cardinal length,
                                  tev_Cardinal limit);
  static tev_Byte* InputBytes(tevCall call, tev_Byte* buffer, tev_Cardinal* length,
                              tev_Cardinal limit);
  static tev_Boolean OutputOpaque(tevCall call, const tev_Byte* bytes, tev_Cardinal length);
  static tev_Cardinal SizeOfOpaque(tevCall call, const tev_Byte* bytes, tev_Cardinal length);
  static tev_Byte* InputOpaque(tevCall call, tev_Byte* buffer, tev_Cardinal length);
  static tev_Boolean OutputString(tevCall call, const char* string, tev_Cardinal length,
                                  tev_Cardinal limit);
  static tev_Cardinal SizeOfString(tevCall call, const char* string, tev_Cardinal length,
                                   tev_Cardinal limit);
  static tev_CString InputString(tevCall call, tev_CString buffer, tev_Cardinal* length,
                                 tev_Cardinal limit);
  static tev_Boolean OutputStringVec(tevCall call, const tev_ShortCharacter* characters,
                                     tev_Cardinal length);
  static tev_Cardinal SizeOfStringVec(tevCall call, const tev_ShortCharacter* characters,
                                      tev_Cardinal length);
  static tev_ShortCharacter* InputStringVec(tevCall call, tev_ShortCharacter* buffer,
                                            tev_Cardinal length);
  static tev_Boolean OutputWString(tevCall call, const tev_Character* string, tev_Cardinal length,
                                   tev_Cardinal limit);
  static tev_Cardinal SizeOfWString(tevCall call, const tev_Character* string, tev_Cardinal length,
                                    tev_Cardinal limit);
  static tev_Character* InputWString(tevCall call, tev_Character* buffer, tev_Cardinal* length,
                                     tev_Cardinal limit);
  static tev_Boolean OutputWStringVec(tevCall call, const tev_Character* characters,
                                      tev_Cardinal length);
  static tev_Cardinal SizeOfWStringVec(tevCall call, const tev_Character* characters,
                                       tev_Cardinal length);
  static tev_Character* InputWStringVec(tevCall call, tev_Character* buffer, tev_Cardinal length);

  /* Constructed values: a header, the elements, then End. InputSequence stores 0 elements
     after a failure, so that a loop over them ends at once. */
  static tev_Boolean OutputSequence(tevCall call, tev_Cardinal length, tev_Cardinal limit);
  static tev_Cardinal SizeOfSequence(tevCall call, tev_Cardinal length, tev_Cardinal limit);
  static tev_Cardinal InputSequence(tevCall call, tev_Cardinal* count, tev_Cardinal limit);
  static tev_Boolean OutputUnion(tevCall call, tev_Cardinal discriminant,
                                 tev_Cardinal discriminant_size);
  static tev_Cardinal SizeOfUnion(tevCall call, tev_Cardinal discriminant,
                                  tev_Cardinal discriminant_size);
  static tev_Cardinal InputUnion(tevCall call, tev_Cardinal* discriminant,
                                 tev_Cardinal discriminant_size);
  static tev_Boolean OutputRecord(tevCall call);
  static tev_Cardinal SizeOfRecord(tevCall call);
  static tev_Boolean InputRecord(tevCall call);
  static tev_Boolean OutputArray(tevCall call);
  static tev_Cardinal SizeOfArray(tevCall call);
  static tev_Boolean InputArray(tevCall call);
  static void EndSequence(tevCall call);
  static void EndUnion(tevCall call);
  static void EndRecord(tevCall call);
  static void EndArray(tevCall call);

  /* Object references. OutputObjectID is entered with the object's server entered and leaves
     it; SizeOfObjectID too (it leaves the server whatever the outcome); InputObjectID returns
     the object (NULL for none) with its server entered for the class. */
  static tev_Boolean OutputObjectID(tevCall call, tev_KernelObject object, tev_Boolean discriminant,
                                    tev_Class type);
  static tev_Cardinal SizeOfObjectID(tevCall call, tev_KernelObject object,
                                     tev_Boolean discriminant, tev_Class type);
  static tev_KernelObject InputObjectID(tevCall call, tev_Boolean discriminant, tev_Class type);

  /* Objects, binding and servers. */
  static tev_Class GetObjectClass(tev_KernelObject object);
  static tev_Server GetObjectServer(tev_KernelObject object);
  static void EnterServer(tev_Server server, tev_Class type);
  static void ExitServer(tev_Server server, tev_Class type);
  /* The C++ object for a handle, seen as type (NULL when it is not one); nothing entered. */
  static void* SBHToObject(tev_CString sbh, tev_Class type);
  /* The kernel's handle text (kernel-owned); entered with the object's server, which it
     leaves. NULL object: NULL. */
  static const char* SBHOfObject(tev_KernelObject object);
  /* The parts are new strings that the caller frees; the contact info points into sbh. */
  static tev_Boolean ParseSBH(const char* sbh, char** ih, char** sid, char** mstid,
                              char** contact_info, tev_Cardinal* contact_info_length);
  static tev_KernelObject CreateTrueKernelObject(const char* ih, tev_Server server, tev_Class type,
                                                 tevObject* object);
  /* The object's server mutex is held. */
  static tevObject* GetLanguageSpecificObject(tev_KernelObject object);
  static void SetLanguageSpecificObject(tev_KernelObject object, tevObject* language_object);
  static void SetDefaultServer(tevServer* server);
  static tevServer* GetDefaultServer();
  /* NULL pinfo and tinfo mean Sun RPC over record marking over TCP on a port the system
     chooses. NULL on failure. */
  static tev_Port CreatePort(tev_Server server, const char* pinfo, tev_TransportInfo tinfo);
  static void SetServerDefaultPort(tev_Server server, tev_Port port);
  /* NULL when nothing was accepted or the port is closed. */
  static tev_Connection HandleNewConnection(tev_Port port);
  static void CloseConnection(tev_Connection connection);
  static tev_Boolean WaitForPortConnectionRequest(tev_Port port);

  /* The kernel's main loop. */
  static void RunMainLoop(int* stop);
  static void ExitMainLoop(int* stop);
  static tev_Boolean RegisterInputHandler(int fd, tev_IOHandler handler, void* data);
  static tev_Boolean UnregisterInputHandler(int fd);
  static tev_Boolean RegisterOutputHandler(int fd, tev_IOHandler handler, void* data);
  static tev_Boolean UnregisterOutputHandler(int fd);
};

/* The base of every C++ object, true or surrogate. A true object gets its kernel object when
   it is first sent or looked up; its instance handle is the one given to the constructor
   (owned from then on, freed with free) or one invented then. */
class TEV_CXX_EXPORT tevObject {
 public:
  tev_Class TEVInstanceClassRecord;
  tev_KernelObject TEVRPCObject;
  tev_Server TEVKernelServer;
  char* TEVPublishProof;
  char* TEVInstanceHandle;
  void* TEVMostSpecificObj;

  tevObject();
  explicit tevObject(char* ih);
  explicit tevObject(tev_Server server);
  tevObject(tev_Server server, char* ih);
  tevObject(const tevObject&) = delete;
  tevObject& operator=(const tevObject&) = delete;

  /* Withdraws a published object and detaches the kernel object. */
  virtual ~tevObject();
  /* The kernel's handle text, or NULL. */
  virtual const char* TEVStringBindingHandle();
  virtual tev_Boolean TEVPublish();
  virtual tev_Boolean TEVWithdraw();
  /* The server a true object lives in: the default server unless a class says otherwise. */
  virtual tevServer* TEVGetServer();
  virtual char* TEVGetInstanceHandle();
  /* The kernel object with its server entered for TEVInstanceClassRecord (the caller exits
     it); NULL, with nothing entered, when there is none. */
  virtual tev_KernelObject TEVGetRPCObject();
  virtual void TEVSetRPCObject(tev_KernelObject object);
  virtual tev_Server TEVGetKernelServer();
  /* This object seen as type (NULL: as tevObject), or NULL when it is not one. */
  virtual void* TEVCastDown(tev_Class cast_to);

  void* TEVMostSpecificObject();
  void TEVSetMostSpecificObject(void* object);
  tev_Server TEVEnsureKernelServer();
  /* Called with the server entered. */
  tev_KernelObject TEVEnsureKernelObject();
  const char* TEVClassName();
  const char* TEVClassId();

  /* The first creator registered for a class stays. */
  static void RegisterSurrogateCreator(tev_Class type, tevObject* (*creator)(tev_KernelObject));
  static tevObject* CreateFromRegistry(tev_Class type, tev_KernelObject object);
  /* The marshalling of object references in generated code; Input answers the object cast
     down to type, or NULL. */
  static void* InputObject(tevCall call, tev_Boolean discriminant, tev_Class type);
  static tev_Boolean OutputObject(tevCall call, tevObject* object, tev_Class type);
  static tev_Cardinal SizeOfObject(tevCall call, tevObject* object, tev_Class type);
  /* The object published under sid and ih, seen as type, or NULL. */
  static void* Lookup(const char* sid, const char* ih, tev_Class type);
  static void _TEV_RegisterAsGCCallback(tevObject* object);
};

/* What a server program implements to make true objects on demand. The server owns the table
   and deletes it when it closes. */
class TEV_CXX_EXPORT tevObjectTable {
 public:
  virtual ~tevObjectTable();
  /* The true object with that handle, or NULL. */
  virtual tevObject* ObjectOfInstanceHandle(char* ih) = 0;
};

/* A main loop of the application's own, installed with tevServer::tevSetMainLoop before any
   server exists. The operations are those of the kernel's loop, in its order. */
class TEV_CXX_EXPORT tevMainLoop {
 public:
  virtual void Run(int* stop) = 0;
  virtual void Exit(int* stop) = 0;
  virtual tev_Boolean RegisterInputHandler(int fd, tev_IOHandler handler, void* data) = 0;
  virtual tev_Boolean UnregisterInputHandler(int fd) = 0;
  virtual tev_Boolean RegisterOutputHandler(int fd, tev_IOHandler handler, void* data) = 0;
  virtual tev_Boolean UnregisterOutputHandler(int fd) = 0;
  virtual tev_Alarm CreateAlarm() = 0;
  virtual void SetAlarm(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* data) = 0;
  virtual void UnsetAlarm(tev_Alarm alarm) = 0;

 protected:
  ~tevMainLoop() = default;
};

/* The procedure that starts a thread, as the application supplies it: run proc (argument). */
typedef void (*tevForkProc)(void (*proc)(void*), void* argument);
/* The same with an error for failures to start one. */
typedef void (*tevForkProcWithError)(void (*proc)(void*), void* argument, tev_Error* err);

/* A true server with its local port, its ports and its request handling. */
class TEV_CXX_EXPORT tevServer {
 public:
  tev_Server kernelServer;

  /* A NULL or empty id is invented. The id is handed to the kernel, not copied, and must live
     as long as the server. The table, when given, is owned by the server from now on. */
  tevServer(char* id, tevObjectTable* table);
  tevServer(const tevServer&) = delete;
  tevServer& operator=(const tevServer&) = delete;

  /* A listening port; NULL pinfo and tinfo mean Sun RPC over record marking over TCP. FALSE,
     after a message, when it could not be opened. */
  virtual tev_Boolean AddPort(const char* pinfo, tev_TransportInfo tinfo, tev_Boolean set_default);
  virtual tev_Server KernelServer();

  /* Installs the application's loop; before any server exists. */
  static void tevSetMainLoop(tevMainLoop* loop);
  /* Switches the runtime to threads started by fork. FALSE once a server exists or a loop
     ran, or on a second call. */
  static tev_Boolean SetFork(tevForkProc fork);
  /* Runs init (the thread package's installer) and switches to threads started by fork3.
     FALSE when either step was refused. */
  static tev_Boolean StartThreading(tev_Boolean (*init)(tev_Error* err),
                                    tevForkProcWithError fork3);
  static void MonitorConn(tev_Connection connection);
  /* Serves requests until the process ends. */
  static void Run();
  /* Serves requests until *stop is set (tev::ExitMainLoop). */
  static void Stoppable_Run(int* stop);
  static tev_Boolean EnableRequests(tevCall call, tev_Connection connection);
  static tev_Boolean DisableRequests(tevCall call, tev_Connection connection);

  static tev_Object ObjectTableObjectOfIH(tev_ObjectTable table, const char* ih);
  static void ObjectTableFreeSelf(tev_ObjectTable table);
  static void ReadConnectionRequest(void* port);

 protected:
  ~tevServer() = default;
};

/* The class of the address space's garbage-collection callback object. */
class TEV_CXX_EXPORT tevGCCallback : public virtual tevObject {
 public:
  tevServer* server;

  explicit tevGCCallback(tevServer* server);
  tevServer* TEVGetServer() override;
  void* TEVCastDown(tev_Class cast_to) override;

  static tev_Class TEVClassRecord;
  static tevGCCallback* TEVCreateFromSBH(tev_CString sbh);
  static tevGCCallback* TEVQuaT(tevObject* from);
};

#endif /* ndef __tev_H_ */
