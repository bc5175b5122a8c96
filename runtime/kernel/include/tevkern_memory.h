/* The heap of the kernel, the runtimes and generated code. Every allocation names its caller's
   source position for tracing; registered freers get a chance to release memory before an
   allocation is declared failed. Blocks are freed with tev_full_free (or tev_free). */
#ifndef TEVKERN_MEMORY_H
#define TEVKERN_MEMORY_H

#include "tevkern_base.h"
#include "tevkern_errors.h"

TEV_BEGIN_DECLS

/* Asked to release memory when an allocation of `size` bytes failed. */
typedef void (*tev_Freer)(size_t size);

/* A block or NULL, after every freer had its chance. Safe from any thread. */
TEV_EXPORT void* tev_full_malloc(size_t size, const char* file, int line);

/* A resized block or NULL; on NULL the old block is untouched. */
TEV_EXPORT void* tev_full_realloc(void* old, size_t size, const char* file, int line);

/* Frees p; NULL frees nothing. */
TEV_EXPORT void tev_full_free(void* p, const char* file, int line);

/* Never returns without the block: a failure goes to the memory failure action. */
TEV_EXPORT void* tev_full_must_malloc(size_t size, const char* file, int line);

/* A block with err cleared, or NULL with no_memory (minor = size) raised at file:line. */
TEV_EXPORT void* tev_full_MallocE(size_t size, tev_Error* err, const char* file, int line);
TEV_EXPORT void* tev_full_ReallocE(void* old, size_t size, tev_Error* err, const char* file,
                                   int line);

/* A heap copy of s, which the caller frees; NULL s gives NULL with err cleared. */
TEV_EXPORT char* tev_full_StrdupE(const char* s, tev_Error* err, const char* file, int line);

/* A new string a+b+c, which the caller frees; a NULL part counts as empty. */
TEV_EXPORT char* tev_Strcat3E(const char* a, const char* b, const char* c, tev_Error* err);

/* Registers a freer for good (newest first); false when no room for it can be had. Register
   before threads start. */
TEV_EXPORT tev_boolean tev_AddFreer(tev_Freer freer);

/* The same as the full forms, naming the kernel as the caller. */
TEV_EXPORT void* tev_malloc(size_t size);
TEV_EXPORT void* tev_realloc(void* p, size_t size);
TEV_EXPORT void tev_free(void* p);
TEV_EXPORT char* tev_StrdupE(const char* s, tev_Error* err);

#define tev_MallocE(size, err) tev_full_MallocE((size), (err), __FILE__, __LINE__)
#define tev_must_malloc(size) tev_full_must_malloc((size), __FILE__, __LINE__)

TEV_END_DECLS

#endif
