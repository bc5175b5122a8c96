/*
 * Carries calls between generated client and server stubs inside one process, with lists of tokens
 * in place of a network. Output members append a Token holding a kind and a value, and Input
 * members take the next one and fail the call when its kind differs. StartCall opens a call, the
 * client stub fills request, WaitForReply runs the server stub on a copy of it and hands reply
 * back, and FinishCall drops the queues. Type, method and exception definitions go to the real
 * kernel. The state is global and has no lock of its own, so calls must not overlap in different
 * threads.
 */
#include "recording_runtime.hh"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

namespace recording {

// Both lists stay intact after a call, because the readers work on copies; they are cleared by the
// next StartCall or by reset.
std::vector<Token> request;
std::vector<Token> reply;
// Counts the steps of client and server together. StartCall does not zero it, so it runs on across
// calls until reset.
int operations = 0;
// The number, counted from 1, of the operation that is to fail: with 3, two operations pass and
// the third fails. The default -1 is never reached, since the count starts at 0 and is raised
// before it is compared.
int fail_at = -1;

namespace {

// What a tev_KernelObject handle points to here. SBHToObject makes it, and OutputObjectID unwraps
// it to find the object behind a surrogate.
struct KernelObject {
  tevObject* true_object;
};

// One end of a call. out borrows the global request or reply list, while in is a private copy that
// shrinks as tokens are taken.
struct Side {
  std::vector<Token>* out;
  std::deque<Token> in;
};

// Generated modules register at load time, perhaps before this file's statics exist, so the
// registries are made on first use.
std::map<tev_Call_s*, Side>& sides_of_calls() {
  static std::map<tev_Call_s*, Side> sides;
  return sides;
}
std::map<tev_Class, tevObject* (*)(tev_KernelObject)>& creators() {
  static std::map<tev_Class, tevObject* (*)(tev_KernelObject)> registry;
  return registry;
}
// The objects here are borrowed: they must outlive their use, and forget_objects does not delete
// them.
std::map<std::string, tevObject*> published;
// Held by pointer so that handles already given out stay valid when the vector grows. Nothing
// removes entries before the process ends.
std::vector<std::unique_ptr<KernelObject>> kernel_objects;
// Owned here and deleted by forget_objects.
std::vector<tevObject*> surrogates;

Side& side(tevCall call) {
  // at throws std::out_of_range for a call that was not started or is already finished.
  return sides_of_calls().at(&call->call);
}

// Counts the operation; false when the call has failed already or fails now.
bool step(tevCall call) {
  // A call that has failed counts no more operations. The error belongs to one call record, so
  // after a failure on the server side the client's own steps still count.
  if (TEV_ERRNOK(call->err)) return false;
  if (++operations == fail_at) {
    call->err.type = 1;
    call->err.file = "recording";
    return false;
  }
  return true;
}

bool put(tevCall call, Token token) {
  // The token is dropped on failure although the result is TRUE, so call->err is the place to
  // learn of it.
  if (!step(call)) return true;  // as the runtime's output members, TRUE whatever happened
  side(call).out->push_back(std::move(token));
  return true;
}

Token take(tevCall call, const char* kind) {
  if (!step(call)) return Token{};
  std::deque<Token>& in = side(call).in;
  // The kinds must match exactly. A token of another kind stays in the queue, and the error stops
  // later takes on this call before they look at it.
  if (in.empty() || in.front().kind != kind) {
    call->err.type = 1;
    call->err.file = "recording: unexpected token";
    return Token{};
  }
  Token token = std::move(in.front());
  in.pop_front();
  return token;
}

Token number(const char* kind, long long n) {
  Token t{kind};
  t.number = n;
  return t;
}

template <class T>
T taken_number(tevCall call, const char* kind, T* into) {
  // After a failed take the value comes from the blank token, and it is still stored and returned;
  // callers have to look at call->err.
  const T value = static_cast<T>(take(call, kind).number);
  if (into != nullptr) *into = value;
  return value;
}

Token text(const char* kind, const void* bytes, size_t length) {
  Token t{kind};
  // The explicit length keeps zero bytes inside the data. A null pointer gives an empty text
  // whatever the length says.
  if (bytes != nullptr) t.text.assign(static_cast<const char*>(bytes), length);
  return t;
}

Token wide(const char* kind, const tev_Character* characters, size_t length) {
  Token t{kind};
  for (size_t i = 0; characters != nullptr && i < length; ++i) t.wide.push_back(characters[i]);
  return t;
}

}  // namespace

// Published objects, surrogates and registered creators are left as they are; this clears just the
// record of calls and the planned failure.
void reset() {
  request.clear();
  reply.clear();
  operations = 0;
  fail_at = -1;
}

// Joins the kinds with single spaces, so a Record token followed by an Integer token gives "Record
// Integer".
std::string kinds(const std::vector<Token>& tokens) {
  std::string joined;
  for (const Token& t : tokens) joined += (joined.empty() ? "" : " ") + t.kind;
  return joined;
}

// Publishing a name again replaces its object. A null object is allowed and stands for a reference
// to nothing.
void publish(const std::string& name, tevObject* object) {
  published[name] = object;
}

// Pointers obtained from SBHToObject are dead after this. Clearing the list keeps a second call
// from deleting the same surrogates again.
void forget_objects() {
  for (tevObject* s : surrogates) delete s;
  surrogates.clear();
}

}  // namespace recording

