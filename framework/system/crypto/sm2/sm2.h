// The SM2 signature scheme on its recommended curve: 32-byte private scalars, public keys in a
// 65-byte slot (uncompressed 0x04 || X || Y, or the 33-byte compressed form (Y's lowest bit as
// 0x00/0x01, then X) followed by zeros), DER signatures over the SM3 digest of the message
// (signed directly, with no user-identity digest in front).
//
// Thread-safety: every value is immutable and every operation may run on many threads at once
// after Init; the curve is made in Init and only read afterwards. VerifyBytes writes its
// rejection lines through the shared standard-output writer.
#ifndef FRAMEWORK_SYSTEM_CRYPTO_SM2_SM2_H_
#define FRAMEWORK_SYSTEM_CRYPTO_SM2_SM2_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/der.h"

namespace sm2 {

inline constexpr std::string_view kName = "sm2";
// The scheme's type id.
inline constexpr int32_t ID = 3;
inline constexpr size_t SM2PrivateKeyLength = 32;
inline constexpr size_t SM2PublicKeyLength = 65;
inline constexpr size_t SM2PublicKeyCompressed = 33;
inline constexpr uint8_t pubkeyUncompressed = 4;

class Driver : public crypto::Crypto {
 public:
  // 32 random bytes, kept as drawn; drawn again in the rare case they are 0 or n-1 modulo the
  // order (no public key, and no signature, exist for those).
  common::Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 32 bytes whose value is not 0 modulo the order, else ErrInvalidPrivKeyByte. Bytes
  // at or above the order are kept as given and stand for their reduction.
  common::Result<crypto::PrivKeyPtr> PrivKeyFromBytes(std::string_view bytes) const override;
  // Exactly 65 or 33 bytes, else ErrInvalidPubKeyByte; copied into a zeroed 65-byte slot with no
  // check of the first byte or of the curve.
  common::Result<crypto::PubKeyPtr> PubKeyFromBytes(std::string_view bytes) const override;
  // Never fails: the inner signature of a certificate wrapper with a non-empty certificate, else
  // the bytes as given.
  common::Result<crypto::SignaturePtr> SignatureFromBytes(std::string_view bytes) const override;
};

// Made only by the driver, which checks the bytes.
class PrivKeySM2 : public crypto::PrivKey {
 public:
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::PrivKey& other) const override;
  // The compressed public point (0x00/0x01, X) in a 65-byte slot.
  crypto::PubKeyPtr PubKey() const override;
  // The DER signature of the SM3 digest of `msg`, with a fresh random nonce; nullptr when the
  // signing fails or for the key n-1, for which no signature exists.
  crypto::SignaturePtr Sign(std::string_view msg) const override;
  std::string String() const { return "PrivKeySM2{*****}"; }

 private:
  friend class Driver;
  // `bytes` are 32 bytes not 0 modulo the order.
  explicit PrivKeySM2(std::string_view bytes) : bytes_(bytes) {}

  std::string bytes_;  // as given
};

class PubKeySM2 : public crypto::PubKey {
 public:
  // Copies up to 65 bytes of `bytes` into the zeroed slot.
  explicit PubKeySM2(std::string_view bytes);
  // All 65 bytes when the first is 0x04, else the first 33.
  std::string Bytes() const override;
  bool Equals(const crypto::PubKey& other) const override;
  // Upper-case hex of all 65 slot bytes.
  std::string KeyString() const override;
  // False, with "convert failed\n" on standard output, for a value that is not an SM2
  // signature; false with "parse pubkey failed\n" for an uncompressed key off the curve; false
  // (silently) for a compressed X with no point; false with "unmarshal sign failed" (no line
  // end) for a signature that fails the strict DER rules; else the SM2 verification of
  // SM3(msg).
  bool VerifyBytes(std::string_view msg, const crypto::Signature& sig) const override;
  std::string String() const;
  bool IsCompressed() const { return slot_[0] != pubkeyUncompressed; }

 private:
  std::array<uint8_t, SM2PublicKeyLength> slot_{};
};

class SignatureSM2 : public crypto::Signature {
 public:
  explicit SignatureSM2(std::string_view bytes) : bytes_(bytes) {}
  std::string Bytes() const override { return bytes_; }
  bool Equals(const crypto::Signature& other) const override;
  bool IsZero() const override { return bytes_.empty(); }
  std::string String() const override {
    std::string out = "/";
    out += crypto::UpperHex(bytes_);
    out += ".../";
    return out;
  }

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

// The DER form of (r, s) (big-endian integers below 2^256).
std::string Serialize(std::string_view r_be, std::string_view s_be);
// (r, s) of `sig` by the strict DER rules with the SM2 order, or ErrMalformedSignature.
common::Result<crypto::SignatureInts> Deserialize(std::string_view sig);

// Start-up: makes the curve, then registers the driver as "sm2" with type id 3. Runs after
// crypto::Init.
void Init();

}  // namespace sm2

#endif  // FRAMEWORK_SYSTEM_CRYPTO_SM2_SM2_H_
