// The marshalling functions of the runtime's own types: booleans as one byte, and tev_CString.

#include "tevchdrs.h"

extern "C" {

TEV_EXPORT tev_cardinal TEV_C_SizeOfBoolean(tev_Call call, CORBA_boolean value, tev_Error* err) {
  return tev_SizeOfBoolean(call, value, err);
}

TEV_EXPORT void TEV_C_OutputBoolean(tev_Call call, CORBA_boolean value, tev_Error* err) {
  tev_OutputBoolean(call, value, err);
}

TEV_EXPORT void TEV_C_InputBoolean(tev_Call call, CORBA_boolean* value, tev_Error* err) {
  tev_boolean received = tev_FALSE;
  tev_InputBoolean(call, &received, err);
  if (!TEV_ERRNOK(*err)) *value = received;
}

TEV_EXPORT tev_cardinal _tev_CString__SizeOf(tev_Call call, tev_CString text, tev_Error* err) {
  return tev_SizeOfString(call, text ? text : "", _TEV_C_SafeStrlen(text), 0, err);
}

TEV_EXPORT void _tev_CString__Output(tev_Call call, tev_CString text, tev_Error* err) {
  tev_OutputString(call, text ? text : "", _TEV_C_SafeStrlen(text), 0, err);
}

TEV_EXPORT tev_CString _tev_CString__Input(tev_Call call, tev_CString* text, tev_Error* err) {
  tev_CString received = nullptr;
  tev_cardinal length = 0;
  tev_InputString(call, &received, &length, 0, err);
  if (TEV_ERRNOK(*err)) {
    tev_free(received);  // the part that arrived
    return nullptr;
  }
  if (text) *text = received;
  return received;
}

TEV_EXPORT void tev_CString__Free(tev_CString* text) {
  if (*text) tev_free(*text);
}

}  // extern "C"
