#include "calc.h"

static CORBA_long _calc_Calculator_apply (calc_Calculator _handle, calc_Op op, CORBA_long a, CORBA_long b, TEV_C_ENVIRONMENT *_status)
{
  CORBA_long _retvalue = {0};
  static struct _TEV_C_ExceptionDescription_s _evec[] = {
    { 0, TEV_NIL, 0, 0, 0, 0 },
    { sizeof(CORBA_long), TEV_NIL, 0, 0, (TEV_C_InputFn) tev_InputInteger, 0 }};

  _TEV_C_GenericCall (_calc_Calculator__TEVType, &_calc_Calculator__TEVType->cl_methods[0],
                       _evec, _handle, _status, "obb:b",
                       op,
                       a,
                       b,
                       op,
                       a,
                       b,
                       &_retvalue
                      );
  return _retvalue;
}

static void _calc_Calculator_history (calc_Calculator _handle, calc_Results** r, TEV_C_ENVIRONMENT *_status)
{
  _TEV_C_GenericCall (_calc_Calculator__TEVType, &_calc_Calculator__TEVType->cl_methods[1],
                       TEV_NIL, _handle, _status, ":y",
                       r, _calc_Results__Input
                      );
}

static calc_Result* _calc_Calculator_rename (calc_Calculator _handle, calc_Name* n, TEV_C_ENVIRONMENT *_status)
{
  calc_Result* _retvalue = {0};
  _TEV_C_GenericCall (_calc_Calculator__TEVType, &_calc_Calculator__TEVType->cl_methods[2],
                       TEV_NIL, _handle, _status, "Q:yQ",
                       n, (tev_cardinal) 0x20,
                       n, (tev_cardinal) 0x20,
                       &_retvalue, _calc_Result__Input,
                       n, (tev_cardinal) 0x20
                      );
  return _retvalue;
}

CORBA_long _calc_Calculator_apply (calc_Calculator, calc_Op, CORBA_long, CORBA_long, TEV_C_ENVIRONMENT *);
void _calc_Calculator_history (calc_Calculator, calc_Results**, TEV_C_ENVIRONMENT *);
calc_Result* _calc_Calculator_rename (calc_Calculator, calc_Name*, TEV_C_ENVIRONMENT *);
struct _calc_Calculator__MethodBlock_s _calc_Calculator__SurrogateMethodBlock = {
  TEV_NIL /* will be set to _calc_Calculator__TEVType */,
  {
    (void(*)()) _calc_Calculator_apply,
    (void(*)()) _calc_Calculator_history,
    (void(*)()) _calc_Calculator_rename,
  }
};

static _TEV_C_MethodBlock *_calc_Calculator__SurrogateTypeVector[] = {
  (_TEV_C_MethodBlock *) &_calc_Calculator__SurrogateMethodBlock,
  TEV_NIL
};

calc_Calculator calc_Calculator__CreateFromSBH (char *sbh, TEV_C_ENVIRONMENT * env)
{
  return (calc_Calculator) (TEV_C_SBHToObject(sbh, _calc_Calculator__TEVType, env));
}

void calc__Initialize(void)
{
  extern void _calc__GeneralInitialization(void);

  static tev_boolean initialized = tev_FALSE;
  if (initialized) return;
  initialized = tev_TRUE;

  _calc__GeneralInitialization();
  _calc_Calculator__SurrogateMethodBlock.c = _calc_Calculator__TEVType;
  _TEV_C_RegisterSurrogateCType (_calc_Calculator__TEVType, _calc_Calculator__SurrogateTypeVector);
  return;
}
