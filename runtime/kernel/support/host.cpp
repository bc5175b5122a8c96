// This host's name and address, invented identifiers and the charge of broken pipes.

#include "host.hh"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "memory.hh"
#include "platform_clock.h"
#include "platform_host.h"
#include "platform_process.h"
#include "raise.hh"
#include "tevkern_debug.h"
#include "tevkern_host.h"
#include "tevkern_time.h"

namespace {

// The host cache, filled by the first successful lookup and kept for the life of the process.
struct HostCache {
  std::mutex mutex;
  const char* name = nullptr;
  const char* address_text = nullptr;
  tev_cardinal address = 0;
};

HostCache& host_cache() {
  static HostCache cache;
  return cache;
}

enum class Lookup { found, no_name, no_memory };

// Fills the cached name unless it is there; under the cache's mutex.
Lookup look_up_name(HostCache& cache, int& error) {
  if (cache.name) return Lookup::found;
  std::string name;
  if (!plat::host_name(name, error)) return Lookup::no_name;
  cache.name = _tev_Strdup(name.c_str());
  return cache.name ? Lookup::found : Lookup::no_memory;
}

}  // namespace

const char* _tev_CurrentHostName() {
  HostCache& cache = host_cache();
  std::lock_guard lock(cache.mutex);
  int error = 0;
  _tev_Assert(look_up_name(cache, error) == Lookup::found, "gethostname failed");
  return cache.name;
}

const char* _tev_CurrentHostIPAddrString(const char** name, tev_cardinal* address, tev_Error* err) {
  HostCache& cache = host_cache();
  std::lock_guard lock(cache.mutex);
  if (!cache.address_text) {
    int error = 0;
    const Lookup lookup = look_up_name(cache, error);
    if (lookup == Lookup::no_memory) return tevk::raise_no_memory(err, 0);
    if (lookup == Lookup::no_name) {
      tev_DebugPrintf("no hostname for this machine! WSAGetLastError() = %i\n", error);
      return tevk::raise(err, tevk::internal::no_host_name);
    }
    uint32_t found = 0;
    if (!plat::host_ipv4_address(cache.name, found))
      return tevk::raise(err, tevk::internal::no_host_address);
    const std::string dotted = plat::dotted_ipv4(found);
    char* text = _tev_Strdup(dotted.c_str());
    if (!text) return tevk::raise_no_memory(err, dotted.size() + 1);
    cache.address = found;
    cache.address_text = text;
  }
  if (name) *name = cache.name;
  if (address) *address = cache.address;
  tevk::clear(err);
  return cache.address_text;
}

namespace {

// Invented identifiers are serialised by a lock of their own: the caller may hold any kernel
// mutex when it asks for one.
struct Inventor {
  std::mutex mutex;
  bool seeded = false;
  const char* address_text = nullptr;  // the host cache's
};

}  // namespace

extern "C" {

char* tev_InventID(void) {
  static Inventor inventor;
  std::lock_guard lock(inventor.mutex);
  if (!inventor.seeded) {
    plat::seed_random(static_cast<unsigned>(plat::process_id()));
    inventor.seeded = true;
  }
  if (!inventor.address_text) {
    tev_Error err = TEV_INIT_NO_ERR;
    const char* text = _tev_CurrentHostIPAddrString(nullptr, nullptr, &err);
    if (text) {
      inventor.address_text = text;
    } else {
      tev_FreeErrp(&err);
    }
  }
  char id[160];
  std::snprintf(id, sizeof id, "%s.%lx.%lx.%lx",
                inventor.address_text ? inventor.address_text : "unknownhost",
                static_cast<unsigned long>(plat::process_id()),
                static_cast<unsigned long>(tev_FineTime_Now().seconds),
                static_cast<unsigned long>(plat::next_random()));
  return _tev_Strdup(id);
}

tev_boolean tev_SIGPIPE_Handled(void) {
  static std::atomic<bool> handled{false};
  return handled.exchange(true) ? tev_FALSE : tev_TRUE;
}

}  // extern "C"
