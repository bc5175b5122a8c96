// The interface "calc", written out the way generated C++ code uses the runtime: class records
// defined at load, client stubs that size, write and read through class tev, and true stubs
// that the request cycle runs. Adder is a singleton subtype of Base; Memo an ordinary type.
#pragma once

#include <tev.hh>

struct calcStatus {
  tev_Exception returnCode;
  tev_Passport callerPassport;
  union {
    tev_Cardinal anyvalue;
    tev_Integer Oops_Value;
  } values;
};

class calc_T_Base : public virtual tevObject {
 public:
  calc_T_Base();
  static tev_Class TEVClassRecord;
  void* TEVCastDown(tev_Class cast_to) override;
};

class calc_T_Adder : public virtual calc_T_Base {
 public:
  calc_T_Adder();
  static tev_Class TEVClassRecord;
  void* TEVCastDown(tev_Class cast_to) override;

  // Client stubs; a true object overrides them.
  virtual tev_Integer Add(calcStatus* status, tev_Integer a, tev_Integer b);
  virtual void Fail(calcStatus* status, tev_Integer code);
  virtual void Note(calcStatus* status, tev_CString text);
  virtual tev_Cardinal Measure(calcStatus* status, tev_CString text);
  // A reference to the server's memo of that name, and the name of the memo it is given.
  virtual class calc_T_Memo* Remember(calcStatus* status, tev_CString name);
  virtual tev_CString NameOf(calcStatus* status, class calc_T_Memo* memo);
};

class calc_T_Memo : public virtual tevObject {
 public:
  calc_T_Memo();
  static tev_Class TEVClassRecord;
  void* TEVCastDown(tev_Class cast_to) override;
};

extern tev_Exception calc_E_Oops;

// The pinfo of the Adder singleton, which its server's port must speak.
inline constexpr const char* calc_adder_pinfo = "sunrpc_2_0x20000777_1";

void calc__Initialize();
void calc__InitializeServer();
