// The Sun RPC protocol: ONC RPC version 2 messages over a boundaried transport, in four
// variants (plain, batching, concurrent, both).

#include "sunrpc.hh"

#include <cstdio>
#include <cstring>
#include <vector>

#include "calls.hh"
#include "connection.hh"
#include "credentials.hh"
#include "locks.hh"
#include "memory.hh"
#include "message_steps.hh"
#include "object.hh"
#include "program_numbers.hh"
#include "raise.hh"
#include "text.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "types.hh"
#include "version.hh"
#include "xdr.hh"

namespace tevk::sunrpc {
namespace {

using message_steps::begin_output;
using message_steps::discard_input;
using message_steps::discard_output;
using message_steps::end_input;
using message_steps::finish_call;
using message_steps::finish_reply;
using message_steps::init_call;
using message_steps::no_exception_header_size;
using message_steps::no_reply_header_size;

// Translates the runtime's call steps into ONC RPC messages and back, through protocol records
// filled with function pointers. The four variants share nearly all functions and differ in handle
// prefix, concurrency and batching. An outgoing request looks up its class's program and version,
// begins a message, then writes header and credentials; an incoming message passes through
// read_header, after which interpret_request or interpret_reply continues at the next word. The
// program-number table and the last-class cache are shared by all calls and need tev_prmu.
constexpr tev_cardinal default_program = 0x61A79;
constexpr tev_cardinal old_programs[] = {0x61A78, 0x31000400};

enum : tev_cardinal { msg_call = 0, msg_reply = 1 };
enum : tev_cardinal { msg_accepted = 0, msg_denied = 1 };

// ---- program numbers of classes, guarded by tev_prmu

// A class's singleton reads "sunrpc_2_<program>_<version>"; one without a singleton takes the
// default program and the CRC of its id as version.
bool number_class(tev_Class type, ProgramNumber* number) {
  // For "sunrpc_2_400001_1" the scan starts after the 9-character prefix, reads program 400001,
  // requires the '_' where parsing stopped, and reads version 1. Zero is refused for either
  // number, which also catches text that parses to nothing. On a false return the contents of
  // number are not meaningful.
  number->program = default_program;
  if (const char* pinfo = type->cl_singleton) {
    const char* end = pinfo;
    long program = 0, version = 0;
    bool ok = std::strncmp(pinfo, "sunrpc_2_", 9) == 0;
    if (ok) program = _tev_ParseInteger(pinfo + 9, &end);
    ok = ok && program != 0 && *end == '_';
    if (ok) version = _tev_ParseInteger(end + 1, &end);
    if (!ok || version == 0) {
      tev_DebugPrintf(
          "(TEV:sunrpc)  Couldn't determine Sun RPC program number for TEV class \"%s\", given "
          "native Sun RPC info \"%s\".\n",
          type->cl_name, pinfo);
      return false;
    }
    number->program = static_cast<tev_cardinal>(program);
    number->version = static_cast<tev_cardinal>(version);
  } else {
    // The CRC depends on the id alone, so two peers that know the same class arrive at the same
    // version without exchanging anything.
    number->version = _tev_CRC32(type->cl_uniqueId, std::strlen(type->cl_uniqueId));
  }
  return true;
}

ProgramNumbers& numbers() {
  static auto* table = new ProgramNumbers(number_class, "SunRPC AddToTable RegistryHashTable",
                                          "SunRPC AddToTable ProgramNumberHashTable");
  return *table;  // lives as long as the classes it names
}

// ---- reading and writing words of the call's transport

bool put_word(tev_Call call, tev_cardinal word, tev_Error* err) {
  return wire::put_number<Xdr>(call->ca_transport, word, err);
}

bool get_word(tev_Call call, tev_cardinal* word, tev_Error* err) {
  return wire::get_number<Xdr>(call->ca_transport, word, err);
}

// Words that leave together go out as one block: the buffer's room is checked once.
template <size_t N>
bool put_words(tev_Call call, const tev_cardinal (&words)[N], tev_Error* err) {
  // Each word takes 4 bytes, so a six-word header becomes one 24-byte write. Words are put into
  // XDR byte order first and copied with memcpy, as the byte array promises no alignment for a
  // cardinal.
  tev_byte bytes[4 * N];
  for (size_t i = 0; i < N; ++i) {
    const tev_cardinal bits = wire::in_codec_order<Xdr>(words[i]);
    std::memcpy(bytes + 4 * i, &bits, 4);
  }
  return wire::put(call->ca_transport, bytes, sizeof bytes, err);
}

struct ConnectionData {
  bool batching;
};

// Both conditions are needed: a connection made by a batching variant and an asynchronous method.
// A synchronous call on the same connection does not batch, since its caller waits for a reply.
bool batches(tev_Call call) {
  auto* data = static_cast<ConnectionData*>(call->ca_connection->co_protocolData);
  return data && data->batching && call->ca_method && call->ca_method->me_asynchronous;
}

tev_boolean start_request(tev_Call call, tev_cardinal argument_size, tev_Error* err) {
  TEV_TRACE(SUNRPC, "%s %p (sn %lu), aSize %lu, class %s (%s), meth %s (%lu)\n",
            "_sunrpc_StartRequest:  call", static_cast<void*>(call),
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(argument_size),
            call->ca_introType->cl_name, call->ca_introType->cl_uniqueId, call->ca_method->me_name,
            static_cast<unsigned long>(call->ca_method->me_id));
  // The lookup comes before the message is begun, so a class without a number fails with nothing
  // started on the transport.
  tev_cardinal program = 0, version = 0;
  if (!program_number_and_version(call->ca_introType, &program, &version)) {
    tev_DebugPrintf("%s %s of class \"%s\" on call %p.\n", "_sunrpc_StartRequest:  Can't determine",
                    "program-number/version", call->ca_introType->cl_name,
                    static_cast<void*>(call));
    return raise(err, no_implement::no_program_number);
  }
  tev_Transport t = call->ca_transport;
  if (t->tr_class->tc_begin_message(t, false, err) != tev_ReadHeaderResult_Success) {
    // An error already set by the transport is kept; the general one is raised only when the
    // transport gave no reason.
    if (!TEV_ERRNOK(*err)) raise(err, comm_failure::no_message_begun);
    return false;
  }
  // In wire order: transaction id, message type, RPC version 2, program, version, procedure. The
  // serial number serves as transaction id and comes back as the first word of the reply. The
  // method id is the procedure number, which interpret_request hands to tev_FindMethodByID.
  const tev_cardinal header[] = {call->ca_SN, msg_call, 2,
                                 program,     version,  call->ca_method->me_id};
  if (!put_words(call, header, err) || !output_credentials(call, err)) return false;
  TEV_TRACE(SUNRPC, "_sunrpc_StartRequest:  request %lu begun (size %lu).\n",
            static_cast<unsigned long>(call->ca_SN),
            static_cast<unsigned long>(argument_size + 48));
  return true;
}

// The second argument is true unless batches() holds, so connections of the non-batching variants
// always pass true.
tev_boolean finish_request(tev_Call call, tev_Message* msg, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  return t->tr_class->tc_end_message(t, !batches(call), msg, err);
}

tev_ReadHeaderResultCode read_header(tev_Call call, tev_cardinal* packet_type,
                                     tev_cardinal* serial_number, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  const tev_ReadHeaderResultCode begun = t->tr_class->tc_begin_message(t, true, err);
  // End of file and no data are ordinary outcomes: they go back to the caller as they are, with no
  // trace and no words read.
  if (begun == tev_ReadHeaderResult_EOF || begun == tev_ReadHeaderResult_NoData) return begun;
  if (begun == tev_ReadHeaderResult_Error) {
    TEV_TRACE(SUNRPC, "%s:  error %s on transport_begin_message (input)\n", "_sunrpc_ReadHeader",
              tev_GetErrorTypeDetails(err->type)->name);
    return begun;
  }
  _tev_Assert(begun == tev_ReadHeaderResult_Success, "_sunrpc_ReadHeader: begin_message result");
  // These two words open requests and replies alike. They are consumed here, so both interpreters
  // start at the third word of the message.
  if (!get_word(call, serial_number, err) || !get_word(call, packet_type, err)) {
    TEV_TRACE(SUNRPC, "%s:  error %s reading serialnumber or packetType\n", "_sunrpc_ReadHeader",
              tev_GetErrorTypeDetails(err->type)->name);
    return tev_ReadHeaderResult_Error;
  }
  return tev_ReadHeaderResult_Success;
}

// The buffered message is itself a transport, handed out as an opaque pointer. That pointer must
// end up in either resume_interp or abandon_delayed_interp, which cast it back; the second closes
// it without interpreting the message.
void* delay_interp(tev_Call call, tev_Error* err) {
  return _tev_BufferInputMessage(call->ca_transport, err);
}

void resume_interp(tev_Call call, void* saved) {
  message_steps::resume_parked(call, static_cast<tev_Transport>(saved));
}

tev_boolean abandon_delayed_interp(void* saved, tev_Error* err) {
  auto* t = static_cast<tev_Transport>(saved);
  return t->tr_class->tc_close(t, nullptr, err);
}

// A reply's verifier is a flavor word and a counted body. It is skipped whatever its flavor, since
// accept_stat comes right behind it.
bool drop_verifier(tev_Call call, tev_Error* err) {
  tev_cardinal flavor = 0;
  if (!get_word(call, &flavor, err)) return false;
  return drop_counted_body(call, err);
}

const char* accept_stat_name(tev_cardinal status) {
  static const char* const names[] = {"program unavailable", "program version mismatch",
                                      "procedure unavailable", "garbage arguments"};
  // Status 0 is success and has no name, so the table starts at 1: status 3 gives names[2],
  // "procedure unavailable". Anything above 4 is "unknown error".
  return status >= 1 && status <= 4 ? names[status - 1] : "unknown error";
}

tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index,
                                      tev_Error* err) {
  TEV_TRACE(SUNRPC, "_sunrpc_InterpretReply:  SN %lu\n", static_cast<unsigned long>(call->ca_SN));
  tev_cardinal reply_stat = 0, accept_stat = 0;
  if (!get_word(call, &reply_stat, err)) return tev_ProtocolException_KernelError;
  TEV_TRACE(SUNRPC, "_sunrpc_InterpretReply:  replyStatus is %lu\n",
            static_cast<unsigned long>(reply_stat));
  // A denied reply has a different layout from here on, so nothing more is read from it as
  // verifier or status.
  if (reply_stat == msg_denied) {
    TEV_TRACE(SUNRPC, "Sun RPC call %lu signals \"Message Rejected\".\n",
              static_cast<unsigned long>(call->ca_SN));
    return tev_ProtocolException_RequestRejected;
  }
  if (reply_stat != msg_accepted) return tev_ProtocolException_Unknown;
  if (!drop_verifier(call, err) || !get_word(call, &accept_stat, err))
    return tev_ProtocolException_KernelError;
  TEV_TRACE(SUNRPC, "_sunrpc_InterpretReply:  *real* replyStatus is %lu\n",
            static_cast<unsigned long>(accept_stat));
  if (accept_stat != 0) {
    TEV_TRACE(SUNRPC, "Sun RPC call %lu signals protocol error %lu (%s).\n",
              static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(accept_stat),
              accept_stat_name(accept_stat));
    // Statuses 1 to 4 are returned unchanged as the protocol exception, the counterpart of
    // begin_exception writing pe as the status. Status 5, for example, becomes
    // tev_ProtocolException_Unknown.
    return accept_stat <= 4 ? accept_stat : tev_ProtocolException_Unknown;
  }
  *exception_index = 0;
  // The index word is present only for methods that declare exceptions, matching begin_reply and
  // its exceptions_possible. If the two sides disagreed on this, the first word of the results
  // would be taken for an index. Index 0 means a normal return.
  if (call->ca_method->me_exceptionCount > 0 && !get_word(call, exception_index, err))
    return tev_ProtocolException_KernelError;
  return tev_ProtocolException_Success;
}

tev_boolean interpret_request(tev_Call call, tev_Error* err) {
  tev_cardinal rpc_version = 0, program = 0, version = 0, procedure = 0;
  if (!get_word(call, &rpc_version, err) || !get_word(call, &program, err) ||
      !get_word(call, &version, err) || !get_word(call, &procedure, err))
    return false;
  TEV_TRACE(SUNRPC, "%s  (call SN %lu) prognum 0x%lx (version %lu), method ID = %lu\n",
            "_sunrpc_InterpretRequest:", static_cast<unsigned long>(call->ca_SN),
            static_cast<unsigned long>(program), static_cast<unsigned long>(version),
            static_cast<unsigned long>(procedure));
  // Credentials lie between the procedure number and the arguments, so they are consumed before
  // the class is looked up; afterwards the transport stands at the first argument.
  if (!input_credentials(call, err)) return false;
  tev_Class type = nullptr;
  {
    // class_from_program_number needs tev_prmu held, and the entry is used under the same hold. An
    // entry may know its class only by id, in which case the class is resolved now.
    Locked held(tev_prmu);
    if (const ProgramNumber* info = class_from_program_number(program, version))
      type = info->type ? info->type : tev_FindClassFromID(info->unique_id);
  }
  // From here on, failures are reported through ca_pe with err clear. A failed read above returns
  // false with the reason in err instead, which keeps a broken message apart from a request for
  // something unknown.
  clear(err);
  if (!type) {
    TEV_TRACE(SUNRPC, "%s  (call %lu) %s 0x%lx, version %lu\n",
              "_sunrpc_InterpretRequest:", static_cast<unsigned long>(call->ca_SN),
              "Can't find tev_Class with pn", static_cast<unsigned long>(program),
              static_cast<unsigned long>(version));
    call->ca_pe = tev_ProtocolException_NoSuchClassAtServer;
    return false;
  }
  // The class is stored before the method lookup, so ca_introType is set even when the method
  // turns out to be unknown.
  call->ca_introType = type;
  call->ca_method = tev_FindMethodByID(type, procedure);
  if (!call->ca_method) {
    TEV_TRACE(SUNRPC, "%s  (call %lu) %s \"%s\" (pn 0x%lx) with methodID = %lu.\n",
              "_sunrpc_InterpretRequest:", static_cast<unsigned long>(call->ca_SN),
              "Can't find method on class", type->cl_name, static_cast<unsigned long>(program),
              static_cast<unsigned long>(procedure));
    call->ca_pe = tev_ProtocolException_NoSuchMethodOnClass;
    return false;
  }
  TEV_TRACE(SUNRPC, "_sunrpc_InterpretRequest:  returning TRUE\n");
  return true;
}

tev_boolean begin_reply(tev_Call call, tev_boolean exceptions_possible, tev_cardinal size,
                        tev_Error* err) {
  TEV_TRACE(PACKET, "%s %lu, argSize %lu, exceptions %s, trans %p.\n", "_sunrpc_BeginReply:  SN",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size),
            exceptions_possible ? "TRUE" : "FALSE", static_cast<void*>(call->ca_transport));
  if (!begin_output(call, err)) return false;
  // After the accepted status come an empty verifier (flavor 0, length 0) and accept_stat 0. That
  // makes 24 bytes, or 28 with the exception word: results of 100 bytes give a message of 124 or
  // 128.
  const tev_cardinal header[] = {call->ca_SN, msg_reply, msg_accepted, 0, 0, 0};
  if (!put_words(call, header, err)) return false;
  // Zero in the index word says that no exception was raised. It must be there whenever the method
  // can raise one, because interpret_reply then expects it.
  if (exceptions_possible && !put_word(call, 0, err)) return false;
  TEV_TRACE(PACKET, "_sunrpc_BeginReply:  started reply %lu (size %lu).\n",
            static_cast<unsigned long>(call->ca_SN),
            static_cast<unsigned long>(size + (exceptions_possible ? 28 : 24)));
  return true;
}

