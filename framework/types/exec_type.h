// The executor-type interface: how an executor describes its actions, payloads, receipt logs,
// forks and signature schemes to the core types, and the lookup of a registered type by executor
// name.
//
// Executor types are registered in ExecutorMap (package.h) by components outside this library
// during start-up; lookups read the map without a lock afterwards.
#ifndef FRAMEWORK_TYPES_EXEC_TYPE_H_
#define FRAMEWORK_TYPES_EXEC_TYPE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/common/error.h"
#include "framework/types/records/message.h"
#include "framework/types/system_logs.h"

namespace types {

class Asset;
class CorvaneConfig;
class CreateTx;
class Forks;
class Transaction;

// An operation of an executor type that can be invoked by name.
struct MethodDescriptor {
  std::string Name;
  int Index = -1;  // the operation's position in the executor's own method list
};
using MethodMap = std::map<std::string, MethodDescriptor>;

// A decoded payload: the action's name and the payload record.
struct PayloadValue {
  std::string Name;
  std::shared_ptr<Message> Value;
};

// Inside a class derived from ExecutorType the operation CreateTx hides the record type of the same
// name: write the record type as ::types::CreateTx there.
class ExecutorType {
 public:
  virtual ~ExecutorType() = default;
  virtual std::string ActionName(const Transaction& tx) const = 0;
  virtual common::Result<int64_t> Amount(const Transaction& tx) const = 0;
  virtual common::Result<std::unique_ptr<Transaction>> AssertCreate(
      const ::types::CreateTx& req) const = 0;
  virtual common::Result<std::unique_ptr<Transaction>> Create(std::string_view action,
                                                              const Message& param) const = 0;
  virtual common::Result<std::unique_ptr<Message>> CreateQuery(std::string_view func,
                                                               std::string_view json) const = 0;
  virtual common::Result<std::unique_ptr<Transaction>> CreateTransaction(
      std::string_view action, const Message& param) const = 0;
  virtual common::Result<std::unique_ptr<Transaction>> CreateTx(std::string_view action,
                                                                std::string_view json) const = 0;
  virtual common::Result<std::unique_ptr<Message>> DecodePayload(const Transaction& tx) const = 0;
  virtual common::Result<PayloadValue> DecodePayloadValue(const Transaction& tx) const = 0;
  virtual common::Result<std::unique_ptr<Message>> GetAction(std::string_view action) const = 0;
  virtual common::Result<std::vector<std::shared_ptr<Asset>>> GetAssets(
      const Transaction& tx) const = 0;
  virtual std::shared_ptr<ExecutorType> GetChild() const = 0;
  virtual std::shared_ptr<CorvaneConfig> GetConfig() const = 0;
  virtual common::Result<std::string> GetCryptoDriver(int32_t ty) const = 0;
  virtual common::Result<int32_t> GetCryptoType(std::string_view name) const = 0;
  virtual MethodMap GetExecFuncMap() const = 0;
  virtual std::shared_ptr<Forks> GetForks() const = 0;
  virtual MethodMap GetFuncMap() const = 0;
  virtual const LogMap& GetLogMap() const = 0;
  virtual std::string GetName() const = 0;
  virtual std::unique_ptr<Message> GetPayload() const = 0;
  virtual MethodMap GetRPCFuncMap() const = 0;
  virtual std::string GetRealToAddr(const Transaction& tx) const = 0;
  virtual std::map<std::string, int32_t> GetTypeMap() const = 0;
  virtual std::map<std::string, const MessageInfo*> GetValueTypeMap() const = 0;
  virtual std::pair<std::string, std::string> GetViewFromToAddr(const Transaction& tx) const = 0;
  virtual void InitFuncList(const MethodMap& funcs) = 0;
  virtual bool IsFork(int64_t height, std::string_view fork) const = 0;
  virtual common::Result<std::string> QueryToJSON(std::string_view func,
                                                  const Message& reply) const = 0;
  virtual void SetConfig(std::shared_ptr<CorvaneConfig> cfg) = 0;
};

// The executor type registered for the real executor behind `name` (GetRealExecName), or null.
std::shared_ptr<ExecutorType> LoadExecutorType(std::string_view name);

}  // namespace types

#endif  // FRAMEWORK_TYPES_EXEC_TYPE_H_
