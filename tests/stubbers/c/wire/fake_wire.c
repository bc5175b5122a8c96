/* A wire in memory for the marshalling functions of generated code: every value is written as
 * its bytes, and reading stops with a marshal error at a cut that the test chooses, as a message
 * cut short would. The few runtime helpers the common file calls are here too. */
#include <stdlib.h>
#include <string.h>

#include "fake_wire.h"
#include "tevchdrs.h"

/* The call handle that the generated code passes around is, here, a wire in disguise. */
typedef struct FakeCall {
  /* Borrowed from whoever called fake_wire_call; nothing here frees it. */
  FakeWire* wire;
} FakeCall;

/* Valid only for handles made by fake_wire_call, since the cast is not checked. */
static FakeWire* wire_of(tev_Call call) {
  return ((FakeCall*)(void*)call)->wire;
}

/* Appends all n bytes or none: with 65534 bytes written, a value of 4 is refused and length stays
   as it was. */
static int put(tev_Call call, const void* bytes, size_t n) {
  FakeWire* w = wire_of(call);
  if (w->length + n > sizeof w->bytes) return 0;
  /* The data may be NULL when n is 0, as it is for tev_OutputSequence, and memcpy must not be
     given NULL even for no bytes. */
  if (n != 0) memcpy(w->bytes + w->length, bytes, n);
  w->length += n;
  return 1;
}

/* Reads all n bytes or none. On failure err is set, and both the destination and the position are
   left alone, which callers rely on when they preset a value. */
static int get(tev_Call call, void* bytes, size_t n, tev_Error* err) {
  FakeWire* w = wire_of(call);
  /* The cut can fall inside a value: with position 4, cut 5 and n 4, the end would be 8, so the
     read fails. A cut of SIZE_MAX leaves the written length as the only bound. */
  if (w->position + n > w->cut || w->position + n > w->length) {
    (void)TEV_ERR_CONS1(marshal, err, minor, 1, 0);
    return 0;
  }
  if (n != 0) memcpy(bytes, w->bytes + w->position, n);
  w->position += n;
  return 1;
}

/* Defines the output, input and size functions of one scalar kind. The wire holds the value's
   bytes as they lie in memory, with no padding or change of byte order, so the size is simply
   sizeof. */
#define SCALAR(Kind, type)                                                   \
  void tev_Output##Kind(tev_Call call, type value, tev_Error* err) {         \
    TEV_CLER(*err);                                                          \
    put(call, &value, sizeof value);                                         \
  }                                                                          \
  void tev_Input##Kind(tev_Call call, type* value, tev_Error* err) {         \
    TEV_CLER(*err);                                                          \
    get(call, value, sizeof *value, err);                                    \
  }                                                                          \
  tev_cardinal tev_SizeOf##Kind(tev_Call call, type value, tev_Error* err) { \
    (void)call;                                                              \
    TEV_CLER(*err);                                                          \
    return (tev_cardinal)sizeof value;                                       \
  }
/* Optional carries just a tev_boolean and Enum a tev_shortcardinal, so both travel as plain
   scalars; nothing of the optional's own value is written here. */
SCALAR(Optional, tev_boolean)
SCALAR(Integer, tev_integer)
SCALAR(Cardinal, tev_cardinal)
SCALAR(ShortInteger, tev_shortinteger)
SCALAR(ShortCardinal, tev_shortcardinal)
SCALAR(Real, tev_real)
SCALAR(ShortReal, tev_shortreal)
SCALAR(LongInteger, tev_longinteger)
SCALAR(LongCardinal, tev_longcardinal)
SCALAR(LongReal, tev_longreal)
SCALAR(Byte, tev_byte)
SCALAR(Boolean, tev_boolean)
SCALAR(Character, tev_character)
SCALAR(ShortCharacter, tev_shortcharacter)
SCALAR(Enum, tev_shortcardinal)

/* Counted values: the count, then the elements; a limit is checked on both sides. */
static void put_counted(tev_Call call, const void* data, tev_cardinal count, size_t unit,
                        tev_cardinal limit, tev_Error* err) {
  TEV_CLER(*err);
  /* A limit of 0 means none. With a limit of 12, a count of 12 passes and 13 is an error that
     leaves the wire untouched. */
  if (limit != 0 && count > limit) {
    (void)TEV_ERR_CONS1(bad_param, err, minor, 2, 0);
    return;
  }
  /* The count is in elements, not bytes: three wide characters give the count 3 followed by 6
     bytes. */
  put(call, &count, sizeof count);
  put(call, data, count * unit);
}

/* As the Sun RPC and brantle slots do, a string or byte buffer allocated before a failed read is
   handed over (hand_over); a wide string's is freed, as its generic form does. */
