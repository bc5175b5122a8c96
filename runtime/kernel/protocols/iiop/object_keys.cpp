// Object keys: ours, which name a type, a server and an instance, and the keys of foreign
// objects, which travel inside the sid of their surrogate. Also the names of operations.

#include <algorithm>
#include <cstring>

#include "iiop_minors.hh"
#include "ior.hh"
#include "object.hh"
#include "raise.hh"
#include "server.hh"

namespace tevk::iiop {
namespace {

// The explicit length keeps the NUL in the view. Without it the prefix would be three octets long
// and would also match a foreign key such as "tevfoo".
constexpr std::string_view key_prefix{"tev\0", 4};
constexpr std::string_view foreign_prefix{"CORBA:"};
constexpr std::string_view attribute_prefix{"tev--prefix-idlAttribute-"};

// Gives -1 for a character that is not a hex digit, which leaves the caller to decide;
// decode_foreign_key counts it as 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each part is followed by a NUL: "M", "s" and "i" give "tev\0M\0s\0i\0", which is 4 + 2 + 2 + 2 =
// 10 octets. split_own_key depends on that layout.
std::string own_object_key(std::string_view mstid, std::string_view sid, std::string_view ih) {
  std::string key(key_prefix);
  for (std::string_view part : {mstid, sid, ih}) {
    key += part;
    key += '\0';
  }
  return key;
}

// A null or short key is turned away before memcmp, which would otherwise read past its end.
bool is_own_key_prefix(const tev_byte* key, tev_cardinal length) {
  return key && length >= key_prefix.size() &&
         std::memcmp(key, key_prefix.data(), key_prefix.size()) == 0;
}

// The parts are views into key and live no longer than it does. A NUL follows each one, so its
// data() can also be used as a C string. When this returns false, out may be partly filled.
bool split_own_key(const tev_byte* key, tev_cardinal length, OwnKey* out) {
  if (!is_own_key_prefix(key, length)) return false;
  std::string_view rest(reinterpret_cast<const char*>(key) + key_prefix.size(),
                        length - key_prefix.size());
  std::string_view* parts[] = {&out->mstid, &out->sid, &out->ih};
  for (std::string_view* part : parts) {
    const size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return false;
    *part = rest.substr(0, nul);
    // Steps over the part and its NUL. Octets after the third NUL are ignored.
    rest.remove_prefix(nul + 1);
  }
  return true;
}

// Writes two upper-case digits for each octet, high half first, so 0x4A becomes "4A". An empty key
// gives the bare prefix.
std::string encode_foreign_key(const tev_byte* key, size_t length) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string sid(foreign_prefix);
  for (size_t i = 0; i < length; ++i) {
    sid += digits[key[i] >> 4];
    sid += digits[key[i] & 15];
  }
  return sid;
}

// The reverse of encode_foreign_key. A null sid counts as empty and is refused for lack of the
// prefix.
bool decode_foreign_key(const char* sid, std::string* key, tev_Error* err) {
  std::string_view text(sid ? sid : "");
  if (text.substr(0, foreign_prefix.size()) != foreign_prefix)
    return raise(err, bad_param_no_foreign_sid);
  text.remove_prefix(foreign_prefix.size());
  key->clear();
  // The bound i + 1 drops a lone last digit: "CORBA:414" decodes to the single octet 0x41.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    key->push_back(static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low)));
  }
  clear(err);
  return true;
}

bool object_key_of(tev_Object object, std::string* key, tev_Error* err) {
  if (std::strcmp(object->ob_ih, "$") == 0)
    return decode_foreign_key(object->ob_server->sr_id, key, err);
  *key = own_object_key(tev_MstidOfObject(object), object->ob_server->sr_id, object->ob_ih);
  clear(err);
  return true;
}

// Copies nothing: the views point at the strings of the object and its server, and hold only while
// those do. Returns false for a foreign object, whose key is in the sid.
bool own_key_parts(tev_Object object, OwnKey* out) {
  if (std::strcmp(object->ob_ih, "$") == 0) return false;
  *out = {tev_MstidOfObject(object), object->ob_server->sr_id, object->ob_ih};
  return true;
}

// The 3 counts the NUL after each part. The sum must match what lay_out_own_key writes, because
// callers size their buffers by it.
tev_cardinal own_key_length(const OwnKey& key) {
  return static_cast<tev_cardinal>(key_prefix.size() + key.mstid.size() + key.sid.size() +
                                   key.ih.size() + 3);
}

