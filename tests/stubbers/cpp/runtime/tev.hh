// The names and signatures that generated C++ code uses from the C++ runtime's tev.hh, declared
// so that the tests can compile generated files before that runtime exists, and run them against
// the recording runtime of recording_runtime.cpp. Everything the kernel declares (classes,
// methods, calls, servers, passports, protocol exceptions, errors) comes from its own header, so
// generated code is held to the kernel's real types and names.
#ifndef __tev_H_
#define __tev_H_ 1

#include <stddef.h>

#include "tevkern.h"

extern "C" {

// Plain aliases, so values and pointers pass between generated code and the kernel without
// conversion, and a function can't be overloaded on both spellings of a type.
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
// Points to writable characters, so a string literal needs a cast or a copy before it can be
// passed.
typedef char* tev_CString;

// The kernel's own object handle, not to be confused with the C++ class tevObject below, which
// holds one.
typedef tev_Object tev_KernelObject;

#define tev_kernelTRUE 1
#define tev_kernelFALSE 0
}

// Keeps the kernel's call and its error together, so that one pointer gives a marshalling member
// both. A caller can declare an array of one, as hand_call in wire_test.cpp does, and pass its
// name as a tevCall.
struct tevCall_s {
  tev_Call_s call;
  // Members that return a value or nothing can report failure only here, so test it after a run of
  // inputs and before the values are used.
  tev_Error err;
};
typedef tevCall_s* tevCall;

// Base of the generated object classes. It ties a C++ object to its kernel object and class
// record; the three pointers start null until something sets them.
class tevObject {
 public:
  tev_Class TEVInstanceClassRecord = nullptr;
  tev_KernelObject TEVRPCObject = nullptr;
  // Untyped because, under multiple inheritance, a base part can have a different address from the
  // whole object. Cast it back only to the type it was stored from.
  void* TEVMostSpecificObj = nullptr;
  // Virtual so that deleting through a tevObject pointer runs the derived destructor.
  virtual ~tevObject();
  virtual tev_KernelObject TEVGetRPCObject();
  virtual void TEVSetRPCObject(tev_KernelObject object);
  virtual tev_Server TEVGetKernelServer();
  // The result is untyped and has to be cast to the C++ class that matches cast_to. Null means the
  // object is not of that type: NotAnEcho in wire_test.cpp answers null for every class but a null
  // cast_to.
  virtual void* TEVCastDown(tev_Class cast_to);
  void TEVSetMostSpecificObject(void* object);
  static void RegisterSurrogateCreator(tev_Class type, tevObject* (*creator)(tev_KernelObject));
  // The caller casts the result to the C++ class of the type it passed. discriminant is true for
  // the object that the call is made on, as in cut_rec_reply.
  static void* InputObject(tevCall call, tev_Boolean discriminant, tev_Class type);
  static tev_Boolean OutputObject(tevCall call, tevObject* object, tev_Class type);
  static tev_Cardinal SizeOfObject(tevCall call, tevObject* object, tev_Class type);
};

// A holder of static members, never needing an instance; state lives in the tevCall. A client goes
// through StartCall, StartRequest, outputs, FinishRequest, WaitForReply, inputs, ReplyRead and
// FinishCall. A server stub reads its inputs, calls FinishParameters, runs the method, then sizes,
// begins, writes and finishes the reply.
class tev {
 public:
  static tev_Exception Success;
  // Comes with a tev_ProtocolException code in the status's anyvalue, which tells what went wrong.
  static tev_Exception ProtocolError;

