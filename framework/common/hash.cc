// Hashes over OpenSSL 3 EVP. The digest implementations are fetched once and kept for the life
// of the process (never freed, so nothing depends on destruction order at exit).
#include "framework/common/hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/common/fatal.h"

namespace common {
namespace {

// Looks up the named digest in the default library context; a failed lookup ends the process
// through Fatal, so callers never get a null digest.
const EVP_MD* FetchOrDie(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) Fatal(std::string("hash: OpenSSL has no ") + name + " digest");
  return md;
}

const EVP_MD* Sha256Md() {
  // A function-local static runs the fetch once, on the first call, and C++ makes that
  // initialization thread-safe; every later call returns the same pointer.
  static const EVP_MD* const md = FetchOrDie("SHA256");
  return md;
}

const EVP_MD* Ripemd160Md() {
  static const EVP_MD* const md = FetchOrDie("RIPEMD160");
  return md;
}

// Writes the digest's full size into out, so out must have room for it: 32 bytes for SHA-256, 20
// for RIPEMD-160.
void Digest(const EVP_MD* md, const void* data, size_t size, unsigned char* out) {
  unsigned int len = 0;
  if (EVP_Digest(data, size, out, &len, md, nullptr) != 1) Fatal("hash: digest failed");
}

}  // namespace

Hash256 Sha256(std::string_view in) {
  Hash256 out;
  Digest(Sha256Md(), in.data(), in.size(), out.data());
  return out;
}

Hash256 Sha256(std::span<const uint8_t> in) {
  Hash256 out;
  Digest(Sha256Md(), in.data(), in.size(), out.data());
  return out;
}

Hash256 Sha2Sum(std::string_view in) {
  const Hash256 first = Sha256(in);
  // The second round hashes the 32 raw digest bytes, not a text form of them.
  return Sha256(std::span<const uint8_t>(first));
}

Hash256 Sha2Sum(std::span<const uint8_t> in) {
  const Hash256 first = Sha256(in);
  return Sha256(std::span<const uint8_t>(first));
}

void rimpHash(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const Hash256 sha = Sha256(in);
  unsigned char digest[kRipemd160Size];
  Digest(Ripemd160Md(), sha.data(), sha.size(), digest);
  // Copies at most 20 bytes. An 8-byte out gets the first 8 digest bytes, and a 32-byte out keeps
  // bytes 20 to 31 as they were. For an empty out nothing is copied, and the n > 0 check keeps
  // memcpy from being handed the span's possibly null pointer.
  const size_t n = std::min(out.size(), kRipemd160Size);
  if (n > 0) std::memcpy(out.data(), digest, n);
}

void rimpHash(std::string_view in, std::span<uint8_t> out) {
  rimpHash(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(in.data()), in.size()), out);
}

}  // namespace common