using recording::Token;
using namespace recording;  // NOLINT(google-build-using-namespace): the fake's own names

namespace {

// Types, methods and exceptions are the kernel's own, so that the generated registration is
// held to what the kernel accepts. A refusal ends the process at once: the kernel's default
// failure action would sleep until the test's timeout.
void must_succeed(const tev_Error& err, const char* what) {
  if (!TEV_ERRNOK(err)) return;
  std::fprintf(stderr, "recording runtime: the kernel refused %s (error type %d at %s:%d)\n", what,
               err.type, err.file != nullptr ? err.file : "?", err.line);
  std::abort();
}

void set_failure_actions_once() {
  // The initialiser of a static local runs once, however often registration enters the mutex, so
  // the actions are set before the first kernel call made by EnterOTMu and not again.
  static const bool set = [] {
    tev_SetAssertionFailureAction(2);
    tev_SetCheckFailureAction(-2);
    tev_SetMemFailureAction(2);
    return true;
  }();
  (void)set;
}

}  // namespace

tev_Exception tev::Success = nullptr;
tev_Exception tev::ProtocolError = "tev.ProtocolError";

tevObject::~tevObject() = default;
tev_KernelObject tevObject::TEVGetRPCObject() {
  return TEVRPCObject;
}
void tevObject::TEVSetRPCObject(tev_KernelObject object) {
  TEVRPCObject = object;
}
// There is no server to name in this process, and StartCall ignores the server it is given.
tev_Server tevObject::TEVGetKernelServer() {
  return nullptr;
}
// The base answers just for the null class. Derived classes override this to recognise their own
// types, so reaching this version with a real class means no match.
void* tevObject::TEVCastDown(tev_Class cast_to) {
  return cast_to == nullptr ? this : nullptr;
}
void tevObject::TEVSetMostSpecificObject(void* object) {
  TEVMostSpecificObj = object;
}
void tevObject::RegisterSurrogateCreator(tev_Class type, tevObject* (*creator)(tev_KernelObject)) {
  // emplace keeps the first creator, so registering the same type again changes nothing.
  creators().emplace(type, creator);
}

void* tevObject::InputObject(tevCall call, tev_Boolean, tev_Class type) {
  // The token holds the sender's own pointer, so the receiver gets the same object and no
  // surrogate is made. A null object, or one that is not of the requested type, comes out as null.
  tevObject* object = take(call, "Object").object;
  return object != nullptr ? object->TEVCastDown(type) : nullptr;
}

tev_Boolean tevObject::OutputObject(tevCall call, tevObject* object, tev_Class) {
  Token t{"Object"};
  t.object = object;
  return put(call, t);
}

