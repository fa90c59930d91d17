// Many threads at once through every driver, the random source and the address cache; run under
// ThreadSanitizer to check that the shared state (library contexts, curve, random source,
// caches) is safe.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/common/address/address.h"
#include "framework/common/crypto/crypto.h"
#include "framework/system/crypto/init/init.h"

namespace init {
namespace {

TEST(DriversThreads, ConcurrentKeysSignaturesAndAddresses) {
  static std::once_flag once;
  std::call_once(once, [] {
    Init();
    address::Init();
  });
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  // One shared key per scheme, used by every thread at once.
  std::vector<crypto::PrivKeyPtr> shared;
  for (const char* name : {"secp256k1", "ed25519", "sm2"}) {
    shared.push_back(crypto::New(name).value()->GenKey().value());
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::string msg = "thread " + std::to_string(t) + " round " + std::to_string(round);
        for (const crypto::PrivKeyPtr& key : shared) {
          crypto::SignaturePtr sig = key->Sign(msg);
          if (!sig || !key->PubKey()->VerifyBytes(msg, *sig)) ++failures;
        }
        for (const char* name : {"secp256k1", "ed25519", "sm2"}) {
          auto driver = crypto::New(name).value();
          crypto::PrivKeyPtr own = driver->GenKey().value();
          crypto::SignaturePtr sig = own->Sign(msg);
          auto pub = driver->PubKeyFromBytes(own->PubKey()->Bytes()).value();
          auto value = driver->SignatureFromBytes(sig->Bytes()).value();
          if (!pub->VerifyBytes(msg, *value)) ++failures;
          std::string text = address::PubKeyToAddr(pub->Bytes());
          if (text != address::PubKeyToAddr(pub->Bytes())) ++failures;
        }
        if (crypto::CRandBytes(48).size() != 48) ++failures;
        if (crypto::GetName(3) != "sm2") ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace init