  static void EnterOTMu();
  static void ExitOTMu();
  static void ObjectTypeDefined(tev_Class type);
  static tev_Exception DefineException(const char* interface_name, const char* name);
  // Supertypes are given by id string, superclasses of them, so no C++ record of theirs is needed
  // here. The returned class is what DefineMethod takes, so this call comes first.
  static tev_Class DefineObjectType(const char* name, const char* brand, const char* id,
                                    const char* singleton, tev_Boolean optional,
                                    tev_Boolean collectible, const char* authentication,
                                    tev_Cardinal methods, tev_Cardinal superclasses,
                                    tev_CString* superclass_ids);
  // index is the method's place in the class and id its number for lookup; they are separate
  // values. exceptions gives the length of exception_list.
  static void DefineMethod(tev_Class type, tev_Cardinal index, const char* name, tev_Cardinal id,
                           tev_Boolean cacheable, tev_Boolean asynchronous, tev_Cardinal exceptions,
                           tev_Exception* exception_list);
  static tev_Exception ExceptionOfMethod(tev_Method method, tev_Cardinal index);
  static void* SBHToObject(tev_CString sbh, tev_Class type);
  static void SetLanguageSpecificObject(tev_KernelObject object, tevObject* language_object);

  // On false no request may be started, yet hand_call still ends with FinishCall whichever step
  // failed.
  static tev_Boolean StartCall(tevCall call, tev_Server server, tev_Class type, tev_Method method);
  // The size is wanted before any output, which is why the SizeOf members run first; hand_call,
  // which does no sizing, passes 0.
  static tev_Boolean StartRequest(tevCall call, tev_Cardinal size);
  static tev_Boolean FinishRequest(tevCall call);
  // Gives two answers: the protocol outcome as the result and the exception's index through the
  // pointer. Results are read only after tev_ProtocolException_Success.
  static tev_ProtocolException WaitForReply(tevCall call, tev_Cardinal* exception_index);
  // Called after the last input and before FinishCall; hand_call checks call->err once more after
  // it.
  static tev_Boolean ReplyRead(tevCall call);
  static tev_Boolean FinishCall(tevCall call);
  // Ends the reading of a request. The method may run only if this returns true; object is what
  // InputObject gave for the call's target.
  static tev_Boolean FinishParameters(tevCall call, void* object);
  // Returns the size to which those of the results are added; the sum goes to BeginReply with the
  // same exceptions_possible.
  static tev_Cardinal BeginSizingReply(tevCall call, tev_Boolean exceptions_possible);
  static tev_Boolean BeginReply(tevCall call, tev_Boolean exceptions_possible, tev_Cardinal size);
  // As for a reply, but the same exception_index must go to both the sizing and the beginning.
  static tev_Cardinal BeginSizingException(tevCall call, tev_Cardinal exception_index);
  static tev_Boolean BeginException(tevCall call, tev_Cardinal exception_index, tev_Cardinal size);
  static tev_Boolean FinishReply(tevCall call);
  static tev_Boolean FinishException(tevCall call);
  static void NoReply(tevCall call);

