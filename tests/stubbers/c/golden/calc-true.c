#include <stdio.h>

#include "calc.h"

static struct _calc_Calculator__MethodBlock_s _calc_Calculator_calc_Calculator__TrueMethodBlock = {
  NULL /* will be set to _calc_Calculator__TEVType */,
  {
    (void(*)(void)) server_calc_Calculator_apply,
    (void(*)(void)) server_calc_Calculator_history,
    (void(*)(void)) server_calc_Calculator_rename,
  }
};
static _TEV_C_MethodBlock *_calc_Calculator__TrueTypeVector[] = {
  (_TEV_C_MethodBlock *) &_calc_Calculator_calc_Calculator__TrueMethodBlock,
  TEV_NIL
};

static void _calc_Calculator_apply__truestub(tev_Call _call, tev_Error *_err)
{
  calc_Calculator _h;
  TEV_C_ENVIRONMENT _status = {0};
  calc_Op op = {0};
  CORBA_long a = {0};
  CORBA_long b = {0};
  CORBA_long _retvalue = {0};
  static struct _TEV_C_ExceptionDescription_s _evec[] = {
    { (unsigned int) '*', (tev_Class) 0, (TEV_C_SizeFn) 0, 0, 0, 0 },
    { (unsigned int) 'b', (tev_Class) 0, (TEV_C_SizeFn) tev_SizeOfInteger, (TEV_C_OutputFn) tev_OutputInteger, 0, 0 }};


  TEV_CLER(*_err);
  _h = (calc_Calculator) _TEV_C_InputObject (_call, _calc_Calculator__TEVType, tev_TRUE, _err);
  if (TEV_ERRNOK(*_err)) goto errexit;
  {
    tev_shortcardinal _xxx;
    tev_InputEnum (_call, &_xxx, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
    *&op = (calc_Op) _xxx;
  };
  tev_InputInteger (_call, &a, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
  tev_InputInteger (_call, &b, _err); if (TEV_ERRNOK(*_err)) goto marshalError;

  if (_TEV_C_FinishParameters (_call, _h, _err)) {
    _status.returnCode = TEV_NIL;
    _status.callerPassport = tev_CallerPassportOfCall(_call);
    _retvalue = calc_Calculator_apply (_h, op, a, b, &_status);

    /* check for errors */
    if (_status.returnCode == TEV_NIL) {
      tev_cardinal _size = 0;
      if (tev_CallNeedsSizing(_call)) {
        _size = tev_BeginSizingReply(_call, tev_TRUE, _err);
        if (TEV_ERRNOK(*_err))
          goto errexit;
        _size += tev_SizeOfInteger(_call, _retvalue, _err);
        if (TEV_ERRNOK(*_err)) goto errexit;
      };
      if (!_TEV_C_BeginReply (_call, tev_TRUE, _size, _err)) goto errexit;
      tev_OutputInteger (_call, _retvalue, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
      if (! _TEV_C_FinishReply (_call, _err)) goto errexit;
    }
    else {
      _TEV_C_SendException (_call, _evec, &_status, _err);
      if (TEV_ERRNOK(*_err)) goto errexit;
    }
  }

 marshalError:
 errexit:
  _TEV_C_FinishServingCall(_call, _err);
  CORBA_exception_free (&_status);
  return;
}

static void _calc_Calculator_history__truestub(tev_Call _call, tev_Error *_err)
{
  calc_Calculator _h;
  TEV_C_ENVIRONMENT _status = {0};
  calc_Results* r = {0};

  TEV_CLER(*_err);
  _h = (calc_Calculator) _TEV_C_InputObject (_call, _calc_Calculator__TEVType, tev_TRUE, _err);
  if (TEV_ERRNOK(*_err)) goto errexit;

  if (_TEV_C_FinishParameters (_call, _h, _err)) {
    _status.returnCode = TEV_NIL;
    _status.callerPassport = tev_CallerPassportOfCall(_call);
    calc_Calculator_history (_h, &r, &_status);

    /* check for errors */
    if (_status.returnCode == TEV_NIL) {
      tev_cardinal _size = 0;
      if (tev_CallNeedsSizing(_call)) {
        _size = tev_BeginSizingReply(_call, tev_FALSE, _err);
        if (TEV_ERRNOK(*_err))
          goto errexit;
        _size += _calc_Results__SizeOf (_call, &*r, _err);
        if (TEV_ERRNOK(*_err)) goto errexit;
      };
      if (!_TEV_C_BeginReply (_call, tev_FALSE, _size, _err)) goto errexit;
      _calc_Results__Output(_call, r, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
      if (! _TEV_C_FinishReply (_call, _err)) goto errexit;
    }
    else {
      (void) TEV_ERR_CONS1(bad_param, _err, minor, tev_bpm_some_raise, 6);
    }
  }

 marshalError:
 errexit:
  _TEV_C_FinishServingCall(_call, _err);
  CORBA_exception_free (&_status);
  if (r != NULL) calc_Results__Free (r);
  CORBA_free(r);
  return;
}

static void _calc_Calculator_rename__truestub(tev_Call _call, tev_Error *_err)
{
  calc_Calculator _h;
  TEV_C_ENVIRONMENT _status = {0};
  calc_Name n = {0};
  calc_Result* _retvalue = {0};

  TEV_CLER(*_err);
  _h = (calc_Calculator) _TEV_C_InputObject (_call, _calc_Calculator__TEVType, tev_TRUE, _err);
  if (TEV_ERRNOK(*_err)) goto errexit;
  (void) _calc_Name__Input (_call, &n, _err); if (TEV_ERRNOK(*_err)) goto marshalError;

  if (_TEV_C_FinishParameters (_call, _h, _err)) {
    _status.returnCode = TEV_NIL;
    _status.callerPassport = tev_CallerPassportOfCall(_call);
    _retvalue = calc_Calculator_rename (_h, &n, &_status);

    /* check for errors */
    if (_status.returnCode == TEV_NIL) {
      tev_cardinal _size = 0;
      if (tev_CallNeedsSizing(_call)) {
        _size = tev_BeginSizingReply(_call, tev_FALSE, _err);
        if (TEV_ERRNOK(*_err))
          goto errexit;
        _size += _calc_Result__SizeOf (_call, &*_retvalue, _err);
        if (TEV_ERRNOK(*_err)) goto errexit;
        _size += _calc_Name__SizeOf (_call, n, _err);
        if (TEV_ERRNOK(*_err)) goto errexit;
      };
      if (!_TEV_C_BeginReply (_call, tev_FALSE, _size, _err)) goto errexit;
      _calc_Result__Output(_call, _retvalue, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
      _calc_Name__Output(_call, n, _err); if (TEV_ERRNOK(*_err)) goto marshalError;
      if (! _TEV_C_FinishReply (_call, _err)) goto errexit;
    }
    else {
      (void) TEV_ERR_CONS1(bad_param, _err, minor, tev_bpm_some_raise, 6);
    }
  }

 marshalError:
 errexit:
  _TEV_C_FinishServingCall(_call, _err);
  CORBA_exception_free (&_status);
  if (_retvalue != NULL) calc_Result__Free (_retvalue);
  CORBA_free(_retvalue);
  calc_Name__Free (&n);
  return;
}

TEV_C_OBJECT calc_Calculator__CreateTrue  (tev_string instance_handle, tev_Server server, void * data)
{
  return (_TEV_C_CreateTrueObject (_calc_Calculator__TrueTypeVector, instance_handle, server, data, tev_FALSE));
}

TEV_C_OBJECT calc_Calculator__OTCreateTrue  (tev_string instance_handle, tev_Server server, void * data)
{
  if (server == TEV_NIL || instance_handle == TEV_NIL) return TEV_NIL;
  return (_TEV_C_CreateTrueObject (_calc_Calculator__TrueTypeVector, instance_handle, server, data, tev_TRUE));
}

void calc__InitializeServer(void)
{
  extern void _calc__GeneralInitialization(void);
  static tev_boolean initialized = tev_FALSE;
  if (initialized) return;
  initialized = tev_TRUE;

  _calc__GeneralInitialization ();
  _calc_Calculator_calc_Calculator__TrueMethodBlock.c = _calc_Calculator__TEVType;

  _calc_Calculator__TEVType->cl_methods[0].me_stubproc = (void (*)(tev_Call)) _calc_Calculator_apply__truestub;
  _calc_Calculator__TEVType->cl_methods[1].me_stubproc = (void (*)(tev_Call)) _calc_Calculator_history__truestub;
  _calc_Calculator__TEVType->cl_methods[2].me_stubproc = (void (*)(tev_Call)) _calc_Calculator_rename__truestub;
}