static void* get_counted(tev_Call call, tev_cardinal* count, size_t unit, size_t extra,
                         tev_cardinal limit, int hand_over, tev_Error* err) {
  TEV_CLER(*err);
  /* Nothing has been allocated yet, so a cut inside the count, or a count over the limit, returns
     NULL with nothing to free. */
  if (!get(call, count, sizeof *count, err)) return NULL;
  if (limit != 0 && *count > limit) {
    (void)TEV_ERR_CONS1(marshal, err, minor, 3, 0);
    return NULL;
  }
  /* extra makes room for a terminator, and the last byte keeps the size above zero, so an empty
     value still gets a buffer. A wide string of 3 takes 3 * 2 + 2 + 1 = 9 bytes. */
  char* data = tev_malloc(*count * unit + extra + 1);
  /* The zeros terminate the string. They also make a buffer handed over after a failed read an
     empty string, since get copies nothing when it fails. */
  memset(data, 0, *count * unit + extra + 1);
  /* get must stay on the left of the &&: with hand_over tested first, strings and byte buffers
     would never be read. When hand_over is set, the buffer is returned although err is set, and
     the caller has to free it. */
  if (!get(call, data, *count * unit, err) && !hand_over) {
    tev_free(data);
    return NULL;
  }
  return data;
}

void tev_OutputString(tev_Call call, const char* s, tev_cardinal length, tev_cardinal limit,
                      tev_Error* err) {
  put_counted(call, s, length, 1, limit, err);
  /* Recorded after a refusal too, so a test can see which limit the generated code passed. Only
     the two functions for narrow strings do this. */
  wire_of(call)->last_limit = limit;
}
void tev_InputString(tev_Call call, char** s, tev_cardinal* length, tev_cardinal limit,
                     tev_Error* err) {
  *s = get_counted(call, length, 1, 1, limit, 1, err);
  wire_of(call)->last_limit = limit;
}
tev_cardinal tev_SizeOfString(tev_Call call, const char* s, tev_cardinal length, tev_cardinal limit,
                              tev_Error* err) {
  (void)call, (void)s, (void)limit;
  TEV_CLER(*err);
  /* Four bytes of count and then the characters, without the terminator: "text" takes 8. */
  return 4 + length;
}
void tev_OutputWString(tev_Call call, const tev_character* s, tev_cardinal length,
                       tev_cardinal limit, tev_Error* err) {
  put_counted(call, s, length, 2, limit, err);
}
void tev_InputWString(tev_Call call, tev_character** s, tev_cardinal* length, tev_cardinal limit,
                      tev_Error* err) {
  *s = get_counted(call, length, 2, 2, limit, 0, err);
}
tev_cardinal tev_SizeOfWString(tev_Call call, const tev_character* s, tev_cardinal length,
                               tev_cardinal limit, tev_Error* err) {
  (void)call, (void)s, (void)limit;
  TEV_CLER(*err);
  /* Each character takes two bytes, so three of them give 4 + 6 = 10. */
  return 4 + 2 * length;
}
void tev_OutputBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length, tev_cardinal limit,
                     tev_Error* err) {
  put_counted(call, bytes, length, 1, limit, err);
}
/* Bytes need no terminator, so no extra room is asked for. As with narrow strings, a failed read
   of the contents still hands the buffer over. */
void tev_InputBytes(tev_Call call, tev_bytes* bytes, tev_cardinal* length, tev_cardinal limit,
                    tev_Error* err) {
  *bytes = get_counted(call, length, 1, 0, limit, 1, err);
}
tev_cardinal tev_SizeOfBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                             tev_cardinal limit, tev_Error* err) {
  (void)call, (void)bytes, (void)limit;
  TEV_CLER(*err);
  return 4 + length;
}

/* Fixed vectors: the elements only; input fills the caller's row, or allocates one. */
static void put_fixed(tev_Call call, const void* data, tev_cardinal count, size_t unit,
                      tev_Error* err) {
  /* No count is written; the reader must pass the same length itself. */
  TEV_CLER(*err);
  put(call, data, count * unit);
}
static void get_fixed(tev_Call call, void** buffer, tev_cardinal count, size_t unit,
                      tev_Error* err) {
  TEV_CLER(*err);
  /* Remembers whose buffer it is before the pointer changes. After a failed read only a buffer
     made here is freed and its pointer cleared; a row of the caller's must not be, as it may lie
     inside a larger value. */
  const int allocated = *buffer == NULL;
  /* The spare unit keeps the size above zero when count is 0. */
  if (allocated) *buffer = tev_malloc(count * unit + unit);
  if (!get(call, *buffer, count * unit, err) && allocated) {
    tev_free(*buffer);
    *buffer = NULL;
  }
}
/* Defines the three functions of one kind of fixed vector. Its size is length * unit, with nothing
   added for a count. */
