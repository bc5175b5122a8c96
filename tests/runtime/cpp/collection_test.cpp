// A C++ keeper in another process, found through its published binding: collectible tokens
// that it issues by their binding handles, held here as C++ surrogates while it watches whether
// any client holds interest in the last one; and sums of sequences that a hand-made request
// says are huge.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "child_process.hh"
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

  tev_Integer total(ledgerStatus*, ledger_T_Values values) override {
    ++totals_;
    tev_Integer sum = 0;
    for (tev_Cardinal i = 0; i < values->Length(); ++i) sum += values->Nth(i);
    return sum;
  }
  tev_Cardinal totals(ledgerStatus*) override { return totals_; }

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
  tev_Cardinal totals_ = 0;
};

struct ChildKeeper {
  tevt::Child child{serve};
  std::string sid = tevt::read_line(child.out(), std::chrono::seconds(20), "");

  // Publishes a Keeper, writes its server's id to fd and serves.
  [[noreturn]] static void serve(int fd) {
    auto* server = new tevServer(nullptr, nullptr);
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {rm, tcp, nullptr};
    if (!server->AddPort("sunrpc", tinfo, tev_TRUE)) _exit(4);
    tev::SetDefaultServer(server);
    if (!(new Keeper)->TEVPublish()) _exit(5);
    const std::string line = std::string(tev_IDOfServer(server->KernelServer())) + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    tevServer::Run();
    _exit(0);
  }
};

// The binding directory of this process, made once: the kernel reads the variable at its first
// use. It goes when the process ends.
const char* binding_directory() {
  static char directory[] = "/tmp/tev-binding-XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(directory)) return false;
    setenv("TEV_BINDING_DIRECTORY", directory, 1);
    std::atexit([] { std::filesystem::remove_all(directory); });
    return true;
  }();
  return made ? directory : nullptr;
}

// A child keeper published in it, found by its server id and handle.
class Published : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(binding_directory(), nullptr);
    child_ = std::make_unique<ChildKeeper>();
    ASSERT_FALSE(child_->sid.empty());
    ledger__Initialize();
    // Looked up as its supertype, the surrogate is still made for its own type.
    auto* desk = static_cast<ledger_T_Desk*>(
        tevObject::Lookup(child_->sid.c_str(), "keeper", ledger_T_Desk::TEVClassRecord));
    ASSERT_NE(desk, nullptr);
    keeper = ledger_T_Keeper::TEVQuaT(desk);
    ASSERT_NE(keeper, nullptr);
  }

  ledger_T_Keeper* keeper = nullptr;
  std::unique_ptr<ChildKeeper> child_;
};

TEST_F(Published, AKeeperSeesItsTokenHeldWhileASurrogateLivesInAnotherProcess) {
  EXPECT_EQ(tevObject::Lookup(child_->sid.c_str(), "nobody", ledger_T_Desk::TEVClassRecord),
            nullptr);
  {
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
}

// A request to total whose sequence says it has count elements and carries one.
tev_ProtocolException total_of_one_said_to_be(ledger_T_Keeper* keeper, tev_Cardinal count) {
  tev_Method total = nullptr;
  tev_Class type = ledger_T_Keeper::TEVClassRecord;
  for (tev_Cardinal i = 0; i < type->cl_methodCount; ++i) {
    if (std::string(type->cl_methods[i].me_name) == "total") total = &type->cl_methods[i];
  }
  tevCall_s call[1];
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  if (total && tev::StartCall(call, keeper->TEVGetKernelServer(), type, total)) {
    tev_Cardinal size = tev::SizeOfObjectID(call, keeper->TEVGetRPCObject(), tev_TRUE, nullptr) +
                        tev::SizeOfSequence(call, count, 0) + tev::SizeOfInteger(call, 5);
    if (tev::StartRequest(call, size) &&
        tev::OutputObjectID(call, keeper->TEVGetRPCObject(), tev_TRUE, nullptr) &&
        tev::OutputSequence(call, count, 0) && tev::OutputInteger(call, 5) &&
        tev::FinishRequest(call)) {
      tev_Cardinal code = 0;
      pe = tev::WaitForReply(call, &code);
    }
  }
  tev::FinishCall(call);
  return pe;
}

TEST_F(Published, AHugeCountFromTheWireStopsAtTheFirstMissingElement) {
  for (tev_Cardinal count : {2u, 1u << 20, 0xffffffffu}) {
    EXPECT_EQ(total_of_one_said_to_be(keeper, count), tev_ProtocolException_GarbageArguments)
        << count;
  }
  ledgerStatus status{};
  EXPECT_EQ(keeper->totals(&status), 0u);  // the method never ran
  // The sequence owns the buffer it is made with.
  auto* values = static_cast<tev_Integer*>(std::malloc(3 * sizeof(tev_Integer)));
  ASSERT_NE(values, nullptr);
  values[0] = 1;
  values[1] = 2;
  values[2] = 39;
  ledger_T_Values sequence = _ledger_T_Values_sequence::Create(3, values);
  EXPECT_EQ(keeper->total(&status, sequence), 42);
  delete sequence;
  EXPECT_EQ(keeper->totals(&status), 1u);
  EXPECT_EQ(status.returnCode, tev::Success);
}

}  // namespace
