/*
 * Turns calls on a calc_Calculator into calls of the method its object supplies, and moves the
 * interface's values between memory and a tev_Call. _calc__GeneralInitialization has to run first,
 * because it fills the class handle and the exception codes that the dispatchers and the exception
 * binder depend on. Each transmitted type has an output, a sizing and an input function that must
 * agree on the order of fields and on limits, and a free function that the input side also uses to
 * undo a half-read value. The remaining helpers allocate, grow and index sequences and strings,
 * mostly by handing typed pointers to generic runtime functions.
 */
#include <stdio.h>
#include <string.h> /* used for error statements */
#include "calc.h"

/* NULL until _calc__GeneralInitialization has defined the class; the dispatchers below pass it to
   _TEV_C_FindMethod. */
tev_Class _calc_Calculator__TEVType = NULL;
CORBA_long calc_Calculator_apply (calc_Calculator _handle, calc_Op op, CORBA_long a, CORBA_long b, TEV_C_ENVIRONMENT *_status)
{
  CORBA_long (*_f)(calc_Calculator, calc_Op, CORBA_long, CORBA_long, TEV_C_ENVIRONMENT *);
  /* The index 0 must match the one given to tev_DefineMethod for "apply". The lookup returns an
     untyped function pointer, so the cast restores the real signature before the call. */
  _f = (CORBA_long (*)(calc_Calculator, calc_Op, CORBA_long, CORBA_long, TEV_C_ENVIRONMENT *)) _TEV_C_FindMethod (_handle, _calc_Calculator__TEVType, 0);
  /* The environment is cleared before the method runs, so a method that succeeds need not touch it
     and an exception left from an earlier call cannot be mistaken for a new one. */
  _status->_major = TEV_C_NO_EXCEPTION;
  _status->ptr = TEV_NIL;
  _status->freeRoutine = (void(*)(void *)) 0;
  _status->returnCode = (tev_Exception) 0;
  return ((*_f)(_handle, op, a, b, _status));
}

/* The result comes back through r, a pointer to a pointer, so the method supplies the sequence
   itself instead of filling one the caller provides. */
void calc_Calculator_history (calc_Calculator _handle, calc_Results** r, TEV_C_ENVIRONMENT *_status)
{
  void (*_f)(calc_Calculator, calc_Results**, TEV_C_ENVIRONMENT *);
  _f = (void (*)(calc_Calculator, calc_Results**, TEV_C_ENVIRONMENT *)) _TEV_C_FindMethod (_handle, _calc_Calculator__TEVType, 1);
  _status->_major = TEV_C_NO_EXCEPTION;
  _status->ptr = TEV_NIL;
  _status->freeRoutine = (void(*)(void *)) 0;
  _status->returnCode = (tev_Exception) 0;
  (*_f)(_handle, r, _status);
}

calc_Result* calc_Calculator_rename (calc_Calculator _handle, calc_Name* n, TEV_C_ENVIRONMENT *_status)
{
  calc_Result* (*_f)(calc_Calculator, calc_Name*, TEV_C_ENVIRONMENT *);
  _f = (calc_Result* (*)(calc_Calculator, calc_Name*, TEV_C_ENVIRONMENT *)) _TEV_C_FindMethod (_handle, _calc_Calculator__TEVType, 2);
  _status->_major = TEV_C_NO_EXCEPTION;
  _status->ptr = TEV_NIL;
  _status->freeRoutine = (void(*)(void *)) 0;
  _status->returnCode = (tev_Exception) 0;
  return ((*_f)(_handle, n, _status));
}

void calc_Calculator__SetUserData (calc_Calculator self, void *userData)
{
  ((TEV_C_Object *) self)->data = userData;
}

void *calc_Calculator__GetUserData (calc_Calculator self)
{
  /* Returns exactly the pointer last stored with calc_Calculator__SetUserData; neither function
     frees or copies what it points to. */
  return(((TEV_C_Object *) self)->data);
}

TEV_C_ExceptionCode _calc__Exception_DivideByZero = TEV_NIL;
TEV_C_ExceptionCode _calc__Exception_Overflow = TEV_NIL;
#include <stdarg.h>