tev_Cardinal tevObject::SizeOfObject(tevCall call, tevObject*, tev_Class) {
  // Sizes are never compared with what is written, as StartRequest and BeginReply ignore theirs.
  // Sizing still counts as an operation, so fail_at can strike there too.
  return step(call) ? 4 : 0;
}

void tev::EnterOTMu() {
  set_failure_actions_once();
  // Registration has no call record to carry an error, so each of these functions starts with a
  // fresh one and ends the process if the kernel sets it.
  tev_Error err = tev_success_err;
  tev_EnterMutex(tev_GetOTMutex(), tev_FALSE, &err);
  must_succeed(err, "the object-type mutex");
}
void tev::ExitOTMu() {
  tev_Error err = tev_success_err;
  tev_ExitMutex(tev_GetOTMutex(), tev_FALSE, &err);
  must_succeed(err, "the object-type mutex");
}
void tev::ObjectTypeDefined(tev_Class type) {
  tev_Error err = tev_success_err;
  tev_ObjectTypeDefined(type, &err);
  must_succeed(err, "a type with a method slot left undefined");
}
tev_Exception tev::DefineException(const char* interface_name, const char* name) {
  tev_Error err = tev_success_err;
  tev_Exception exception = tev_DefineException(interface_name, name, &err);
  must_succeed(err, "an exception");
  return exception;
}

tev_Class tev::DefineObjectType(const char* name, const char* brand, const char* id,
                                const char* singleton, tev_Boolean optional,
                                tev_Boolean collectible, const char* authentication,
                                tev_Cardinal methods, tev_Cardinal superclasses,
                                tev_CString* superclass_ids) {
  tev_Error err = tev_success_err;
  tev_Class type =
      tev_DefineObjectType(name, brand, id, singleton, optional, collectible, authentication,
                           methods, superclasses, superclass_ids, &err);
  must_succeed(err, "an object type");
  return type;
}

void tev::DefineMethod(tev_Class type, tev_Cardinal index, const char* name, tev_Cardinal id,
                       tev_Boolean cacheable, tev_Boolean asynchronous, tev_Cardinal exceptions,
                       tev_Exception* exception_list) {
  tev_Error err = tev_success_err;
  tev_DefineMethod(type, index, name, id, cacheable, asynchronous, exceptions, exception_list,
                   &err);
  must_succeed(err, "a method");
}

tev_Exception tev::ExceptionOfMethod(tev_Method method, tev_Cardinal index) {
  return tev_ExceptionOfMethod(method, index);
}

void* tev::SBHToObject(tev_CString sbh, tev_Class type) {
  // The handle string is simply the name given to publish; an unknown name throws
  // std::out_of_range.
  tevObject* target = published.at(sbh);  // NULL: a reference to nothing
  // Even a null target gets a kernel object, so the surrogate has a real handle and the missing
  // object shows up when that handle is unwrapped.
  kernel_objects.push_back(std::make_unique<KernelObject>(KernelObject{target}));
  tevObject* surrogate =
      creators().at(type)(reinterpret_cast<tev_KernelObject>(kernel_objects.back().get()));
  surrogates.push_back(surrogate);
  // The cast may return another address than surrogate when the class has several bases. The
  // original pointer is therefore the one kept for deletion.
  return surrogate->TEVCastDown(type);
}

void tev::SetLanguageSpecificObject(tev_KernelObject, tevObject*) {}

tev_Boolean tev::StartCall(tevCall call, tev_Server, tev_Class type, tev_Method method) {
  // Clearing the record and its error lets a caller reuse the same tevCall after a failed call.
  call->call = tev_Call_s{};
  call->call.ca_introType = type;
  call->call.ca_method = method;
  call->call.ca_pe = tev_ProtocolException_Success;
  call->err = tev_success_err;
  request.clear();
  reply.clear();
  // Replaces any queues left under this address. The client has nothing to read until WaitForReply
  // fills its input.
  sides_of_calls()[&call->call] = Side{&request, {}};
  return step(call);
}

tev_Boolean tev::StartRequest(tevCall call, tev_Cardinal) {
  return step(call);
}
tev_Boolean tev::FinishRequest(tevCall call) {
  return step(call);
}

