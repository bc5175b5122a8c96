/* The object model of an address space: object types (classes) with their methods and
   exceptions, and the identities and passports that say who makes a call. */
#ifndef TEVKERN_OBJECTS_H
#define TEVKERN_OBJECTS_H

#include "tevkern_base.h"
#include "tevkern_containers.h"
#include "tevkern_errors.h"

TEV_BEGIN_DECLS

typedef char* tev_string;

/* Records that several topics name; each is defined by its own topic header. */
typedef struct _tev_Call_s* tev_Call;
typedef struct _tev_Server_s* tev_Server;
typedef struct _tev_Object_s* tev_Object;
typedef struct _tev_Connection_s* tev_Connection;
typedef struct _tev_Port_s* tev_Port;

/* An exception a method may raise. Two exceptions are the same when the pointers are equal. */
typedef const char* tev_Exception;

/* The server-side stub of a method: reads the arguments, runs the method, writes the reply. */
typedef void (*tev_StubProc)(tev_Call call);

typedef struct _tev_Method_s {
  char* me_name; /* NULL while the slot is undefined */
  tev_cardinal me_id;
  tev_cardinal me_cacheable;
  tev_cardinal me_asynchronous;
  tev_Exception* me_exceptionVector;
  tev_cardinal me_exceptionCount;
  tev_StubProc me_stubproc;
  /* The stub that tev_SetMethodStubProc last stored, or NULL. Generated C++ code installs its
     stubs through that call and generated C code stores me_stubproc itself; the slot holds one
     stub, and the two languages' stubs take different arguments, so a runtime compares the two
     fields to tell its own stub from the other language's, which it never runs. */
  tev_StubProc me_installedStub;
} * tev_Method;

/* Bits of cl_flags. */
#define TEV_CLASS_VISITED 1u  /* scratch mark of the type-string walk, under tev_otmu */
#define TEV_CLASS_OPTIONAL 2u /* a NIL reference of this type may be marshalled */

/* One object type; the kernel keeps it until the address space ends. */
typedef struct _tev_Class_s {
  char* cl_name;
  char* cl_brand;     /* or NULL */
  char* cl_uniqueId;  /* "tev:" and 27 characters, as a rule */
  char* cl_singleton; /* the pinfo of the one object of the type per server, or NULL */
  tev_cardinal cl_collectible;
  char* cl_authentication; /* recorded; the kernel does not enforce it */
  struct _tev_Method_s* cl_methods;
  tev_cardinal cl_methodCount;
  tev_cardinal cl_sclsCount;
  char** cl_sclsIds;               /* ids of the direct supertypes, in declaration order */
  struct _tev_Class_s** cl_sclses; /* their records, NULL until each registers */
  uintptr_t cl_flags;              /* TEV_CLASS_VISITED, TEV_CLASS_OPTIONAL */
} * tev_Class;

/* The root type "tev.Object", of which every type is a subtype. */
extern TEV_EXPORT tev_Class tev_rootClass;

/* Defines an object type, or returns the one already defined under the id when every
   argument but `optional` agrees (internal minor 24 when not). The strings are copied. The
   caller holds tev_otmu. NULL on failure. */
TEV_EXPORT tev_Class tev_DefineObjectType(const char* name, const char* brand,
                                          const char* unique_id, const char* singleton,
                                          tev_boolean optional, tev_boolean collectible,
                                          const char* authentication, tev_cardinal method_count,
                                          tev_cardinal supertype_count, tev_string* supertype_ids,
                                          tev_Error* err);

/* Defines slot `index` of the class's methods (below cl_methodCount), or returns it when it
   is already defined the same way (internal minor 24 when not; minor 25 for a NULL exception).
   The caller holds tev_otmu. */
TEV_EXPORT tev_Method tev_DefineMethod(tev_Class type, tev_cardinal index, const char* name,
                                       tev_cardinal id, tev_boolean cacheable,
                                       tev_boolean asynchronous, tev_cardinal exception_count,
                                       tev_Exception* exceptions, tev_Error* err);

/* Whether every method slot is defined; internal minor 25 at the first that is not. */
TEV_EXPORT tev_boolean tev_ObjectTypeDefined(tev_Class type, tev_Error* err);

/* The exception "tev:<interface>.<name>" (or a copy of the name without an interface), the
   same pointer for the same pair. Always succeeds. */
TEV_EXPORT tev_Exception tev_DefineException(const char* interface_name, const char* name,
                                             tev_Error* err);

/* Accessors; a NULL method gives 0 or NULL. tev_ExceptionOfMethod counts from 1.
   tev_SetMethodStubProc sets both me_stubproc and me_installedStub. */