tev_boolean begin_exception(tev_Call call, tev_cardinal exception_index, tev_ProtocolException pe,
                            tev_cardinal size, tev_Error* err) {
  TEV_TRACE(PACKET, "%s: trans %p, SN %lu, size %lu, evalue %lu.\n",
            "_sunrpc_BeginException:  exception started to peer",
            static_cast<void*>(call->ca_transport), static_cast<unsigned long>(call->ca_SN),
            static_cast<unsigned long>(exception_index ? size + 28 : 24),
            static_cast<unsigned long>(exception_index ? exception_index : pe));
  if (!begin_output(call, err)) return false;
  // One word shorter than in begin_reply: the header stops after the empty verifier, because
  // accept_stat depends on the kind of exception.
  const tev_cardinal header[] = {call->ca_SN, msg_reply, msg_accepted, 0, 0};
  if (!put_words(call, header, err)) return false;
  // A declared exception travels as an accepted, successful call: accept_stat 0, then its nonzero
  // index, 28 bytes before the value. With index 0 the protocol exception itself becomes
  // accept_stat, ending a 24-byte header.
  if (exception_index) return put_word(call, 0, err) && put_word(call, exception_index, err);
  return put_word(call, pe, err);
}

// Counterpart of create_data_block: the block is made with new, so it must go through delete and
// not tev_free.
void free_data_block(void* data) {
  delete static_cast<ConnectionData*>(data);
}

