// The process random source: bytes of the operating system's cryptographic random source XORed
// with an AES-256 counter-mode key stream keyed from mixed-in entropy.
//
// Thread-safety: one lock per RandInfo serialises MixEntropy and Read.
#ifndef FRAMEWORK_COMMON_CRYPTO_RAND_INTERNAL_H_
#define FRAMEWORK_COMMON_CRYPTO_RAND_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "framework/common/error.h"
#include "framework/common/thread_annotations.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace crypto::internal {

inline constexpr common::ErrorValue ErrOsRandom{"ErrOsRandom", "read random"};

// Fills buf[0..n) from an operating-system random source; returns the count written and the error
// that stopped it (success when the count is n).
using OsReader = std::pair<size_t, common::Error> (*)(uint8_t* buf, size_t n);

// Reads the kernel's random source until the buffer is full (a short read is not an end).
std::pair<size_t, common::Error> ReadOsRandom(uint8_t* buf, size_t n);

// `n` bytes straight from `os`; a failing source ends the process with "Panic on a Crisis"
// followed by the error's text.
std::string RandBytes(OsReader os, size_t n);

class RandInfo {
 public:
  static constexpr size_t kSeedBytes = 32;
  static constexpr size_t kCounterBlockBytes = 16;

  // A source with an all-zero seed and no key stream yet: MixEntropy must run before Read.
  explicit RandInfo(OsReader os = ReadOsRandom);
  ~RandInfo();
  RandInfo(const RandInfo&) = delete;
  RandInfo& operator=(const RandInfo&) = delete;

  // XORs SHA-256(seed) into the seed, rekeys AES-256 with it and starts a new counter-mode key
  // stream at a fresh 16-byte counter block from the operating system. Failures end the process.
  void MixEntropy(std::string_view seed);

  // Fills buf[0..n) with operating-system bytes XORed with the next n key-stream bytes. Returns
  // the count filled and the error of the operating-system read.
  std::pair<size_t, common::Error> Read(uint8_t* buf, size_t n);

 private:
  const OsReader os_;
  common::Mutex mtx_;
  uint8_t seed_bytes_[kSeedBytes] GUARDED_BY(mtx_) = {};
  EVP_CIPHER_CTX* stream_ GUARDED_BY(mtx_) = nullptr;
};

// `n` bytes from `source`; a failed read ends the process with "Panic on a Crisis" followed by the
// error's text.
std::string CRandBytesFrom(RandInfo& source, size_t n);

}  // namespace crypto::internal

#endif  // FRAMEWORK_COMMON_CRYPTO_RAND_INTERNAL_H_