TEV_EXPORT void tev_SetMethodStubProc(tev_Method method, tev_StubProc stub);
TEV_EXPORT tev_cardinal tev_IDOfMethod(tev_Method method);
TEV_EXPORT const char* tev_NameOfMethod(tev_Method method);
TEV_EXPORT tev_StubProc tev_GetMethodStubProc(tev_Method method);
TEV_EXPORT tev_cardinal tev_ExceptionCountOfMethod(tev_Method method);
TEV_EXPORT tev_Exception tev_ExceptionOfMethod(tev_Method method, tev_cardinal index);

/* Fill every out-pointer that is not NULL; always true. */
TEV_EXPORT tev_boolean tev_DataOfMethod(tev_Method method, const char** name, tev_cardinal* id,
                                        tev_boolean* cacheable, tev_boolean* asynchronous,
                                        tev_cardinal* exception_count, tev_Exception** exceptions,
                                        tev_StubProc* stub);
TEV_EXPORT tev_boolean tev_DataOfClass(tev_Class type, const char** name, const char** brand,
                                       const char** unique_id, const char** singleton,
                                       tev_boolean* collectible, tev_cardinal* method_count,
                                       tev_cardinal* supertype_count, tev_Class** supertypes,
                                       tev_boolean* optional, tev_Method* methods);

TEV_EXPORT tev_boolean tev_CollectibleP(tev_Class type);

/* Element n of cl_methods, or NULL for a NULL class or n out of range. */
TEV_EXPORT tev_Method tev_MethodNOfClass(tev_Class type, tev_cardinal n);

/* The root type's methods first, then the class's own; supertypes are not searched. */
TEV_EXPORT tev_Method tev_FindMethodByID(tev_Class type, tev_cardinal id);

/* Lookups by name or unique id; take tev_otmu. NULL when unknown. */
TEV_EXPORT tev_Class tev_FindClassFromName(const char* name);
TEV_EXPORT tev_Class tev_FindClassFromID(const char* unique_id);

/* Whether type is supertype or one of its subtypes; takes tev_otmu. */
TEV_EXPORT tev_boolean tev_IsSubObjectType(tev_Class type, tev_Class supertype);

/* The type of the garbage-collection callback object, registered on first use; takes
   tev_otmu. */
TEV_EXPORT tev_Class tev_GetGcCallbackClass(void);

/* ---- Servers ---- */

/* What a language runtime supplies to a true server, and owns. */
typedef struct tev_ObjectTable_s {
  /* Called with the server entered when an instance handle is not in the server: returns an
     object already made with tev_FindOrCreateTrueObject, or NULL. */
  tev_Object (*ot_object_of_ih)(struct tev_ObjectTable_s* table, const char* ih);
  /* Called once when the server starts closing. */
  void (*ot_free_self)(struct tev_ObjectTable_s* table);
  void* ot_rock;
} * tev_ObjectTable;

/* The index of a language name (kept, not copied), registering it when new; an eleventh
   language fails an assertion. */
TEV_EXPORT tev_cardinal tev_RegisterLanguage(const char* name);

/* A new true server under id, which the server keeps (not copied); NULL when an open server
   has the id. The table may be NULL. */
TEV_EXPORT tev_Server tev_CreateTrueServer(char* id, tev_ObjectTable table, tev_cardinal language);

TEV_EXPORT const char* tev_IDOfServer(tev_Server server);
TEV_EXPORT tev_cardinal tev_CRC32OfIDOfServer(tev_Server server);
TEV_EXPORT tev_boolean tev_TrueServerP(tev_Server server);

/* The server lock protocol: tev_gcmu (for a collectible class on a true server), then tev_cmu,
   then the server's mutex; exit releases them in reverse and must be given a class with the
   same collectible flag. */
TEV_EXPORT void tev_EnterServer(tev_Server server, tev_Class type);
TEV_EXPORT void tev_ExitServer(tev_Server server, tev_Class type);

/* The number of the server's objects (0 once it has no table). The server's mutex is held. */
TEV_EXPORT tev_cardinal tev_NumObjsInServer(tev_Server server);

/* The first nonzero answer of proc over the server's objects, else 0; proc may destroy
   objects. The server is entered. */
TEV_EXPORT int tev_ScanServerObjs(tev_Server server, int (*proc)(tev_Object object, void* rock),
                                  void* rock);

/* The number of the server's connections whose I/O is taken. */
TEV_EXPORT tev_cardinal tev_NumIoingConnsOfServer(tev_Server server);

/* Makes port the server's default port when it is an open port of that server. */
TEV_EXPORT void tev_SetServerDefaultPort(tev_Server server, tev_Port port);

/* Closing a server: it refuses new objects, leaves the table of servers, closes its idle
   connections and its ports, and frees its tables when its last object goes. PreBank holds
   tev_cmu and the server's mutex; InnerBank also tev_smu; BankServer takes them itself.
   BankAndScan then runs proc over the remaining objects (as tev_ScanServerObjs), reports the
   connections still doing I/O in *ioing (when not NULL), and answers the scan's result. */
