// Class tev: marshalling of every value kind, each member one kernel function on the call.

#include <cstdlib>
#include <cstring>

#include "call_errors.hh"
#include "sizing_pass.hh"

namespace {

// Funnels the members that generated code calls for each value into a few shared paths: output for
// writing, size_of and size_in_kernel for sizing, and input, input_fixed and input_counted for
// reading. Each path runs its kernel function through on_call, which supplies the error to fill
// and tells whether the step succeeded. A thread-local pointer, set by begin_sizing_pass and
// cleared by end_sizing_pass, lets most sizing members answer 0 at once. Failed reads yield zero,
// null or the caller's own buffer, so the call's error, not the value, tells whether data arrived.
template <typename T>
using Output = void (*)(tev_Call, T, tev_Error*);
// These pointer types pin the kernel's signature: a kernel function whose value type differs from
// the T a member names does not compile.
template <typename T>
using Input = void (*)(tev_Call, T*, tev_Error*);
template <typename T>
using SizeOf = tev_cardinal (*)(tev_Call, T, tev_Error*);

// The line comes from the member, so that a failure is reported there and not in this shared
// helper.
template <typename T>
tev_Boolean output(tevCall call, Output<T> kernel, T value, int line) {
  return tevcxx::on_call(call, __FILE__, line,
                         [&](tev_Error* err) { kernel(&call->call, value, err); });
}

// The call whose sizing pass this thread is in, when the call's protocol counts no sizes. The
// test runs for every value sized, so the variable is reached straight from the thread pointer:
// the general-dynamic access of a shared library would cost what the skipped trip into the
// kernel saves.
[[gnu::tls_model("initial-exec")]] thread_local const tevCall_s* pass_without_sizes = nullptr;

// A value sized in such a pass counts nothing, without a trip through the kernel. Outside one
// the kernel answers, 0 where the protocol counts no sizes.
bool sizes_count_nothing(tevCall call) {
  // Compares addresses, so another call sized on this thread does not match and takes the longer
  // way through the kernel, which gives the right answer too.
  return pass_without_sizes == call;
}

// A counted value can fail its sizing only by being over its limit, which the kernel reports.
bool counted_size_counts_nothing(tevCall call, tev_Cardinal length, tev_Cardinal limit) {
  // A limit of 0 means no limit. With a limit of 10, a length of 10 may be answered here, while 11
  // goes to the kernel even in a pass without sizes, or the error would be missed.
  return (limit == 0 || length <= limit) && sizes_count_nothing(call);
}

// Values are sized while their call has no message open; the kernel's ends of values concern a
// message being read or written, so the end of a value being sized is skipped.
bool sizing_value(tevCall call) {
  // A call without a connection does not count as sizing, so its ends of values still go to the
  // kernel.
  return call->call.ca_connection && call->call.ca_msgState == TEV_CALL_NO_MESSAGE;
}

// The size as the kernel reckons it; out of line, so that a value that counts nothing is
// answered without setting up the trip.
template <typename Kernel, typename... Values>
[[gnu::noinline]] tev_Cardinal size_in_kernel(tevCall call, int line, Kernel kernel,
                                              Values... values) {
  // Stays 0 when the kernel function is not run.
  tev_Cardinal size = 0;
  tevcxx::on_call(call, __FILE__, line,
                  [&](tev_Error* err) { size = kernel(&call->call, values..., err); });
  return size;
}

template <typename T>
tev_Cardinal size_of(tevCall call, SizeOf<T> kernel, T value, int line) {
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, line, kernel, value);
}

// A value that did not arrive reads as zero, so that no caller sees uninitialised storage.
template <typename T>
T input(tevCall call, Input<T> kernel, T* value, int line) {
  // A null pointer means the caller wants only the returned value. The recursion goes one level
  // deep, since the local's address is not null, and the value is still taken from the message so
  // that the next read starts in the right place.
  if (!value) {
    T read{};
    return input(call, kernel, &read, line);
  }
  if (!tevcxx::on_call(call, __FILE__, line,
                       [&](tev_Error* err) { kernel(&call->call, value, err); })) {
    *value = T{};
  }
  return *value;
}

