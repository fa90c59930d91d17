/*
 * Reads the kernel's random source and builds the process random source on it. RandInfo keeps a
 * 32-byte seed; each MixEntropy call XORs a SHA-256 digest into it and rekeys an AES-256
 * counter-mode stream, and Read XORs fresh kernel bytes with that stream. Read needs one
 * MixEntropy call first, and both take the same lock. A failure of the cipher library, or a failed
 * or short read in the two byte helpers, ends the process.
 */
#include <errno.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/rand_internal.h"
#include "framework/common/fatal.h"

namespace crypto::internal {
namespace {

constexpr std::string_view kCrisis = "Panic on a Crisis";

// The text of the library's first queued error, held in place: it is wanted where memory may
// have run out.
struct OpenSslError {
  char text[256] = "openssl error";
};

OpenSslError OpenSslErrorText() {
  OpenSslError out;
  // Clearing the queue after the first code keeps a later failure from reporting a stale error.
  if (unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, out.text, sizeof(out.text));
    ERR_clear_error();
  }
  return out;
}

}  // namespace

std::pair<size_t, common::Error> ReadOsRandom(uint8_t* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    // With flags 0 the call blocks until the kernel pool is ready; a short read loops for the
    // rest, and EINTR retries.
    ssize_t got = ::getrandom(buf + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {done, common::Error(ErrOsRandom, std::string("getrandom: ") + std::strerror(errno))};
    }
    done += static_cast<size_t>(got);
  }
  return {done, common::Error()};
}

std::string RandBytes(OsReader os, size_t n) {
  std::string out(n, '\0');
  auto [count, err] = os(reinterpret_cast<uint8_t*>(out.data()), n);
  if (err || count != n) common::Fatal(kCrisis, err.Text());
  return out;
}

RandInfo::RandInfo(OsReader os) : os_(os) {}

RandInfo::~RandInfo() { EVP_CIPHER_CTX_free(stream_); }

void RandInfo::MixEntropy(std::string_view seed) {
  common::MutexLock lock(mtx_);
  std::string digest = Sha256(seed);
  // XOR keeps earlier entropy: after calls with a and then b, the key is SHA-256(a) XOR
  // SHA-256(b), starting from the zero seed.
  for (size_t i = 0; i < kSeedBytes; ++i) seed_bytes_[i] ^= static_cast<uint8_t>(digest[i]);

  // Held until it replaces the stream, so that a counter that cannot be made frees it.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (ctx == nullptr ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, seed_bytes_, nullptr) != 1) {
    common::Fatal("Error creating AES256 cipher: ", OpenSslErrorText().text);
  }
  std::string counter = RandBytes(os_, kCounterBlockBytes);
  // The IV is set in a second call once the counter block has been read; the cipher and key from
  // the first call stay in place.
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr,
                         reinterpret_cast<const uint8_t*>(counter.data())) != 1) {
    common::Fatal("Error creating AES256 cipher: ", OpenSslErrorText().text);
  }
  EVP_CIPHER_CTX_free(stream_);
  stream_ = ctx.release();
}

std::pair<size_t, common::Error> RandInfo::Read(uint8_t* buf, size_t n) {
  common::MutexLock lock(mtx_);
  if (stream_ == nullptr) common::Fatal("crypto: random source read before it was seeded");
  auto [count, err] = os_(buf, n);
  // Counter mode consumes exactly as many key-stream bytes as it is given, so the stream goes on
  // from where the previous read stopped.
  size_t done = 0;
  while (done < count) {
    // EVP_EncryptUpdate takes an int length, so the bytes go in chunks of at most 2^30. Only the
    // count the kernel delivered is XORed, and the rest of buf is left as it was.
    int chunk = static_cast<int>(std::min<size_t>(count - done, 1 << 30));
    int out_len = 0;
    if (EVP_EncryptUpdate(stream_, buf + done, &out_len, buf + done, chunk) != 1 ||
        out_len != chunk) {
      common::Fatal(kCrisis, OpenSslErrorText().text);
    }
    done += static_cast<size_t>(chunk);
  }
  return {count, err};
}

std::string CRandBytesFrom(RandInfo& source, size_t n) {
  std::string out(n, '\0');
  auto [count, err] = source.Read(reinterpret_cast<uint8_t*>(out.data()), n);
  if (err || count != n) common::Fatal(kCrisis, err.Text());
  return out;
}

}  // namespace crypto::internal
