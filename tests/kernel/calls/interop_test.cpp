// A client that we did not write, built with rpcgen and libtirpc, calls our Echo singleton over
// TCP with AUTH_UNIX credentials. No rpcbind is involved: the client is given the port.

#include <arpa/inet.h>
#include <rpc/rpc.h>

#include "echo.h"
#include "echo_fixture.hh"

namespace {

struct Peer {
  CLIENT* client = nullptr;

  explicit Peer(const std::string& handle) {
    const std::string element = handle.substr(handle.find("@sunrpcrm=tcp_") + 14);
    const std::string host = element.substr(0, element.find('_'));
    const int port = std::stoi(element.substr(element.rfind('_') + 1));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    int sock = RPC_ANYSOCK;
    client = clnttcp_create(&address, ECHO_PROG, ECHO_VERS, &sock, 0, 0);
  }

  ~Peer() {
    if (!client) return;
    auth_destroy(client->cl_auth);
    clnt_destroy(client);
  }
};

TEST(Interop, AnRpcgenClientCallsOurSingletonWithUnixCredentials) {
  define_echo();
  ChildServer child("sunrpc_2_0x20000123_1");
  ASSERT_FALSE(child.handle.empty());
  Peer peer(child.handle);
  ASSERT_NE(peer.client, nullptr) << clnt_spcreateerror("clnttcp_create");

  add_args args{19, 23};
  int* sum = add_1(&args, peer.client);
  ASSERT_NE(sum, nullptr) << clnt_sperror(peer.client, "add_1");
  EXPECT_EQ(*sum, 42);

  int* uid = caller_uid_1(nullptr, peer.client);
  ASSERT_NE(uid, nullptr);
  EXPECT_EQ(*uid, -1);  // AUTH_NULL brings no identity

  gid_t groups[] = {4, 24};
  auth_destroy(peer.client->cl_auth);
  peer.client->cl_auth = authunix_create(const_cast<char*>("wks"), 70001, 100, 2, groups);
  uid = caller_uid_1(nullptr, peer.client);
  ASSERT_NE(uid, nullptr) << clnt_sperror(peer.client, "caller_uid_1");
  EXPECT_EQ(*uid, 70001 & 0xFFFF);  // the identity keeps 16-bit ids
}

}  // namespace