#define FIXED(name, element, unit)                                                              \
  void tev_Output##name(tev_Call call, const element* s, tev_cardinal length, tev_Error* err) { \
    put_fixed(call, s, length, unit, err);                                                      \
  }                                                                                             \
  void tev_Input##name(tev_Call call, element** buffer, tev_cardinal length, tev_Error* err) {  \
    get_fixed(call, (void**)buffer, length, unit, err);                                         \
  }                                                                                             \
  tev_cardinal tev_SizeOf##name(tev_Call call, const element* s, tev_cardinal length,           \
                                tev_Error* err) {                                               \
    (void)call, (void)s;                                                                        \
    TEV_CLER(*err);                                                                             \
    return length * unit;                                                                       \
  }
FIXED(Opaque, tev_byte, 1)
FIXED(StringVec, char, 1)
FIXED(WStringVec, tev_character, 2)

void tev_OutputSequence(tev_Call call, tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  /* Only the count and its limit check are wanted: a unit of 0 makes the data zero bytes long, so
     the NULL is never read. The elements are written by calls of their own. */
  put_counted(call, NULL, length, 0, limit, err);
}
void tev_InputSequence(tev_Call call, tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  /* With a unit of 0 the buffer is only the spare byte of get_counted, so it is freed at once;
     what the caller wants is the count. */
  tev_free(get_counted(call, length, 0, 0, limit, 0, err));
}
tev_cardinal tev_SizeOfSequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                tev_Error* err) {
  (void)call, (void)length, (void)limit;
  TEV_CLER(*err);
  return 4;
}

/* For kinds that add nothing to the wire around their contents: the fields of a record simply
   follow one another. */
#define NOTHING(Kind)                                            \
  void tev_Output##Kind(tev_Call call, tev_Error* err) {         \
    (void)call, TEV_CLER(*err);                                  \
  }                                                              \
  void tev_Input##Kind(tev_Call call, tev_Error* err) {          \
    (void)call, TEV_CLER(*err);                                  \
  }                                                              \
  tev_cardinal tev_SizeOf##Kind(tev_Call call, tev_Error* err) { \
    (void)call;                                                  \
    TEV_CLER(*err);                                              \
    return 0;                                                    \
  }
NOTHING(Record)

#define END(Kind)                                            \
  tev_boolean tev_End##Kind(tev_Call call, tev_Error* err) { \
    (void)call;                                              \
    TEV_CLER(*err);                                          \
    return tev_TRUE;                                         \
  }
END(Sequence)
END(Array)
END(Record)
END(Union)

void tev_OutputArray(tev_Call call, tev_cardinal length, tev_Error* err) {
  (void)call, (void)length;
  /* Nothing is written for an array, not even its length, so tev_InputArray has nothing to read
     and tev_SizeOfArray gives 0. */
  TEV_CLER(*err);
}
void tev_InputArray(tev_Call call, tev_Error* err) {
  (void)call;
  TEV_CLER(*err);
}
tev_cardinal tev_SizeOfArray(tev_Call call, tev_cardinal length, tev_Error* err) {
  (void)call, (void)length;
  TEV_CLER(*err);
  return 0;
}
void tev_OutputUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size, tev_Error* err) {
  /* Only the low 16 bits travel: 0xFFFFFFFF is written as 0xFFFF and read back as 65535, so giving
     it a sign again is left to the caller. */
  tev_OutputShortCardinal(call, (tev_shortcardinal)discriminant, err);
  (void)size;
}
void tev_InputUnion(tev_Call call, tev_cardinal* discriminant, tev_cardinal size, tev_Error* err) {
  /* The initial 0 is what the caller receives when the read fails, because get then leaves d
     alone. */
  tev_shortcardinal d = 0; /* a 16-bit wire form, as brantle writes it */
  tev_InputShortCardinal(call, &d, err);
  *discriminant = d;
  (void)size;
}
tev_cardinal tev_SizeOfUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                             tev_Error* err) {
  (void)call, (void)discriminant, (void)size;
  TEV_CLER(*err);
  /* The two bytes of the 16-bit discriminant; the arm is not included. */
  return 2;
}

