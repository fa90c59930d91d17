// The secp256k1 signature scheme: 32-byte private scalars, 33-byte SEC 1 compressed public keys,
// DER signatures over the SHA-256 digest (deterministic RFC 6979 nonces, low S when signing, high
// S accepted when verifying).
//
// Thread-safety: every value is immutable and every operation may run on many threads at once
// after Init; the one library context is made and randomised in Init and read-only afterwards.
#ifndef FRAMEWORK_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_
#define FRAMEWORK_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/crypto/crypto.h"

namespace secp256k1 {

inline constexpr std::string_view kName = "secp256k1";
// The scheme's type id.
inline constexpr int32_t ID = 1;
inline constexpr size_t kPrivKeyBytes = 32;
inline constexpr size_t kPubKeyBytes = 33;

class Driver : public crypto::Crypto {
 public:
  // 32 random bytes, kept as drawn; drawn again in the rare case they are 0 modulo the order.
  common::Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 32 bytes whose value is not 0 modulo the order, else ErrInvalidPrivKeyByte.
  common::Result<crypto::PrivKeyPtr> PrivKeyFromBytes(std::string_view bytes) const override;
  // Exactly 33 bytes, else ErrInvalidPubKeyByte; the point is checked only when verifying.
  common::Result<crypto::PubKeyPtr> PubKeyFromBytes(std::string_view bytes) const override;
  // Never fails: the value holds the bytes as given.
  common::Result<crypto::SignaturePtr> SignatureFromBytes(std::string_view bytes) const override;
};

// Made only by the driver, which checks the bytes.
class PrivKeySecp256k1 : public crypto::PrivKey {
 public:
  std::string Bytes() const override;
  bool Equals(const crypto::PrivKey& other) const override;
  crypto::PubKeyPtr PubKey() const override;
  // The DER signature of SHA-256(msg); a failure of the library ends the process.
  crypto::SignaturePtr Sign(std::string_view msg) const override;
  std::string String() const;

 private:
  friend class Driver;
  // `bytes` are 32 bytes that are not 0 modulo the order.
  explicit PrivKeySecp256k1(std::string_view bytes);

  std::string bytes_;   // as given
  uint8_t scalar_[32];  // bytes_ reduced modulo the order
};

class PubKeySecp256k1 : public crypto::PubKey {
 public:
  // `bytes` must be 33 bytes (the driver checks).
  explicit PubKeySecp256k1(std::string_view bytes) : bytes_(bytes) {}
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::PubKey& other) const override;
  std::string KeyString() const override;
  // False unless the key is a valid compressed point, the signature passes the strict DER rules
  // and ECDSA verification of SHA-256(msg) holds (either S accepted). Prints nothing.
  bool VerifyBytes(std::string_view msg, const crypto::Signature& sig) const override;
  std::string String() const;

 private:
  std::string bytes_;
};

class SignatureSecp256k1 : public crypto::Signature {
 public:
  explicit SignatureSecp256k1(std::string_view bytes) : bytes_(bytes) {}
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::Signature& other) const override;
  bool IsZero() const override { return bytes_.empty(); }
  std::string String() const override;

 private:
  std::string bytes_;
};

// Holds one signature value and answers for it; VerifyBytes looks through one level of it.
class SignatureS : public crypto::Signature {
 public:
  explicit SignatureS(crypto::SignaturePtr held) : held_(std::move(held)) {}
  const crypto::Signature* Held() const { return held_.get(); }
  std::string Bytes() const override { return held_ ? held_->Bytes() : std::string(); }
  bool Equals(const crypto::Signature& other) const override {
    return held_ && held_->Equals(other);
  }
  bool IsZero() const override { return !held_ || held_->IsZero(); }
  std::string String() const override { return held_ ? held_->String() : std::string(); }

 private:
  crypto::SignaturePtr held_;
};

// Start-up: makes and randomises the library context, then registers the driver as "secp256k1"
// with type id 1. Runs after crypto::Init.
void Init();

}  // namespace secp256k1

#endif  // FRAMEWORK_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_
