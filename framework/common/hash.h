// SHA-256 and the two composite hashes built on it: Sha2Sum (SHA-256 twice) and rimpHash
// (RIPEMD-160 of SHA-256), over OpenSSL's default provider.
//
// Pure functions; safe from any thread.
#ifndef FRAMEWORK_COMMON_HASH_H_
#define FRAMEWORK_COMMON_HASH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace common {

inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kRipemd160Size = 20;

using Hash256 = std::array<uint8_t, kSha256Size>;

// The SHA-256 digest of `in`.
Hash256 Sha256(std::string_view in);
Hash256 Sha256(std::span<const uint8_t> in);

// The SHA-256 digest of the SHA-256 digest of `in`.
Hash256 Sha2Sum(std::string_view in);
Hash256 Sha2Sum(std::span<const uint8_t> in);

// Writes the RIPEMD-160 digest of the SHA-256 digest of `in` into `out`: the first
// min(out.size(), 20) digest bytes; bytes of `out` beyond the 20th are left untouched.
void rimpHash(std::string_view in, std::span<uint8_t> out);
void rimpHash(std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace common

#endif  // FRAMEWORK_COMMON_HASH_H_