  // Each output returns false on failure, so a stub can chain them with && and stop at the first
  // that fails.
  static tev_Boolean OutputByte(tevCall call, tev_Byte value);
  static tev_Boolean OutputBoolean(tevCall call, tev_Boolean value);
  // Writes only the flag; the value follows as its own output when present is true. Nested
  // optionals share one flag, so a MaybeMaybe of 5 is one OutputOptional and OutputInteger of 5.
  static tev_Boolean OutputOptional(tevCall call, tev_Boolean present);
  static tev_Boolean OutputCardinal(tevCall call, tev_Cardinal value);
  static tev_Boolean OutputCharacter(tevCall call, tev_Character value);
  static tev_Boolean OutputEnum(tevCall call, tev_ShortCardinal value);
  static tev_Boolean OutputInteger(tevCall call, tev_Integer value);
  static tev_Boolean OutputReal(tevCall call, tev_Real value);
  static tev_Boolean OutputShortCardinal(tevCall call, tev_ShortCardinal value);
  static tev_Boolean OutputShortInteger(tevCall call, tev_ShortInteger value);
  static tev_Boolean OutputShortReal(tevCall call, tev_ShortReal value);
  static tev_Boolean OutputLongCardinal(tevCall call, tev_LongCardinal value);
  static tev_Boolean OutputLongInteger(tevCall call, tev_LongInteger value);
  static tev_Boolean OutputLongReal(tevCall call, tev_LongReal value);
  // length is the actual count and limit the declared bound. Zero is no bound of nothing:
  // rec_steps in wire_test.cpp sends three bytes with limit 0.
  static tev_Boolean OutputBytes(tevCall call, tev_Byte* bytes, tev_Cardinal length,
                                 tev_Cardinal limit);
  // For fixed rows whose length both sides know from the type, hence no limit. A 2 by 3 plane goes
  // as two calls of 3 bytes.
  static tev_Boolean OutputOpaque(tevCall call, tev_Byte* bytes, tev_Cardinal length);
  // length leaves out the terminating null, as strlen does.
  static tev_Boolean OutputString(tevCall call, tev_CString string, tev_Cardinal length,
                                  tev_Cardinal limit);
  static tev_Boolean OutputStringVec(tevCall call, tev_ShortCharacter* characters,
                                     tev_Cardinal length);
  static tev_Boolean OutputWString(tevCall call, tev_Character* string, tev_Cardinal length,
                                   tev_Cardinal limit);
  static tev_Boolean OutputWStringVec(tevCall call, tev_Character* characters, tev_Cardinal length);
  // Announces the count only; the caller writes the elements. Two points are one OutputSequence of
  // 2, then a record, an integer and a string for each.
  static tev_Boolean OutputSequence(tevCall call, tev_Cardinal length, tev_Cardinal limit);
  static tev_Boolean OutputUnion(tevCall call, tev_Cardinal discriminant,
                                 tev_Cardinal discriminant_size);
  static tev_Boolean OutputRecord(tevCall call);
  static tev_Boolean OutputArray(tevCall call);
  // Takes the kernel's object where tevObject::OutputObject takes the C++ one. In a request, the
  // target goes first, with discriminant true, ahead of the parameters.
  static tev_Boolean OutputObjectID(tevCall call, tev_KernelObject object, tev_Boolean discriminant,
                                    tev_Class type);

  // The SizeOf members mirror the outputs argument for argument. Call them for the same values, or
  // the total announced will not match what is written.
  static tev_Cardinal SizeOfByte(tevCall call, tev_Byte value);
  static tev_Cardinal SizeOfBoolean(tevCall call, tev_Boolean value);
  static tev_Cardinal SizeOfOptional(tevCall call, tev_Boolean present);
  static tev_Cardinal SizeOfCardinal(tevCall call, tev_Cardinal value);
  static tev_Cardinal SizeOfCharacter(tevCall call, tev_Character value);
  static tev_Cardinal SizeOfEnum(tevCall call, tev_ShortCardinal value);
  static tev_Cardinal SizeOfInteger(tevCall call, tev_Integer value);
  static tev_Cardinal SizeOfReal(tevCall call, tev_Real value);
  static tev_Cardinal SizeOfShortCardinal(tevCall call, tev_ShortCardinal value);
  static tev_Cardinal SizeOfShortInteger(tevCall call, tev_ShortInteger value);
  static tev_Cardinal SizeOfShortReal(tevCall call, tev_ShortReal value);
  static tev_Cardinal SizeOfLongCardinal(tevCall call, tev_LongCardinal value);
  static tev_Cardinal SizeOfLongInteger(tevCall call, tev_LongInteger value);
  static tev_Cardinal SizeOfLongReal(tevCall call, tev_LongReal value);
  static tev_Cardinal SizeOfBytes(tevCall call, tev_Byte* bytes, tev_Cardinal length,
                                  tev_Cardinal limit);
  static tev_Cardinal SizeOfOpaque(tevCall call, tev_Byte* bytes, tev_Cardinal length);
  static tev_Cardinal SizeOfString(tevCall call, tev_CString string, tev_Cardinal length,
                                   tev_Cardinal limit);
  static tev_Cardinal SizeOfStringVec(tevCall call, tev_ShortCharacter* characters,
                                      tev_Cardinal length);
  static tev_Cardinal SizeOfWString(tevCall call, tev_Character* string, tev_Cardinal length,
                                    tev_Cardinal limit);
  static tev_Cardinal SizeOfWStringVec(tevCall call, tev_Character* characters,
                                       tev_Cardinal length);
  // Does not cover the elements, whose sizes are added one by one.
  static tev_Cardinal SizeOfSequence(tevCall call, tev_Cardinal length, tev_Cardinal limit);
  static tev_Cardinal SizeOfUnion(tevCall call, tev_Cardinal discriminant,
                                  tev_Cardinal discriminant_size);
  static tev_Cardinal SizeOfRecord(tevCall call);
  static tev_Cardinal SizeOfArray(tevCall call);
  static tev_Cardinal SizeOfObjectID(tevCall call, tev_KernelObject object,
                                     tev_Boolean discriminant, tev_Class type);

