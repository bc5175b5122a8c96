#pragma once

// The kernel object record.

#include "tevkern_objects.h"
#include "tevkern_time.h"

#define TEV_LANGUAGE_SLOTS 10

struct _tev_Object_s {
  char* ob_ih;
  tev_Server ob_server;
  tev_cardinal ob_timeout;  // seconds, for a true collectible object
  tev_Class ob_class;
  char* ob_mstid;
  char* ob_sbh;
  void* ob_lsos[TEV_LANGUAGE_SLOTS];
  tev_cardinal ob_holds;  // bit 0: very interested; the rest: the holds count
  union {
    void* ob_gco;  // a true collectible object's entry on the timeout multiplexer
    struct {
      tev_boolean ob_notifying;
      tev_boolean ob_registered;
    } surrogate;
  } ob_gc;
  tev_CoarseTime ob_lastRemote;
  tev_Vector ob_gclist;
};
