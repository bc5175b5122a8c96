// Reading IORs and iiop: URLs: the profile chosen, the parts of a binding handle it gives, and
// the object that an IOR names.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "binding_handles.hh"
#include "encapsulation.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "objects.hh"
#include "raise.hh"
#include "servers.hh"
#include "trace.hh"

namespace tevk::iiop {
namespace {

// Contact info handed out by the parsers lives for the process; each distinct text is kept once.
const char* kept_text(const std::string& text) {
  // Both statics are allocated once and never deleted, so no destructor runs on them at exit and
  // the pointers handed out stay good even during shutdown.
  static auto* mutex = new std::mutex;
  static auto* texts = new std::set<std::string>;
  std::lock_guard lock(*mutex);
  // insert gives back the element already there when the text is a duplicate. A std::set never
  // moves its elements, so c_str() stays valid while other texts are added.
  return texts->insert(text).first->c_str();
}

// Copies text into a new block of size + 1 octets, the last one NUL, because a string_view need
// not be terminated. Returns false when the allocation fails.
bool set_text(OwnedString* out, std::string_view text, tev_Error* err) {
  out->reset(static_cast<char*>(tev_MallocE(text.size() + 1, err)));
  if (!*out) return false;
  std::memcpy(out->get(), text.data(), text.size());
  out->get()[text.size()] = 0;
  return true;
}

// The length leaves out the NUL and is set only once the text is stored, so that the two agree
// whenever this returns true.
bool set_cinfo(ObjectName* name, const std::string& cinfo, tev_Error* err) {
  if (!set_text(&name->cinfo, cinfo, err)) return false;
  name->cinfo_length = static_cast<tev_cardinal>(cinfo.size());
  return true;
}

// Contact info of a foreign profile keeps its IIOP version; ours and URLs speak 1.0.
std::string contact(unsigned major, unsigned minor, const char* host, unsigned long port) {
  // Version 1.0, host "h" and port 2809 give "iiop_1_0_1@tcp_h_2809". A host from a URL has at
  // most 1023 characters, which fits with the rest; snprintf ends the text within the array
  // whatever the host's length.
  char text[1200];
  std::snprintf(text, sizeof text, "iiop_%u_%u_1@tcp_%s_%lu", major, minor, host, port);
  return text;
}

// Takes no error argument, so the error raised by the failed read reaches the caller unchanged.
void report_bad_body(const char* who, const tev_TaggedProfile& profile) {
  if (!tracing(debug_bit::IIOP)) return;
  trace("(iiop:%s):  Invalid encapsulated profile detected:\n", who);
  _tev_DumpPacket(profile.tp_data, profile.tp_length, "encapsulated profile");
}

// Gets ih, sid and contact info from the string binding handle inside the profile. The type id is
// not looked for here: parse_profiles has already taken it from the IOR.
bool parse_tev_profile(const tev_TaggedProfile& profile, ObjectName* name, tev_Error* err) {
  EncapsulationReader body(profile.tp_data, profile.tp_length, err);
  tev_IIOPPacket p = body.packet();
  uint8_t major = 0, minor = 0;
  char* sbh_text = nullptr;
  tev_cardinal length = 0;
  // The reads run in the order of the octets: two version octets, then the string. The version is
  // read only to step over it.
  if (!p || !cdr::get<uint8_t>(p, &major, err) || !cdr::get<uint8_t>(p, &minor, err) ||
      !cdr::get_string(p, &sbh_text, &length, encapsulated_limit, err)) {
    report_bad_body("parse_TEV_Profile", profile);
    return false;
  }
  // Owned from here on, so that each return below frees the string.
  OwnedString sbh(sbh_text);
  if (std::strncmp(sbh.get(), "tev:", 4) != 0) {
    TEV_TRACE(IIOP, "parse_TEV_Profile:  non-TEV URL <%s>.\n", sbh.get());
    return raise(err, inv_objref_not_tev_url);
  }
  char *ih = nullptr, *sid = nullptr, *cinfo = nullptr;
  tev_cardinal cinfo_length = 0;
  // ih and sid pass into name, which then owns them. The contact info is copied by its length
  // instead, and its pointer is not kept.
  if (!parse_tev_sbh(sbh.get(), &ih, &sid, nullptr, &cinfo, &cinfo_length, err)) return false;
  name->ih.reset(ih);
  name->sid.reset(sid);
  return set_cinfo(name, std::string(cinfo, cinfo_length), err);
}

// Reads version, host, port and object key, in that order. The key then decides: one of ours is
// split into its three names, any other is carried as hex in the sid of a surrogate.
bool parse_iiop_profile(const tev_TaggedProfile& profile, ObjectName* name, tev_Error* err) {
  EncapsulationReader body(profile.tp_data, profile.tp_length, err);
  tev_IIOPPacket p = body.packet();
  uint8_t major = 0, minor = 0;
  char* host_text = nullptr;
  tev_cardinal host_length = 0;
  uint16_t port = 0;
  tev_byte* key_bytes = nullptr;
  tev_cardinal key_length = 0;
  const bool read = p && cdr::get<uint8_t>(p, &major, err) && cdr::get<uint8_t>(p, &minor, err) &&
                    cdr::get_string(p, &host_text, &host_length, encapsulated_limit, err);
  // Takes the host between the two groups of reads, so that a failure at the port or the key still
  // frees it. It is null when the first group failed before the string.
  OwnedString host(host_text);
  if (!read || !cdr::get<uint16_t>(p, &port, err) ||
      !cdr::get_bytes(p, &key_bytes, &key_length, encapsulated_limit, err)) {
    report_bad_body("parse_IIOP_Profile", profile);
    return false;
  }
  Owned<tev_byte> key(key_bytes);
  if (tracing(debug_bit::IIOP)) {
    OwnedString printable(_tev_IIOP_PrintableKey(key.get(), key_length));
    trace("parse_IIOP_Profile:  bo=%s, version=%d.%d, hostname=%s, port=%u, object_key=<%s>\n",
          p->pk_byteOrder ? "LittleEndian" : "BigEndian", major, minor, host.get(), port,
          printable ? printable.get() : "");
  }
  // An empty key arrives as a null pointer with length 0, which the prefix test refuses, so it is
  // treated as foreign.
  if (is_own_key_prefix(key.get(), key_length)) {
    OwnKey own;
    // A key of ours that does not hold its three strings is refused, never read past.
    if (!split_own_key(key.get(), key_length, &own)) return raise(err, inv_objref_bad_ior);
    // The parts of own are views into key, so they are copied into name while key is still alive.
    return set_text(&name->mstid, own.mstid, err) && set_text(&name->sid, own.sid, err) &&
           set_text(&name->ih, own.ih, err) &&
           set_cinfo(name, contact(1, 0, host.get(), port), err);
  }
  // An ih of "$" marks a foreign object, and object_key_of and own_key_parts test for it. The two
  // octets 0x41 0x42 as a key give the sid "CORBA:4142". No mstid is set, since such a key names
  // no type.
  return set_text(&name->ih, "$", err) &&
         set_text(&name->sid, encode_foreign_key(key.get(), key_length), err) &&
         set_cinfo(name, contact(major, minor, host.get(), port), err);
}

// Passes ownership of ih, sid and mstid to the caller. A null out pointer means the part is not
// wanted; it then stays in name and goes away with it.
bool hand_out(ObjectName& name, char** ih, char** sid, char** mstid, char** cinfo,
              tev_cardinal* cinfo_length) {
  if (ih) *ih = name.ih.release();
  if (sid) *sid = name.sid.release();
  if (mstid) *mstid = name.mstid.release();
  // Unlike the other parts, this text belongs to the process-wide set, so the caller must neither
  // free nor change it.
  if (cinfo) *cinfo = const_cast<char*>(kept_text(name.cinfo ? name.cinfo.get() : ""));
  if (cinfo_length) *cinfo_length = name.cinfo_length;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // a character that is not a hex digit counts as 0
}

}  // namespace

// Looks through all profiles for one of our own before considering an Internet one, so ours wins
// even when it comes second. The first match decides: if it fails to parse, no later profile is
// tried.
bool parse_profiles(tev_IOR ior, ObjectName* name, tev_Error* err) {
  for (tev_cardinal i = 0; i < ior->ior_profileCount; ++i) {
    if (ior->ior_profiles[i].tp_tag != tag_tev_iop) continue;
    // Our own profile names the type only through the IOR's type id.
    if (!*ior->ior_typeId) return raise(err, inv_objref_bad_ior);
    if (!set_text(&name->mstid, ior->ior_typeId, err)) return false;
    return parse_tev_profile(ior->ior_profiles[i], name, err);
  }
  for (tev_cardinal i = 0; i < ior->ior_profileCount; ++i)
    if (ior->ior_profiles[i].tp_tag == tag_internet_iop)
      return parse_iiop_profile(ior->ior_profiles[i], name, err);
  return raise(err, inv_objref_bad_ior);
}

tev_Object object_of_ior(tev_IOR ior, tev_Class static_type, tev_Error* err) {
  clear(err);
  // Null with a clear error is the nil object; the failures below return null with an error set.
  if (ior->ior_profileCount == 0) return nullptr;
  ObjectName name;
  if (!parse_profiles(ior, &name, err)) {
    // The detailed parse error is released before another takes its place, so a caller sees the
    // same code whatever was wrong with the profile.
    tev_FreeErrp(err);
    return raise(err, inv_objref_bad_ior);
  }
  tev_Server server = find_server(name.sid.get(), true, name.cinfo.get(), name.cinfo_length, err);
  if (!server) {
    tev_FreeErrp(err);
    return raise(err, inv_objref_no_server_for_ior);
  }
  // Without a known type id the object is asked for its type when it is first made.
  tev_Class type = name.mstid && name.mstid[0] ? tev_FindClassFromID(name.mstid.get()) : nullptr;
  // sr_objs is looked at only after entering the server. Null there means the server is closed,
  // and that path must leave the server again before raising.
  tev_EnterServer(server, static_type);
  if (!server->sr_objs) {
    tev_ExitServer(server, static_type);
    return raise(err, inv_objref::closed_server);
  }
  tev_Object object =
      find_or_create_object(name.ih.get(), server, type, static_type,
                            name.mstid && name.mstid[0] ? name.mstid.get() : nullptr, nullptr, err);
  // A null result that already carries an error keeps it; this code is raised only when the lookup
  // gave no reason.
  if (!object && !TEV_ERRNOK(*err)) return raise(err, inv_objref_no_object_for_ior);
  return object;
}

}  // namespace tevk::iiop