// What the variants differ in.
struct Variant {
  const char* prefix;
  bool concurrent;
  bool batching;
};

template <const Variant& V>
char* form_protocol_handle(tev_Object object) {
  tev_cardinal program = 0, version = 0;
  if (!program_number_and_version(object->ob_class, &program, &version)) {
    tev_DebugPrintf("%s program#/version for class %s.\n",
                    "_sunrpc_FormProtocolHandle:  Can't figure", object->ob_class->cl_name);
    return nullptr;
  }
  // The batching variant with program 0x61A79 and version 1234 gives "bsunrpc_2_0x61a79_1234". The
  // longest result, prefix "bc" with 8 hex and 10 decimal digits, has 32 characters, so 64 bytes
  // are enough. The array is local, hence the heap copy returned.
  char text[64];
  std::snprintf(text, sizeof text, "%ssunrpc_2_0x%lx_%lu", V.prefix,
                static_cast<unsigned long>(program), static_cast<unsigned long>(version));
  return _tev_Strdup(text);
}

template <const Variant& V>
void* create_data_block(tev_Error* err) {
  // The non-throwing form of new lets a failed allocation be reported through err instead of as a
  // C++ exception.
  auto* data = new (std::nothrow) ConnectionData{V.batching};
  if (!data) return raise_no_memory(err, sizeof(ConnectionData));
  clear(err);
  return data;
}

