/* The sizes and field offsets of the model's records, in the order that the C and C++ tables of
   them keep. The tools written in C read these records field by field, so C must lay them out
   exactly as the library's C++ does: each language builds the table with its own compiler. */
#ifndef TEV_TESTS_MODEL_LAYOUT_H
#define TEV_TESTS_MODEL_LAYOUT_H

#include <stddef.h>

#include "tevparser.h"

/* clang-format off */
#define MODEL_LAYOUT {                                                                           \
    sizeof(Interface), offsetof(Interface, def), offsetof(Interface, filename),                  \
    sizeof(NamedType), offsetof(NamedType, def), offsetof(NamedType, uid),                       \
    sizeof(TypeDescription), offsetof(TypeDescription, arms), offsetof(TypeDescription, limit),  \
        offsetof(TypeDescription, others_allowed),                                               \
    sizeof(ConstantValue), offsetof(ConstantValue, value), offsetof(ConstantValue, exponent),    \
    sizeof(Procedure), offsetof(Procedure, documentation),                                       \
    sizeof(Exception), offsetof(Exception, import),                                              \
    sizeof(Argument), offsetof(Argument, values),                                                \
    sizeof(Constant), offsetof(Constant, value),                                                 \
    sizeof(Class), offsetof(Class, methods),                                                     \
}
/* clang-format on */

#endif
