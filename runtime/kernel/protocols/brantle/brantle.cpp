// The brantle protocol record: message headers, class numbering and the reading of requests
// and replies. Values are in brantle_values.cpp.

#include "brantle.hh"

#include <cstdio>
#include <cstring>
#include <new>

#include "connection.hh"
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
#include "value_slots.hh"

namespace tevk::brantle {
namespace {

enum : tev_cardinal {
  packet_request = 0,
  packet_protocol_exception = 1,
  packet_reply = 2,
  packet_user_exception = 3
};

// ---- program numbers of classes, guarded by tev_prmu

// The numbers of a singleton's "brantle_<program>_<version>"; false when the text names none.
bool parse_singleton(const char* pinfo, tev_cardinal* program, tev_cardinal* version) {
  const char* end = pinfo + 8;
  const long p = _tev_ParseInteger(end, &end);
  if (p == 0 || *end != '_') return false;
  const long v = _tev_ParseInteger(end + 1, &end);
  // Only 16 bits of the version travel: a larger one would name another class.
  if (v == 0 || v > 0xFFFF || v < 0) return false;
  *program = static_cast<tev_cardinal>(p);
  *version = static_cast<tev_cardinal>(v);
  return true;
}

// A class stubbed for another protocol takes no brantle numbers; one without a singleton takes
// them from the CRC of its id.
bool number_class(tev_Class type, ProgramNumber* number) {
  if (const char* pinfo = type->cl_singleton) {
    if (std::strncmp(pinfo, "brantle_", 8) != 0) return false;
    if (!parse_singleton(pinfo, &number->program, &number->version)) {
      tev_DebugPrintf(
          "(TEV:brantle)  Couldn't determine Brantle program number for TEV class \"%s\", given "
          "native Brantle info \"%s\".\n",
          type->cl_name, pinfo);
      return false;
    }
    return true;
  }
  const tev_cardinal c = _tev_CRC32(type->cl_uniqueId, std::strlen(type->cl_uniqueId));
  number->program = (c >> 16) | 0x110000;
  number->version = c & 0xFFFF;
  return true;
}

ProgramNumbers& numbers() {
  static auto* table = new ProgramNumbers(number_class, "Brantle AddToTable RegistryHashTable",
                                          "Brantle AddToTable ProgramNumberHashTable");
  return *table;  // lives as long as the classes it names
}

// ---- header fields

// Header fields are 16 bits; their writers are given only values that fit.
bool put_short(tev_Call call, tev_cardinal value, tev_Error* err) {
  _tev_Assert(value < 0x10000, "brantle_OutputCardShouldBeShort");
  return wire::put_number<BigEndian>(call->ca_transport, static_cast<uint16_t>(value), err);
}

bool get_short(tev_Call call, tev_cardinal* value, tev_Error* err) {
  uint16_t received = 0;
  if (!wire::get_number<BigEndian>(call->ca_transport, &received, err)) return false;
  *value = received;
  return true;
}

const char* packet_name(tev_cardinal type) {
  switch (type) {
    case packet_request:
      return "request";
    case packet_protocol_exception:
    case packet_user_exception:
      return "exception";
    case packet_reply:
      return "reply";
    default:
      return "unknown type";
  }
}

// The wire codes of protocol exceptions, as the reader expects them.
tev_cardinal wire_code(tev_ProtocolException pe) {
  switch (pe) {
    case tev_ProtocolException_NoSuchClassAtServer:
      return 0;
    case tev_ProtocolException_ClassVersionMismatch:
      return 1;
    case tev_ProtocolException_NoSuchMethodOnClass:
      return 2;
    case tev_ProtocolException_GarbageArguments:
      return 3;
    default:
      return 4;
  }
}

// ---- message slots

char* form_protocol_handle(tev_Object object) {
  tev_cardinal program = 0, version = 0;
  {
    Locked held(tev_prmu);
    const ProgramNumber* info = information_for_class(object->ob_class);
    if (!info) {
      tev_DebugPrintf("%s program#/version for class %s.\n",
                      "_brantle_FormProtocolHandle:  Can't figure", object->ob_class->cl_name);
      return nullptr;
    }
    program = info->program;
    version = info->version;
  }
  char text[64];
  std::snprintf(text, sizeof text, "brantle_0x%lx_%ld", static_cast<unsigned long>(program),
                static_cast<long>(version));
  return _tev_Strdup(text);
}

void* create_data_block(tev_Error* err) {
  clear(err);
  return nullptr;
}

void free_data_block(void*) {}

tev_boolean start_request(tev_Call call, tev_cardinal argument_size, tev_Error* err) {
  TEV_TRACE(
      BRANTLE,
      "_brantle_StartRequest:  call %p (sn %lu), argSize %lu, class %s (%s), method %s (%ld)\n",
      static_cast<void*>(call), static_cast<unsigned long>(call->ca_SN),
      static_cast<unsigned long>(argument_size), call->ca_introType->cl_name,
      call->ca_introType->cl_uniqueId, call->ca_method->me_name,
      static_cast<long>(call->ca_method->me_id));
  tev_cardinal program = 0, version = 0;
  {
    Locked held(tev_prmu);
    const ProgramNumber* info = information_for_class(call->ca_introType);
    if (info) {
      program = info->program;
      version = info->version;
    }
  }
  if (program == 0) {
    tev_DebugPrintf(
        "_brantle_StartRequest:  Can't determine program-number/version of class \"%s\" on call "
        "%p.\n",
        call->ca_introType->cl_name, static_cast<void*>(call));
    return raise(err, no_implement::no_program_number);
  }
  TEV_TRACE(BRANTLE, "_brantle_StartRequest:  pnum/vers 0x%lx/%ld\n",
            static_cast<unsigned long>(program), static_cast<long>(version));
  if (!message_steps::begin_output(call, err)) return false;
  // Serial numbers travel as their low 16 bits, and replies are matched on those.
  if (!put_short(call, packet_request, err) || !put_short(call, call->ca_SN & 0xFFFF, err) ||
      !wire::put_number<BigEndian>(call->ca_transport, program, err) ||
      !put_short(call, version, err) || !put_short(call, call->ca_method->me_id & 0xFFFF, err))
    return false;
  TEV_TRACE(BRANTLE, "_brantle_StartRequest:  request %lu begun (size %lu).\n",
            static_cast<unsigned long>(call->ca_SN),
            static_cast<unsigned long>(argument_size + 12));
  return true;
}

tev_boolean finish_request(tev_Call call, tev_Message* msg, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  return t->tr_class->tc_end_message(t, true, msg, err);
}

tev_ReadHeaderResultCode read_header(tev_Call call, tev_cardinal* packet_type,
                                     tev_cardinal* serial_number, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  const tev_ReadHeaderResultCode begun = t->tr_class->tc_begin_message(t, true, err);
  if (begun == tev_ReadHeaderResult_EOF || begun == tev_ReadHeaderResult_NoData) return begun;
  if (begun == tev_ReadHeaderResult_Error) {
    TEV_TRACE(BRANTLE, "brantle:  error %s on transport_begin_message (input)\n",
              tev_GetErrorTypeDetails(err->type)->name);
    return begun;
  }
  _tev_Assert(begun == tev_ReadHeaderResult_Success, "brantle_ReadHeader: transport_begin_message");
  tev_cardinal type = 0, sn = 0;
  if (!get_short(call, &type, err) || !get_short(call, &sn, err)) {
    TEV_TRACE(BRANTLE, "brantle:  error %s reading header.\n",
              tev_GetErrorTypeDetails(err->type)->name);
    return tev_ReadHeaderResult_Error;
  }
  if (tracing(debug_bit::BRANTLE | debug_bit::INCOMING))
    trace("brantle:  read header with SN %lu, type %lu (%s).\n", static_cast<unsigned long>(sn),
          static_cast<unsigned long>(type), packet_name(type));
  call->ca_prType = type;
  *packet_type = type != packet_request;
  // A reply names its call by the low 16 bits; the rest is the waiting call's own, so that a
  // connection goes on past its 65,535th call.
  *serial_number = type == packet_request ? sn : ((call->ca_SN & ~tev_cardinal{0xFFFF}) | sn);
  return tev_ReadHeaderResult_Success;
}

struct SavedInput {
  tev_Transport transport;
  tev_cardinal packet_type;
};

void* delay_interp(tev_Call call, tev_Error* err) {
  auto* saved = new (std::nothrow) SavedInput{nullptr, call->ca_prType};
  if (!saved) return raise_no_memory(err, sizeof(SavedInput));
  saved->transport = _tev_BufferInputMessage(call->ca_transport, err);
  if (!saved->transport) {
    delete saved;
    return nullptr;
  }
  return saved;
}

void resume_interp(tev_Call call, void* rock) {
  auto* saved = static_cast<SavedInput*>(rock);
  message_steps::resume_parked(call, saved->transport);
  call->ca_prType = saved->packet_type;
  // The transport now belongs to the call, which closes it when it finishes.
  delete saved;
}

tev_boolean abandon_delayed_interp(void* rock, tev_Error* err) {
  auto* saved = static_cast<SavedInput*>(rock);
  tev_integer fds = 0;
  const bool closed = saved->transport->tr_class->tc_close(saved->transport, &fds, err);
  _tev_Assert(fds == 0, "brantle AbandonDelayedInterp");
  delete saved;
  return closed;
}

tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index,
                                      tev_Error* err) {
  TEV_TRACE(BRANTLE, "brantle:InterpretReply:  SN %lu, replyStatus is %u\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned>(call->ca_prType));
  *exception_index = 0;
  switch (call->ca_prType) {
    case packet_reply:
      return tev_ProtocolException_Success;
    case packet_user_exception:
      return get_short(call, exception_index, err) ? tev_ProtocolException_Success
                                                   : tev_ProtocolException_KernelError;
    case packet_protocol_exception:
      break;
    default:
      return tev_ProtocolException_Unknown;
  }
  tev_cardinal code = 0;
  if (!get_short(call, &code, err)) return tev_ProtocolException_KernelError;
  switch (code) {
    case 0:
      return tev_ProtocolException_NoSuchClassAtServer;
    case 1: {
      tev_cardinal lowest = 0, highest = 0;
      if (!get_short(call, &lowest, err) || !get_short(call, &highest, err))
        return tev_ProtocolException_KernelError;
      return tev_ProtocolException_ClassVersionMismatch;
    }
    case 2:
      return tev_ProtocolException_NoSuchMethodOnClass;
    case 3:
      return tev_ProtocolException_GarbageArguments;
    default:
      return tev_ProtocolException_Unknown;
  }
}

tev_boolean interpret_request(tev_Call call, tev_Error* err) {
  tev_cardinal program = 0, version = 0, method_id = 0;
  if (!wire::get_number<BigEndian>(call->ca_transport, &program, err) ||
      !get_short(call, &version, err) || !get_short(call, &method_id, err))
    return false;
  const bool traced = tracing(debug_bit::BRANTLE | debug_bit::INCOMING);
  if (traced)
    trace(
        "brantle:InterpretRequest:  (call SN %lu) class ID = 0x%lx (version %u), method ID = %u\n",
        static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(program),
        static_cast<unsigned>(version), static_cast<unsigned>(method_id));
  tev_Class type = nullptr;
  {
    Locked held(tev_prmu);
    if (const ProgramNumber* info = class_from_program_number(program, version)) type = info->type;
  }
  clear(err);
  call->ca_introType = type;
  if (!type) {
    if (traced)
      trace(
          "_brantle_InterpretRequest:  (call %lu) Can't find tev_Class with pn 0x%lx, version %u\n",
          static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(program),
          static_cast<unsigned>(version));
    call->ca_pe = tev_ProtocolException_NoSuchClassAtServer;
    return false;
  }
  if (traced)
    trace("_brantle_InterpretRequest:  (call SN %lu) intro_type is %s\n",
          static_cast<unsigned long>(call->ca_SN), type->cl_name);
  call->ca_method = tev_FindMethodByID(type, method_id);
  if (traced)
    trace("_brantle_InterpretRequest:  record for method %d is %p (%s).\n",
          static_cast<int>(method_id), static_cast<void*>(call->ca_method),
          call->ca_method ? call->ca_method->me_name : "(null)");
  if (!call->ca_method) {
    if (traced)
      trace(
          "_brantle_InterpretRequest:  (call %lu) Can't find method on class 0x%lx with methodID = "
          "%u.\n",
          static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(program),
          static_cast<unsigned>(method_id));
    call->ca_pe = tev_ProtocolException_NoSuchMethodOnClass;
    return false;
  }
  if (traced) trace("_brantle_InterpretRequest:  returning TRUE\n");
  return true;
}

tev_boolean begin_reply(tev_Call call, tev_boolean exceptions_possible, tev_cardinal size,
                        tev_Error* err) {
  TEV_TRACE(PACKET, "brantle:BeginReply:  SN %lu, argSize %lu, exceptions %s, trans %p.\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size),
            exceptions_possible ? "TRUE" : "FALSE", static_cast<void*>(call->ca_transport));
  if (!message_steps::begin_output(call, err)) return false;
  if (!put_short(call, packet_reply, err) || !put_short(call, call->ca_SN & 0xFFFF, err))
    return false;
  TEV_TRACE(PACKET, "_brantle_BeginReply:  started reply %lu (size %lu).\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size + 4));
  return true;
}

tev_boolean begin_exception(tev_Call call, tev_cardinal exception_index, tev_ProtocolException pe,
                            tev_cardinal size, tev_Error* err) {
  if (tracing(debug_bit::PACKET)) {
    const char* peer = call->ca_connection && call->ca_connection->co_port
                           ? static_cast<const char*>(call->ca_connection->co_peerinfo)
                           : "";
    trace("brantle:BeginException:  exception started to peer %s:  SN %lu, size %lu, evalue %lu.\n",
          peer, static_cast<unsigned long>(call->ca_SN),
          static_cast<unsigned long>(exception_index ? size + 6 : 6),
          static_cast<unsigned long>(exception_index ? exception_index : wire_code(pe)));
  }
  if (!message_steps::begin_output(call, err)) return false;
  const tev_cardinal sn = call->ca_SN & 0xFFFF;
  if (exception_index)
    return put_short(call, packet_user_exception, err) && put_short(call, sn, err) &&
           put_short(call, exception_index & 0xFFFF, err);
  const tev_cardinal code = wire_code(pe);
  if (!put_short(call, packet_protocol_exception, err) || !put_short(call, sn, err) ||
      !put_short(call, code, err))
    return false;
  // The reader takes a version mismatch with the bounds of the versions served; this server
  // keeps one version a class, which it does not know here.
  if (code != 1) return true;
  const tev_cardinal bounds[] = {0, 0};
  for (tev_cardinal bound : bounds)
    if (!put_short(call, bound, err)) return false;
  return true;
}

void fill_record(tev_Protocol p) {
  p->pr_concurrent_requests = false;
  p->pr_sizing_required = false;
  p->pr_form_protocol_handle = form_protocol_handle;
  p->pr_create_data_block = create_data_block;
  p->pr_free_data_block = free_data_block;
  p->pr_init_call = message_steps::init_call;
  p->pr_start_request = start_request;
  p->pr_discard_output = message_steps::discard_output;
  p->pr_finish_request = finish_request;
  p->pr_read_header = read_header;
  p->pr_delay_interp = delay_interp;
  p->pr_resume_interp = resume_interp;
  p->pr_abandon_delayed_interp = abandon_delayed_interp;
  p->pr_interpret_reply = interpret_reply;
  p->pr_discard_input = message_steps::discard_input;
  p->pr_reply_read = message_steps::end_input;
  p->pr_interpret_request = interpret_request;
  p->pr_request_read = message_steps::end_input;
  p->pr_begin_sizing_reply = message_steps::no_reply_header_size;
  p->pr_begin_reply = begin_reply;
  p->pr_finish_reply = message_steps::finish_reply;
  p->pr_begin_sizing_exception = message_steps::no_exception_header_size;
  p->pr_begin_exception = begin_exception;
  p->pr_finish_exception = message_steps::finish_reply;
  p->pr_prefinish_call = nullptr;
  p->pr_finish_call = [](tev_Call call, tev_Error* err) -> tev_boolean {
    return message_steps::close_parked(call, "brantle FinishCall", err);
  };
  fill_brantle_value_slots(p);
}

}  // namespace

const ProgramNumber* information_for_class(tev_Class type) {
  const ProgramNumber* info = numbers().of_class(type);
  if (!info) return nullptr;
  TEV_TRACE(BRANTLE, "%s \"%s:%s\", pnumber is 0x%lx, version is %lu.\n",
            "_brantle_BrantleInformationForClass:  Class", type->cl_name, type->cl_uniqueId,
            static_cast<unsigned long>(info->program), static_cast<unsigned long>(info->version));
  return info;
}

const ProgramNumber* class_from_program_number(tev_cardinal program, tev_cardinal version) {
  return numbers().find_for_request(program, version, program, "_brantle_ClassFromProgramNumber",
                                    debug_bit::BRANTLE);
}

tev_Protocol protocol() {
  static tev_Protocol_s record;
  static bool built = false;
  Locked held(tev_prmu);
  if (!built) {
    fill_record(&record);
    built = true;
  }
  return &record;
}

}  // namespace tevk::brantle
