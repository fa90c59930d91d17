// The contract every signature scheme fulfils, the process-wide scheme registry, the two digest
// functions and the process random source.
//
// Thread-safety: Register and RegisterType are serialised by one lock and run only during
// start-up; New and GetName take no lock and are safe from many threads once start-up has run.
// CRandBytes is safe from any thread after Init. Keys and signature values are immutable.
#ifndef FRAMEWORK_COMMON_CRYPTO_CRYPTO_H_
#define FRAMEWORK_COMMON_CRYPTO_CRYPTO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace crypto {

class PubKey;
class PrivKey;
class Signature;

using PubKeyPtr = std::shared_ptr<const PubKey>;
using PrivKeyPtr = std::shared_ptr<const PrivKey>;
using SignaturePtr = std::shared_ptr<const Signature>;

// A signature value of one scheme (not the `Signature` record of the message types).
class Signature {
 public:
  virtual ~Signature() = default;
  // The signature bytes, a fresh copy.
  virtual std::string Bytes() const = 0;
  // True only for a value of the same scheme type with equal bytes.
  virtual bool Equals(const Signature& other) const = 0;
  // Whether the value counts as empty (per scheme).
  virtual bool IsZero() const = 0;
  // Printable form.
  virtual std::string String() const = 0;
};

// A public key of one scheme.
class PubKey {
 public:
  virtual ~PubKey() = default;
  // The key bytes, a fresh copy.
  virtual std::string Bytes() const = 0;
  // True only for a key of the same scheme type with equal bytes.
  virtual bool Equals(const PubKey& other) const = 0;
  // The key as upper-case hexadecimal text.
  virtual std::string KeyString() const = 0;
  // True when `sig` is a valid signature of `msg` under this key; false for every other case,
  // including a signature value of another scheme. Never an error.
  virtual bool VerifyBytes(std::string_view msg, const Signature& sig) const = 0;
};

// A private key of one scheme.
class PrivKey {
 public:
  virtual ~PrivKey() = default;
  // The key bytes, a fresh copy.
  virtual std::string Bytes() const = 0;
  // True only for a key of the same scheme type with equal bytes.
  virtual bool Equals(const PrivKey& other) const = 0;
  // The matching public key.
  virtual PubKeyPtr PubKey() const = 0;
  // A signature over `msg`; nullptr when the scheme's signing failed (the caller treats that as
  // a failure).
  virtual SignaturePtr Sign(std::string_view msg) const = 0;
};

// A signature-scheme driver.
class Crypto {
 public:
  virtual ~Crypto() = default;
  // A new random private key, or an error.
  virtual common::Result<PrivKeyPtr> GenKey() const = 0;
  // The private key held in `bytes`, or the scheme's error; nothing is kept on failure.
  virtual common::Result<PrivKeyPtr> PrivKeyFromBytes(std::string_view bytes) const = 0;
  // The public key held in `bytes`, or the scheme's error; nothing is kept on failure.
  virtual common::Result<PubKeyPtr> PubKeyFromBytes(std::string_view bytes) const = 0;
  // The signature value held in `bytes`, or an error.
  virtual common::Result<SignaturePtr> SignatureFromBytes(std::string_view bytes) const = 0;
};

using CryptoPtr = std::shared_ptr<const Crypto>;

// Returned by no operation of this system; kept for callers that test for it.
inline constexpr common::ErrorValue ErrNotSupportAggr{"ErrNotSupportAggr",
                                                      "AggregateCrypto not support"};
// The errors of every driver's PrivKeyFromBytes and PubKeyFromBytes.
inline constexpr common::ErrorValue ErrInvalidPrivKeyByte{"ErrInvalidPrivKeyByte",
                                                          "invalid priv key byte"};
inline constexpr common::ErrorValue ErrInvalidPubKeyByte{"ErrInvalidPubKeyByte",
                                                         "invalid pub key byte"};
// The error of New for a name no driver is registered under (the detail text names it).
inline constexpr common::ErrorValue ErrUnknownDriver{"ErrUnknownDriver", "unknown driver"};

// Stores `driver` under `name` in the native table when `native` is set, else in the plain table.
// A name already in the chosen table ends the process.
void Register(std::string_view name, CryptoPtr driver, bool native);

// Records `ty` as the type id of the scheme `name`. A name already paired with another id, or an
// id already paired with another name, ends the process; the identical pair again is a no-op.
void RegisterType(std::string_view name, int32_t ty);

// The scheme name registered with `ty`, "unknown" when none is.
std::string GetName(int32_t ty);

// The driver registered under `name` (native table first), or ErrUnknownDriver with the text
// `unknown driver "<name>"` and no driver.
common::Result<CryptoPtr> New(std::string_view name);

// The SHA-256 digest of `bytes` (32 bytes).
std::string Sha256(std::string_view bytes);

// The SM3 digest of `bytes` (32 bytes).
std::string Sm3Hash(std::string_view bytes);

// Two upper-case hexadecimal digits per byte, as keys and signature values print.
std::string UpperHex(std::string_view bytes);

// `n` bytes from the process random source. A failing operating-system source ends the process.
std::string CRandBytes(size_t n);

// Package start-up: makes the empty registry tables, then the process random source, seeded with
// 32 bytes of the operating system's random source. Runs before any driver registers.
void Init();

}  // namespace crypto

#endif  // FRAMEWORK_COMMON_CRYPTO_CRYPTO_H_
