// Test helpers for transactions, groups and blocks: the library's start-up, configuration objects
// with chosen forks, keys, and signed transactions.
#ifndef FRAMEWORK_TYPES_TX_TEST_UTIL_H_
#define FRAMEWORK_TYPES_TX_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/common/crypto/crypto.h"
#include "framework/common/hash.h"
#include "framework/common/hex.h"
#include "framework/types/config.h"
#include "framework/types/records/records.h"
#include "framework/types/startup.h"
#include "framework/types/transaction.h"

namespace types::testing {

// Settings for MakeConfig. The defaults give title "local", no forks and "TxHeight" set to false.
struct ConfigOptions {
  // Fork name mapped to the height at which the fork takes effect.
  std::map<std::string, int64_t> forks;
  // Value stored under "TxHeight" when set_tx_height is true.
  bool tx_height = false;
  bool set_tx_height = true;  // false: the "TxHeight" key is missing
  std::string title = "local";
};

// Builds the configuration from parts: the title, each fork with its height, and the "TxHeight"
// key unless options turn it off.
inline std::unique_ptr<CorvaneConfig> MakeConfig(const ConfigOptions& options = {}) {
  CorvaneConfigParts parts;
  parts.title = options.title;
  for (const auto& [name, height] : options.forks) parts.forks->SetFork(name, height);
  if (options.set_tx_height) parts.chainConfig["TxHeight"] = Value(options.tx_height);
  return std::make_unique<CorvaneConfig>(std::move(parts));
}

// Starts the library before looking up the scheme, so it also works outside the fixture. Failures
// are reported through EXPECT and do not stop the test.
inline crypto::PrivKeyPtr NewKey(std::string_view scheme = "secp256k1") {
  StartFramework();
  common::Result<crypto::CryptoPtr> driver = crypto::New(scheme);
  EXPECT_TRUE(driver.ok());
  common::Result<crypto::PrivKeyPtr> key = (*driver)->GenKey();
  EXPECT_TRUE(key.ok());
  return *key;
}

inline std::string Unhex(std::string_view hex) {
  std::string out;
  EXPECT_FALSE(common::FromHex(hex, &out));
  return out;
}

// Drops the first two characters that ToHex puts before the digits. An output of two characters or
// fewer gives the empty text.
inline std::string PlainHex(std::string_view bytes) {
  std::string hex = common::ToHex(bytes);
  return hex.size() > 2 ? hex.substr(2) : std::string();
}

// The SHA-256 of the bytes written in `hex`, as plain hex.
inline std::string ShaHex(std::string_view hex) {
  common::Hash256 d = common::Sha256(Unhex(hex));
  return PlainHex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// Fills only execer, fee and nonce; every other field keeps its default.
inline Transaction MakeTx(std::string execer, int64_t fee, int64_t nonce) {
  Transaction tx;
  tx.SetExecer(std::move(execer));
  tx.SetFee(fee);
  tx.SetNonce(nonce);
  return tx;
}

}  // namespace types::testing

#endif  // FRAMEWORK_TYPES_TX_TEST_UTIL_H_
