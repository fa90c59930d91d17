/*
 * Checks that init::Init registers the secp256k1, ed25519 and sm2 drivers under type ids 1, 2 and
 * 3, and that each driver makes keys whose signatures verify. It also checks that registering a
 * name or an id a second time ends the process with code 2, and that a signature of one scheme
 * never verifies under another scheme's key. Start is the only way the tests run Init.
 */
#include "framework/system/crypto/init/init.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/system/crypto/ed25519/ed25519.h"
#include "framework/system/crypto/secp256k1/secp256k1.h"
#include "framework/system/crypto/sm2/sm2.h"

namespace init {
namespace {

// Runs Init once per process, because registering the same driver again would end the process.
void Start() {
  static std::once_flag once;
  std::call_once(once, [] { Init(); });
}

TEST(Init, RegistersTheThreeSchemes) {
  Start();
  struct Case {
    const char* name;
    int32_t ty;
  };
  // Each name is paired with the type id GetName must map back to it.
  for (Case c : {Case{"secp256k1", 1}, Case{"ed25519", 2}, Case{"sm2", 3}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crypto::GetName(c.ty), c.name);
    auto driver = crypto::New(c.name);
    ASSERT_TRUE(driver.ok());
    auto key = (*driver)->GenKey();
    ASSERT_TRUE(key.ok());
    crypto::SignaturePtr sig = (*key)->Sign("m");
    EXPECT_TRUE((*key)->PubKey()->VerifyBytes("m", *sig));
  }
  // No driver claims id 7, so GetName falls back to "unknown".
  EXPECT_EQ(crypto::GetName(7), "unknown");
  EXPECT_NE(dynamic_cast<const sm2::Driver*>(crypto::New("sm2")->get()), nullptr);
  EXPECT_NE(dynamic_cast<const ed25519::Driver*>(crypto::New("ed25519")->get()), nullptr);
  EXPECT_NE(dynamic_cast<const secp256k1::Driver*>(crypto::New("secp256k1")->get()), nullptr);
  EXPECT_EQ(crypto::New("rsa").error().Text(), "unknown driver \"rsa\"");
}

TEST(Init, RegisteringADriverAgainEndsTheProcess) {
  Start();
  // The death test runs the call in a child process, so the exit does not end the tests. The child
  // re-registers ed25519, which Start has already registered.
  EXPECT_EXIT(ed25519::Init(), testing::ExitedWithCode(2),
              "^crypto: Register called twice for driver ed25519\n");
  // Id 2 is already held by ed25519, so a new name with that id is a conflict.
  EXPECT_EXIT(crypto::RegisterType("x", 2), testing::ExitedWithCode(2),
              "^crypto: Register Conflict, exist=\\(ed25519,2\\), register=\\(x, 2\\)\n");
}

// A signature value of one scheme given to another scheme's key: false, and only the SM2 key
// prints its line.
TEST(Init, ValuesOfAnotherScheme) {
  Start();
  crypto::PrivKeyPtr keys[3];
  const char* names[3] = {"secp256k1", "ed25519", "sm2"};
  for (int i = 0; i < 3; ++i) keys[i] = crypto::New(names[i]).value()->GenKey().value();
  for (int signer = 0; signer < 3; ++signer) {
    crypto::SignaturePtr sig = keys[signer]->Sign("m");
    for (int verifier = 0; verifier < 3; ++verifier) {
      if (signer == verifier) continue;
      SCOPED_TRACE(std::string(names[signer]) + " value to " + names[verifier] + " key");
      testing::internal::CaptureStdout();
      EXPECT_FALSE(keys[verifier]->PubKey()->VerifyBytes("m", *sig));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), verifier == 2 ? "convert failed\n" : "");
      EXPECT_FALSE(keys[verifier]->Equals(*keys[signer]));
      EXPECT_FALSE(keys[verifier]->PubKey()->Equals(*keys[signer]->PubKey()));
    }
  }
}

}  // namespace
}  // namespace init