// Sets the entries common to all variants; variant_record adds the three that differ. Some steps
// share a function: both ends of reading use end_input, and an exception is finished just as a
// reply is, since it is also a complete reply message.
void fill_common(tev_Protocol p) {
  p->pr_sizing_required = false;
  p->pr_free_data_block = free_data_block;
  p->pr_init_call = init_call;
  p->pr_start_request = start_request;
  p->pr_discard_output = discard_output;
  p->pr_finish_request = finish_request;
  p->pr_read_header = read_header;
  p->pr_delay_interp = delay_interp;
  p->pr_resume_interp = resume_interp;
  p->pr_abandon_delayed_interp = abandon_delayed_interp;
  p->pr_interpret_reply = interpret_reply;
  p->pr_discard_input = discard_input;
  p->pr_reply_read = end_input;
  p->pr_interpret_request = interpret_request;
  p->pr_request_read = end_input;
  p->pr_begin_sizing_reply = no_reply_header_size;
  p->pr_begin_reply = begin_reply;
  p->pr_finish_reply = finish_reply;
  p->pr_begin_sizing_exception = no_exception_header_size;
  p->pr_begin_exception = begin_exception;
  p->pr_finish_exception = finish_reply;
  p->pr_prefinish_call = nullptr;
  p->pr_finish_call = finish_call;
  fill_xdr_value_slots(p);
}

