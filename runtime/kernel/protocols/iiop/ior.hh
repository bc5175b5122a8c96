#pragma once

// Interoperable object references: the decoded record, the object keys inside them, the
// per-object cache of built ones and the readers of IOR text and iiop: URLs.
//
//   tev_IOR ior = cached_or_built_ior(object, err);      // the object's server mutex held
//   write_ior_body(packet, ior, err);                    // type id, profiles, as in a message

#include <string>
#include <string_view>

#include "owned.hh"
#include "packet.hh"
#include "tevkern_objects.h"

extern "C" {

typedef struct tev_TaggedProfile_s {
  tev_cardinal tp_tag;
  tev_cardinal tp_length;
  tev_byte* tp_data; /* owned */
} tev_TaggedProfile;

typedef struct tev_IOR_s {
  char* ior_typeId; /* owned */
  tev_cardinal ior_profileCount;
  tev_TaggedProfile* ior_profiles; /* owned, with their data */
} tev_IOR_s, *tev_IOR;

// SBH parsers of the "IOR" and "ior" schemes and of "iiop"; the cinfo they hand out is new text
// that stays valid for the life of the process.
tev_boolean _tev_IIOP_ParseIOR(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                               tev_cardinal* cinfo_length, tev_Error* err);
tev_boolean _tev_IIOP_ParseURL(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                               tev_cardinal* cinfo_length, tev_Error* err);

// A new string with each octet outside 32..126 shown as ".".
char* _tev_IIOP_PrintableKey(const tev_byte* key, tev_cardinal length);

}  // extern "C"

namespace tevk::iiop {

inline constexpr tev_cardinal tag_internet_iop = 0;
inline constexpr tev_cardinal tag_tev_iop = 0x54455600;
inline constexpr tev_cardinal encapsulated_limit = 0xffff;
inline constexpr char iiop_pinfo[] = "iiop_1_0_1";

void free_ior(tev_IOR ior);
struct IorFree {
  void operator()(tev_IOR ior) const { free_ior(ior); }
};
using OwnedIor = std::unique_ptr<tev_IOR_s, IorFree>;

// ---- object keys

// "tev", NUL, type id, NUL, sid, NUL, ih, NUL.
std::string own_object_key(std::string_view mstid, std::string_view sid, std::string_view ih);

struct OwnKey {
  std::string_view mstid, sid, ih;
};
// The three strings of one of our keys, each ending within the key; false for any other key.
bool split_own_key(const tev_byte* key, tev_cardinal length, OwnKey* out);
bool is_own_key_prefix(const tev_byte* key, tev_cardinal length);

// "CORBA:" and two upper-case hex digits per octet.
std::string encode_foreign_key(const tev_byte* key, size_t length);
// The octets of such a sid; bad_param minor 0 when it does not begin "CORBA:".
bool decode_foreign_key(const char* sid, std::string* key, tev_Error* err);

// The key that names the object on the wire: ours, or the foreign one of an ih "$".
bool object_key_of(tev_Object object, std::string* key, tev_Error* err);
// The parts of one of our objects' key, valid while its server is entered; false for a foreign
// object. A request writes such a key from them, counted, with nothing allocated.
bool own_key_parts(tev_Object object, OwnKey* out);
tev_cardinal own_key_length(const OwnKey& key);
// Lays the key out as own_object_key does, at `at`, which has room for own_key_length(key).
void lay_out_own_key(const OwnKey& key, tev_byte* at);
bool put_own_key(tev_IIOPPacket p, const OwnKey& key, tev_Error* err);
// A foreign object's key in a block of its own (tev_malloc; the caller frees it).
bool allocate_foreign_key(tev_Object object, tev_byte** key, tev_cardinal* length, tev_Error* err);

// The GIOP operation of a method. A method name is mostly its operation as it stands, and is
// then used in place; only a name that must be turned is copied.
class OperationName {
 public:
  explicit OperationName(const char* method_name);
  OperationName(const OperationName&) = delete;
  OperationName& operator=(const OperationName&) = delete;
  std::string_view text() const { return text_; }

 private:
  std::string turned_;
  std::string_view text_;
};
// The method name that an operation is looked up by.
std::string method_name_of_operation(std::string_view operation);
// Whether method_name is method_name_of_operation(operation) or, with attribute false, the
// operation with its '_' turned to '-' alone; compared in place, as a request's lookup is.
bool names_operation(const char* method_name, std::string_view operation, bool attribute);

// ---- IORs

// The NIL object's IOR: type id "" and no profiles.
tev_IOR nil_ior();

// Builds the decoded IOR of an object; the server's mutex is held.
OwnedIor build_ior(tev_Object object, tev_Error* err);

// The object's cached IOR, built and cached when missing or stale; nil_ior() for NULL. The cache
// owns it; the object's server mutex is held, which keeps it valid.
tev_IOR cached_or_built_ior(tev_Object object, tev_Error* err);
// Keeps ior for the object unless it has a valid one already; the cache takes ior either way
// and answers the IOR it keeps (NULL for an object without a binding handle).
tev_IOR cache_ior(tev_Object object, OwnedIor ior);
// Drops the object's entry; called as the object record goes.
void forget_ior(tev_Object object);
// The number of entries, for tests.
size_t cached_ior_count();

// Type id, profile count and profiles, aligned from the packet's position.
bool write_ior_body(tev_IIOPPacket p, tev_IOR ior, tev_Error* err);
tev_cardinal size_of_ior_body(tev_IIOPPacket p, tev_IOR ior);
// Reads them back; the count of profiles is bounded by the octets present.
OwnedIor read_ior_body(tev_IIOPPacket p, tev_Error* err);

// The parts of the profile chosen from an IOR (ours first, then the first IIOP one).
struct ObjectName {
  OwnedString ih, sid, mstid, cinfo;
  tev_cardinal cinfo_length = 0;
};
bool parse_profiles(tev_IOR ior, ObjectName* name, tev_Error* err);

// The object an IOR names, its server entered for static_type on success; NULL with success for
// one without profiles.
tev_Object object_of_ior(tev_IOR ior, tev_Class static_type, tev_Error* err);

}  // namespace tevk::iiop