// The fixed-length forms read into the caller's buffer, or into one the kernel allocates.
template <typename T, typename Kernel>
T* input_fixed(tevCall call, T* buffer, tev_Cardinal length, Kernel kernel, int line) {
  // The kernel gets the address of this copy and may replace it; the caller's pointer stays as it
  // was for the comparison below.
  T* target = buffer;
  if (tevcxx::on_call(call, __FILE__, line,
                      [&](tev_Error* err) { kernel(&call->call, &target, length, err); })) {
    return target;
  }
  // Only storage the kernel put in place of the caller's pointer is freed, never the caller's own
  // buffer. With a null buffer the result is null; with a real one the buffer comes back even on
  // failure, so the pointer does not tell.
  if (target != buffer) std::free(target);
  return buffer;
}

// The counted forms always come as new storage from the kernel; a buffer given is filled
// from it (its owner promised room for limit elements, and the NUL of a string).
template <typename T, typename Kernel>
T* input_counted(tevCall call, T* buffer, tev_Cardinal* length, tev_Cardinal limit, Kernel kernel,
                 size_t terminator, int line) {
  T* text = nullptr;
  tev_Cardinal count = 0;
  if (!tevcxx::on_call(call, __FILE__, line,
                       [&](tev_Error* err) { kernel(&call->call, &text, &count, limit, err); })) {
    // The kernel may have allocated before it failed; freeing null does nothing. Unlike
    // input_fixed, a failure gives null even when the caller passed a buffer.
    std::free(text);
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = count;
  // Without a buffer the kernel's storage passes to the caller, who must release it with
  // std::free.
  if (!buffer || !text) return text;
  // The count leaves out the terminator. For the string abc it is 3, and with a terminator of 1
  // four elements are copied, NUL included; three bytes with a terminator of 0 copy just three.
  // The product with sizeof matters for the wide strings, whose elements are larger than a byte.
  std::memcpy(buffer, text, (count + terminator) * sizeof(T));
  std::free(text);
  return buffer;
}

}  // namespace

void tevcxx::begin_sizing_pass(tevCall call) {
  // Without a connection there is no protocol to ask, so the call is treated as one that counts,
  // and its values go to the kernel. The assignment below is made in both cases, so a pass left
  // over from an earlier call on this thread ends here.
  const bool counts_sizes = !call->call.ca_connection || tev_CallNeedsSizing(&call->call);
  pass_without_sizes = counts_sizes ? nullptr : call;
}

void tevcxx::end_sizing_pass(tevCall call) {
  // The test keeps another call's pass intact: a call that finishes on this thread while a
  // different one is being sized must not end that one's shortcut.
  if (pass_without_sizes == call) pass_without_sizes = nullptr;
}

// Inside the macro, __LINE__ is the line where the macro is used, so the three members of one kind
// report failures from the same line.
#define TEV_CXX_SCALAR_(Kind, type)                                \
  tev_Boolean tev::Output##Kind(tevCall call, type value) {        \
    return output<type>(call, tev_Output##Kind, value, __LINE__);  \
  }                                                                \
  tev_Cardinal tev::SizeOf##Kind(tevCall call, type value) {       \
    return size_of<type>(call, tev_SizeOf##Kind, value, __LINE__); \
  }                                                                \
  type tev::Input##Kind(tevCall call, type* value) {               \
    return input<type>(call, tev_Input##Kind, value, __LINE__);    \
  }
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

tev_ShortCharacter tev::InputShortCharacter(tevCall call, tev_ShortCharacter* value) {
  return input<tev_ShortCharacter>(call, tev_InputShortCharacter, value, __LINE__);
}

tev_Boolean tev::OutputLongInteger(tevCall call, tev_LongInteger value) {
  return output<tev_LongInteger>(call, tev_OutputLongInteger, value, __LINE__);
}