// The room at the given address must hold own_key_length(key) octets; nothing is checked here.
void lay_out_own_key(const OwnKey& key, tev_byte* at) {
  std::memcpy(at, key_prefix.data(), key_prefix.size());
  at += key_prefix.size();
  for (std::string_view part : {key.mstid, key.sid, key.ih}) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
    *at++ = '\0';
  }
}

bool put_own_key(tev_IIOPPacket p, const OwnKey& key, tev_Error* err) {
  const tev_cardinal length = own_key_length(key);
  if (!cdr::put<uint32_t>(p, length, err)) return false;
  // Laid out in the output buffer itself when it has room, as it usually has; otherwise
  // written in one piece, from the stack when it is as short as keys usually are.
  tev_Transport t = p->pk_transport;
  // Asked only after the count has been written, since the count uses up room as well. Both the
  // buffer index and the packet position must move by length: the position decides the padding of
  // what follows.
  if (wire::room(t) >= length) {
    lay_out_own_key(key, t->tr_outBuff + t->tr_outNext);
    t->tr_outNext += length;
    p->pk_position += length;
    return true;
  }
  tev_byte local[256];
  Owned<tev_byte> block;
  tev_byte* at = local;
  // A key of exactly 256 octets still fits the stack array.
  if (length > sizeof local) {
    block.reset(static_cast<tev_byte*>(tev_MallocE(length, err)));
    if (!block) return false;
    at = block.get();
  }
  lay_out_own_key(key, at);
  return cdr::put_opaque(p, at, length, err);
}

// The caller owns the block, which drop_object_key frees once it is a packet's key. The length
// leaves out the extra NUL, and neither output is written on failure.
bool allocate_foreign_key(tev_Object object, tev_byte** key, tev_cardinal* length, tev_Error* err) {
  std::string foreign;
  if (!decode_foreign_key(object->ob_server->sr_id, &foreign, err)) return false;
  auto* block = static_cast<tev_byte*>(tev_MallocE(foreign.size() + 1, err));
  if (!block) return false;
  std::copy(foreign.begin(), foreign.end(), block);
  block[foreign.size()] = 0;  // a key read as text ends here
  *key = block;
  *length = static_cast<tev_cardinal>(foreign.size());
  return true;
}

// Turns a method name into its operation name: "get-name" becomes "get_name", and
// "tev--prefix-idlAttribute--get-color" becomes "_get_color". Without a '-' the text remains a
// view of method_name, which must then outlive this object.
OperationName::OperationName(const char* method_name) : text_(method_name) {
  if (text_.starts_with(attribute_prefix)) text_.remove_prefix(attribute_prefix.size());
  if (text_.find('-') == std::string_view::npos) return;
  turned_.assign(text_);
  std::replace(turned_.begin(), turned_.end(), '-', '_');
  text_ = turned_;
}

// Goes the other way: "_get_color" becomes "tev--prefix-idlAttribute--get-color". A leading '_' is
// what tells an attribute's operation.
std::string method_name_of_operation(std::string_view operation) {
  std::string name;
  if (!operation.empty() && operation[0] == '_') name = attribute_prefix;
  name += operation;
  // The prefix holds no '_', so the whole name can be turned.
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

// Compares as if the operation had been turned into a method name, but builds no string. When
// attribute is false a leading '_' is matched as a plain '-', with no prefix expected.
bool names_operation(const char* method_name, std::string_view operation, bool attribute) {
  std::string_view name(method_name);
  if (attribute && !operation.empty() && operation[0] == '_') {
    if (name.substr(0, attribute_prefix.size()) != attribute_prefix) return false;
    name.remove_prefix(attribute_prefix.size());
  }
  if (name.size() != operation.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] != (operation[i] == '_' ? '-' : operation[i])) return false;
  return true;
}

}  // namespace tevk::iiop

// The caller frees the result, which is null when the allocation fails. Octets outside 32 to 126
// show as '.', so the text has exactly one character for each octet of the key.
extern "C" char* _tev_IIOP_PrintableKey(const tev_byte* key, tev_cardinal length) {
  auto* text = static_cast<char*>(tev_malloc(size_t{length} + 1));
  if (!text) return nullptr;
  for (tev_cardinal i = 0; i < length; ++i)
    text[i] = key[i] >= 32 && key[i] <= 126 ? static_cast<char>(key[i]) : '.';
  text[length] = 0;
  return text;
}