/* The argument after exception must have the type that exception carries: none for DivideByZero, a
   CORBA_long for Overflow. The compiler cannot check this, and va_arg would read the wrong thing. */
void calc__BindExceptionValue (TEV_C_ENVIRONMENT *stat, tev_Exception exception, ...)
{
  va_list ap;
  va_start (ap, exception);
  stat->_major = TEV_C_USER_EXCEPTION;
  stat->returnCode = exception;
  if (exception == NULL)
    /* no exception */;
  else if (stat->returnCode == ex_calc_DivideByZero) {
    stat->ptr = TEV_NIL;
    stat->freeRoutine = ((void (*) (void *)) 0);
  }
  else if (stat->returnCode == ex_calc_Overflow) {
    /* The value is copied to the heap because the environment outlives this call and its argument
       list. A CORBA_long holds no storage of its own, so freeRoutine stays 0. */
    stat->ptr = (void *) tev_must_malloc (sizeof (CORBA_long));
    *(CORBA_long*)stat->ptr = va_arg (ap, CORBA_long);
    stat->freeRoutine = ((void (*) (void *)) 0);
  }
  else
    _tev_Assert(0, "bad exn given to calc__BindExceptionValue");
  va_end (ap);
}

void calc_Calculator__Free (calc_Calculator* _val)
{
  /* What you put in the freeRoutine member of a CORBA_Environment for an exception parameterized by a calc_Calculator */
  /* frees allocated storage inside _val (if any), but does not free(_val) */
  CORBA_Environment env = {0};
  /* Release needs an environment to report into. A local one is used and dropped, so the caller
     learns nothing of a failure; the handle is then cleared so that it cannot be used again. */
  CORBA_Object_release(*_val, &env);
  *_val = 0;
}

calc_Calculator *CORBA_sequence_calc_Calculator_allocbuf (CORBA_unsigned_long _count)
{
  calc_Calculator *_p;
  CORBA_unsigned_long _size = sizeof(calc_Calculator) * _count;

  /* Guards the 32-bit product above. With 8-byte handles the largest count allowed is 0x1FFFFFFF;
     a count of 0x20000000 would wrap _size to 0 and yield a block far too small. The wrapped value
     is never used, since this test returns first. */
  if (_count > 0xFFFFFFFFUL / sizeof(calc_Calculator))
    { _TEV_C_MallocFailure(0xFFFFFFFFUL); return 0; }
  if ((_p = (calc_Calculator *) tev_malloc(_size)) == TEV_NIL)
    { _TEV_C_MallocFailure(_size); return 0; }
  else
    { memset((void *) _p, 0, _size);  return _p; }
}

/* Writes the length, then each element in order. The first error ends the work without
   tev_EndSequence, so the caller must look at _err. */