template <const Variant& V>
tev_Protocol variant_record() {
  // Each instantiation has its own record and flag, so each variant has one record at a fixed
  // address for the life of the program.
  static tev_Protocol_s record;
  static bool built = false;
  // Two threads may ask for the same variant at once: the lock makes one of them fill the record
  // and the other wait until it is complete.
  Locked held(tev_prmu);
  if (!built) {
    fill_common(&record);
    record.pr_concurrent_requests = V.concurrent;
    record.pr_form_protocol_handle = form_protocol_handle<V>;
    record.pr_create_data_block = create_data_block<V>;
    built = true;
  }
  return &record;
}

// These serve as reference template arguments, which need objects with static storage. The prefix
// becomes the front of the handle text.
constexpr Variant plain{"", false, false};
constexpr Variant batching{"b", false, true};
constexpr Variant concurrent{"c", true, false};
constexpr Variant batching_concurrent{"bc", true, true};

}  // namespace

const ProgramNumber* information_for_class(tev_Class type) {
  const ProgramNumber* info = numbers().of_class(type);
  if (!info) return nullptr;
  TEV_TRACE(SUNRPC, "%s \"%s:%s\", pnumber is 0x%lx, version is %lu.\n",
            "_sunrpc_SunRPCInformationForClass:  Class", type->cl_name, type->cl_uniqueId,
            static_cast<unsigned long>(info->program), static_cast<unsigned long>(info->version));
  return info;
}