// The server side runs here, on a call record of its own; a server that answered nothing has
// failed, and its client hears GarbageArguments.
tev_ProtocolException tev::WaitForReply(tevCall call, tev_Cardinal* exception_index) {
  // The client's failure is reported before the server stub runs, so the method is not executed.
  if (!step(call)) return tev_ProtocolException_KernelError;
  // The server starts with a clean error of its own. What goes wrong there reaches the client
  // through the reply and not through call->err.
  tevCall_s server{};
  server.call.ca_introType = call->call.ca_introType;
  server.call.ca_method = call->call.ca_method;
  server.call.ca_incoming = tev_TRUE;
  server.err = tev_success_err;
  // This reference survives the insertion and erasure below, because std::map does not move its
  // other entries.
  Side& client = side(call);
  // The server reads from a copy, which leaves request whole for a test to examine afterwards.
  sides_of_calls()[&server.call] = Side{&reply, std::deque<Token>(request.begin(), request.end())};
  // The stub was stored under the kernel's stub type; it is called with its own signature.
  reinterpret_cast<void (*)(tevCall)>(tev_GetMethodStubProc(call->call.ca_method))(&server);
  // server is a local variable, so its address must not stay in the map once this function
  // returns.
  sides_of_calls().erase(&server.call);
  client.in.assign(reply.begin(), reply.end());
  *exception_index = 0;
  if (client.in.empty()) return tev_ProtocolException_GarbageArguments;
  const Token head = client.in.front();
  client.in.pop_front();
  if (head.kind == "Exception") {
    // Negative numbers carry protocol exceptions and others carry an index into the method's
    // exceptions. An Exception token with -3 returns protocol exception 3, while one with 2 sets
    // *exception_index to 2 and returns Success.
    if (head.number < 0) return static_cast<tev_ProtocolException>(-head.number);
    *exception_index = static_cast<tev_Cardinal>(head.number);
  }
  return tev_ProtocolException_Success;
}

tev_Boolean tev::ReplyRead(tevCall call) {
  // Tokens left over mean that the client stub read less than the server wrote, which counts as a
  // failure.
  return step(call) && side(call).in.empty();
}

tev_Boolean tev::FinishCall(tevCall call) {
  // No step is counted here, so the queues are dropped even for a failed call. Afterwards side
  // throws for this record until it is started again.
  sides_of_calls().erase(&call->call);
  return !TEV_ERRNOK(call->err);
}

tev_Boolean tev::FinishParameters(tevCall call, void* object) {
  if (!step(call)) return false;
  // Without an object to call, the answer is a protocol exception, stored negated so that
  // WaitForReply can tell it from a method's own exception.
  if (object == nullptr) {
    side(call).out->push_back(
        number("Exception", -static_cast<long long>(tev_ProtocolException_GarbageArguments)));
    return false;
  }
  // Arguments the server stub has not read make this false as well.
  return side(call).in.empty();
}

tev_Cardinal tev::BeginSizingReply(tevCall call, tev_Boolean) {
  return step(call) ? 4 : 0;
}
tev_Boolean tev::BeginReply(tevCall call, tev_Boolean, tev_Cardinal) {
  return put(call, Token{"Reply"});
}
tev_Cardinal tev::BeginSizingException(tevCall call, tev_Cardinal) {
  return step(call) ? 4 : 0;
}
tev_Boolean tev::BeginException(tevCall call, tev_Cardinal index, tev_Cardinal) {
  // The cast to int brings back the sign of an index passed as a negative number: 4294967295
  // becomes -1, which WaitForReply reads as protocol exception 1.
  return put(call, number("Exception", static_cast<int>(index)));
}
// A message that could not be finished is never sent.
tev_Boolean tev::FinishReply(tevCall call) {
  if (step(call)) return true;
  // Clearing the partial message leaves an empty reply, which WaitForReply reports to the client
  // as GarbageArguments.
  side(call).out->clear();
  return false;
}
tev_Boolean tev::FinishException(tevCall call) {
  return tev::FinishReply(call);
}
void tev::NoReply(tevCall call) {
  // Writes no token, so a server that has written nothing else leaves its client with
  // GarbageArguments.
  step(call);
}

