#include "calc.hh"

#include <cstdlib>
#include <cstring>

tev_Class calc_T_Base::TEVClassRecord = nullptr;
tev_Class calc_T_Adder::TEVClassRecord = nullptr;
tev_Class calc_T_Memo::TEVClassRecord = nullptr;
tev_Exception calc_E_Oops = nullptr;

namespace {

enum AdderMethod : tev_Cardinal { add, fail, note, measure, remember, name_of };

tev_Method adder_method(AdderMethod index) {
  return calc_T_Adder::TEVClassRecord->cl_methods + index;
}

template <typename T>
tevObject* create(tev_KernelObject object) {
  auto* created = new T;
  created->TEVSetRPCObject(object);
  tev::SetLanguageSpecificObject(object, created);
  return created;
}

}  // namespace

calc_T_Base::calc_T_Base() {
  TEVInstanceClassRecord = TEVClassRecord;
  TEVSetMostSpecificObject(this);
}

void* calc_T_Base::TEVCastDown(tev_Class cast_to) {
  if (!cast_to) return static_cast<tevObject*>(this);
  return cast_to == TEVClassRecord ? this : nullptr;
}

calc_T_Adder::calc_T_Adder() {
  TEVInstanceClassRecord = TEVClassRecord;
  TEVSetMostSpecificObject(this);
}

void* calc_T_Adder::TEVCastDown(tev_Class cast_to) {
  if (!cast_to) return static_cast<tevObject*>(this);
  if (cast_to == TEVClassRecord) return this;
  if (cast_to == calc_T_Base::TEVClassRecord) return static_cast<calc_T_Base*>(this);
  return nullptr;
}

calc_T_Memo::calc_T_Memo() {
  TEVInstanceClassRecord = TEVClassRecord;
  TEVSetMostSpecificObject(this);
}

void* calc_T_Memo::TEVCastDown(tev_Class cast_to) {
  if (!cast_to) return static_cast<tevObject*>(this);
  return cast_to == TEVClassRecord ? this : nullptr;
}

namespace {

// The common tail of a client stub: a failure before the reply is a protocol error with the
// call's protocol exception.
void fail_status(calcStatus* status, tevCall call) {
  status->returnCode = tev::ProtocolError;
  status->values.anyvalue = call->call.ca_pe;
}

// Starts the call and writes the arguments (a singleton's stubs send no object id); true when
// the request went out.
template <typename Size, typename Write>
bool send_request(tevCall call, calc_T_Adder* self, AdderMethod method, Size size, Write write) {
  if (!tev::StartCall(call, self->TEVGetKernelServer(), calc_T_Adder::TEVClassRecord,
                      adder_method(method))) {
    return false;
  }
  tev_Cardinal argument_size = size();
  if (TEV_ERRNOK(call->err)) return false;
  return tev::StartRequest(call, argument_size) && write() && tev::FinishRequest(call);
}

// Waits for the reply; true with the results open for reading.
bool await_reply(tevCall call, calcStatus* status) {
  tev_Cardinal code = 0;
  tev_ProtocolException pe = tev::WaitForReply(call, &code);
  if (TEV_ERRNOK(call->err)) {
    fail_status(status, call);
    return false;
  }
  if (pe != tev_ProtocolException_Success) {
    status->returnCode = tev::ProtocolError;
    status->values.anyvalue = pe;
    return false;
  }
  tev_Method method = tev_MethodOfCall(&call->call);
  if (code == 0) {
    status->returnCode = nullptr;
    return true;
  }
  if (code > method->me_exceptionCount) {
    status->returnCode = tev::ProtocolError;
    status->values.anyvalue = tev_ProtocolException_Unknown;
    return false;
  }
  status->returnCode = tev::ExceptionOfMethod(method, code);
  if (status->returnCode == calc_E_Oops) tev::InputInteger(call, &status->values.Oops_Value);
  tev::ReplyRead(call);
  return false;
}

}  // namespace

tev_Integer calc_T_Adder::Add(calcStatus* status, tev_Integer a, tev_Integer b) {
  tevCall_s call[1];
  tev_Integer result = 0;
  bool sent = send_request(
      call, this, add, [&] { return tev::SizeOfInteger(call, a) + tev::SizeOfInteger(call, b); },
      [&] { return tev::OutputInteger(call, a) && tev::OutputInteger(call, b); });
  if (!sent) {
    fail_status(status, call);
  } else if (await_reply(call, status)) {
    tev::InputInteger(call, &result);
    if (!tev::ReplyRead(call)) fail_status(status, call);
  }
  tev::FinishCall(call);
  return result;
}

void calc_T_Adder::Fail(calcStatus* status, tev_Integer code) {
  tevCall_s call[1];
  bool sent = send_request(
      call, this, fail, [&] { return tev::SizeOfInteger(call, code); },
      [&] { return tev::OutputInteger(call, code); });
  if (!sent) {
    fail_status(status, call);
  } else if (await_reply(call, status) && !tev::ReplyRead(call)) {
    fail_status(status, call);
  }
  tev::FinishCall(call);
}

