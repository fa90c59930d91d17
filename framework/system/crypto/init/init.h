// Start-up of the signature schemes: whoever depends on this package has all three drivers.
//
// Init runs once, during start-up, before any lookup in the scheme registry.
#ifndef FRAMEWORK_SYSTEM_CRYPTO_INIT_INIT_H_
#define FRAMEWORK_SYSTEM_CRYPTO_INIT_INIT_H_

namespace init {

// Runs the crypto package's start-up (registry tables, then the random source), then registers
// the secp256k1, Ed25519 and SM2 drivers with their type ids.
void Init();

}  // namespace init

#endif  // FRAMEWORK_SYSTEM_CRYPTO_INIT_INIT_H_