TEV_EXPORT void tev_PreBankServer(tev_Server server);
TEV_EXPORT void tev_InnerBankServer(tev_Server server);
TEV_EXPORT void tev_BankServer(tev_Server server);
TEV_EXPORT int tev_BankAndScanServer(tev_Server server, int (*proc)(tev_Object object, void* rock),
                                     void* rock, int* ioing);

/* How a handle relates to the known servers (tev_ConsiderSBH). */
typedef enum tev_ConsiderSBHResult_e {
  tev_ConsiderSBH_Failed = 0,
  tev_ConsiderSBH_UnknownServer = 1,
  tev_ConsiderSBH_KnownServer = 2,
  tev_ConsiderSBH_TrueServer = 3,
  tev_ConsiderSBH_SameFailedContact = 4,
  tev_ConsiderSBH_ContactReplaced = 5
} tev_ConsiderSBHResult;

/* Looks at the server a handle names; a surrogate whose contact info failed takes the handle's
   when it differs. *server is the known open server or NULL. */
TEV_EXPORT tev_ConsiderSBHResult tev_ConsiderSBH(const char* sbh, tev_Server* server,
                                                 tev_Error* err);

/* ---- Objects ---- */

/* The true object of ih in the server (entered for the class), made with the language object in
   the slot of the server's language when new. NULL for another class under ih, a closing
   server, or a second singleton. */
TEV_EXPORT tev_Object tev_FindOrCreateTrueObject(const char* ih, tev_Server server, tev_Class type,
                                                 void* language_object);

/* The object of ih in a surrogate server, made when it is new (its type then learned from the
   server); the server is left entered for static_type on success. */
TEV_EXPORT tev_Object tev_FindOrCreateSurrogate(tev_Server server, const char* ih,
                                                tev_Class static_type, tev_Error* err);

/* The object a handle names, its server left entered for static_type on success (the caller
   exits it). A surrogate is made when the type the handle names is known here; otherwise
   inv_objref minor 9. A closed server is inv_objref minor 15. */
TEV_EXPORT tev_Object tev_ObjectOfSBH(const char* sbh, tev_Class static_type, tev_Error* err);

/* The object's handle, owned by the object; NULL when it has none (a true server without a
   default port). The server's mutex is held. */
TEV_EXPORT const char* tev_SBHOfObject(tev_Object object);

/* The most specific type id known, the class's own when none was named. */
TEV_EXPORT const char* tev_MstidOfObject(tev_Object object);

TEV_EXPORT tev_Class tev_ClassOfObject(tev_Object object);
TEV_EXPORT tev_Server tev_ServerOfObject(tev_Object object);
TEV_EXPORT const char* tev_IhOfObject(tev_Object object);
TEV_EXPORT tev_boolean tev_TrueInstanceP(tev_Object object);

/* A language's object for the kernel object; the server's mutex is held. */
TEV_EXPORT void* tev_GetLanguageSpecificObject(tev_Object object, tev_cardinal language);

/* Stores a language's object (NULL clears it), with the server entered. An object that nothing
   keeps any more (no holds, no language object) is destroyed. */
TEV_EXPORT void tev_SetLSO(tev_Object object, tev_Class type, void* language_object,
                           tev_cardinal language);
TEV_EXPORT void tev_RegisterLanguageSpecificObject(tev_Object object, void* language_object,
                                                   tev_cardinal language);

/* Adds delta to the holds count (which may not go negative). tev_DeltaHolds then updates the
   very-interested state, telling every noter of a change, and destroys an object that nothing
   keeps. The server is entered. */
TEV_EXPORT void tev_DHolds(tev_Object object, tev_integer delta);
TEV_EXPORT tev_Error tev_DeltaHolds(tev_Object object, tev_integer delta);

/* Whether the object is alive: a true object with its language's object, or a surrogate whose
   server answers a ping. An object of a singleton type is reported dead. */
TEV_EXPORT tev_boolean tev_PingObject(tev_Object object, tev_Connection* new_connection);

/* The procedure a language runtime is told through when an object's very-interested state
   changes; set once per language. */
TEV_EXPORT void tev_SetNoter(void (*noter)(tev_Object object, int very_interested),
                             tev_cardinal language);

/* ---- String binding handles ---- */

/* Splits a handle into its parts; each out-pointer may be NULL. The ih, sid and mstid are new
   strings that the caller frees; the cinfo is text of the handle itself, length bytes long. */
typedef tev_boolean (*tev_SBHParser)(const char* sbh, char** ih, char** sid, char** mstid,
                                     char** cinfo, tev_cardinal* cinfo_length, tev_Error* err);

