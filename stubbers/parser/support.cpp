// Allocation that never fails, strings, paths, the version and the error count.
#include "support.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform_files.h"
#include "ttyview.h"

namespace {

// Every block the library hands out is linked into one list, so that it stays reachable until
// the process ends: the model is never freed, and memory the library still owns is not a leak.
struct alignas(std::max_align_t) BlockHeader {
  // The alignment also rounds the header's size up to a multiple of it, so the bytes that follow
  // are aligned for any ordinary type.
  BlockHeader* previous;
  BlockHeader* next;
};

// The list is a ring with this header as its fixed member, pointing at itself when empty. Linking
// and unlinking therefore never meet a null neighbour.
BlockHeader live_blocks{&live_blocks, &live_blocks};

void link_block(BlockHeader* block) {
  block->previous = &live_blocks;
  block->next = live_blocks.next;
  live_blocks.next->previous = block;
  live_blocks.next = block;
}

void unlink_block(BlockHeader* block) {
  block->previous->next = block->next;
  block->next->previous = block->previous;
}

// p must come from tevparser_Malloc or tevparser_Realloc; for any other pointer, the bytes in
// front of it are not a header.
BlockHeader* header_of(void* p) {
  return static_cast<BlockHeader*>(p) - 1;
}

[[noreturn]] void out_of_memory(const char* function, size_t size) {
  ttyview_message(stderr, "%s:  Can't malloc %lu bytes.\n", function,
                  static_cast<unsigned long>(size));
  std::exit(1);
}

[[noreturn]] void null_pointer(const char* message) {
  ttyview_message(stderr, "%s", message);
  std::exit(1);
}

// Only note_error changes this, and only upwards, so it is a total for the whole process and not
// for one file. Warnings leave it alone.
int error_count = 0;

std::string join_path(std::string directory, const char* name) {
  directory.push_back('/');
  directory.append(name);
  return directory;
}

}  // namespace

namespace tdf {

void report_error(const char* file, long line, const char* message) {
  ttyview_message(stderr, "%s:%ld:  %s\n", file, line, message);
  note_error();
}

void report_warning(const char* file, long line, const char* message) {
  ttyview_message(stderr, "%s:%ld:  WARNING -- %s\n", file, line, message);
}

void note_error() {
  ++error_count;
}

}  // namespace tdf

extern "C" {

TEVFRONT_API int tevparser_ErrorsReported(void) {
  return error_count;
}

// Exits instead of returning null, so callers need no check. A size of 0 still gives a distinct
// pointer that must be released with tevparser_Free.
TEVFRONT_API void* tevparser_Malloc(size_t size) {
  // A size that leaves no room for the header would wrap to a small block.
  if (size > SIZE_MAX - sizeof(BlockHeader)) out_of_memory("Malloc", size);
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) out_of_memory("Malloc", size);
  link_block(block);
  return block + 1;
}

// Unlike free, this ends the process on a null pointer, so callers test optional fields first.
TEVFRONT_API void tevparser_Free(void* p) {
  if (p == nullptr) null_pointer("Free:  Null pointer passed for freeing!\n");
  BlockHeader* block = header_of(p);
  unlink_block(block);
  std::free(block);
}

TEVFRONT_API void* tevparser_Realloc(void* p, size_t size) {
  if (p == nullptr) null_pointer("Realloc:  Null pointer passed!\n");
  if (size > SIZE_MAX - sizeof(BlockHeader)) out_of_memory("Realloc", size);
  BlockHeader* block = header_of(p);
  // Taken out of the ring first, because realloc may move the block and its neighbours would keep
  // pointing at the old address.
  unlink_block(block);
  auto* moved = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (moved == nullptr) {
    // A failed realloc leaves the old block allocated, so it goes back into the ring before the
    // process exits.
    link_block(block);
    out_of_memory("Realloc", size);
  }
  link_block(moved);
  return moved + 1;
}

// The copy carries a block header, so it is released with tevparser_Free and not with free.
TEVFRONT_API char* tev_strdup(const char* s) {
  const size_t length = std::strlen(s);
  auto* copy = static_cast<char*>(tevparser_Malloc(length + 1));
  std::memcpy(copy, s, length + 1);
  return copy;
}

// Returns the difference of the first lower-cased characters that differ: "Ab" against "aC" gives
// 'b' - 'c', which is -1. The test for 0 ends the loop when both strings end together.
TEVFRONT_API int tev_strcasecmp(const char* a, const char* b) {
  if (a == b) return 0;
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

TEVFRONT_API const char* tevparser_GetTEVVersionString(void) {
  return "2.0alpha8";
}

// Only a leading "./" is folded away: in /home, "./x" becomes /home/x while "../x" becomes
// /home/../x. Links are not followed and the file need not exist. The caller owns the result.
TEVFRONT_API char* tevparser_CanonicalPathname(const char* path) {
  const std::string given(path);
  std::string result;
  if (!given.empty() && given.front() == '/') {
    result = given;
  } else if (given.compare(0, 2, "./") == 0) {
    result = plat::current_directory() + given.substr(1);
  } else {
    result = plat::current_directory() + "/" + given;
  }
  // Paths seen through the automounter carry its mount point in front of the real one.
  if (result.compare(0, 8, "/tmp_mnt") == 0) result = result.substr(8);
  return tev_strdup(result.c_str());
}

// Tries an absolute name as it stands, and any other name along PATH and then in the running
// program's directory. Returns null when nothing executable is found; otherwise the caller owns
// the result.
TEVFRONT_API char* tevparser_GetProgramName(const char* given) {
  constexpr size_t result_size = 260;
  // Programs here carry no extension, so a name written with the other host's loses it.
  std::string program(given);
  constexpr std::string_view exe = ".exe";
  // The strict comparison leaves a name that is nothing but ".exe" whole, so it is not cut down to
  // an empty string.
  if (program.size() > exe.size() &&
      program.compare(program.size() - exe.size(), exe.size(), exe) == 0)
    program.resize(program.size() - exe.size());
  const char* name = program.c_str();
  std::string found;
  if (name[0] == '/') {
    if (plat::is_executable_file(name)) found = name;
  } else if (const char* path = std::getenv("PATH")) {
    std::string directories(path);
    size_t start = 0;
    // An empty piece stands for the current directory, and <= lets one at the very end count: with
    // ':' as the separator, "/bin:" tries /bin and then ".".
    while (found.empty() && start <= directories.size()) {
      size_t end = directories.find(plat::path_list_separator, start);
      if (end == std::string::npos) end = directories.size();
      const std::string candidate =
          join_path(end == start ? std::string(".") : directories.substr(start, end - start), name);
      if (plat::is_executable_file(candidate)) found = candidate;
      start = end + 1;
    }
  }
  if (found.empty() && name[0] != '/') {
    const std::string candidate = join_path(plat::program_directory(), name);
    if (plat::is_executable_file(candidate)) found = candidate;
  }
  if (found.empty()) return nullptr;
  // The block has at least result_size bytes, even for a short path, and grows when the path needs
  // more.
  auto* result = static_cast<char*>(tevparser_Malloc(std::max(result_size, found.size() + 1)));
  std::memcpy(result, found.c_str(), found.size() + 1);
  return result;
}

}  // extern "C"