void calc_T_Adder::Note(calcStatus* status, tev_CString text) {
  tevCall_s call[1];
  tev_Cardinal length = static_cast<tev_Cardinal>(std::strlen(text));
  bool sent = send_request(
      call, this, note, [&] { return tev::SizeOfString(call, text, length, 0); },
      [&] { return tev::OutputString(call, text, length, 0); });
  status->returnCode = nullptr;
  if (!sent) fail_status(status, call);
  tev::FinishCall(call);
}

tev_Cardinal calc_T_Adder::Measure(calcStatus* status, tev_CString text) {
  tevCall_s call[1];
  tev_Cardinal result = 0;
  tev_Cardinal length = static_cast<tev_Cardinal>(std::strlen(text));
  bool sent = send_request(
      call, this, measure, [&] { return tev::SizeOfString(call, text, length, 0); },
      [&] { return tev::OutputString(call, text, length, 0); });
  if (!sent) {
    fail_status(status, call);
  } else if (await_reply(call, status)) {
    tev::InputCardinal(call, &result);
    if (!tev::ReplyRead(call)) fail_status(status, call);
  }
  tev::FinishCall(call);
  return result;
}

calc_T_Memo* calc_T_Adder::Remember(calcStatus* status, tev_CString name) {
  tevCall_s call[1];
  calc_T_Memo* memo = nullptr;
  tev_Cardinal length = static_cast<tev_Cardinal>(std::strlen(name));
  bool sent = send_request(
      call, this, remember, [&] { return tev::SizeOfString(call, name, length, 0); },
      [&] { return tev::OutputString(call, name, length, 0); });
  if (!sent) {
    fail_status(status, call);
  } else if (await_reply(call, status)) {
    memo = static_cast<calc_T_Memo*>(
        tevObject::InputObject(call, tev_FALSE, calc_T_Memo::TEVClassRecord));
    if (!tev::ReplyRead(call)) fail_status(status, call);
  }
  tev::FinishCall(call);
  return memo;
}

tev_CString calc_T_Adder::NameOf(calcStatus* status, calc_T_Memo* memo) {
  tevCall_s call[1];
  tev_CString name = nullptr;
  bool sent = send_request(
      call, this, name_of,
      [&] { return tevObject::SizeOfObject(call, memo, calc_T_Memo::TEVClassRecord); },
      [&] { return tevObject::OutputObject(call, memo, calc_T_Memo::TEVClassRecord); });
  if (!sent) {
    fail_status(status, call);
  } else if (await_reply(call, status)) {
    name = tev::InputString(call, nullptr, nullptr, 0);
    if (!tev::ReplyRead(call)) fail_status(status, call);
  }
  tev::FinishCall(call);
  return name;
}

namespace {

// True stubs. The target comes first; arguments that fail to arrive are caught by
// FinishParameters, which answers for them.
calc_T_Adder* input_target(tevCall call) {
  return static_cast<calc_T_Adder*>(
      tevObject::InputObject(call, tev_TRUE, calc_T_Adder::TEVClassRecord));
}

void reply_cardinal_or_exception(tevCall call, calcStatus& status, tev_Cardinal value) {
  // As generated stubs do, a reply says whether the method could have raised an exception.
  tev_Boolean raises = tev_MethodOfCall(&call->call)->me_exceptionCount > 0;
  if (status.returnCode == nullptr) {
    tev_Cardinal size = tev::BeginSizingReply(call, raises) + tev::SizeOfCardinal(call, value);
    if (tev::BeginReply(call, raises, size) && tev::OutputCardinal(call, value)) {
      tev::FinishReply(call);
    }
    return;
  }
  tev_Cardinal size =
      tev::BeginSizingException(call, 1) + tev::SizeOfInteger(call, status.values.Oops_Value);
  if (tev::BeginException(call, 1, size) && tev::OutputInteger(call, status.values.Oops_Value)) {
    tev::FinishException(call);
  }
}

void add_stub(tevCall call) {
  calcStatus status{};
  calc_T_Adder* self = input_target(call);
  tev_Integer a = tev::InputInteger(call, nullptr);
  tev_Integer b = tev::InputInteger(call, nullptr);
  if (!tev::FinishParameters(call, self)) return;
  status.callerPassport = call->call.ca_caller;
  tev_Integer sum = self->Add(&status, a, b);
  reply_cardinal_or_exception(call, status, static_cast<tev_Cardinal>(sum));
}

void fail_stub(tevCall call) {
  calcStatus status{};
  calc_T_Adder* self = input_target(call);
  tev_Integer code = tev::InputInteger(call, nullptr);
  if (!tev::FinishParameters(call, self)) return;
  self->Fail(&status, code);
  reply_cardinal_or_exception(call, status, 0);
}

void note_stub(tevCall call) {
  calcStatus status{};
  calc_T_Adder* self = input_target(call);
  tev_CString text = tev::InputString(call, nullptr, nullptr, 0);
  if (tev::FinishParameters(call, self)) {
    self->Note(&status, text);
    tev::NoReply(call);
  }
  std::free(text);
}

void measure_stub(tevCall call) {
  calcStatus status{};
  calc_T_Adder* self = input_target(call);
  tev_CString text = tev::InputString(call, nullptr, nullptr, 0);
  if (tev::FinishParameters(call, self)) {
    reply_cardinal_or_exception(call, status, self->Measure(&status, text));
  }
  std::free(text);
}

void remember_stub(tevCall call) {
  calcStatus status{};
  calc_T_Adder* self = input_target(call);
  tev_CString name = tev::InputString(call, nullptr, nullptr, 0);
  if (tev::FinishParameters(call, self)) {
    calc_T_Memo* memo = self->Remember(&status, name);
    tev_Cardinal size = tev::BeginSizingReply(call, tev_FALSE) +
                        tevObject::SizeOfObject(call, memo, calc_T_Memo::TEVClassRecord);
    if (tev::BeginReply(call, tev_FALSE, size) &&
        tevObject::OutputObject(call, memo, calc_T_Memo::TEVClassRecord)) {
      tev::FinishReply(call);
    }
  }
  std::free(name);
}

void name_of_stub(tevCall call) {
  calcStatus status{};
  calc_T_Adder* self = input_target(call);
  auto* memo = static_cast<calc_T_Memo*>(
      tevObject::InputObject(call, tev_FALSE, calc_T_Memo::TEVClassRecord));
  if (!tev::FinishParameters(call, self)) return;
  tev_CString name = self->NameOf(&status, memo);
  tev_Cardinal length = name ? static_cast<tev_Cardinal>(std::strlen(name)) : 0;
  tev_Cardinal size =
      tev::BeginSizingReply(call, tev_FALSE) + tev::SizeOfString(call, name, length, 0);
  if (tev::BeginReply(call, tev_FALSE, size) && tev::OutputString(call, name, length, 0)) {
    tev::FinishReply(call);
  }
}

}  // namespace

