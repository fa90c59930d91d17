// The Ed25519 signature scheme (RFC 8032): 64-byte private keys (seed, then public key), 32-byte
// public keys and 64-byte signatures over the message itself.
//
// Thread-safety: every value is immutable and every operation may run on many threads at once.
#ifndef FRAMEWORK_SYSTEM_CRYPTO_ED25519_ED25519_H_
#define FRAMEWORK_SYSTEM_CRYPTO_ED25519_ED25519_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/crypto/crypto.h"

namespace ed25519 {

inline constexpr std::string_view kName = "ed25519";
// The scheme's type id.
inline constexpr int32_t ID = 2;
inline constexpr size_t kSeedBytes = 32;
inline constexpr size_t kPrivKeyBytes = 64;
inline constexpr size_t kPubKeyBytes = 32;
inline constexpr size_t kSignatureBytes = 64;

class Driver : public crypto::Crypto {
 public:
  // A key made from a 32-byte random seed.
  common::Result<crypto::PrivKeyPtr> GenKey() const override;
  // 32 or 64 bytes, else ErrInvalidPrivKeyByte; only the seed (the first 32) is used and the
  // public half is derived again.
  common::Result<crypto::PrivKeyPtr> PrivKeyFromBytes(std::string_view bytes) const override;
  // Exactly 32 bytes, else ErrInvalidPubKeyByte; the point is decoded only when verifying.
  common::Result<crypto::PubKeyPtr> PubKeyFromBytes(std::string_view bytes) const override;
  // Never fails: the first 64 bytes, zero-padded when shorter.
  common::Result<crypto::SignaturePtr> SignatureFromBytes(std::string_view bytes) const override;
};

// Made only by the driver, which checks the length.
class PrivKeyEd25519 : public crypto::PrivKey {
 public:
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::PrivKey& other) const override;
  crypto::PubKeyPtr PubKey() const override;
  // The RFC 8032 signature of `msg`; nullptr if the library fails.
  crypto::SignaturePtr Sign(std::string_view msg) const override;

 private:
  friend class Driver;
  // `seed` is 32 bytes; the public half is derived from it.
  explicit PrivKeyEd25519(std::string_view seed);

  std::string bytes_;  // seed, then public key
};

class PubKeyEd25519 : public crypto::PubKey {
 public:
  // `bytes` must be 32 bytes (the driver checks).
  explicit PubKeyEd25519(std::string_view bytes) : bytes_(bytes) {}
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::PubKey& other) const override;
  std::string KeyString() const override;
  // False when the value is not an Ed25519 signature, when the top three bits of its last byte
  // are not all clear, or when the key does not decode to a point; otherwise the RFC 8032
  // equation, with S taken modulo the group order.
  bool VerifyBytes(std::string_view msg, const crypto::Signature& sig) const override;

 private:
  std::string bytes_;
};

class SignatureEd25519 : public crypto::Signature {
 public:
  // The first 64 bytes of `bytes`, zero-padded when shorter.
  explicit SignatureEd25519(std::string_view bytes);
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::Signature& other) const override;
  bool IsZero() const override { return false; }
  std::string String() const override;

 private:
  std::string bytes_;  // always 64 bytes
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

// Start-up: registers the driver as "ed25519" with type id 2. Runs after crypto::Init.
void Init();

}  // namespace ed25519

#endif  // FRAMEWORK_SYSTEM_CRYPTO_ED25519_ED25519_H_
