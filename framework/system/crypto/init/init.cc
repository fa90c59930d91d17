/*
 * Runs the crypto registry's start-up, then registers the three signature drivers, all as one
 * named start-up step.
 */
#include "framework/system/crypto/init/init.h"

#include "framework/common/crypto/crypto.h"
#include "framework/common/fatal.h"
#include "framework/system/crypto/ed25519/ed25519.h"
#include "framework/system/crypto/secp256k1/secp256k1.h"
#include "framework/system/crypto/sm2/sm2.h"

namespace init {

void Init() {
  common::RunStartupStep("crypto", [] {
    // Comes first, since each driver's Init registers into its tables.
    crypto::Init();
    secp256k1::Init();
    ed25519::Init();
    sm2::Init();
  });
}

}  // namespace init