  // These return the value itself, so the result can't show a failure; call->err does.
  // wire_test.cpp passes null to InputOptional and InputInteger and uses the result alone.
  static tev_Byte InputByte(tevCall call, tev_Byte* value);
  static tev_Boolean InputBoolean(tevCall call, tev_Boolean* value);
  static tev_Boolean InputOptional(tevCall call, tev_Boolean* present);
  static tev_Cardinal InputCardinal(tevCall call, tev_Cardinal* value);
  static tev_Character InputCharacter(tevCall call, tev_Character* value);
  static tev_ShortCharacter InputShortCharacter(tevCall call, tev_ShortCharacter* value);
  static tev_ShortCardinal InputEnum(tevCall call, tev_ShortCardinal* value);
  static tev_Integer InputInteger(tevCall call, tev_Integer* value);
  static tev_Real InputReal(tevCall call, tev_Real* value);
  static tev_ShortCardinal InputShortCardinal(tevCall call, tev_ShortCardinal* value);
  static tev_ShortInteger InputShortInteger(tevCall call, tev_ShortInteger* value);
  static tev_ShortReal InputShortReal(tevCall call, tev_ShortReal* value);
  static tev_LongCardinal InputLongCardinal(tevCall call, tev_LongCardinal* value);
  // Unlike the inputs above, this and InputLongReal deliver the value only through the pointer.
  static void InputLongInteger(tevCall call, tev_LongInteger* value);
  static void InputLongReal(tevCall call, tev_LongReal* value);
  static tev_Byte* InputBytes(tevCall call, tev_Byte* buffer, tev_Cardinal* length,
                              tev_Cardinal limit);
  // Here length is given, not returned. With a buffer the bytes land in it, so wire_test.cpp
  // ignores the result.
  static tev_Byte* InputOpaque(tevCall call, tev_Byte* buffer, tev_Cardinal length);
  static tev_CString InputString(tevCall call, tev_CString buffer, tev_Cardinal* length,
                                 tev_Cardinal limit);
  static tev_ShortCharacter* InputStringVec(tevCall call, tev_ShortCharacter* buffer,
                                            tev_Cardinal length);
  // length is set to the count read. With a null buffer the text comes in storage that the caller
  // must free, as wire_of_reply's counterpart in wire_test.cpp does.
  static tev_Character* InputWString(tevCall call, tev_Character* buffer, tev_Cardinal* length,
                                     tev_Cardinal limit);
  static tev_Character* InputWStringVec(tevCall call, tev_Character* buffer, tev_Cardinal length);
  // Yields the count, after which the caller must read exactly that many elements to stay in step
  // with the sender.
  static tev_Cardinal InputSequence(tevCall call, tev_Cardinal* count, tev_Cardinal limit);
  static tev_Cardinal InputUnion(tevCall call, tev_Cardinal* discriminant,
                                 tev_Cardinal discriminant_size);
  static tev_Boolean InputRecord(tevCall call);
  static tev_Boolean InputArray(tevCall call);

  // The End members return nothing, so a failure in them can be seen only in call->err.
  static void EndSequence(tevCall call);
  static void EndUnion(tevCall call);
  static void EndRecord(tevCall call);
  static void EndArray(tevCall call);
};

#endif
