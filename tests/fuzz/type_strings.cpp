// Type strings: the input is the text a server answers to TEVGetTypes, read into the graph of
// type ids and resolved to the most specific class known here. Whatever it holds, the answer is a
// class or none, and the graph stays sound for the next answer.

#include <string>
#include <vector>

#include "harness.hh"
#include "tevkern.h"
#include "type_strings.hh"

namespace {

void define(const char* id, std::vector<const char*> supers) {
  std::vector<char*> ids;
  for (const char* s : supers) ids.push_back(const_cast<char*>(s));
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_DefineObjectType(id, nullptr, id, nullptr, false, false, nullptr, 0,
                       static_cast<tev_cardinal>(ids.size()), ids.data(), &err);
  tev_ReleaseMutex(tev_otmu);
  tev_FreeErrp(&err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = [] {
    fuzz::prepare_kernel();
    // A diamond below a root, and an unrelated type, known here.
    define("R", {});
    define("A", {"R"});
    define("B", {"A"});
    define("C", {"A"});
    define("D", {"B", "C"});
    define("K", {});
    return true;
  }();
  (void)prepared;
  const std::string text(reinterpret_cast<const char*>(data), size);
  tev_Class type = tevk::class_of_type_string(text.c_str());
  if (type) {
    char* again = tevk::type_string_of(type);
    tev_free(again);
  }
  return 0;
}