// One use defines the Output, SizeOf and Input members of a kind, with the kind's name as the
// token's kind: SCALAR(Byte, tev_Byte) makes OutputByte, SizeOfByte and InputByte, which exchange
// "Byte" tokens.
#define SCALAR(Kind, Type)                                          \
  tev_Boolean tev::Output##Kind(tevCall call, Type value) {         \
    return put(call, number(#Kind, static_cast<long long>(value))); \
  }                                                                 \
  tev_Cardinal tev::SizeOf##Kind(tevCall call, Type) {              \
    return step(call) ? sizeof(Type) : 0;                           \
  }                                                                 \
  Type tev::Input##Kind(tevCall call, Type* value) {                \
    return taken_number<Type>(call, #Kind, value);                  \
  }
// Optional and Boolean share a C++ type but not a token kind, so a stub that writes one and reads
// the other fails.
SCALAR(Byte, tev_Byte)
SCALAR(Boolean, tev_Boolean)
SCALAR(Optional, tev_Boolean)
SCALAR(Cardinal, tev_Cardinal)
SCALAR(Character, tev_Character)
SCALAR(Integer, tev_Integer)
SCALAR(ShortCardinal, tev_ShortCardinal)
SCALAR(ShortInteger, tev_ShortInteger)
SCALAR(LongCardinal, tev_LongCardinal)
#undef SCALAR

tev_ShortCharacter tev::InputShortCharacter(tevCall call, tev_ShortCharacter* value) {
  // Short characters are read from Byte tokens, the kind that OutputByte writes.
  return taken_number<tev_ShortCharacter>(call, "Byte", value);
}
tev_Boolean tev::OutputEnum(tevCall call, tev_ShortCardinal value) {
  return put(call, number("Enum", value));
}
tev_Cardinal tev::SizeOfEnum(tevCall call, tev_ShortCardinal) {
  return step(call) ? 2 : 0;
}
tev_ShortCardinal tev::InputEnum(tevCall call, tev_ShortCardinal* value) {
  return taken_number<tev_ShortCardinal>(call, "Enum", value);
}
// Written out by hand because InputLongInteger returns nothing, unlike the Input members that
// SCALAR makes.
tev_Boolean tev::OutputLongInteger(tevCall call, tev_LongInteger value) {
  return put(call, number("LongInteger", value));
}
tev_Cardinal tev::SizeOfLongInteger(tevCall call, tev_LongInteger) {
  return step(call) ? 8 : 0;
}
void tev::InputLongInteger(tevCall call, tev_LongInteger* value) {
  taken_number<tev_LongInteger>(call, "LongInteger", value);
}

