// The marshalling functions of the runtime's own types: booleans as one byte, and tev_CString.

#include <cstring>

#include "tevchdrs.h"

namespace {

// A NULL string goes out as an empty one. The length is taken here, not through the exported
// function, since every string of a record passes here twice on its way out.
const char* text_of(tev_CString text) {
  return text ? text : "";
}

tev_cardinal length_of(const char* text) {
  return static_cast<tev_cardinal>(std::strlen(text));
}

}  // namespace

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
  const char* out = text_of(text);
  return tev_SizeOfString(call, out, length_of(out), 0, err);
}

TEV_EXPORT void _tev_CString__Output(tev_Call call, tev_CString text, tev_Error* err) {
  const char* out = text_of(text);
  tev_OutputString(call, out, length_of(out), 0, err);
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
