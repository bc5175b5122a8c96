/* The model header as a C program sees it: the tools written in C read these records field by
   field, so C must lay them out exactly as the library's C++ does. */
#include <stddef.h>

#include "tevparser.h"

#define FIELD(record, field) offsetof(record, field)

size_t model_layout_in_c(int which);

size_t model_layout_in_c(int which) {
  const size_t layout[] = {
      sizeof(Interface),
      FIELD(Interface, def),
      FIELD(Interface, filename),
      sizeof(NamedType),
      FIELD(NamedType, def),
      FIELD(NamedType, uid),
      sizeof(TypeDescription),
      FIELD(TypeDescription, arms),
      FIELD(TypeDescription, limit),
      FIELD(TypeDescription, others_allowed),
      sizeof(ConstantValue),
      FIELD(ConstantValue, value),
      FIELD(ConstantValue, exponent),
      sizeof(Procedure),
      FIELD(Procedure, documentation),
      sizeof(Exception),
      FIELD(Exception, import),
      sizeof(Argument),
      FIELD(Argument, values),
      sizeof(Constant),
      FIELD(Constant, value),
      sizeof(Class),
      FIELD(Class, methods),
  };
  return which >= 0 && (size_t)which < sizeof layout / sizeof layout[0] ? layout[which] : 0;
}
