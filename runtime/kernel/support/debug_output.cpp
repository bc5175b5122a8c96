// The message handler that all diagnostic text goes through, the debug file, the banner and the
// packet dump. The debug console of this platform is the process's standard error.

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "debug_output.hh"
#include "platform_process.h"
#include "tevkern_debug.h"
#include "tevkern_errors.h"
#include "trace.hh"
#include "version.hh"

namespace {

// Each message is formatted whole and written with one write, so that messages of different
// threads do not mix inside a line.
TEV_PRINTF_FORMAT(1, 0) void write_to_standard_error(const char* format, va_list args) {
  char buffer[1024];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof buffer) {
    plat::write_standard_error(buffer, static_cast<size_t>(length));
  } else {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    plat::write_standard_error(text.data(), static_cast<size_t>(length));
  }
  va_end(again);
}

std::atomic<tev_DebugMessageHandler> handler{write_to_standard_error};

// Set once standard error was taken as the console, or a handler or file was chosen instead:
// from then on the kernel never replaces the handler by itself.
std::atomic<bool> console_attempted{false};

FILE* debug_file = nullptr;

TEV_PRINTF_FORMAT(1, 0) void write_to_debug_file(const char* format, va_list args) {
  std::vfprintf(debug_file, format, args);
  std::fflush(debug_file);
}

TEV_PRINTF_FORMAT(1, 0) void handle(const char* format, va_list args) {
  if (const tev_DebugMessageHandler current = handler.load(std::memory_order_relaxed)) {
    current(format, args);
  }
}

const char* binding_directory() {
  const char* directory = plat::environment("TEV_BINDING_DIRECTORY");
  return directory ? directory : "/project/rpc/current/lib/binding";
}

#define TEVK_HYPHEN_LINE "------------------------------------------------------------\n"

// One dump row: offset, the bytes in hexadecimal, padding up to the character column, the bytes
// as characters.
void print_dump_row(const unsigned char* row, size_t offset, size_t count) {
  char line[128];
  int used = std::snprintf(line, sizeof line, "%6lu:  ", static_cast<unsigned long>(offset));
  for (size_t j = 0; j < count; ++j) {
    used +=
        std::snprintf(line + used, sizeof line - used, "%02x%s ", row[j], j % 4 == 3 ? " " : "");
  }
  const size_t padding = count == 16 ? 1 : 53 - 3 * count - count / 4;
  std::memset(line + used, ' ', padding);
  used += static_cast<int>(padding);
  for (size_t j = 0; j < count; ++j) line[used++] = row[j] >= 32 && row[j] <= 126 ? row[j] : '.';
  line[used] = '\0';
  tev_DebugPrintf("%s\n", line);
}

}  // namespace

namespace tevk {

void trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  handle(format, args);
  va_end(args);
}

void take_console_unless_chosen() {
  if (!console_attempted.exchange(true)) handler.store(write_to_standard_error);
}

void print_banner() {
  tev_DebugPrintf("TEV version %s.\n", version_text);
  tev_DebugPrintf(TEVK_HYPHEN_LINE);
  tev_DebugPrintf("Configuration info: %s-endian, %s, %s, %s, size_t=%s\n",
                  __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "little" : "big", "not BSD", "POSIX",
                  "threads", "unsigned long");
  tev_DebugPrintf("  char=%u%s, short=%u, int=%u, long=%u, void *=%u, fnptr=%u,",
                  unsigned{sizeof(char)}, CHAR_MIN < 0 ? "s" : "u", unsigned{sizeof(short)},
                  unsigned{sizeof(int)}, unsigned{sizeof(long)}, unsigned{sizeof(void*)},
                  unsigned{sizeof(void (*)())});
  tev_DebugPrintf(" long long=%u, long double=%u, enum=%u,\n", unsigned{sizeof(long long)},
                  unsigned{sizeof(long double)}, unsigned{sizeof(tev_ErrorType)});
  tev_DebugPrintf("  protocols =%s, transports =%s,\n", " sunrpc brantle iiop http",
                  " inmem tcp udp sunrpcrm");
  tev_DebugPrintf("  binding via shared files in %s\n", binding_directory());
  tev_DebugPrintf(TEVK_HYPHEN_LINE);
}

}  // namespace tevk

extern "C" {

void tev_DebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  handle(format, args);
  va_end(args);
}

void _tev_DebugFPrintf(FILE*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  handle(format, args);
  va_end(args);
}

tev_DebugMessageHandler tev_SetDebugMessageHandler(tev_DebugMessageHandler chosen) {
  const auto default_handler = reinterpret_cast<tev_DebugMessageHandler>(1);
  console_attempted.store(true);
  handler.store(chosen == default_handler ? write_to_standard_error : chosen);
  return chosen;
}

void tev_SendDebugOutputToFile(const char* path) {
  FILE* file = std::fopen(path, "w");
  if (!file) {
    tev_DebugPrintf("Can't open debugging output file \"%s\".\n", path);
    return;
  }
  FILE* previous = debug_file;
  debug_file = file;
  // A mask set later must not take the output back to standard error.
  console_attempted.store(true);
  handler.store(write_to_debug_file);
  if (previous) std::fclose(previous);
}

void _tev_DumpPacket(const void* bytes, size_t length, const char* description) {
  constexpr size_t most = 10000;
  const char* text = description ? description : "";
  const char* blank = description ? " " : "";
  size_t count = length;
  if (length > most) {
    tev_DebugPrintf("Request to dump %s%spacket of %lu bytes.", text, blank,
                    static_cast<unsigned long>(length));
    tev_DebugPrintf("  Only %u bytes being dumped.\n", unsigned{most});
    count = most;
  }
  if (!bytes) {
    tev_DebugPrintf("Attempt to dump NIL packet.\n");
    return;
  }
  tev_DebugPrintf("DumpPacket of %s%spacket %p, length ", text, blank, bytes);
  tev_DebugPrintf("%lu bytes, dumping %lu bytes:\n", static_cast<unsigned long>(length),
                  static_cast<unsigned long>(count));
  const auto* data = static_cast<const unsigned char*>(bytes);
  for (size_t offset = 0; offset < count; offset += 16) {
    print_dump_row(data + offset, offset, count - offset < 16 ? count - offset : 16);
  }
}

}  // extern "C"
