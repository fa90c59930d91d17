// A fake executor type for tests: a log table, a scheme name per signature type, and a scoped
// registration in ExecutorMap. A test may derive from the fake to answer more questions.
#ifndef FRAMEWORK_TYPES_EXEC_TYPE_TEST_UTIL_H_
#define FRAMEWORK_TYPES_EXEC_TYPE_TEST_UTIL_H_

#include <map>
#include <memory>
#include <string>

#include "framework/types/errors.h"
#include "framework/types/exec_type.h"
#include "framework/types/package.h"
#include "framework/types/records/records.h"

namespace types::testing {

// Every operation answers with a fixed value: ErrNotSupport for creation, decoding, queries and
// crypto-type lookup, plus empty maps, null pointers, "unknown" as action name and "fake" as name.
// Only the two public fields change what it answers.
class FakeExecutorType : public ExecutorType {
 public:
  // Returned by reference from GetLogMap, so entries a test adds after registration are seen by
  // later lookups while the fake lives.
  LogMap logs;
  // Maps a signature type to a scheme name for GetCryptoDriver; a type with no entry gives
  // ErrNotSupport.
  std::map<int32_t, std::string> schemes;

  std::string ActionName(const Transaction&) const override { return "unknown"; }
  // Zero as a successful result, not an error.
  common::Result<int64_t> Amount(const Transaction&) const override { return int64_t{0}; }
  common::Result<std::unique_ptr<Transaction>> AssertCreate(
      const ::types::CreateTx&) const override {
    return ErrNotSupport;
  }
  common::Result<std::unique_ptr<Transaction>> Create(std::string_view,
                                                      const Message&) const override {
    return ErrNotSupport;
  }
  common::Result<std::unique_ptr<Message>> CreateQuery(std::string_view,
                                                       std::string_view) const override {
    return ErrNotSupport;
  }
  common::Result<std::unique_ptr<Transaction>> CreateTransaction(std::string_view,
                                                                 const Message&) const override {
    return ErrNotSupport;
  }
  common::Result<std::unique_ptr<Transaction>> CreateTx(std::string_view,
                                                        std::string_view) const override {
    return ErrNotSupport;
  }
  common::Result<std::unique_ptr<Message>> DecodePayload(const Transaction&) const override {
    return ErrNotSupport;
  }
  common::Result<PayloadValue> DecodePayloadValue(const Transaction&) const override {
    return ErrNotSupport;
  }
  common::Result<std::unique_ptr<Message>> GetAction(std::string_view) const override {
    return ErrNotSupport;
  }
  // An empty list is a success here, unlike the creation and decoding operations, which fail.
  common::Result<std::vector<std::shared_ptr<Asset>>> GetAssets(const Transaction&) const override {
    return std::vector<std::shared_ptr<Asset>>{};
  }
  std::shared_ptr<ExecutorType> GetChild() const override { return nullptr; }
  // Stays null even after SetConfig, which discards its argument.
  std::shared_ptr<CorvaneConfig> GetConfig() const override { return nullptr; }
  common::Result<std::string> GetCryptoDriver(int32_t ty) const override {
    auto it = schemes.find(ty);
    if (it == schemes.end()) return ErrNotSupport;
    return it->second;
  }
  common::Result<int32_t> GetCryptoType(std::string_view) const override { return ErrNotSupport; }
  MethodMap GetExecFuncMap() const override { return {}; }
  std::shared_ptr<Forks> GetForks() const override { return nullptr; }
  MethodMap GetFuncMap() const override { return {}; }
  const LogMap& GetLogMap() const override { return logs; }
  std::string GetName() const override { return "fake"; }
  std::unique_ptr<Message> GetPayload() const override { return nullptr; }
  MethodMap GetRPCFuncMap() const override { return {}; }
  std::string GetRealToAddr(const Transaction&) const override { return {}; }
  std::map<std::string, int32_t> GetTypeMap() const override { return {}; }
  std::map<std::string, const MessageInfo*> GetValueTypeMap() const override { return {}; }
  std::pair<std::string, std::string> GetViewFromToAddr(const Transaction&) const override {
    return {};
  }
  // Both setters ignore their arguments, so the fake keeps no state beyond its two fields.
  void InitFuncList(const MethodMap&) override {}
  bool IsFork(int64_t, std::string_view) const override { return false; }
  common::Result<std::string> QueryToJSON(std::string_view, const Message&) const override {
    return ErrNotSupport;
  }
  void SetConfig(std::shared_ptr<CorvaneConfig>) override {}
};

// Registers `type` under `name` for the life of the object.
class ScopedExecutor {
 public:
  // operator[] creates the entry or overwrites a type already under this name, so the newest
  // ScopedExecutor for a name wins while it lives.
  ScopedExecutor(std::string name, std::shared_ptr<ExecutorType> type) : name_(std::move(name)) {
    ExecutorMap()[name_] = std::move(type);
  }
  // Erases the name, whatever type it holds by then, so a lookup after this object dies returns
  // null.
  ~ScopedExecutor() { ExecutorMap().erase(name_); }

 private:
  // Kept only so the destructor can erase the same key.
  std::string name_;
};

}  // namespace types::testing

#endif  // FRAMEWORK_TYPES_EXEC_TYPE_TEST_UTIL_H_
