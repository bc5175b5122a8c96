// http: handles: an ordinary web address names a resource object, reached directly or through
// the proxy that TEV_HTTP_PROXY_INFO names.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "http.hh"
#include "owned.hh"
#include "platform_host.h"
#include "raise.hh"
#include "trace.hh"

namespace tevk::http {
namespace {

constexpr size_t longest_proxy_host = 1023;
constexpr unsigned long default_port = 80;

struct ProxySetting {
  std::string host;
  unsigned long port = 0;
};

// The setting as it stands now; false when there is none that can be used.
bool read_setting(ProxySetting* setting) {
  const char* value = std::getenv("TEV_HTTP_PROXY_INFO");
  if (!value) return false;
  const char* colon = std::strchr(value, ':');
  if (!colon || static_cast<size_t>(colon - value) > longest_proxy_host) return false;
  unsigned long port = 0;
  if (std::sscanf(colon + 1, "%lu", &port) != 1) return false;
  setting->host.assign(value, colon);
  setting->port = port;
  return true;
}

// The proxy last resolved: its name and its dotted address. Handles are parsed on the caller's
// thread; the cache is guarded so that two threads parsing at once cannot tear it.
struct ProxyCache {
  std::mutex lock;
  std::string name;
  std::string address;
};

ProxyCache& proxy_cache() {
  static auto* cache = new ProxyCache;
  return *cache;
}

bool dotted_address_of(const std::string& host, std::string* address) {
  uint32_t ipv4 = 0;
  if (!plat::host_ipv4_address(host.c_str(), ipv4)) return false;
  *address = plat::dotted_ipv4(ipv4);
  return true;
}

// The proxy's address and port when one is set and resolves.
bool proxy_contact(std::string* address, unsigned long* port) {
  ProxySetting setting;
  if (!read_setting(&setting)) return false;
  ProxyCache& cache = proxy_cache();
  std::lock_guard<std::mutex> held(cache.lock);
  if (cache.name != setting.host || cache.address.empty()) {
    cache.name = setting.host;
    if (!dotted_address_of(setting.host, &cache.address)) {
      cache.name.clear();
      cache.address.clear();
      return false;
    }
  }
  *address = cache.address;
  *port = setting.port;
  return true;
}

// The contact info handed to the caller stays until this thread parses the next handle, as a
// tev: handle's contact info stays with the handle's text.
std::string& contact_storage() {
  thread_local std::string text;
  return text;
}

}  // namespace

bool proxy_set() {
  ProxySetting setting;
  return read_setting(&setting);
}

std::string url_of(const char* sid, const char* ih) {
  std::string_view server(sid);
  if (server.substr(0, 6) == "httpd.") server.remove_prefix(6);
  const size_t underscore = server.rfind('_');
  std::string url = "http://";
  if (underscore == std::string_view::npos) {
    url += server;
  } else {
    url += server.substr(0, underscore);
    url += ':';
    url += server.substr(underscore + 1);
  }
  if (*ih != '/') url += '/';
  url += ih;
  return url;
}

tev_boolean parse_url(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                      tev_cardinal* cinfo_length, tev_Error* err) {
  if (!ih || !sid || !mstid || !cinfo || !cinfo_length) return false;
  TEV_TRACE(OBJECT, "(_http_ParseURL):  sbh=<%s>\n", sbh);
  std::string_view text(sbh ? sbh : "");
  if (text.substr(0, 7) != "http://") return raise(err, codes::bad_url);
  text.remove_prefix(7);
  const size_t host_end = text.find_first_of(":/");
  const std::string host(text.substr(0, host_end));
  unsigned long port = default_port;
  std::string_view path = "/";
  if (host_end != std::string_view::npos) {
    std::string_view rest = text.substr(host_end);
    if (rest[0] == ':') {
      rest.remove_prefix(1);
      const size_t slash = rest.find('/');
      const std::string digits(rest.substr(0, slash));
      if (digits.empty() || digits.size() > 10 ||
          digits.find_first_not_of("0123456789") != std::string::npos)
        return raise(err, codes::bad_url);
      port = std::strtoul(digits.c_str(), nullptr, 10);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!rest.empty()) path = rest;
  }
  path = path.substr(0, path.find_first_of(";?"));

  std::string address;
  unsigned long contact_port = port;
  if (!proxy_contact(&address, &contact_port)) {
    contact_port = port;
    if (!dotted_address_of(host, &address)) {
      TEV_TRACE(OBJECT, "(_http_ParseURL):  host <%s> has no address\n", host.c_str());
      return raise(err, inv_objref::transport_failed);
    }
  }
  OwnedString ih_out = dup_string(std::string(path).c_str(), err);
  if (!ih_out) return false;
  char sid_text[1200];
  if (std::snprintf(sid_text, sizeof sid_text, "%s%s_%lu", "httpd.", host.c_str(), port) >=
      static_cast<int>(sizeof sid_text))
    return raise(err, codes::bad_url);
  OwnedString sid_out = dup_string(sid_text, err);
  if (!sid_out) return false;
  OwnedString mstid_out = dup_string(resource_type_id, err);
  if (!mstid_out) return false;
  char cinfo_text[128];
  std::snprintf(cinfo_text, sizeof cinfo_text, "%s%ctcp_%s_%lu", protocol_info, '@',
                address.c_str(), contact_port);
  std::string& contact = contact_storage();
  contact = cinfo_text;
  *ih = ih_out.release();
  *sid = sid_out.release();
  *mstid = mstid_out.release();
  *cinfo = contact.data();
  *cinfo_length = static_cast<tev_cardinal>(contact.size());
  clear(err);
  return true;
}

}  // namespace tevk::http