/* Registers the parser of a scheme (the text before the first ':'); FALSE when the scheme has
   one already, which stays. Register before threads start. */
TEV_EXPORT tev_boolean tev_RegisterSBHParser(const char* scheme, tev_SBHParser parser);

/* Runs the parser of the handle's scheme; inv_objref minor 12 when there is none. */
TEV_EXPORT tev_boolean tev_ParseSBH(const char* sbh, char** ih, char** sid, char** mstid,
                                    char** cinfo, tev_cardinal* cinfo_length, tev_Error* err);

/* The kernel's version: the text "2.0alpha8" (static; never freed) and its major and minor
   numbers, 2 and 0. */
TEV_EXPORT const char* tev_GetTEVVersion(void);
TEV_EXPORT int tev_GetTEVMajorVersion(void);
TEV_EXPORT int tev_GetTEVMinorVersion(void);

/* ---- Identities and passports ---- */

typedef struct _tev_IdentityInfo_s* tev_IdentityInfo;

typedef struct _tev_IdentityType_s {
  const char* it_name;
  /* Writes a printable form into buffer and returns its length; bad_param minor 19 (with the
     length needed) when the buffer is too short. */
  tev_cardinal (*it_stringForm)(tev_IdentityInfo identity, char* buffer, tev_cardinal length,
                                tev_Error* err);
  void* (*it_duplicateData)(void* data, tev_Error* err);
  void (*it_freeData)(tev_IdentityInfo identity, tev_Error* err);
  tev_cardinal (*it_pickle)(tev_IdentityInfo identity, tev_byte** bytes, tev_Error* err);
  tev_IdentityInfo (*it_unpickle)(const tev_byte* bytes, tev_cardinal length, tev_Error* err);
} * tev_IdentityType;

typedef struct _tev_IdentityInfo_s {
  tev_IdentityType ii_type;
  tev_boolean ii_owned; /* the passport holding it frees it */
  void* ii_info;
} tev_IdentityInfo_s;

/* The identities of a caller, in the order they were added. */
typedef struct _tev_Passport_s* tev_Passport;

extern TEV_EXPORT struct _tev_IdentityType_s tev_NoIdentity_s;
extern TEV_EXPORT struct _tev_IdentityType_s tev_ConnectionIdentity_s;
extern TEV_EXPORT struct _tev_IdentityType_s tev_SunRPCAuthUnixIdentity_s;

/* The data of a tev_SunRPCAuthUnixIdentity_s identity: AUTH_UNIX credentials as received, the
   ids cut to their low 16 bits. */
typedef struct tev_SunRPCUnixCredentials_s {
  tev_shortcardinal uid;
  tev_shortcardinal gid;
  char* machine_name;
  tev_shortcardinal gid_count;
  tev_shortcardinal* gids;
} tev_SunRPCUnixCredentials;

/* Adds a type to the registry of 10: bad_param minor 24 for a name already there, imp_limit
   minor 4 when full. The type record is kept, not copied. Register before threads start. */
TEV_EXPORT tev_boolean tev_RegisterIdentityType(tev_IdentityType type, tev_Error* err);

/* The registered type of that name or NULL; err is success either way. */
TEV_EXPORT tev_IdentityType tev_FindIdentityTypeByName(const char* name, tev_Error* err);

/* A new passport, holding identity when it is not NULL; the caller destroys it. */
TEV_EXPORT tev_Passport tev_CreatePassport(tev_IdentityInfo identity, tev_Error* err);

/* Appends identity (not copied); the passport frees it at destruction when it is owned. */
TEV_EXPORT tev_boolean tev_AddIdentity(tev_Passport passport, tev_IdentityInfo identity,
                                       tev_Error* err);

/* The first identity of that type, or NULL. */
TEV_EXPORT tev_IdentityInfo tev_FindIdentity(tev_Passport passport, tev_IdentityType type);

/* A new, not owned identity of the same type with duplicated data; the caller frees it. */
TEV_EXPORT tev_IdentityInfo tev_CopyIdentity(tev_IdentityInfo identity, tev_Error* err);

/* The type's pickle and unpickle operations; a type without them gives FALSE or NULL with
   success. */
TEV_EXPORT tev_boolean tev_PickleIdentity(tev_IdentityInfo identity, tev_byte** bytes,
                                          tev_cardinal* length, tev_Error* err);
TEV_EXPORT tev_IdentityInfo tev_UnpickleIdentity(tev_IdentityType type, const tev_byte* bytes,
                                                 tev_cardinal length, tev_Error* err);

/* Frees the owned identities and the passport; TRUE when every free succeeded. */
TEV_EXPORT tev_boolean tev_DestroyPassport(tev_Passport passport, tev_Error* err);

TEV_END_DECLS

#endif
