/*
 * Implements the Ed25519 driver on OpenSSL's EVP raw-key interface. The driver checks lengths and
 * builds key and signature values, each holding its raw bytes in a string. A private key keeps its
 * 32-byte seed followed by the public key derived in its constructor. Sign builds a fresh EVP key
 * from the seed on every call, and VerifyBytes builds one from the public bytes, so no library
 * object outlives a call. Before the library check, VerifyBytes unwraps one SignatureS layer,
 * rejects a set top bit in the last byte, and reduces S once by the group order.
 */
#include "framework/system/crypto/ed25519/ed25519.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "framework/common/fatal.h"

namespace ed25519 {
namespace {

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr uint8_t kOrderLE[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

const uint8_t* U8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// These deleters let the unique_ptr aliases free the EVP key and context on every early return in
// Sign, VerifyBytes and the constructor.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// S (little-endian, below 2^253) replaced by S - L when S >= L. Below 2^253 < 2L one subtraction
// gives S mod L, and [S]B = [S mod L]B, so the verification equation is unchanged.
void ReduceScalarOnce(uint8_t* s) {
  // Compares from the most significant byte, and the first differing byte decides. For example, a
  // top byte of 0x0f against L's 0x10 returns at i = 31 with s unchanged; s equal to L falls
  // through and becomes zero.
  for (int i = 31; i >= 0; --i) {
    if (s[i] != kOrderLE[i]) {
      if (s[i] < kOrderLE[i]) return;
      break;
    }
  }
  // Byte-wise subtraction with borrow: s[0] = 0x00 minus 0xed gives d = -237, so borrow = 1 and
  // s[0] = 19; no borrow is left at the end because s >= L here.
  int borrow = 0;
  for (int i = 0; i < 32; ++i) {
    int d = s[i] - kOrderLE[i] - borrow;
    borrow = d < 0;
    s[i] = static_cast<uint8_t>(d + (borrow ? 256 : 0));
  }
}

}  // namespace

common::Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  // Uses new rather than make_shared because the constructor is private and only Driver is its
  // friend.
  return crypto::PrivKeyPtr(
      std::shared_ptr<const PrivKeyEd25519>(new PrivKeyEd25519(crypto::CRandBytes(kSeedBytes))));
}

common::Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(std::string_view bytes) const {
  if (bytes.size() != kPrivKeyBytes && bytes.size() != kSeedBytes) {
    return crypto::ErrInvalidPrivKeyByte;
  }
  // The substr hands the constructor exactly kSeedBytes for both accepted lengths, since any other
  // length there is fatal.
  return crypto::PrivKeyPtr(
      std::shared_ptr<const PrivKeyEd25519>(new PrivKeyEd25519(bytes.substr(0, kSeedBytes))));
}

common::Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(std::string_view bytes) const {
  if (bytes.size() != kPubKeyBytes) return crypto::ErrInvalidPubKeyByte;
  return crypto::PubKeyPtr(std::make_shared<PubKeyEd25519>(bytes));
}

common::Result<crypto::SignaturePtr> Driver::SignatureFromBytes(std::string_view bytes) const {
  // Accepts any length; the constructor pads or truncates to 64 bytes.
  return crypto::SignaturePtr(std::make_shared<SignatureEd25519>(bytes));
}

PrivKeyEd25519::PrivKeyEd25519(std::string_view seed) : bytes_(seed) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, U8(seed), seed.size()));
  uint8_t pub[kPubKeyBytes];
  // len enters as the buffer size and comes back as the bytes written, so it is checked again
  // below.
  size_t len = sizeof(pub);
  // Every 32-byte seed is a valid key; a failure here is the library's, not the input's.
  if (seed.size() != kSeedBytes || key == nullptr ||
      EVP_PKEY_get_raw_public_key(key.get(), pub, &len) != 1 || len != kPubKeyBytes) {
    // Ends the process instead of returning an error, so no caller ever holds a key without its
    // public half.
    common::Fatal("ed25519: cannot derive the public key");
  }
  // bytes_ is now 64 bytes, seed then public key; PubKey and Sign slice it at kSeedBytes.
  bytes_.append(reinterpret_cast<const char*>(pub), len);
}

