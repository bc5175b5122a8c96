/* What every kernel header needs: the export macro, the C linkage brackets and the fixed-width
   scalar types of interfaces. */
#ifndef TEVKERN_BASE_H
#define TEVKERN_BASE_H

#include <stddef.h>
#include <stdint.h>

/* Marks a function or data item as part of the kernel's interface; everything else in the
   library is hidden. */
#if defined(__GNUC__)
#define TEV_EXPORT __attribute__((visibility("default")))
#else
#define TEV_EXPORT
#endif

#ifdef __cplusplus
#define TEV_BEGIN_DECLS extern "C" {
#define TEV_END_DECLS }
#else
#define TEV_BEGIN_DECLS
#define TEV_END_DECLS
#endif

/* Lets the compiler check a printf-style format against its arguments. */
#if defined(__GNUC__)
#define TEV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TEV_PRINTF_FORMAT(fmt, args)
#endif

TEV_BEGIN_DECLS

typedef unsigned char tev_boolean;
#define tev_TRUE 1
#define tev_FALSE 0

#define TEV_NIL NULL

typedef uint8_t tev_byte;
typedef int16_t tev_shortinteger;
typedef uint16_t tev_shortcardinal;
typedef int32_t tev_integer;
typedef uint32_t tev_cardinal;
typedef int64_t tev_longinteger;
typedef uint64_t tev_longcardinal;
typedef float tev_shortreal;
typedef double tev_real;
typedef struct tev_longreal_s {
  unsigned char bytes[16];
} tev_longreal;

TEV_END_DECLS

#endif
