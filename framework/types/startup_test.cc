/*
 * Checks that StartFramework can be called twice and leaves the process-wide registries in the
 * expected state. It calls the start-up twice, then looks at the registered record types (count,
 * unique names, chosen types with info, and the one map entry placed after its parent), the schema
 * files in order with non-empty descriptors, and the three signature schemes by name and number.
 * It also checks that the registries the node's components fill are still empty and that the
 * transaction cache exists and is empty.
 */
#include "framework/types/startup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/types/chaincfg/chaincfg.h"
#include "framework/types/package.h"
#include "framework/types/records/records.h"
#include "framework/types/transaction.h"

namespace types {
namespace {

TEST(StartFrameworkTest, RegistriesAfterStart) {
  StartFramework();
  StartFramework();  // a second call does nothing (registering twice would end the process)

  // Every record type once, the one map entry right after its parent.
  const auto& types = RegisteredTypes();
  // The added one is the single map-entry type, types.PushSubscribeReq.ContractEntry, checked
  // below.
  EXPECT_EQ(types.size(), 279u + 1u);
  std::set<std::string> names;
  for (const RegisteredType* t : types) names.insert(t->full_name);
  // The set drops repeated names, so equal sizes mean no full name was registered twice.
  EXPECT_EQ(names.size(), types.size());
  for (const char* name : {"types.Transaction", "types.Block", "types.ReqNil", "types.TotalFee",
                           "types.LocalDBGet", "types.PushSubscribeReq"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(FindType(name), nullptr);
    EXPECT_NE(FindType(name)->info, nullptr);
  }
  const RegisteredType* entry = FindType("types.PushSubscribeReq.ContractEntry");
  ASSERT_NE(entry, nullptr);
  // The map entry is found by name but, unlike the top-level types above, has no info.
  EXPECT_EQ(entry->info, nullptr);
  // Writing the bound as i + 1 < size keeps the read of types[i + 1] in range and avoids unsigned
  // wrap-around when the list is empty.
  for (size_t i = 0; i + 1 < types.size(); ++i) {
    if (types[i]->full_name == "types.PushSubscribeReq") {
      EXPECT_EQ(types[i + 1]->full_name, "types.PushSubscribeReq.ContractEntry");
    }
  }

  // The thirteen schema files in file-name order.
  const char* kFiles[] = {"account.proto", "blockchain.proto", "common.proto",
                          "db.proto",      "executor.proto",   "p2p.proto",
                          "p2pnext.proto", "pbft.proto",       "push_tx_receipt.proto",
                          "rpc.proto",     "statistic.proto",  "transaction.proto",
                          "wallet.proto"};
  const auto& files = RegisteredFiles();
  ASSERT_EQ(files.size(), std::size(kFiles));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, kFiles[i]);
    EXPECT_FALSE(files[i].descriptor_gz.empty());
  }

  // The three signature schemes.
  const struct {
    const char* name;
    int32_t ty;
  } kSchemes[] = {{"secp256k1", 1}, {"ed25519", 2}, {"sm2", 3}};
  for (const auto& s : kSchemes) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(crypto::New(s.name).ok());
    EXPECT_EQ(crypto::GetName(s.ty), s.name);
  }
  // Only numbers 1 to 3 are registered schemes, so 4 falls back to the name "unknown".
  EXPECT_EQ(crypto::GetName(4), "unknown");

  // The registries that the node's components fill stay empty here.
  EXPECT_TRUE(ExecutorMap().empty());
  EXPECT_TRUE(CliSysParam().empty());
  EXPECT_TRUE(RegModuleInit().empty());
  EXPECT_TRUE(RegExecInit().empty());
  EXPECT_TRUE(chaincfg::ConfigMap().empty());

  // The cache exists because registering transaction.proto runs InitTxCache during Init.
  ASSERT_NE(TxCache(), nullptr);
  EXPECT_EQ(TxCache()->Len(), 0u);
}

}  // namespace
}  // namespace types