bool PrivKeyEd25519::Equals(const crypto::PrivKey& other) const {
  auto* o = dynamic_cast<const PrivKeyEd25519*>(&other);
  // A key of another class never equals this one, even with the same bytes.
  return o != nullptr && o->bytes_ == bytes_;
}

crypto::PubKeyPtr PrivKeyEd25519::PubKey() const {
  return std::make_shared<PubKeyEd25519>(std::string_view(bytes_).substr(kSeedBytes));
}

crypto::SignaturePtr PrivKeyEd25519::Sign(std::string_view msg) const {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, U8(bytes_), kSeedBytes));
  MdCtx ctx(EVP_MD_CTX_new());
  uint8_t sig[kSignatureBytes];
  size_t len = sizeof(sig);
  // Ed25519 takes no separate digest, hence the null digest and the one-shot EVP_DigestSign; any
  // failure yields nullptr, which callers must check.
  if (key == nullptr || ctx == nullptr ||
      EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, U8(msg), msg.size()) != 1 || len != kSignatureBytes) {
    return nullptr;
  }
  return std::make_shared<SignatureEd25519>(
      std::string_view(reinterpret_cast<const char*>(sig), len));
}

bool PubKeyEd25519::Equals(const crypto::PubKey& other) const {
  auto* o = dynamic_cast<const PubKeyEd25519*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::string PubKeyEd25519::KeyString() const { return crypto::UpperHex(bytes_); }

bool PubKeyEd25519::VerifyBytes(std::string_view msg, const crypto::Signature& sig) const {
  const crypto::Signature* value = &sig;
  // Only one wrapper level is looked through, so a SignatureS inside a SignatureS fails the cast
  // below and gives false.
  if (auto* wrapped = dynamic_cast<const SignatureS*>(value)) value = wrapped->Held();
  auto* s = dynamic_cast<const SignatureEd25519*>(value);
  if (s == nullptr) return false;
  uint8_t bytes[kSignatureBytes];
  // A copy is needed because S is reduced in place; Bytes() of this class is 64 bytes by
  // construction.
  std::memcpy(bytes, s->Bytes().data(), kSignatureBytes);
  // Byte 63 holds S's highest bits, and mask 0xE0 covers bits 253 to 255, so what passes is below
  // 2^253, the bound ReduceScalarOnce needs.
  if (bytes[63] & 0xE0) return false;
  // The library rejects S >= L; S and S + L are both accepted here.
  ReduceScalarOnce(bytes + 32);

  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, U8(bytes_), bytes_.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (key == nullptr || ctx == nullptr ||
      EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Any result other than 1, including library errors, counts as not verified.
  return EVP_DigestVerify(ctx.get(), bytes, sizeof(bytes), U8(msg), msg.size()) == 1;
}

SignatureEd25519::SignatureEd25519(std::string_view bytes) : bytes_(kSignatureBytes, '\0') {
  if (!bytes.empty()) {
    // Skips memcpy for empty input, where data() may be null; bytes_ then stays all zeros.
    std::memcpy(bytes_.data(), bytes.data(), std::min(bytes.size(), kSignatureBytes));
  }
}

bool SignatureEd25519::Equals(const crypto::Signature& other) const {
  auto* o = dynamic_cast<const SignatureEd25519*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::string SignatureEd25519::String() const {
  // Produces "/", 128 uppercase hex digits, then ".../".
  std::string out = "/";
  out += crypto::UpperHex(bytes_);
  out += ".../";
  return out;
}

void Init() {
  // Driver has no fields, so the one shared instance needs no lock across threads.
  crypto::Register(kName, std::make_shared<Driver>(), false);
  crypto::RegisterType(kName, ID);
}

}  // namespace ed25519
