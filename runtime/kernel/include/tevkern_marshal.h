/* Marshalling: how stubs and runtimes size, write and read every value of a call. Each function
   passes its value to the slot of its kind in the protocol of the call's connection. Output and
   Input report through err; SizeOf answers the bytes a value takes (0 unless the protocol needs
   sizing); End answers TRUE when no error. A call without a connection is bad_param minor 0. */
#ifndef TEVKERN_MARSHAL_H
#define TEVKERN_MARSHAL_H

#include "tevkern_base.h"
#include "tevkern_errors.h"
#include "tevkern_objects.h"

TEV_BEGIN_DECLS

typedef uint16_t tev_character;  /* a 16-bit character */
typedef char tev_shortcharacter; /* an 8-bit character */
typedef tev_byte* tev_opaque;    /* a fixed-length byte array */
typedef tev_byte* tev_bytes;     /* a counted byte sequence */

#define TEV_MARSHAL_SCALAR_(Kind, type)                                        \
  TEV_EXPORT void tev_Output##Kind(tev_Call call, type value, tev_Error* err); \
  TEV_EXPORT void tev_Input##Kind(tev_Call call, type* value, tev_Error* err); \
  TEV_EXPORT tev_cardinal tev_SizeOf##Kind(tev_Call call, type value, tev_Error* err);

TEV_MARSHAL_SCALAR_(Optional, tev_boolean)
TEV_MARSHAL_SCALAR_(Integer, tev_integer)
TEV_MARSHAL_SCALAR_(Cardinal, tev_cardinal)
TEV_MARSHAL_SCALAR_(ShortInteger, tev_shortinteger)
TEV_MARSHAL_SCALAR_(ShortCardinal, tev_shortcardinal)
TEV_MARSHAL_SCALAR_(Real, tev_real)
TEV_MARSHAL_SCALAR_(ShortReal, tev_shortreal)
TEV_MARSHAL_SCALAR_(LongInteger, tev_longinteger)
TEV_MARSHAL_SCALAR_(LongCardinal, tev_longcardinal)
TEV_MARSHAL_SCALAR_(LongReal, tev_longreal)
TEV_MARSHAL_SCALAR_(Byte, tev_byte)
TEV_MARSHAL_SCALAR_(Boolean, tev_boolean)
TEV_MARSHAL_SCALAR_(Character, tev_character)
TEV_MARSHAL_SCALAR_(ShortCharacter, tev_shortcharacter)
TEV_MARSHAL_SCALAR_(Enum, tev_shortcardinal)
#undef TEV_MARSHAL_SCALAR_

/* 8-bit strings: length characters, a limit (0: unbounded) that the length may not pass.
   Input allocates the string (NUL after it), which the caller frees. */
TEV_EXPORT void tev_OutputString(tev_Call call, const char* s, tev_cardinal length,
                                 tev_cardinal limit, tev_Error* err);
TEV_EXPORT void tev_InputString(tev_Call call, char** s, tev_cardinal* length, tev_cardinal limit,
                                tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfString(tev_Call call, const char* s, tev_cardinal length,
                                         tev_cardinal limit, tev_Error* err);

/* Fixed-length character arrays; input reads into *buffer, allocating it when NULL. */
TEV_EXPORT void tev_OutputStringVec(tev_Call call, const char* s, tev_cardinal length,
                                    tev_Error* err);
TEV_EXPORT void tev_InputStringVec(tev_Call call, tev_string* buffer, tev_cardinal length,
                                   tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfStringVec(tev_Call call, const char* s, tev_cardinal length,
                                            tev_Error* err);

/* 16-bit strings, counted in characters. */
TEV_EXPORT void tev_OutputWString(tev_Call call, const tev_character* s, tev_cardinal length,
                                  tev_cardinal limit, tev_Error* err);
TEV_EXPORT void tev_InputWString(tev_Call call, tev_character** s, tev_cardinal* length,
                                 tev_cardinal limit, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfWString(tev_Call call, const tev_character* s,
                                          tev_cardinal length, tev_cardinal limit, tev_Error* err);
TEV_EXPORT void tev_OutputWStringVec(tev_Call call, const tev_character* s, tev_cardinal length,
                                     tev_Error* err);
TEV_EXPORT void tev_InputWStringVec(tev_Call call, tev_character** buffer, tev_cardinal length,
                                    tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfWStringVec(tev_Call call, const tev_character* s,
                                             tev_cardinal length, tev_Error* err);

/* Fixed-length byte arrays; input reads into *buffer, allocating it when NULL. */
TEV_EXPORT void tev_OutputOpaque(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                                 tev_Error* err);
TEV_EXPORT void tev_InputOpaque(tev_Call call, tev_opaque* buffer, tev_cardinal length,
                                tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfOpaque(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                                         tev_Error* err);

/* Counted byte sequences; input allocates them (NULL for none), and the caller frees them. */
TEV_EXPORT void tev_OutputBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                                tev_cardinal limit, tev_Error* err);
TEV_EXPORT void tev_InputBytes(tev_Call call, tev_bytes* bytes, tev_cardinal* length,
                               tev_cardinal limit, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                                        tev_cardinal limit, tev_Error* err);

/* Object references. With the discriminator the object must belong to the call's server (the
   request's own object); without it, any object travels as its binding handle, NIL as "" for an
   optional static type. Output is entered with the object's server entered and always exits it;
   a successful input leaves the object's server entered for the caller, and a reference that
   names nothing here fails with inv_objref. */
TEV_EXPORT void tev_OutputObjectID(tev_Call call, tev_Object object, tev_boolean discriminator,
                                   tev_Class static_type, tev_Error* err);
TEV_EXPORT void tev_InputObjectID(tev_Call call, tev_Object* object, tev_boolean discriminator,
                                  tev_Class static_type, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfObjectID(tev_Call call, tev_Object object,
                                           tev_boolean discriminator, tev_Class static_type,
                                           tev_Error* err);

/* Constructed values: a header, the elements through the functions above, then End. */
TEV_EXPORT void tev_OutputSequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                   tev_Error* err);
TEV_EXPORT void tev_OutputSequenceMark(tev_Call call, tev_cardinal extent, tev_Error* err);
TEV_EXPORT void tev_InputSequence(tev_Call call, tev_cardinal* length, tev_cardinal limit,
                                  tev_Error* err);
TEV_EXPORT void tev_InputSequenceMark(tev_Call call, tev_cardinal extent, tev_Error* err);
TEV_EXPORT tev_boolean tev_EndSequence(tev_Call call, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfSequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                           tev_Error* err);
TEV_EXPORT void tev_OutputArray(tev_Call call, tev_cardinal length, tev_Error* err);
TEV_EXPORT void tev_InputArray(tev_Call call, tev_Error* err);
TEV_EXPORT tev_boolean tev_EndArray(tev_Call call, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfArray(tev_Call call, tev_cardinal length, tev_Error* err);
TEV_EXPORT void tev_OutputRecord(tev_Call call, tev_Error* err);
TEV_EXPORT void tev_InputRecord(tev_Call call, tev_Error* err);
TEV_EXPORT tev_boolean tev_EndRecord(tev_Call call, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfRecord(tev_Call call, tev_Error* err);
TEV_EXPORT void tev_OutputUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                                tev_Error* err);
TEV_EXPORT void tev_InputUnion(tev_Call call, tev_cardinal* discriminant, tev_cardinal size,
                               tev_Error* err);
TEV_EXPORT tev_boolean tev_EndUnion(tev_Call call, tev_Error* err);
TEV_EXPORT tev_cardinal tev_SizeOfUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                                        tev_Error* err);

TEV_END_DECLS

#endif
