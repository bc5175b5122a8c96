#ifndef __calc_h_
#define __calc_h_

#ifndef __tev_c_h_
#include "tevchdrs.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/************************************************************************/
/************************************************************************/
/***                               calc                               ***/
/************************************************************************/
/************************************************************************/

extern void calc__Initialize(void);
extern void calc__InitializeServer(void);


/*======================================================================*/
/*=========================== constants ================================*/

static const unsigned long calc_most = 0x64;


/*======================================================================*/
/*=================== object type declarations =========================*/

typedef TEV_C_OBJECT calc_Calculator;


/*======================================================================*/
/*========================= typedefs ===================================*/

typedef enum {calc_add = 0, calc_sub = 1, calc_mul = 2, calc_div = 3} calc_Op;
typedef struct _calc_Results__sequence calc_Results;
typedef CORBA_char * calc_Name;
typedef struct calc_Result calc_Result;


/*======================================================================*/
/*=============== non-object type declarations =========================*/

calc_Op *
  CORBA_sequence_calc_Op_allocbuf (CORBA_unsigned_long /* count */);

/* sequence "calc_Results" */
struct _calc_Results__sequence {
 unsigned long _maximum;
 unsigned long _length;
 calc_Result *_buffer;
};
void calc_Results_Every (calc_Results *h, void (*f)(calc_Result*, void *), void *);
void calc_Results_Append (calc_Results *h, calc_Result* item);
void calc_Results_Push (calc_Results *h, calc_Result* item);
void calc_Results_Pop (calc_Results *h, calc_Result* item);
CORBA_unsigned_long calc_Results_Length (calc_Results *);
calc_Result * calc_Results_Nth (calc_Results *, CORBA_unsigned_long);
calc_Results * calc_Results_Create (CORBA_unsigned_long /* size */, calc_Result*  /* init val */);
void calc_Results_Init (calc_Results * /* seq */, CORBA_unsigned_long /* size */, calc_Result*  /* init val */);
calc_Results *
  CORBA_sequence_calc_Results_allocbuf (CORBA_unsigned_long /* count */);

void calc_Name_Every (calc_Name *h, void (*f)(CORBA_char *, void *), void *);
void calc_Name_Append (calc_Name *, CORBA_char);
void calc_Name_Push (calc_Name *, CORBA_char);
void calc_Name_Pop (calc_Name *, CORBA_char *);
CORBA_unsigned_long calc_Name_Length (calc_Name *);
CORBA_char * calc_Name_Nth (calc_Name *, CORBA_unsigned_long);
calc_Name calc_Name_Create (CORBA_unsigned_long, CORBA_char *);
void calc_Name_Init (calc_Name *, CORBA_unsigned_long);
calc_Name *
  CORBA_sequence_calc_Name_allocbuf (CORBA_unsigned_long /* count */);

/* record "calc_Result" */
struct calc_Result {
	CORBA_long value;
	calc_Op op;
	calc_Name note;
};
calc_Result *
  CORBA_sequence_calc_Result_allocbuf (CORBA_unsigned_long /* count */);

calc_Calculator *
  CORBA_sequence_calc_Calculator_allocbuf (CORBA_unsigned_long /* count */);



/*======================================================================*/
/*======================== exceptions ==================================*/

extern TEV_C_ExceptionCode _calc__Exception_DivideByZero;
#define ex_calc_DivideByZero _calc__Exception_DivideByZero
extern TEV_C_ExceptionCode _calc__Exception_Overflow;
#define ex_calc_Overflow _calc__Exception_Overflow


/*======================================================================*/
/*================= object type declarations ===========================*/

/*-----------------------------------------------------------------------*/
/*-----  object type "calc_Calculator"  ---------------------------------*/

#define calc_Calculator__MSType _calc_Calculator__TEVType

calc_Calculator
  calc_Calculator__CreateFromSBH (char * /* sbh */, TEV_C_ENVIRONMENT * /* env */);

/* for true module only: */
calc_Calculator
  calc_Calculator__CreateTrue (tev_string /* instance-handle */, tev_Server /* server */, void * /* user data */);
/* only for use within an object table's `ot_object_of_ih' method */
calc_Calculator
  calc_Calculator__OTCreateTrue (tev_string /* instance-handle */, tev_Server /* server */, void * /* user data */);
void
  calc_Calculator__SetUserData (calc_Calculator /* self */, void * /* userData */);
void *
  calc_Calculator__GetUserData (calc_Calculator /* self */);

/*------- methods ------------------------------------------------------*/

extern CORBA_long  /* exceptions:  DivideByZero Overflow */
  calc_Calculator_apply (calc_Calculator, calc_Op, CORBA_long, CORBA_long, TEV_C_ENVIRONMENT *);

extern void
  calc_Calculator_history (calc_Calculator, calc_Results**, TEV_C_ENVIRONMENT *);

extern calc_Result*
  calc_Calculator_rename (calc_Calculator, calc_Name*, TEV_C_ENVIRONMENT *);





/*======================================================================*/
/*================= miscellaneous internal declarations ================*/
/*======================================================================*/
/*================= Humans never have to read this stuff ===============*/
/*======================================================================*/


extern void calc__BindExceptionValue (TEV_C_ENVIRONMENT *, tev_Exception, ...);

extern void _calc_CatchException (tev_Call, TEV_C_ENVIRONMENT *, tev_cardinal);
extern void _calc_SendException (tev_Call, TEV_C_ENVIRONMENT *, tev_Error *);

extern void calc_Calculator__Free (calc_Calculator*);
extern void _calc_Results__Output (tev_Call, calc_Results*, tev_Error *);
extern tev_cardinal _calc_Results__SizeOf (tev_Call, calc_Results*, tev_Error *);
extern calc_Results* _calc_Results__Input (tev_Call, calc_Results*, tev_Error *);
extern void calc_Results__Free (calc_Results*);
calc_Results* calc_Results__alloc ();
extern void _calc_Result__Output (tev_Call, calc_Result*, tev_Error *);
extern tev_cardinal _calc_Result__SizeOf (tev_Call, calc_Result*, tev_Error *);
extern calc_Result* _calc_Result__Input (tev_Call, calc_Result*, tev_Error *);
extern void calc_Result__Free (calc_Result*);
calc_Result* calc_Result__alloc ();
extern void _calc_Name__Output (tev_Call, calc_Name, tev_Error *);
extern tev_cardinal _calc_Name__SizeOf (tev_Call, calc_Name, tev_Error *);
extern calc_Name _calc_Name__Input (tev_Call, calc_Name*, tev_Error *);
extern void calc_Name__Free (calc_Name*);
calc_Name* calc_Name__alloc ();

extern CORBA_long server_calc_Calculator_apply (calc_Calculator, calc_Op, CORBA_long, CORBA_long, TEV_C_ENVIRONMENT *);
extern void server_calc_Calculator_history (calc_Calculator, calc_Results**, TEV_C_ENVIRONMENT *);
extern calc_Result* server_calc_Calculator_rename (calc_Calculator, calc_Name*, TEV_C_ENVIRONMENT *);

extern tev_Class _calc_Calculator__TEVType;
struct _calc_Calculator__MethodBlock_s {
 tev_Class c;
 void (*methods[3])(void);
};
extern struct _calc_Calculator__MethodBlock_s _calc_Calculator__SurrogateMethodBlock;
extern void _calc__GeneralInitialization(void);

#ifdef __cplusplus
}
#endif

#endif /* ifndef __calc_h_ */