void calc__Initialize() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  tev::EnterOTMu();
  calc_E_Oops = tev::DefineException("calc", "Oops");
  calc_T_Base::TEVClassRecord =
      tev::DefineObjectType("calc.Base", "", "tev:calc-base-type-for-the-runtime", nullptr,
                            tev_kernelFALSE, tev_kernelFALSE, nullptr, 0, 0, nullptr);
  tev::ObjectTypeDefined(calc_T_Base::TEVClassRecord);
  tevObject::RegisterSurrogateCreator(calc_T_Base::TEVClassRecord, create<calc_T_Base>);

  static tev_CString superclasses[] = {const_cast<char*>("tev:calc-base-type-for-the-runtime")};
  tev_Class adder = tev::DefineObjectType("calc.Adder", "", "tev:calc-adder-type-for-the-runtim",
                                          calc_adder_pinfo, tev_kernelFALSE, tev_kernelFALSE,
                                          nullptr, 6, 1, superclasses);
  calc_T_Adder::TEVClassRecord = adder;
  tevObject::RegisterSurrogateCreator(adder, create<calc_T_Adder>);
  tev_Exception oops[] = {calc_E_Oops};
  tev::DefineMethod(adder, add, "Add", 1, tev_kernelFALSE, tev_kernelFALSE, 0, nullptr);
  tev::DefineMethod(adder, fail, "Fail", 2, tev_kernelFALSE, tev_kernelFALSE, 1, oops);
  tev::DefineMethod(adder, note, "Note", 3, tev_kernelFALSE, tev_kernelTRUE, 0, nullptr);
  tev::DefineMethod(adder, measure, "Measure", 4, tev_kernelFALSE, tev_kernelFALSE, 0, nullptr);
  tev::DefineMethod(adder, remember, "Remember", 5, tev_kernelFALSE, tev_kernelFALSE, 0, nullptr);
  tev::DefineMethod(adder, name_of, "NameOf", 6, tev_kernelFALSE, tev_kernelFALSE, 0, nullptr);
  tev::ObjectTypeDefined(adder);

  calc_T_Memo::TEVClassRecord =
      tev::DefineObjectType("calc.Memo", "", "tev:calc-memo-type-for-the-runtime", nullptr,
                            tev_kernelFALSE, tev_kernelFALSE, nullptr, 0, 0, nullptr);
  tev::ObjectTypeDefined(calc_T_Memo::TEVClassRecord);
  tevObject::RegisterSurrogateCreator(calc_T_Memo::TEVClassRecord, create<calc_T_Memo>);
  tev::ExitOTMu();
}

void calc__InitializeServer() {
  calc__Initialize();
  tev_SetMethodStubProc(adder_method(add), reinterpret_cast<tev_StubProc>(add_stub));
  tev_SetMethodStubProc(adder_method(fail), reinterpret_cast<tev_StubProc>(fail_stub));
  tev_SetMethodStubProc(adder_method(note), reinterpret_cast<tev_StubProc>(note_stub));
  tev_SetMethodStubProc(adder_method(measure), reinterpret_cast<tev_StubProc>(measure_stub));
  tev_SetMethodStubProc(adder_method(remember), reinterpret_cast<tev_StubProc>(remember_stub));
  tev_SetMethodStubProc(adder_method(name_of), reinterpret_cast<tev_StubProc>(name_of_stub));
}
