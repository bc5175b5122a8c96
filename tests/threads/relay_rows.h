#ifndef RELAY_ROWS_H
#define RELAY_ROWS_H

/* The protocols and transports that the threaded tests call over, one server of each. */

#define RELAY_ROWS 6

struct relay_row {
  const char* name;
  const char* pinfo;
  const char* tinfo[3];
  int carries_objects; /* object references can travel as arguments and results */
};

static const struct relay_row relay_rows[RELAY_ROWS] = {
    {"sunrpc-tcp", "sunrpc", {"sunrpcrm", "tcp_127.0.0.1_0", 0}, 1},
    {"sunrpc-udp", "sunrpc", {"udp_127.0.0.1_0", 0, 0}, 1},
    {"brantle", "brantle", {"sunrpcrm", "tcp_127.0.0.1_0", 0}, 1},
    {"iiop-tcp", "iiop_1_0_1", {"tcp_127.0.0.1_0", 0, 0}, 1},
    {"iiop-rm", "iiop_1_0_1", {"sunrpcrm", "tcp_127.0.0.1_0", 0}, 1},
    {"http", "http_1_0", {"tcp_127.0.0.1_0", 0, 0}, 1},
};

#endif