using namespace tevk;
using namespace tevk::iiop;

// Turns the hex digits into octets, reads these as an encapsulated IOR and splits the chosen
// profile into its parts. The out pointers are written only on success.
extern "C" tev_boolean _tev_IIOP_ParseIOR(const char* sbh, char** ih, char** sid, char** mstid,
                                          char** cinfo, tev_cardinal* cinfo_length,
                                          tev_Error* err) {
  if (!sbh) {
    TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  NIL IOR string passed\n");
    return raise(err, bad_param_nil_text_or_type);
  }
  // Just these two spellings pass; a mixed one such as "Ior:" is refused.
  if (std::strncmp(sbh, "IOR:", 4) != 0 && std::strncmp(sbh, "ior:", 4) != 0) {
    TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  IOR string doesn't begin with \"IOR:\"\n");
    return raise(err, inv_objref_bad_ior);
  }
  const std::string_view hex(sbh + 4);
  if (hex.size() < 2) {
    TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  IOR string is too short to contain obj ref\n");
    return raise(err, inv_objref_bad_ior);
  }
  if (hex.size() % 2) {
    TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  IOR string contains odd number of hex digits\n");
    return raise(err, inv_objref_bad_ior);
  }
  // Two digits make one octet, the high half first: "4F" gives 4 * 16 + 15 = 79. The even length
  // checked above keeps 2 * i + 1 inside hex.
  std::string octets(hex.size() / 2, '\0');
  for (size_t i = 0; i < octets.size(); ++i)
    octets[i] = static_cast<char>(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));

  EncapsulationReader reader(reinterpret_cast<const tev_byte*>(octets.data()),
                             static_cast<tev_cardinal>(octets.size()), err);
  if (!reader.packet()) return false;
  OwnedIor ior = read_ior_body(reader.packet(), err);
  if (!ior) return false;
  TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  byte order %s, repository id <%s>, %lu profile%s\n",
            reader.packet()->pk_byteOrder ? "LittleEndian" : "BigEndian", ior->ior_typeId,
            static_cast<unsigned long>(ior->ior_profileCount),
            ior->ior_profileCount == 1 ? "" : "s");
  ObjectName name;
  // An IOR without profiles is the nil reference, which is a success: the caller recognises it by
  // the null ih. The contact info is null here too, not an empty kept text.
  if (ior->ior_profileCount == 0) {
    TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  no profiles, so returning the NIL object");
    if (ih) *ih = nullptr;
    if (sid) *sid = nullptr;
    if (mstid) *mstid = nullptr;
    if (cinfo) *cinfo = nullptr;
    if (cinfo_length) *cinfo_length = 0;
    clear(err);
    return true;
  }
  if (tracing(debug_bit::IIOP)) {
    for (tev_cardinal i = 0; i < ior->ior_profileCount; ++i) {
      const tev_TaggedProfile& profile = ior->ior_profiles[i];
      const char* kind = profile.tp_tag == tag_internet_iop ? " (INTERNET IOP)"
                         : profile.tp_tag == tag_tev_iop    ? " (TEV IOP)"
                                                            : "";
      // The first octet of a profile is its byte-order flag. The length is tested first, so an
      // empty profile is not read and shows as BigEndian.
      const char* order = profile.tp_length && profile.tp_data[0] ? "LittleEndian" : "BigEndian";
      trace("_tev_IIOP_ParseIOR:  profile %lu is %lu bytes, tag %lu%s, %s byte order\n",
            static_cast<unsigned long>(i), static_cast<unsigned long>(profile.tp_length),
            static_cast<unsigned long>(profile.tp_tag), kind, order);
    }
  }
  if (!parse_profiles(ior.get(), &name, err)) {
    TEV_TRACE(IIOP, "_tev_IIOP_ParseSBH:  error:  No object for IOR.\n");
    return false;
  }
  clear(err);
  return hand_out(name, ih, sid, mstid, cinfo, cinfo_length);
}

