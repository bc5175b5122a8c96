/* Wire protocols: the protocol record through which calls and marshalling reach a protocol, and
   the registry that maps a protocol name to the getter of its record. */
#ifndef TEVKERN_PROTOCOLS_H
#define TEVKERN_PROTOCOLS_H

#include "tevkern_base.h"
#include "tevkern_calls.h"
#include "tevkern_errors.h"
#include "tevkern_marshal.h"
#include "tevkern_objects.h"
#include "tevkern_transports.h"

TEV_BEGIN_DECLS

/* The three operations of one scalar value kind. */
#define TEV_PROTOCOL_SCALAR_SLOTS_(kind, type)                           \
  void (*pr_output_##kind)(tev_Call call, type value, tev_Error * err);  \
  void (*pr_input_##kind)(tev_Call call, type * value, tev_Error * err); \
  tev_cardinal (*pr_size_of_##kind)(tev_Call call, type value, tev_Error * err);

/* The operations of one counted kind: values, their length and a limit (0: unbounded). */
#define TEV_PROTOCOL_COUNTED_SLOTS_(kind, type)                                                    \
  void (*pr_output_##kind)(tev_Call call, const type* value, tev_cardinal length,                  \
                           tev_cardinal limit, tev_Error* err);                                    \
  void (*pr_input_##kind)(tev_Call call, type * *value, tev_cardinal * length, tev_cardinal limit, \
                          tev_Error * err);                                                        \
  tev_cardinal (*pr_size_of_##kind)(tev_Call call, const type* value, tev_cardinal length,         \
                                    tev_cardinal limit, tev_Error* err);

/* The operations of one fixed-length kind; input fills *buffer, allocating it when NULL. */
#define TEV_PROTOCOL_FIXED_SLOTS_(kind, type)                                                      \
  void (*pr_output_##kind)(tev_Call call, const type* value, tev_cardinal length, tev_Error* err); \
  void (*pr_input_##kind)(tev_Call call, type * *buffer, tev_cardinal length, tev_Error * err);    \
  tev_cardinal (*pr_size_of_##kind)(tev_Call call, const type* value, tev_cardinal length,         \
                                    tev_Error* err);

/* Every slot of the record takes a word, the two flags too. */
#ifdef __cplusplus
#define TEV_PROTOCOL_WORD_ alignas(void*)
#else
#define TEV_PROTOCOL_WORD_ _Alignas(void*)
#endif

/* A protocol's record of 110 words: two flags, 24 message operations, three operations for
   each of the 22 value kinds, and 18 for the constructed kinds. The kernel owns the records
   and never frees them. Unless noted, an operation answers TRUE on success and fills err
   otherwise. */
typedef struct _tev_Protocol_s {
  TEV_PROTOCOL_WORD_ tev_boolean pr_concurrent_requests;
  TEV_PROTOCOL_WORD_ tev_boolean pr_sizing_required;

  char* (*pr_form_protocol_handle)(tev_Object object); /* caller frees; NULL: none */
  void* (*pr_create_data_block)(tev_Error* err);
  void (*pr_free_data_block)(void* data);
  tev_boolean (*pr_init_call)(tev_Call call, tev_Error* err);
  tev_boolean (*pr_start_request)(tev_Call call, tev_cardinal argument_size, tev_Error* err);
  tev_boolean (*pr_discard_output)(tev_Call call, tev_Error* err);
  tev_boolean (*pr_finish_request)(tev_Call call, tev_Message* msg, tev_Error* err);
  tev_ReadHeaderResultCode (*pr_read_header)(tev_Call call, tev_cardinal* packet_type,
                                             tev_cardinal* serial_number, tev_Error* err);
  void* (*pr_delay_interp)(tev_Call call, tev_Error* err);
  void (*pr_resume_interp)(tev_Call call, void* saved);
  tev_boolean (*pr_abandon_delayed_interp)(void* saved, tev_Error* err);
  tev_ProtocolException (*pr_interpret_reply)(tev_Call call, tev_cardinal* exception_index,
                                              tev_Error* err);
  tev_boolean (*pr_discard_input)(tev_Call call, tev_Error* err);
  tev_boolean (*pr_reply_read)(tev_Call call, tev_Error* err);
  tev_boolean (*pr_interpret_request)(tev_Call call, tev_Error* err);
  tev_boolean (*pr_request_read)(tev_Call call, tev_Error* err);
  tev_cardinal (*pr_begin_sizing_reply)(tev_Call call, tev_boolean exceptions_possible,
                                        tev_Error* err);
  tev_boolean (*pr_begin_reply)(tev_Call call, tev_boolean exceptions_possible,
                                tev_cardinal argument_size, tev_Error* err);
  tev_boolean (*pr_finish_reply)(tev_Call call, tev_Error* err);
  tev_cardinal (*pr_begin_sizing_exception)(tev_Call call, tev_cardinal exception_index,
                                            tev_ProtocolException pe, tev_Error* err);
  tev_boolean (*pr_begin_exception)(tev_Call call, tev_cardinal exception_index,
                                    tev_ProtocolException pe, tev_cardinal argument_size,
                                    tev_Error* err);
  tev_boolean (*pr_finish_exception)(tev_Call call, tev_Error* err);
  tev_boolean (*pr_prefinish_call)(tev_Call call, tev_Error* err); /* may be NULL */
  tev_boolean (*pr_finish_call)(tev_Call call, tev_Error* err);

  TEV_PROTOCOL_SCALAR_SLOTS_(optional, tev_boolean)
  TEV_PROTOCOL_SCALAR_SLOTS_(integer, tev_integer)
  TEV_PROTOCOL_SCALAR_SLOTS_(cardinal, tev_cardinal)
  TEV_PROTOCOL_SCALAR_SLOTS_(short_integer, tev_shortinteger)
  TEV_PROTOCOL_SCALAR_SLOTS_(short_cardinal, tev_shortcardinal)
  TEV_PROTOCOL_SCALAR_SLOTS_(real, tev_real)
  TEV_PROTOCOL_SCALAR_SLOTS_(short_real, tev_shortreal)
  TEV_PROTOCOL_SCALAR_SLOTS_(long_integer, tev_longinteger)
  TEV_PROTOCOL_SCALAR_SLOTS_(long_cardinal, tev_longcardinal)
  TEV_PROTOCOL_SCALAR_SLOTS_(long_real, tev_longreal)
  TEV_PROTOCOL_SCALAR_SLOTS_(byte, tev_byte)
  TEV_PROTOCOL_SCALAR_SLOTS_(boolean, tev_boolean)
  TEV_PROTOCOL_SCALAR_SLOTS_(character, tev_character)
  TEV_PROTOCOL_SCALAR_SLOTS_(short_character, tev_shortcharacter)
  TEV_PROTOCOL_SCALAR_SLOTS_(enum, tev_shortcardinal)
  TEV_PROTOCOL_COUNTED_SLOTS_(string, char)
  TEV_PROTOCOL_FIXED_SLOTS_(string_vec, char)
  TEV_PROTOCOL_COUNTED_SLOTS_(wstring, tev_character)
  TEV_PROTOCOL_FIXED_SLOTS_(wstring_vec, tev_character)
  TEV_PROTOCOL_FIXED_SLOTS_(opaque, tev_byte)
  TEV_PROTOCOL_COUNTED_SLOTS_(bytes, tev_byte)

  /* Object references: with the discriminator, a server hash and the instance handle; else
     the string binding handle. Output exits the object's server; input leaves the found
     object's server entered. */
  void (*pr_output_object_id)(tev_Call call, tev_Object object, tev_boolean discriminator,
                              tev_Class static_type, tev_Error* err);
  void (*pr_input_object_id)(tev_Call call, tev_Object* object, tev_boolean discriminator,
                             tev_Class static_type, tev_Error* err);
  tev_cardinal (*pr_size_of_object_id)(tev_Call call, tev_Object object, tev_boolean discriminator,
                                       tev_Class static_type, tev_Error* err);

  void (*pr_output_sequence)(tev_Call call, tev_cardinal length, tev_cardinal limit,
                             tev_Error* err);
  void (*pr_output_sequence_mark)(tev_Call call, tev_cardinal extent, tev_Error* err);
  void (*pr_input_sequence)(tev_Call call, tev_cardinal* length, tev_cardinal limit,
                            tev_Error* err);
  void (*pr_input_sequence_mark)(tev_Call call, tev_cardinal extent, tev_Error* err);
  void (*pr_end_sequence)(tev_Call call, tev_Error* err);
  tev_cardinal (*pr_size_of_sequence)(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                      tev_Error* err);
  void (*pr_output_array)(tev_Call call, tev_cardinal length, tev_Error* err);
  void (*pr_input_array)(tev_Call call, tev_Error* err);
  void (*pr_end_array)(tev_Call call, tev_Error* err);
  tev_cardinal (*pr_size_of_array)(tev_Call call, tev_cardinal length, tev_Error* err);
  void (*pr_output_record)(tev_Call call, tev_Error* err);
  void (*pr_input_record)(tev_Call call, tev_Error* err);
  void (*pr_end_record)(tev_Call call, tev_Error* err);
  tev_cardinal (*pr_size_of_record)(tev_Call call, tev_Error* err);
  void (*pr_output_union)(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                          tev_Error* err);
  void (*pr_input_union)(tev_Call call, tev_cardinal* discriminant, tev_cardinal size,
                         tev_Error* err);
  void (*pr_end_union)(tev_Call call, tev_Error* err);
  tev_cardinal (*pr_size_of_union)(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                                   tev_Error* err);
} tev_Protocol_s, *tev_Protocol;

#undef TEV_PROTOCOL_WORD_
#undef TEV_PROTOCOL_SCALAR_SLOTS_
#undef TEV_PROTOCOL_COUNTED_SLOTS_
#undef TEV_PROTOCOL_FIXED_SLOTS_

/* Returns a protocol's record. */
typedef tev_Protocol (*tev_ProtocolGetter)(void);

/* Adds a getter under name (kept, not copied), returning the outcome: a name already there
   fails with ProtocolAlreadyRegistered unless override replaces its getter; a full table of 10
   fails with MaxCountExceeded. Register before protocols are used. */
TEV_EXPORT tev_Error tev_RegisterProtocol(const char* name, tev_ProtocolGetter getter,
                                          tev_boolean override_p);

TEV_END_DECLS

#endif