tev_Cardinal tev::SizeOfLongInteger(tevCall call, tev_LongInteger value) {
  return size_of<tev_LongInteger>(call, tev_SizeOfLongInteger, value, __LINE__);
}

void tev::InputLongInteger(tevCall call, tev_LongInteger* value) {
  // The returned copy is dropped, as the value travels through the pointer; a null pointer reads
  // the value and discards it.
  input<tev_LongInteger>(call, tev_InputLongInteger, value, __LINE__);
}

tev_Boolean tev::OutputLongReal(tevCall call, tev_LongReal value) {
  return output<tev_LongReal>(call, tev_OutputLongReal, value, __LINE__);
}

tev_Cardinal tev::SizeOfLongReal(tevCall call, tev_LongReal value) {
  return size_of<tev_LongReal>(call, tev_SizeOfLongReal, value, __LINE__);
}

void tev::InputLongReal(tevCall call, tev_LongReal* value) {
  input<tev_LongReal>(call, tev_InputLongReal, value, __LINE__);
}

tev_Boolean tev::OutputBytes(tevCall call, const tev_Byte* bytes, tev_Cardinal length,
                             tev_Cardinal limit) {
  return TEV_ON_CALL(
      call, [&](tev_Error* err) { tev_OutputBytes(&call->call, bytes, length, limit, err); });
}

tev_Cardinal tev::SizeOfBytes(tevCall call, const tev_Byte* bytes, tev_Cardinal length,
                              tev_Cardinal limit) {
  // A length over the limit still reaches the kernel here, so the error is raised during sizing,
  // before the message begins.
  if (counted_size_counts_nothing(call, length, limit)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfBytes, bytes, length, limit);
}

tev_Boolean tev::OutputOpaque(tevCall call, const tev_Byte* bytes, tev_Cardinal length) {
  return TEV_ON_CALL(call,
                     [&](tev_Error* err) { tev_OutputOpaque(&call->call, bytes, length, err); });
}

tev_Cardinal tev::SizeOfOpaque(tevCall call, const tev_Byte* bytes, tev_Cardinal length) {
  // No limit comes with this kind, so the plain test of the pass is enough.
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfOpaque, bytes, length);
}

tev_Byte* tev::InputOpaque(tevCall call, tev_Byte* buffer, tev_Cardinal length) {
  return input_fixed(call, buffer, length, tev_InputOpaque, __LINE__);
}

tev_Byte* tev::InputBytes(tevCall call, tev_Byte* buffer, tev_Cardinal* length,
                          tev_Cardinal limit) {
  tev_Cardinal count = 0;
  // Bytes have no terminator, hence the 0. The count goes through a local that is 0 after a
  // failure. Here length must point to storage, while InputString also takes null.
  tev_Byte* bytes = input_counted(call, buffer, &count, limit, tev_InputBytes, 0, __LINE__);
  *length = count;
  return bytes;
}

tev_Boolean tev::OutputString(tevCall call, const char* string, tev_Cardinal length,
                              tev_Cardinal limit) {
  return TEV_ON_CALL(
      call, [&](tev_Error* err) { tev_OutputString(&call->call, string, length, limit, err); });
}

tev_Cardinal tev::SizeOfString(tevCall call, const char* string, tev_Cardinal length,
                               tev_Cardinal limit) {
  if (counted_size_counts_nothing(call, length, limit)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfString, string, length, limit);
}

tev_CString tev::InputString(tevCall call, tev_CString buffer, tev_Cardinal* length,
                             tev_Cardinal limit) {
  // The 1 makes the copy include the NUL, so a caller's buffer needs limit + 1 elements: 9 for a
  // limit of 8. The reported length leaves the NUL out.
  return input_counted(call, buffer, length, limit, tev_InputString, 1, __LINE__);
}

tev_Boolean tev::OutputStringVec(tevCall call, const tev_ShortCharacter* characters,
                                 tev_Cardinal length) {
  return TEV_ON_CALL(
      call, [&](tev_Error* err) { tev_OutputStringVec(&call->call, characters, length, err); });
}

