#ifndef SIGNATURE_CALLER_H
#define SIGNATURE_CALLER_H

#include "tevchdrs.h"

TEV_BEGIN_DECLS

extern tev_Class demo_class;

/* Walk their signature and keep what they read. */
void record_in_values(const char* signature, ...);
void record_out_targets(const char* signature, ...);

void pass_every_in_kind(void);
void pass_every_in_out_kind(void);
void pass_outs(void);

TEV_END_DECLS

#endif