// Real values are stored directly in the token and not through number, whose integer parameter
// would cut 1.5 down to 1.
#define REAL(Kind, Type)                                      \
  tev_Boolean tev::Output##Kind(tevCall call, Type value) {   \
    Token t{#Kind};                                           \
    t.real = value;                                           \
    return put(call, t);                                      \
  }                                                           \
  tev_Cardinal tev::SizeOf##Kind(tevCall call, Type) {        \
    return step(call) ? sizeof(Type) : 0;                     \
  }                                                           \
  Type tev::Input##Kind(tevCall call, Type* value) {          \
    const Type v = static_cast<Type>(take(call, #Kind).real); \
    if (value != nullptr) *value = v;                         \
    return v;                                                 \
  }
REAL(Real, tev_Real)
REAL(ShortReal, tev_ShortReal)
#undef REAL

tev_Boolean tev::OutputLongReal(tevCall call, tev_LongReal value) {
  // The value travels as its raw bytes, so no conversion can change it.
  return put(call, text("LongReal", value.bytes, sizeof value.bytes));
}
tev_Cardinal tev::SizeOfLongReal(tevCall call, tev_LongReal) {
  return step(call) ? 16 : 0;
}
void tev::InputLongReal(tevCall call, tev_LongReal* value) {
  const Token t = take(call, "LongReal");
  // After a failed take the text is empty, so nothing is copied and *value keeps its old contents.
  std::memcpy(value->bytes, t.text.data(), std::min(t.text.size(), sizeof value->bytes));
}

tev_Boolean tev::OutputBytes(tevCall call, tev_Byte* bytes, tev_Cardinal length, tev_Cardinal) {
  return put(call, text("Bytes", bytes, length));
}
tev_Boolean tev::OutputOpaque(tevCall call, tev_Byte* bytes, tev_Cardinal length) {
  return put(call, text("Opaque", bytes, length));
}
// The unnamed last argument is ignored. String and StringVec are separate kinds, so a stub has to
// read back the same form that it wrote.
tev_Boolean tev::OutputString(tevCall call, tev_CString string, tev_Cardinal length, tev_Cardinal) {
  return put(call, text("String", string, length));
}
tev_Boolean tev::OutputStringVec(tevCall call, tev_ShortCharacter* characters,
                                 tev_Cardinal length) {
  return put(call, text("StringVec", characters, length));
}
tev_Boolean tev::OutputWString(tevCall call, tev_Character* string, tev_Cardinal length,
                               tev_Cardinal) {
  return put(call, wide("WString", string, length));
}
tev_Boolean tev::OutputWStringVec(tevCall call, tev_Character* characters, tev_Cardinal length) {
  return put(call, wide("WStringVec", characters, length));
}
tev_Boolean tev::OutputSequence(tevCall call, tev_Cardinal length, tev_Cardinal) {
  return put(call, number("Sequence", length));
}
tev_Boolean tev::OutputUnion(tevCall call, tev_Cardinal discriminant, tev_Cardinal) {
  return put(call, number("Union", discriminant));
}
// The token carries no value; it marks where a record starts, so both stubs must agree on the
// structure. EndRecord adds no matching token.
tev_Boolean tev::OutputRecord(tevCall call) {
  return put(call, Token{"Record"});
}
tev_Boolean tev::OutputArray(tevCall call) {
  return put(call, Token{"Array"});
}
tev_Boolean tev::OutputObjectID(tevCall call, tev_KernelObject object, tev_Boolean, tev_Class) {
  // The same kind as in OutputObject, so InputObject reads either. The handle must be one made by
  // SBHToObject, as it is cast back to KernelObject without a check.
  Token t{"Object"};
  t.object = object != nullptr ? reinterpret_cast<KernelObject*>(object)->true_object : nullptr;
  return put(call, t);
}

// The parameter list is variadic because it contains commas and differs in length from kind to
// kind.
#define SIZE(Kind, ...)                                       \
  tev_Cardinal tev::SizeOf##Kind(tevCall call, __VA_ARGS__) { \
    return step(call) ? 4 : 0;                                \
  }
SIZE(Bytes, tev_Byte*, tev_Cardinal, tev_Cardinal)
SIZE(Opaque, tev_Byte*, tev_Cardinal)
SIZE(String, tev_CString, tev_Cardinal, tev_Cardinal)
SIZE(StringVec, tev_ShortCharacter*, tev_Cardinal)
SIZE(WString, tev_Character*, tev_Cardinal, tev_Cardinal)
SIZE(WStringVec, tev_Character*, tev_Cardinal)
SIZE(Sequence, tev_Cardinal, tev_Cardinal)
SIZE(Union, tev_Cardinal, tev_Cardinal)
SIZE(ObjectID, tev_KernelObject, tev_Boolean, tev_Class)
#undef SIZE
tev_Cardinal tev::SizeOfRecord(tevCall call) {
  return step(call) ? 4 : 0;
}
tev_Cardinal tev::SizeOfArray(tevCall call) {
  return step(call) ? 4 : 0;
}