tev_Cardinal tev::SizeOfStringVec(tevCall call, const tev_ShortCharacter* characters,
                                  tev_Cardinal length) {
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfStringVec, characters, length);
}

tev_ShortCharacter* tev::InputStringVec(tevCall call, tev_ShortCharacter* buffer,
                                        tev_Cardinal length) {
  return input_fixed(call, buffer, length, tev_InputStringVec, __LINE__);
}

tev_Boolean tev::OutputWString(tevCall call, const tev_Character* string, tev_Cardinal length,
                               tev_Cardinal limit) {
  return TEV_ON_CALL(
      call, [&](tev_Error* err) { tev_OutputWString(&call->call, string, length, limit, err); });
}

tev_Cardinal tev::SizeOfWString(tevCall call, const tev_Character* string, tev_Cardinal length,
                                tev_Cardinal limit) {
  if (counted_size_counts_nothing(call, length, limit)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfWString, string, length, limit);
}

tev_Character* tev::InputWString(tevCall call, tev_Character* buffer, tev_Cardinal* length,
                                 tev_Cardinal limit) {
  return input_counted(call, buffer, length, limit, tev_InputWString, 1, __LINE__);
}

tev_Boolean tev::OutputWStringVec(tevCall call, const tev_Character* characters,
                                  tev_Cardinal length) {
  return TEV_ON_CALL(
      call, [&](tev_Error* err) { tev_OutputWStringVec(&call->call, characters, length, err); });
}

tev_Cardinal tev::SizeOfWStringVec(tevCall call, const tev_Character* characters,
                                   tev_Cardinal length) {
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfWStringVec, characters, length);
}

tev_Character* tev::InputWStringVec(tevCall call, tev_Character* buffer, tev_Cardinal length) {
  return input_fixed(call, buffer, length, tev_InputWStringVec, __LINE__);
}

tev_Boolean tev::OutputSequence(tevCall call, tev_Cardinal length, tev_Cardinal limit) {
  return TEV_ON_CALL(call,
                     [&](tev_Error* err) { tev_OutputSequence(&call->call, length, limit, err); });
}

tev_Cardinal tev::SizeOfSequence(tevCall call, tev_Cardinal length, tev_Cardinal limit) {
  // Only the element count is judged here; the elements are sized by calls of their own.
  if (counted_size_counts_nothing(call, length, limit)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfSequence, length, limit);
}

tev_Cardinal tev::InputSequence(tevCall call, tev_Cardinal* count, tev_Cardinal limit) {
  tev_Cardinal length = 0;
  if (!TEV_ON_CALL(call,
                   [&](tev_Error* err) { tev_InputSequence(&call->call, &length, limit, err); })) {
    // The kernel may have stored a length before it failed; 0 keeps a loop over the elements from
    // running.
    length = 0;
  }
  *count = length;
  return length;
}

tev_Boolean tev::OutputUnion(tevCall call, tev_Cardinal discriminant,
                             tev_Cardinal discriminant_size) {
  return TEV_ON_CALL(call, [&](tev_Error* err) {
    tev_OutputUnion(&call->call, discriminant, discriminant_size, err);
  });
}

tev_Cardinal tev::SizeOfUnion(tevCall call, tev_Cardinal discriminant,
                              tev_Cardinal discriminant_size) {
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfUnion, discriminant, discriminant_size);
}

tev_Cardinal tev::InputUnion(tevCall call, tev_Cardinal* discriminant,
                             tev_Cardinal discriminant_size) {
  tev_Cardinal value = 0;
  if (!TEV_ON_CALL(call, [&](tev_Error* err) {
        tev_InputUnion(&call->call, &value, discriminant_size, err);
      })) {
    // After a failure the discriminant reads as 0, which can also be a real one, so only the
    // call's error tells the two apart.
    value = 0;
  }
  *discriminant = value;
  return value;
}