void _calc_Results__Output (tev_Call _call, calc_Results* _val, tev_Error *_err)
{
  if (_val == NULL) {
    (void) TEV_ERR_CONS1(bad_param, _err, minor, 0, 0);
    return;
  }

  tev_OutputSequence (_call, _val->_length, 0, _err);
  if (TEV_ERRNOK(*_err)) return;
  {
    calc_Result *p;  int i;

    for (p = _val->_buffer, i = 0;  i < _val->_length;  p++, i++)
      {
        _calc_Result__Output(_call, p, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
      }
  }
  tev_EndSequence (_call, _err);
 marshalError:
  return;
}

/* Follows the same path as the output function, adding up sizes instead of writing. It returns 0
   on any error, so only _err tells a failure from a size. */
tev_cardinal _calc_Results__SizeOf (tev_Call _call, calc_Results* _val, tev_Error *_err)
{
  tev_cardinal size = 0;

  if (_val == NULL) {
    (void) TEV_ERR_CONS1(bad_param, _err, minor, 0, 0);
    return 0;
  }

  size = tev_SizeOfSequence (_call, _val->_length, 0, _err);
  if (TEV_ERRNOK(*_err)) return 0;
  {
    calc_Result *p;  int i;

    for (p = _val->_buffer, i = 0;  i < _val->_length;  p++, i++)
      {
      size += _calc_Result__SizeOf (_call, &*p, _err);
      /* Drops the partial sum, so a caller never gets the size of only some of the elements. */
      if (TEV_ERRNOK(*_err)) return 0;
      }
  }
  tev_EndSequence (_call, _err);
  return size;
}

/* With a _ref the sequence is read into the caller's struct; without one it is allocated here and
   belongs to the caller. If reading fails, whatever was read is freed, and the result is NULL or,
   with a _ref, a zeroed struct. */
calc_Results* _calc_Results__Input (tev_Call _call, calc_Results* _ref, tev_Error *_err)
{
  calc_Results* _val = {0};

  tev_cardinal _count, _index;
  calc_Result _tmp;

  tev_InputSequence (_call, &_count, 0, _err);
  if (TEV_ERRNOK(*_err))
    return _val;
  if (_ref != NULL) {
    _val = _ref;
    /* Whatever the struct held before is overwritten, not freed, so the caller must pass one that
       owns nothing. Size 0 with a NULL buffer gives an empty sequence. */
    calc_Results_Init(_val, 0, NULL);
    }
  else {
    _val = (calc_Results*) tev_MallocE(sizeof (calc_Results), _err);
    if (_val == NULL)  /* malloc failure */
      return _val;
    _val->_maximum = 0;
    _val->_length = 0;
    _val->_buffer = NULL;
  }
  for (_index = 0;  _index < _count;  _index++)
  {
    /* Clears the previous element's note pointer, which by now belongs to the sequence. */
    memset ((void *) &_tmp, 0, sizeof (_tmp));
    (void) _calc_Result__Input (_call, &_tmp, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
    /* _tmp is not freed after this: the note it points to passes to the sequence, and
       calc_Results__Free releases it. An element that fails halfway never gets here, because
       _calc_Result__Input has already cleaned it up. */
    calc_Results_Append (_val, &_tmp);
  }
  tev_EndSequence (_call, _err);
 marshalError:
  /* Successful reads reach this point too, so the error has to be tested again before anything is
     freed. */
  if (TEV_ERRNOK(*_err) && _val != NULL) {
    calc_Results__Free ((calc_Results*) _val);
    if (_ref == NULL) { tev_free ((void *) _val);  _val = NULL; }
    else memset ((void *) _val, 0, sizeof(calc_Results));
  }
  return _val;
}

void calc_Results__Free (calc_Results* _val)
{
  /* What you put in the freeRoutine member of a CORBA_Environment for an exception parameterized by a calc_Results */
  /* frees allocated storage inside _val (if any), but does not free(_val) */
  if (_val->_buffer != NULL) {
    int i;
    /* Only the _length elements in use own a note; room beyond that, up to _maximum, holds nothing
       to release. Notes go before the buffer because they are found through it. */
    for (i = 0;  i < _val->_length;  i++)
      calc_Result__Free (&_val->_buffer[i]);
    tev_free(_val->_buffer);
  };
  /* Leaves a valid empty sequence, so a second call finds a NULL buffer and does nothing. */
  _val->_buffer = NULL;
  _val->_length = 0;
  _val->_maximum = 0;
}

calc_Results *CORBA_sequence_calc_Results_allocbuf (CORBA_unsigned_long _count)
{
  calc_Results *_p;
  CORBA_unsigned_long _size = sizeof(calc_Results) * _count;

  if (_count > 0xFFFFFFFFUL / sizeof(calc_Results))
    { _TEV_C_MallocFailure(0xFFFFFFFFUL); return 0; }
  if ((_p = (calc_Results *) tev_malloc(_size)) == TEV_NIL)
    { _TEV_C_MallocFailure(_size); return 0; }
  else
    { memset((void *) _p, 0, _size);  return _p; }
}

calc_Results* calc_Results__alloc ()
{
  return ((calc_Results*) CORBA_sequence_calc_Results_allocbuf(1));
}

/* Writes value, op and note in that order. _calc_Result__Input reads them in the same order and
   _calc_Result__SizeOf measures the same three, so a change to one must be made in all. */
void _calc_Result__Output (tev_Call _call, calc_Result* _val, tev_Error *_err)
{
  if (_val == NULL) {
    (void) TEV_ERR_CONS1(bad_param, _err, minor, 0, 0);
    return;
  }

  tev_OutputRecord (_call, _err);
  if (TEV_ERRNOK(*_err)) return;
  tev_OutputInteger (_call, (_val->value), _err); if (TEV_ERRNOK(*_err)) goto marshalError;
  tev_OutputEnum (_call, (tev_shortcardinal) (_val->op), _err); if (TEV_ERRNOK(*_err)) goto marshalError;
  _calc_Name__Output(_call, (_val->note), _err); if (TEV_ERRNOK(*_err)) goto marshalError;
  tev_EndRecord (_call, _err);
 marshalError:
  return;
}

tev_cardinal _calc_Result__SizeOf (tev_Call _call, calc_Result* _val, tev_Error *_err)
{
  tev_cardinal size = 0;

  if (_val == NULL) {
    (void) TEV_ERR_CONS1(bad_param, _err, minor, 0, 0);
    return 0;
  }

  size = tev_SizeOfRecord (_call, _err);
  if (TEV_ERRNOK(*_err)) return 0;
  size += tev_SizeOfInteger(_call, _val->value, _err);
  if (TEV_ERRNOK(*_err)) return 0;
  size += tev_SizeOfEnum(_call, (tev_shortcardinal) _val->op, _err);
  if (TEV_ERRNOK(*_err)) return 0;
  size += _calc_Name__SizeOf (_call, _val->note, _err);
  if (TEV_ERRNOK(*_err)) return 0;
  tev_EndRecord (_call, _err);
  return size;
}

calc_Result* _calc_Result__Input (tev_Call _call, calc_Result* _ref, tev_Error *_err)
{
  calc_Result* _val = {0};

  tev_InputRecord (_call, _err);
  if (TEV_ERRNOK(*_err)) return _val;
  if (_ref != NULL)
    _val = _ref;
  else
    _val = (calc_Result*) tev_MallocE (sizeof (calc_Result), _err);
  if (_val == NULL)  /* malloc failure */
    return _val;
  /* Zeroing before the first read matters for the error path: if value or op fails, note is still
     NULL and calc_Result__Free has nothing to release. */
  memset ((void *) _val, 0, sizeof (calc_Result));
  tev_InputInteger (_call, &_val->value, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
  {
    /* The enum travels as a tev_shortcardinal, whose width need not be that of calc_Op, so it is
       read into a temporary and converted. Passing the address of op itself could fill only part
       of it. */
    tev_shortcardinal _xxx;
    tev_InputEnum (_call, &_xxx, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
    *&_val->op = (calc_Op) _xxx;
  };
  (void) _calc_Name__Input (_call, &_val->note, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
  tev_EndRecord (_call, _err);
 marshalError:
  if (TEV_ERRNOK(*_err) && _val != NULL) {
    calc_Result__Free ((calc_Result*) _val);
    /* Only a struct allocated here is freed. One passed in by the caller is zeroed instead, so it
       keeps no pointer to the freed note. */
    if (_ref == NULL) { tev_free ((void *) _val);  _val = NULL; }
    else memset ((void *) _val, 0, sizeof(calc_Result));
  }
  return _val;
}

void calc_Result__Free (calc_Result* _val)
{
  /* What you put in the freeRoutine member of a CORBA_Environment for an exception parameterized by a calc_Result */
  /* frees allocated storage inside _val (if any), but does not free(_val) */
  calc_Name__Free (&_val->note);
}

calc_Result *CORBA_sequence_calc_Result_allocbuf (CORBA_unsigned_long _count)
{
  calc_Result *_p;
  CORBA_unsigned_long _size = sizeof(calc_Result) * _count;

  if (_count > 0xFFFFFFFFUL / sizeof(calc_Result))
    { _TEV_C_MallocFailure(0xFFFFFFFFUL); return 0; }
  if ((_p = (calc_Result *) tev_malloc(_size)) == TEV_NIL)
    { _TEV_C_MallocFailure(_size); return 0; }
  else
    { memset((void *) _p, 0, _size);  return _p; }
}

calc_Result* calc_Result__alloc ()
{
  return ((calc_Result*) CORBA_sequence_calc_Result_allocbuf(1));
}

void _calc_Name__Output (tev_Call _call, calc_Name _val, tev_Error *_err)
{
  /* A NULL name is sent as an empty string, so the receiver cannot tell the two apart. The limit
     of 32 must be the same here, in the sizing function and in the input function. */
  tev_OutputString (_call, _val != NULL ? _val : "", _TEV_C_SafeStrlen(_val), 32, _err);
}

tev_cardinal _calc_Name__SizeOf (tev_Call _call, calc_Name _val, tev_Error *_err)
{
  return tev_SizeOfString (_call, _val != NULL ? _val : "", _TEV_C_SafeStrlen(_val), 32, _err);
}

calc_Name _calc_Name__Input (tev_Call _call, calc_Name *_ref, tev_Error *_err)
{
  char *_val = NULL;
  tev_cardinal _len = 0;

  tev_InputString (_call, &_val, &_len, 32, _err);
  if (TEV_ERRNOK(*_err)) {
    tev_free (_val);
    return NULL;
  }
  /* Stored only on success. On failure *_ref keeps its old value, which is why _calc_Result__Input
     zeroes the struct beforehand. */
  if (_ref != NULL) *_ref = _val;
  return _val;
}

void calc_Name__Free (calc_Name* _val)
{
  /* What you put in the freeRoutine member of a CORBA_Environment for an exception parameterized by a calc_Name */
  /* frees allocated storage inside _val (if any), but does not free(_val) */
  if (*_val != TEV_NIL)
    tev_free(*_val);
  *_val = TEV_NIL;
}

calc_Name *CORBA_sequence_calc_Name_allocbuf (CORBA_unsigned_long _count)
{
  calc_Name *_p;
  CORBA_unsigned_long _size = sizeof(calc_Name) * _count;

  if (_count > 0xFFFFFFFFUL / sizeof(calc_Name))
    { _TEV_C_MallocFailure(0xFFFFFFFFUL); return 0; }
  if ((_p = (calc_Name *) tev_malloc(_size)) == TEV_NIL)
    { _TEV_C_MallocFailure(_size); return 0; }
  else
    { memset((void *) _p, 0, _size);  return _p; }
}

calc_Name* calc_Name__alloc ()
{
  return ((calc_Name*) CORBA_sequence_calc_Name_allocbuf(1));
}

calc_Op *CORBA_sequence_calc_Op_allocbuf (CORBA_unsigned_long _count)
{
  calc_Op *_p;
  CORBA_unsigned_long _size = sizeof(calc_Op) * _count;

  if (_count > 0xFFFFFFFFUL / sizeof(calc_Op))
    { _TEV_C_MallocFailure(0xFFFFFFFFUL); return 0; }
  if ((_p = (calc_Op *) tev_malloc(_size)) == TEV_NIL)
    { _TEV_C_MallocFailure(_size); return 0; }
  else
    { memset((void *) _p, 0, _size);  return _p; }
}

void calc_Results_Every (calc_Results *h, void (*f)(calc_Result*, void *), void * data)
{
  /* The cast works only while calc_Results has the same layout as the struct behind
     TEV_C_Sequence. The element size goes along because the runtime sees an untyped buffer. */
  _TEV_C_EveryElement ((TEV_C_Sequence) h, (void (*)(void *, void *)) f, sizeof(calc_Result), (void *) data);
}

void calc_Results_Append (calc_Results *h, calc_Result* item)
{
  _TEV_C_AppendGeneric ((TEV_C_Sequence) h, (char *) item, sizeof(calc_Result));
}

void calc_Results_Push (calc_Results *h, calc_Result* item)
{
  _TEV_C_PushGeneric ((TEV_C_Sequence) h, (char *) item, sizeof(calc_Result));
}

void calc_Results_Pop (calc_Results *h, calc_Result* item)
{
  /* Here item is the destination: it must point to room for a whole calc_Result, and a note
     received this way is then the caller's to free. */
  _TEV_C_PopGeneric ((TEV_C_Sequence) h, (char *) item, sizeof(calc_Result));
}

CORBA_unsigned_long calc_Results_Length (calc_Results *h)
{
  if (h == TEV_NIL)
    return 0;
  else return h->_length;
}

calc_Result * calc_Results_Nth (calc_Results *h, CORBA_unsigned_long n)
{
  /* Valid indexes run from 0 to _length - 1: with three elements, 2 gives the last one and 3 gives
     nil. The result points into the sequence's own buffer and goes stale when that buffer is
     freed. */
  if (h == TEV_NIL || (n >= h->_length))
    return TEV_NIL;
  else return &(h->_buffer[n]);
}

/* Given a buffer p, the sequence takes it over without copying and counts all sz elements as in
   use. Without one it allocates room for sz elements but starts empty: sz 4 gives _maximum 4 and
   _length 0. A size of 0 without p gives an empty sequence with no buffer. */
calc_Results * calc_Results_Create (CORBA_unsigned_long sz, calc_Result* p)
{
  calc_Results *s;
  s = (calc_Results *) tev_malloc(sizeof(calc_Results));
  if (s == TEV_NIL) { _TEV_C_MallocFailure(sizeof(calc_Results)); return TEV_NIL; };
  s->_maximum = sz;
  s->_length = (sz > 0 && p != TEV_NIL) ? sz : 0;
  s->_buffer = (p != TEV_NIL) ? p : ((sz > 0) ? ((calc_Result *) tev_malloc(sz * sizeof(calc_Result))) : TEV_NIL);
  if ((s->_buffer == TEV_NIL) && sz > 0 && p == TEV_NIL) {
    /* The struct was allocated first, so it has to be freed here or it would be lost. */
    _TEV_C_MallocFailure(sz * sizeof(calc_Result));  tev_free(s);  return TEV_NIL; };
  return s;
}

void calc_Results_Init (calc_Results *s, CORBA_unsigned_long sz, calc_Result* p)
{
  /* A buffer with size 0 is refused, and s is left exactly as it was, unlike in
     calc_Results_Create, which keeps such a buffer. */
  if (sz == 0 && p != NULL)
    return;
  if (sz > 0)
    s->_maximum = sz;
  else
    s->_maximum = 0;
  if (sz > 0 && p != NULL)
    s->_length = sz;
  else
    s->_length = 0;
  if (sz > 0 && p == NULL) {
    s->_buffer = (calc_Result *) tev_malloc (sz * sizeof (calc_Result));
    if (s->_buffer == TEV_NIL) {
      /* Undoes the _maximum set above, so that after a failed allocation the sequence is
         consistently empty; there is no return value to report the failure. */
      s->_length = 0;
      s->_maximum = 0;
      _TEV_C_MallocFailure(sz * sizeof(calc_Result)); }}
  else
    s->_buffer = p;
  return;
}

void calc_Name_Every (calc_Name *h, void (*f)(CORBA_char *, void *), void * data)
{
  CORBA_char *p;
  /* Passes the address of each character, so f can change the text in place. *h must not be NULL,
     and the terminating zero itself is not visited. */
  for (p = *h;  *p != 0;  p++) (*f)(p, data);
}

void calc_Name_Append (calc_Name *h, CORBA_char item)
{
  _TEV_C_ExtendString (h, item, (CORBA_boolean) 1);
}

void calc_Name_Push (calc_Name *h, CORBA_char item)
{
  _TEV_C_ExtendString (h, item, (CORBA_boolean) 0);
}

void calc_Name_Pop (calc_Name *h, CORBA_char *item)
{
  _TEV_C_PopString (h, item);
}

CORBA_unsigned_long calc_Name_Length (calc_Name *h)
{
  if (h == TEV_NIL || *h == TEV_NIL) return 0;
  return (strlen((char *)(*h)));
}

CORBA_char * calc_Name_Nth (calc_Name *h, CORBA_unsigned_long n)
{
  if (h == TEV_NIL || *h == TEV_NIL) return TEV_NIL;
  /* The terminator cannot be reached: for "abc", 2 gives the address of 'c' and 3 gives nil. The
     length is counted afresh on each call, so a loop over a long string costs quadratic time. */
  if (n >= strlen((char*)(*h)))
    return TEV_NIL;
else return &((*h)[n]);
}

calc_Name calc_Name_Create (CORBA_unsigned_long sz, CORBA_char *p)
{
  calc_Name s;

  /* A given p is returned as it is, without a copy, and sz is ignored. Otherwise sz zeroed bytes
     are allocated, and the terminator has to fit in them: sz 8 leaves room for 7 characters. */
  if (p == TEV_NIL)
    {
      s = tev_malloc(sz * sizeof(CORBA_char));
      if (s == TEV_NIL) {        _TEV_C_MallocFailure(sz * sizeof(CORBA_char));        return TEV_NIL; }
      memset((void *) s, 0, sz * sizeof(CORBA_char));
      return s;
    }
  else
    return p;
}

void calc_Name_Init (calc_Name *s, CORBA_unsigned_long sz)
{
  return;
}

/* Defines the exceptions first, then the class, then its methods, because each step uses handles
   made by the one before. Later calls return at once, so nothing is defined twice. */
void _calc__GeneralInitialization (void)
{
  static tev_boolean initialized = tev_FALSE;
  tev_Error lerr = TEV_INIT_NO_ERR;
  tev_Class cl = TEV_NIL;
  tev_Method m = TEV_NIL;
  tev_Mutex otmu = tev_GetOTMutex();
  if (initialized)
    return;
  initialized = tev_TRUE;
  if (!tev_EnterMutex(otmu, tev_TRUE, &lerr))
    goto fail1;
  _calc__Exception_DivideByZero = tev_DefineException("calc", "DivideByZero", &lerr);
  if (TEV_ERRNOK(lerr))
    goto fail1;
  _calc__Exception_Overflow = tev_DefineException("calc", "Overflow", &lerr);
  if (TEV_ERRNOK(lerr))
    goto fail1;
  { tev_string supers[] = {
	NULL};
    /* The 3 must equal the number of tev_DefineMethod calls below. The supers array holds a lone
       NULL because a standard C array cannot be empty; the count of 0 says there are no
       supertypes. */
    cl = tev_DefineObjectType("calc.Calculator",	/*name*/
	"",	/*brand*/
	"tev:g6bs-MePV7HZmkPqXSO1C4Atzyg",	/*uid*/
	NULL,	/*singleton*/
	tev_FALSE,	/* optional */
	tev_FALSE,	/* collectible */
	NULL,	/*auth*/
	3,	/*n methods*/
	0,	/*n supers*/
	supers, &lerr);
    if (TEV_ERRNOK(lerr))
      goto fail2;
    _calc_Calculator__TEVType = cl;
  }
  { tev_Exception	exns[2];
    /* These codes are valid only because both exceptions were defined above. The array size, the
       entries filled and the count of 2 passed below have to change together. */
    exns[0] = ex_calc_DivideByZero;
    exns[1] = ex_calc_Overflow;
    m = tev_DefineMethod(cl, 0,
	"apply",	/*name*/
	1,	/*id*/
	0,	/*functional*/
	0,	/*asynch*/
	2,	/*n exns*/
	exns, &lerr);
    if (TEV_ERRNOK(lerr))
      goto fail2;
  }
  { tev_Exception	*exns = NULL;
    m = tev_DefineMethod(cl, 1,
	"history",	/*name*/
	2,	/*id*/
	0,	/*functional*/
	0,	/*asynch*/
	0,	/*n exns*/
	exns, &lerr);
    if (TEV_ERRNOK(lerr))
      goto fail2;
  }
  { tev_Exception	*exns = NULL;
    /* Index 2 is what calc_Calculator_rename looks up; the ids run one ahead of the indexes. */
    m = tev_DefineMethod(cl, 2,
	"rename",	/*name*/
	3,	/*id*/
	0,	/*functional*/
	0,	/*asynch*/
	0,	/*n exns*/
	exns, &lerr);
    if (TEV_ERRNOK(lerr))
      goto fail2;
  }
  if (!tev_ExitMutex(otmu, tev_TRUE, &lerr))
    goto fail2;
/* Success falls through to here as well, so the check below sees lerr on every path that got past
   the initialized test. */
fail1:
fail2:
  TEV_MUST_BE_SUCCESS(lerr);
}

