// String binding handles: "tev:<sid>/<ih>;<mstid>;<cinfo>", the escapes of their parts, the
// splitting of contact info, and the registry of parsers by scheme.

#include "binding_handles.hh"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http.hh"
#include "ior.hh"
#include "owned.hh"
#include "raise.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "version.hh"

namespace tevk {
namespace {

// Counts the characters before the colon, so a scheme of 127 passes and one of 128 is refused as
// bad_scheme before any table lookup.
constexpr size_t longest_scheme = 127;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the byte with is_hex. Digits sort below letters, so one comparison
// tells them apart, and OR with 0x20 folds the case: 'C' (0x43) becomes 'c' (0x63) and gives 12.
int hex_value(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Escapes every byte that `keep` refuses as "%" and two upper-case hexadecimal digits.
template <class Keep>
OwnedString escape(std::string_view text, Keep keep, tev_Error* err) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and its shift would index before
    // the digits; unsigned, it gives "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (keep(c)) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return dup_string(out.c_str(), err);
}

bool plain_type_id_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("$.+-_", c) != nullptr;
}

// The parser registry, written at start-up. Schemes are copied.
std::map<std::string, tev_SBHParser>& parsers() {
  // Built on first use and never destroyed, so it can be used from static initialisers and during
  // exit.
  static auto* table = [] {
    auto* t = new std::map<std::string, tev_SBHParser>;
    t->emplace("tev", parse_tev_sbh);
    t->emplace("http", http::parse_url);
    // Lookup is case-sensitive, so each accepted spelling needs its own entry; "Ior" would not be
    // found.
    t->emplace("IOR", _tev_IIOP_ParseIOR);
    t->emplace("ior", _tev_IIOP_ParseIOR);
    t->emplace("iiop", _tev_IIOP_ParseURL);
    return t;
  }();
  return *table;
}

}  // namespace

// Decodes in a single pass, so decoded bytes are never read as escapes again: "%2541" becomes
// "%41". A null result means failure, not an empty part.
OwnedString decode_escapes(std::string_view text, MinorCode minor, tev_Error* err) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two hexadecimal digits after it, inside the part.
    if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) {
      raise(err, minor);
      return nullptr;
    }
    out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
    // Skips the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  return dup_string(out.c_str(), err);
}

// The parser ends the sid at the first '/', and looks for ';' only after it, so ';' may stay:
// "a/b;c" becomes "a%2Fb;c".
OwnedString escape_sid(std::string_view sid, tev_Error* err) {
  return escape(
      sid, [](char c) { return c != '%' && c != '/'; }, err);
}

// Only the first '/' of a handle splits it, so later ones may stay in the ih: "x/y;z" becomes
// "x/y%3Bz".
OwnedString escape_ih(std::string_view ih, tev_Error* err) {
  return escape(
      ih, [](char c) { return c != '%' && c != ';'; }, err);
}

OwnedString escape_type_id(std::string_view id, tev_Error* err) {
  return escape(id, plain_type_id_byte, err);
}