/* Runtime helpers */
int _TEV_C_MallocFailure(size_t bytes) {
  (void)bytes;
  return 0;
}
tev_cardinal _TEV_C_SafeStrlen(const char* text) {
  /* NULL counts as empty, which is what lets _tev_CString__Output send it as a string of length 0. */
  return text ? (tev_cardinal)strlen(text) : 0;
}
tev_cardinal _TEV_C_SafeWStrlen(const tev_character* text) {
  tev_cardinal n = 0;
  while (text && text[n]) ++n;
  /* Counts characters up to the terminator, not bytes, as put_counted expects. */
  return n;
}
void TEV_C_OutputBoolean(tev_Call call, CORBA_boolean value, tev_Error* err) {
  tev_OutputBoolean(call, value, err);
}
void TEV_C_InputBoolean(tev_Call call, CORBA_boolean* value, tev_Error* err) {
  /* The pointer is passed on unconverted, so this relies on CORBA_boolean and tev_boolean being
     the same type. */
  tev_InputBoolean(call, value, err);
}
tev_cardinal TEV_C_SizeOfBoolean(tev_Call call, CORBA_boolean value, tev_Error* err) {
  return tev_SizeOfBoolean(call, value, err);
}
void _tev_CString__Output(tev_Call call, CORBA_char* text, tev_Error* err) {
  /* A limit of 0 lets a string of any length through here, so a test can send one that a bounded
     reader must then refuse. */
  tev_OutputString(call, text ? text : "", _TEV_C_SafeStrlen(text), 0, err);
}
tev_cardinal _tev_CString__SizeOf(tev_Call call, CORBA_char* text, tev_Error* err) {
  return tev_SizeOfString(call, text, _TEV_C_SafeStrlen(text), 0, err);
}
CORBA_char* _tev_CString__Input(tev_Call call, CORBA_char** text, tev_Error* err) {
  char* s = NULL;
  tev_cardinal length = 0;
  tev_InputString(call, &s, &length, 0, err);
  /* TEV_ERRNOK is true when there is an error. tev_InputString may have handed over a buffer all
     the same, so it is freed here, and *text keeps its old value. */
  if (TEV_ERRNOK(*err)) {
    tev_free(s);
    return NULL;
  }
  /* The stored and the returned pointer are the same block, so it must be freed through one of
     them only. A caller that wants just the result may pass NULL for text. */
  if (text) *text = s;
  return s;
}
void tev_CString__Free(CORBA_char** text) {
  /* The pointer is cleared below so that the caller is not left holding a freed block. */
  tev_free(*text);
  *text = NULL;
}
void _TEV_C_AppendGeneric(TEV_C_Sequence sequence, const void* element, size_t size) {
  /* Room grows five elements at a time: an empty sequence gets a maximum of 5 on the first append
     and 10 on the sixth. The buffer may move, so pointers to earlier elements do not stay valid. */
  if (sequence->_length >= sequence->_maximum) {
    sequence->_maximum += 5;
    sequence->_buffer = tev_realloc(sequence->_buffer, sequence->_maximum * size);
  }
  /* A shallow copy: a pointer inside the element is then shared between the sequence and the
     caller's original. */
  memcpy((char*)sequence->_buffer + sequence->_length * size, element, size);
  sequence->_length += 1;
}
void _TEV_C_PushGeneric(TEV_C_Sequence sequence, const void* element, size_t size) {
  (void)sequence, (void)element, (void)size;
  /* This and the functions below that abort are here for linking only. A test that reached one
     would stop at once rather than go on with a wrong result. */
  abort();
}
void _TEV_C_PopGeneric(TEV_C_Sequence sequence, void* destination, size_t size) {
  (void)sequence, (void)destination, (void)size;
  abort();
}
void _TEV_C_EveryElement(TEV_C_Sequence sequence, void (*fn)(void*, void*), size_t size,
                         void* data) {
  (void)sequence, (void)fn, (void)size, (void)data;
  abort();
}
char* _TEV_C_ExtendString(CORBA_char** text, CORBA_char c, CORBA_boolean at_end) {
  (void)text, (void)c, (void)at_end;
  abort();
}
tev_character* _TEV_C_ExtendWString(tev_character** text, tev_character c, CORBA_boolean at_end) {
  (void)text, (void)c, (void)at_end;
  abort();
}
void _TEV_C_PopString(CORBA_char** text, CORBA_char* c) {
  (void)text, (void)c;
  abort();
}
void _TEV_C_PopWString(tev_character** text, tev_character* c) {
  (void)text, (void)c;
  abort();
}

/* Makes a handle that wire_of can turn back into wire. The wire has to outlive the handle. */
void fake_wire_call(FakeWire* wire, tev_Call* call) {
  /* Four static slots, used in turn, so handles need no freeing. The fifth call takes the first
     slot again and points that older handle at the new wire, so no more than four can be in use at
     once. */
  static FakeCall calls[4];
  static int next;
  FakeCall* c = &calls[next++ % 4];
  c->wire = wire;
  *call = (tev_Call)(void*)c;
}
