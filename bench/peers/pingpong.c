/* The bare ping-pong that every row is measured against: the client writes SIZE bytes over TCP,
   the server reads them all and writes them back, the client reads them all and checks them.
   usage: pingpong server | pingpong client PORT small|bytes|entries SIZE SECONDS */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loop.h"

struct peer {
  int fd;
  unsigned char* sent;
  unsigned char* back;
  size_t size;
};

static int move_all(int fd, unsigned char* data, size_t size, int writing) {
  while (size > 0) {
    const ssize_t n = writing ? write(fd, data, size) : read(fd, data, size);
    if (n <= 0) return 0;
    data += n;
    size -= (size_t)n;
  }
  return 1;
}

static int call(void* rock, unsigned long n) {
  (void)n;
  struct peer* p = rock;
  return move_all(p->fd, p->sent, p->size, 1) && move_all(p->fd, p->back, p->size, 0) &&
         memcmp(p->sent, p->back, p->size) == 0;
}

static int serve(void) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, (struct sockaddr*)&address, &length) != 0)
    return 2;
  printf("%d\n", ntohs(address.sin_port));
  fflush(stdout);
  /* One client at a time; each says first how many bytes its messages have. */
  for (;;) {
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) return 3;
    unsigned char header[4];
    if (move_all(fd, header, 4, 0)) {
      const size_t size =
          (size_t)header[0] << 24 | (size_t)header[1] << 16 | (size_t)header[2] << 8 | header[3];
      unsigned char* data = malloc(size + 1);
      while (data && move_all(fd, data, size, 0) && move_all(fd, data, size, 1)) {
      }
      free(data);
    }
    close(fd);
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "server") == 0) return serve();
  struct bench_args args;
  if (argc < 2 || strcmp(argv[1], "client") != 0 || !bench_parse(argc - 1, argv + 1, &args))
    return 2;
  struct peer p = {socket(AF_INET, SOCK_STREAM, 0), NULL, NULL, args.size};
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons((unsigned short)atoi(args.address));
  if (p.fd < 0 || connect(p.fd, (struct sockaddr*)&address, sizeof address) != 0) return 3;
  unsigned char header[4] = {(unsigned char)(p.size >> 24), (unsigned char)(p.size >> 16),
                             (unsigned char)(p.size >> 8), (unsigned char)p.size};
  p.sent = malloc(p.size + 1);
  p.back = malloc(p.size + 1);
  if (!p.sent || !p.back || !move_all(p.fd, header, 4, 1)) return 3;
  for (size_t i = 0; i < p.size; ++i) p.sent[i] = bench_byte(i);
  return bench_run(call, &p, args.seconds);
}