// Splits first and decodes afterwards, so escaped delimiters stay inside their part:
// "tev:s%2F1/obj;m;c" gives sid "s/1", ih "obj", mstid "m" and cinfo "c".
tev_boolean parse_tev_sbh(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                          tev_cardinal* cinfo_length, tev_Error* err) {
  TEV_TRACE(OBJECT, "(Parse_TEV_SBH):  sbh=<%s>\n", sbh);
  std::string_view text(sbh);
  if (text.substr(0, 4) != "tev:") return raise(err, inv_objref::bad_scheme);
  text.remove_prefix(4);
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return raise(err, inv_objref::bad_sid);
  const size_t semi = text.find(';', slash + 1);
  if (semi == std::string_view::npos) return raise(err, inv_objref::bad_ih);
  const size_t semi2 = text.find(';', semi + 1);
  if (semi2 == std::string_view::npos) return raise(err, inv_objref::bad_mstid);
  const std::string_view sid_text = text.substr(0, slash);
  const std::string_view ih_text = text.substr(slash + 1, semi - slash - 1);
  const std::string_view mstid_text = text.substr(semi + 1, semi2 - semi - 1);
  // The parts are views into sbh without a terminator of their own, so the precision must bound
  // the print.
  TEV_TRACE(OBJECT, "(Parse_TEV_SBH):  encoded sid=<%*.*s>\n", static_cast<int>(sid_text.size()),
            static_cast<int>(sid_text.size()), sid_text.data());
  TEV_TRACE(OBJECT, "(Parse_TEV_SBH):  encoded ih=<%*.*s>\n", static_cast<int>(ih_text.size()),
            static_cast<int>(ih_text.size()), ih_text.data());
  TEV_TRACE(OBJECT, "(Parse_TEV_SBH):  encoded mstid=<%*.*s>\n",
            static_cast<int>(mstid_text.size()), static_cast<int>(mstid_text.size()),
            mstid_text.data());
  OwnedString sid_out = decode_escapes(sid_text, inv_objref::bad_sid, err);
  if (!sid_out) return false;
  OwnedString ih_out = decode_escapes(ih_text, inv_objref::bad_ih, err);
  if (!ih_out) return false;
  OwnedString mstid_out = decode_escapes(mstid_text, inv_objref::bad_mstid, err);
  if (!mstid_out) return false;
  // semi2 counts from after "tev:", hence the 4 added back. In "tev:s%2F1/obj;m;c" it is 11, so
  // the contact info starts at offset 16.
  const char* rest = sbh + 4 + semi2 + 1;
  TEV_TRACE(OBJECT, "(Parse_TEV_SBH):  encoded cinfo=<%s>\n", rest);
  // Nothing below can fail, so a caller gets all the parts it asked for or none. The strings
  // become the caller's, but cinfo points into sbh: it must not be freed and lasts only as long as
  // sbh.
  if (sid) *sid = sid_out.release();
  if (ih) *ih = ih_out.release();
  if (mstid) *mstid = mstid_out.release();
  if (cinfo) *cinfo = const_cast<char*>(rest);
  if (cinfo_length) *cinfo_length = static_cast<tev_cardinal>(std::strlen(rest));
  clear(err);
  return true;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

// An existing entry wins: registering a scheme twice, or one of the built-in ones, returns false
// and leaves the first parser in place.
TEV_EXPORT tev_boolean tev_RegisterSBHParser(const char* scheme, tev_SBHParser parser) {
  return parsers().emplace(scheme, parser).second;
}

// Picks the parser by the text before the first colon and hands it the whole string, scheme
// included. A null string, a missing colon and an unknown scheme all end in bad_scheme.
TEV_EXPORT tev_boolean tev_ParseSBH(const char* sbh, char** ih, char** sid, char** mstid,
                                    char** cinfo, tev_cardinal* cinfo_length, tev_Error* err) {
  _tev_AutoSetDebugLevel();
  const char* colon = sbh ? std::strchr(sbh, ':') : nullptr;
  if (!colon || static_cast<size_t>(colon - sbh) > longest_scheme)
    return raise(err, inv_objref::bad_scheme);
  auto& table = parsers();
  auto found = table.find(std::string(sbh, colon));
  if (found == table.end()) return raise(err, inv_objref::bad_scheme);
  return found->second(sbh, ih, sid, mstid, cinfo, cinfo_length, err);
}

tev_boolean _tev_ParseCinfo(const char* cinfo, tev_cardinal length, char** pinfo,
                            tev_TransportInfo* tinfo, tev_Error* err) {
  std::string_view text(cinfo, length);
  // length is only an upper bound: the text ends at the first NUL or ';' within it. When neither
  // is found, npos keeps the whole view.
  text = text.substr(0, text.find('\0'));
  text = text.substr(0, text.find(';'));
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return raise(err, inv_objref::bad_cinfo);
  OwnedString pinfo_out = decode_escapes(text.substr(0, at), inv_objref::bad_cinfo, err);
  if (!pinfo_out) return false;
  std::vector<OwnedString> elements;
  std::string_view rest = text.substr(at + 1);
  for (;;) {
    // Splitting comes before decoding, so a '=' within an element must arrive as "%3D". Empty
    // elements are kept: "p@" yields one empty element, and "p@a==b" yields three.
    const size_t eq = rest.find('=');
    elements.push_back(decode_escapes(rest.substr(0, eq), inv_objref::bad_tinfo_element, err));
    if (!elements.back()) return false;
    // Must come before remove_prefix, because npos + 1 wraps to 0 and the loop would never
    // advance.
    if (eq == std::string_view::npos) break;
    rest.remove_prefix(eq + 1);
  }
  if (tinfo) {
    std::vector<char*> vector;
    vector.reserve(elements.size() + 1);
    // These pointers are borrowed from elements, which frees the strings on return, so the caller
    // must be given a copy.
    for (auto& e : elements) vector.push_back(e.get());
    vector.push_back(nullptr);
    *tinfo = _tev_CopyTinfo(vector.data(), err);
    if (!*tinfo) return false;
  }
  // Released only after the last step that can fail, so an error neither leaks the string nor
  // touches *pinfo.
  if (pinfo) *pinfo = pinfo_out.release();
  clear(err);
  return true;
}

TEV_EXPORT const char* tev_GetTEVVersion(void) {
  return version_text;
}

// A literal, not derived from version_text, so the two have to be kept in step by hand, as does
// the minor number.
TEV_EXPORT int tev_GetTEVMajorVersion(void) {
  return 2;
}

TEV_EXPORT int tev_GetTEVMinorVersion(void) {
  return 0;
}

}  // extern "C"