tev_Boolean tev::OutputRecord(tevCall call) {
  return TEV_ON_CALL(call, [&](tev_Error* err) { tev_OutputRecord(&call->call, err); });
}

tev_Cardinal tev::SizeOfRecord(tevCall call) {
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfRecord);
}

tev_Boolean tev::InputRecord(tevCall call) {
  TEV_ON_CALL(call, [&](tev_Error* err) { tev_InputRecord(&call->call, err); });
  // The result does not depend on the read: a failure stays in the call's error, which
  // FinishParameters tests before it lets the method run.
  return tev_TRUE;
}

// Arrays are written without a count: their length is in the type.
tev_Boolean tev::OutputArray(tevCall call) {
  return TEV_ON_CALL(call, [&](tev_Error* err) { tev_OutputArray(&call->call, 0, err); });
}

tev_Cardinal tev::SizeOfArray(tevCall call) {
  if (sizes_count_nothing(call)) return 0;
  return size_in_kernel(call, __LINE__, tev_SizeOfArray, 0);
}

tev_Boolean tev::InputArray(tevCall call) {
  TEV_ON_CALL(call, [&](tev_Error* err) { tev_InputArray(&call->call, err); });
  return tev_TRUE;
}

void tev::EndSequence(tevCall call) {
  // Judged by the message state and not by the thread's pass pointer, because ends must also be
  // skipped while sizing for a protocol that does count sizes.
  if (sizing_value(call)) return;
  TEV_ON_CALL(call, [&](tev_Error* err) { tev_EndSequence(&call->call, err); });
}

void tev::EndUnion(tevCall call) {
  if (sizing_value(call)) return;
  TEV_ON_CALL(call, [&](tev_Error* err) { tev_EndUnion(&call->call, err); });
}

void tev::EndRecord(tevCall call) {
  if (sizing_value(call)) return;
  TEV_ON_CALL(call, [&](tev_Error* err) { tev_EndRecord(&call->call, err); });
}

void tev::EndArray(tevCall call) {
  if (sizing_value(call)) return;
  TEV_ON_CALL(call, [&](tev_Error* err) { tev_EndArray(&call->call, err); });
}

tev_Boolean tev::OutputObjectID(tevCall call, tev_KernelObject object, tev_Boolean discriminant,
                                tev_Class type) {
  // A non-null object arrives with its server entered, and each path must leave that server
  // exactly once: here by hand, below through the kernel.
  if (TEV_ERRNOK(call->err)) {
    // The kernel would have left the server; so does a skipped write.
    if (object) tev_ExitServer(tev_ServerOfObject(object), tev_ClassOfObject(object));
    return tev_FALSE;
  }
  return TEV_ON_CALL(call, [&](tev_Error* err) {
    tev_OutputObjectID(&call->call, object, discriminant, type, err);
  });
}

tev_Cardinal tev::SizeOfObjectID(tevCall call, tev_KernelObject object, tev_Boolean discriminant,
                                 tev_Class type) {
  tev_Cardinal size = 0;
  // There is no early answer for passes without sizes, so objects are sized by the kernel under
  // every protocol.
  TEV_ON_CALL(call, [&](tev_Error* err) {
    size = tev_SizeOfObjectID(&call->call, object, discriminant, type, err);
  });
  // Sizing does not leave the server in the kernel, so it is left here, whether or not a size was
  // obtained. The server must therefore be entered again before OutputObjectID is called for the
  // same object.
  if (object) tev_ExitServer(tev_ServerOfObject(object), tev_ClassOfObject(object));
  return size;
}

tev_KernelObject tev::InputObjectID(tevCall call, tev_Boolean discriminant, tev_Class type) {
  tev_Object object = nullptr;
  if (!TEV_ON_CALL(call, [&](tev_Error* err) {
        tev_InputObjectID(&call->call, &object, discriminant, type, err);
      })) {
    // Whatever the kernel stored before failing is not handed on.
    return nullptr;
  }
  return object;
}
