// Collectible C++ objects across two processes. A child publishes a keeper, which issues
// collectible tokens by their binding handles and tells whether any client holds interest in
// the last one; this process looks the keeper up and holds a token as a C++ surrogate.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ledger.hh"
#include "object.hh"

namespace {

class Token final : public ledger_T_Token {
 public:
  explicit Token(tev_Integer value) : value_(value) {}
  tev_Integer value(ledgerStatus*) override { return value_; }

 private:
  tev_Integer value_;
};

class Keeper final : public ledger_T_Keeper {
 public:
  Keeper() : tevObject(strdup("keeper")) {}

  ledger_T_Text issue(ledgerStatus*, tev_Integer value) override {
    last_ = std::make_unique<Token>(value);
    tev_KernelObject object = last_->TEVGetRPCObject();
    if (!object) return nullptr;
    // No window after a reference went out: interest alone keeps the token.
    object->ob_timeout = 0;
    tev::ExitServer(tev::GetObjectServer(object), ledger_T_Token::TEVClassRecord);
    const char* sbh = last_->TEVStringBindingHandle();
    handle_ = sbh ? sbh : "";
    return handle_.data();
  }

  tev_Boolean held(ledgerStatus*) override {
    tev_KernelObject object = last_ ? last_->TEVGetRPCObject() : nullptr;
    if (!object) return tev_FALSE;
    const tev_Boolean interested = tev_VeryInterested(object);
    tev::ExitServer(tev::GetObjectServer(object), ledger_T_Token::TEVClassRecord);
    return interested;
  }

 private:
  std::unique_ptr<Token> last_;
  std::string handle_;
};

struct ChildKeeper {
  pid_t pid = -1;
  std::string sid;

  ChildKeeper() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      auto* server = new tevServer(nullptr, nullptr);
      char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
      char* tinfo[] = {rm, tcp, nullptr};
      if (!server->AddPort("sunrpc", tinfo, tev_TRUE)) _exit(4);
      tev::SetDefaultServer(server);
      if (!(new Keeper)->TEVPublish()) _exit(5);
      const std::string line = std::string(tev_IDOfServer(server->KernelServer())) + "\n";
      if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
      tevServer::Run();
      _exit(0);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') sid += c;
    close(fds[0]);
  }

  ~ChildKeeper() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

TEST(Collection, AKeeperLookedUpInAnotherProcessSeesItsTokenHeldWhileASurrogateLives) {
  char pattern[] = "/tmp/tev-binding-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("TEV_BINDING_DIRECTORY", pattern, 1);
  {
    ChildKeeper child;
    ASSERT_FALSE(child.sid.empty());
    ledger__Initialize();
    // Looked up as its supertype, the surrogate is still made for its own type.
    auto* desk = static_cast<ledger_T_Desk*>(
        tevObject::Lookup(child.sid.c_str(), "keeper", ledger_T_Desk::TEVClassRecord));
    ASSERT_NE(desk, nullptr);
    auto* keeper = ledger_T_Keeper::TEVQuaT(desk);
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(tevObject::Lookup(child.sid.c_str(), "nobody", ledger_T_Desk::TEVClassRecord),
              nullptr);

    ledgerStatus status{};
    for (tev_Integer value = 1; value <= 2; ++value) {
      char* sbh = keeper->issue(&status, value);
      ASSERT_EQ(status.returnCode, tev::Success);
      ASSERT_NE(sbh, nullptr);
      EXPECT_FALSE(keeper->held(&status));

      ledger_T_Token* token = ledger_T_Token::TEVCreateFromSBH(sbh);
      std::free(sbh);
      ASSERT_NE(token, nullptr);
      EXPECT_EQ(token->value(&status), value);
      EXPECT_TRUE(keeper->held(&status)) << value;
      // The surrogate's going withdraws this process's interest.
      delete token;
      EXPECT_FALSE(keeper->held(&status)) << value;
      EXPECT_EQ(status.returnCode, tev::Success);
    }
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