// The object of a URL is always treated as foreign, and mstid comes back null because a URL names
// no type.
extern "C" tev_boolean _tev_IIOP_ParseURL(const char* sbh, char** ih, char** sid, char** mstid,
                                          char** cinfo, tev_cardinal* cinfo_length,
                                          tev_Error* err) {
  char host[1024], key[1024];
  unsigned long port = 0;
  // The widths of 1023 leave one octet in each array for the NUL. "iiop:1.0//h:2809/abc" gives
  // host "h", port 2809 and key "abc". Fewer than three conversions, as when the port is missing,
  // is refused.
  if (!sbh || std::sscanf(sbh, "iiop:1.0//%1023[^:]:%lu/%1023s", host, &port, key) != 3)
    return raise(err, inv_objref_bad_ior);
  // A key of exactly "tev" would name one of our objects, whose key a URL cannot carry.
  if (std::strcmp(key, "tev") == 0) return raise(err, inv_objref_bad_ior);
  ObjectName name;
  // The key's NUL is encoded with it, so "abc" becomes "CORBA:61626300". With that NUL a key of
  // "tev" would equal the prefix of our own keys.
  const bool made =
      set_text(&name.ih, "$", err) &&
      set_text(&name.sid,
               encode_foreign_key(reinterpret_cast<const tev_byte*>(key), std::strlen(key) + 1),
               err) &&
      set_cinfo(&name, contact(1, 0, host, port & 0xffff), err);
  if (!made) return false;
  clear(err);
  return hand_out(name, ih, sid, mstid, cinfo, cinfo_length);
}