// Takes the lock that information_for_class relies on and copies the numbers out before releasing
// it. On failure the two outputs are left untouched.
bool program_number_and_version(tev_Class type, tev_cardinal* program, tev_cardinal* version) {
  Locked held(tev_prmu);
  // A client calls through one class after another of the same: the last one found is kept,
  // under tev_prmu. Entries are never removed, so the pointer stays good.
  static tev_Class last_type = nullptr;
  static const ProgramNumber* last_info = nullptr;
  const ProgramNumber* info = type == last_type ? last_info : information_for_class(type);
  if (!info) {
    tev_DebugPrintf(
        "TEV: (GetSunRPCProgramNumberAndVersion):  Can't get program number information for "
        "class \"%s\".\n",
        type->cl_name);
    return false;
  }
  // The cache is updated only after a successful lookup, so a class without a number is looked up
  // again next time and does not displace the last good entry.
  last_type = type;
  last_info = info;
  *program = info->program;
  *version = info->version;
  return true;
}

const ProgramNumber* class_from_program_number(tev_cardinal program, tev_cardinal version) {
  // The number as sent is kept beside the mapped one, because find_for_request is given both.
  const tev_cardinal received = program;
  for (tev_cardinal old : old_programs) {
    if (program != old) continue;
    tev_DebugPrintf(
        "The specified Sun RPC program number of 0x%x indicates that you are communicating\nwith "
        "an old TEV client, pre-%s.  You should update that service to TEV %s.\n",
        program, version_text, version_text);
    // A request for 0x61A78 is looked up as 0x61A79. The default is not in the list of old
    // numbers, so the remaining rounds cannot match again and the message is printed at most once
    // per call.
    program = default_program;
  }
  return numbers().find_for_request(program, version, received, "_sunrpc_ClassFromProgramNumber",
                                    debug_bit::SUNRPC);
}

tev_Protocol plain_protocol() {
  return variant_record<plain>();
}
tev_Protocol batching_protocol() {
  return variant_record<batching>();
}
tev_Protocol concurrent_protocol() {
  return variant_record<concurrent>();
}
tev_Protocol batching_concurrent_protocol() {
  return variant_record<batching_concurrent>();
}

}  // namespace tevk::sunrpc
