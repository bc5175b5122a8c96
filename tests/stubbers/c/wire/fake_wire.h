/* The recorded wire of the marshalling test. */
#ifndef FAKE_WIRE_H
#define FAKE_WIRE_H

#include <stddef.h>

#include "tevchdrs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeWire {
  unsigned char bytes[65536];
  size_t length;   /* bytes written */
  size_t position; /* bytes read */
  size_t cut;      /* reading past this fails */
  unsigned long last_limit;
} FakeWire;

/* A call whose values go to and come from wire. */
void fake_wire_call(FakeWire* wire, tev_Call* call);

#ifdef __cplusplus
}
#endif

#endif