namespace {

// Storage the way the kernel gives it: from malloc, one element longer than the text.
template <class T>
T* block(const T* from, size_t length, T* buffer) {
  // The extra zeroed element ends the text: "abc" takes four elements, the last one zero. A buffer
  // supplied by the caller receives just the text and no terminator.
  if (buffer == nullptr) buffer = static_cast<T*>(std::calloc(length + 1, sizeof(T)));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (from != nullptr) std::memcpy(buffer, from, length * sizeof(T));
  return buffer;
}

// block copies raw memory, so the characters are first gathered into one contiguous array of the
// target type. Callers keep the vector in a variable until the copy is done.
std::vector<tev_Character> characters(const Token& t) {
  return {t.wide.begin(), t.wide.end()};
}

}  // namespace

tev_Byte* tev::InputBytes(tevCall call, tev_Byte* buffer, tev_Cardinal* length, tev_Cardinal) {
  const Token t = take(call, "Bytes");
  *length = static_cast<tev_Cardinal>(t.text.size());
  // On failure nothing is allocated and the caller gets back its own buffer, which may be null;
  // the length has been set by then.
  if (TEV_ERRNOK(call->err)) return buffer;
  return block(reinterpret_cast<const tev_Byte*>(t.text.data()), t.text.size(), buffer);
}
tev_Byte* tev::InputOpaque(tevCall call, tev_Byte* buffer, tev_Cardinal length) {
  const Token t = take(call, "Opaque");
  if (TEV_ERRNOK(call->err)) return buffer;
  return block(reinterpret_cast<const tev_Byte*>(t.text.data()),
               std::min<size_t>(length, t.text.size()), buffer);
}
tev_CString tev::InputString(tevCall call, tev_CString buffer, tev_Cardinal* length, tev_Cardinal) {
  const Token t = take(call, "String");
  // Here length may be null, whereas InputBytes always writes through it.
  if (length != nullptr) *length = static_cast<tev_Cardinal>(t.text.size());
  if (TEV_ERRNOK(call->err)) return buffer;
  return block(t.text.data(), t.text.size(), buffer);
}
tev_ShortCharacter* tev::InputStringVec(tevCall call, tev_ShortCharacter* buffer,
                                        tev_Cardinal length) {
  const Token t = take(call, "StringVec");
  if (TEV_ERRNOK(call->err)) return buffer;
  // The caller's length caps the copy, so a longer text cannot run past a buffer of that size.
  return block(t.text.data(), std::min<size_t>(length, t.text.size()), buffer);
}
tev_Character* tev::InputWString(tevCall call, tev_Character* buffer, tev_Cardinal* length,
                                 tev_Cardinal) {
  const Token t = take(call, "WString");
  if (length != nullptr) *length = static_cast<tev_Cardinal>(t.wide.size());
  if (TEV_ERRNOK(call->err)) return buffer;
  const auto c = characters(t);
  return block(c.data(), c.size(), buffer);
}
tev_Character* tev::InputWStringVec(tevCall call, tev_Character* buffer, tev_Cardinal length) {
  const Token t = take(call, "WStringVec");
  if (TEV_ERRNOK(call->err)) return buffer;
  const auto c = characters(t);
  return block(c.data(), std::min<size_t>(length, c.size()), buffer);
}
tev_Cardinal tev::InputSequence(tevCall call, tev_Cardinal* count, tev_Cardinal) {
  // The count is both stored and returned, and the pointer must not be null.
  return *count = static_cast<tev_Cardinal>(take(call, "Sequence").number);
}
tev_Cardinal tev::InputUnion(tevCall call, tev_Cardinal* discriminant, tev_Cardinal) {
  return *discriminant = static_cast<tev_Cardinal>(take(call, "Union").number);
}
tev_Boolean tev::InputRecord(tevCall call) {
  // take returns a token with an empty kind on failure, which is how success is told here without
  // a value to look at.
  return !take(call, "Record").kind.empty();
}
tev_Boolean tev::InputArray(tevCall call) {
  return !take(call, "Array").kind.empty();
}

// The End members leave no token and count no operation, so they do not shift the position that
// fail_at refers to.
void tev::EndSequence(tevCall) {}
void tev::EndUnion(tevCall) {}
void tev::EndRecord(tevCall) {}
void tev::EndArray(tevCall) {}
