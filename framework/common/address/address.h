// Account addresses: a version byte, the RIPEMD-160 of the SHA-256 of a public key and a 4-byte
// checksum, written as Base58 text with the Bitcoin alphabet (Base58Check).
//
// Thread-safety: PubKeyToAddr is safe from many threads after Init (its cache has its own lock).
// An Address record itself is not guarded: String fills its fields in place.
#ifndef FRAMEWORK_COMMON_ADDRESS_ADDRESS_H_
#define FRAMEWORK_COMMON_ADDRESS_ADDRESS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace address {

// Version byte of an address of a public key.
inline constexpr uint8_t NormalVer = 0;
// Version byte of a multi-signature address.
inline constexpr uint8_t MultiSignVer = 5;
inline constexpr int MaxExecNameLength = 100;
// The number of entries each address cache holds.
inline constexpr int64_t kCacheEntries = 10240;

inline constexpr common::ErrorValue ErrCheckVersion{"ErrCheckVersion", "check version error"};
inline constexpr common::ErrorValue ErrCheckChecksum{"ErrCheckChecksum", "Address Checksum error"};
inline constexpr common::ErrorValue ErrAddressChecksum{"ErrAddressChecksum",
                                                       "address checksum error"};

struct Address {
  uint8_t Version = NormalVer;
  std::array<uint8_t, 20> Hash160{};
  // The first 4 bytes of the double SHA-256 of Version and Hash160; unset until String needs it.
  // A value set beforehand is used as it stands.
  std::optional<std::string> Checksum;
  std::string Pubkey;
  // The Base58 text; empty until String fills it.
  std::string Enc58str;

  // The address text: Base58 of Version, Hash160 and the first min(len, 4) bytes of Checksum
  // (computed when unset; missing bytes are zero). Fills Checksum and Enc58str on first use.
  std::string String();
  // Copies the first min(len, 20) bytes of `bytes` into Hash160; the rest of Hash160 stays.
  void SetBytes(std::string_view bytes);
};

// An address of `version` for the public key `pubkey` (Version, Hash160 and Pubkey set).
Address HashToAddress(uint8_t version, std::string_view pubkey);

// The address text of a public key, from a cache of recent results when possible.
std::string PubKeyToAddr(std::string_view pubkey);

// Package start-up: makes the six address caches in their fixed order. A cache that cannot be
// made ends the process.
void Init();

}  // namespace address

#endif  // FRAMEWORK_COMMON_ADDRESS_ADDRESS_H_
