#include "framework/system/crypto/secp256k1/secp256k1.h"

#include <secp256k1.h>
#include <secp256k1_preallocated.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/common/crypto/der.h"
#include "framework/common/fatal.h"

namespace secp256k1 {
namespace {

constexpr crypto::Order kOrder = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                                  0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};

// Made once in Init and only read afterwards (the library allows concurrent use of a const
// context).
const secp256k1_context* g_ctx = nullptr;

const secp256k1_context* Ctx() {
  if (g_ctx == nullptr) common::Fatal("secp256k1: driver used before start-up");
  return g_ctx;
}

const uint8_t* U8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// out = in mod N for a 32-byte big-endian in (2^256 < 2N, so one subtraction suffices).
void ReduceModOrder(const uint8_t* in, uint8_t* out) {
  std::memcpy(out, in, 32);
  if (std::memcmp(out, kOrder.data(), 32) < 0) return;
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    int d = out[i] - kOrder[i] - borrow;
    borrow = d < 0;
    out[i] = static_cast<uint8_t>(d + (borrow ? 256 : 0));
  }
}

bool UsableKey(std::string_view bytes) {
  uint8_t scalar[32];
  ReduceModOrder(U8(bytes), scalar);
  return secp256k1_ec_seckey_verify(Ctx(), scalar) == 1;
}

}  // namespace

common::Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  for (;;) {
    std::string bytes = crypto::CRandBytes(kPrivKeyBytes);
    if (UsableKey(bytes))
      return crypto::PrivKeyPtr(
          std::shared_ptr<const PrivKeySecp256k1>(new PrivKeySecp256k1(bytes)));
  }
}

common::Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(std::string_view bytes) const {
  if (bytes.size() != kPrivKeyBytes || !UsableKey(bytes)) return crypto::ErrInvalidPrivKeyByte;
  return crypto::PrivKeyPtr(new PrivKeySecp256k1(bytes));
}

common::Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(std::string_view bytes) const {
  if (bytes.size() != kPubKeyBytes) return crypto::ErrInvalidPubKeyByte;
  return crypto::PubKeyPtr(std::make_shared<PubKeySecp256k1>(bytes));
}

common::Result<crypto::SignaturePtr> Driver::SignatureFromBytes(std::string_view bytes) const {
  return crypto::SignaturePtr(std::make_shared<SignatureSecp256k1>(bytes));
}

PrivKeySecp256k1::PrivKeySecp256k1(std::string_view bytes) : bytes_(bytes) {
  ReduceModOrder(U8(bytes_), scalar_);
}

std::string PrivKeySecp256k1::Bytes() const { return bytes_; }

bool PrivKeySecp256k1::Equals(const crypto::PrivKey& other) const {
  auto* o = dynamic_cast<const PrivKeySecp256k1*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

crypto::PubKeyPtr PrivKeySecp256k1::PubKey() const {
  secp256k1_pubkey point;
  if (secp256k1_ec_pubkey_create(Ctx(), &point, scalar_) != 1) {
    // Only a scalar of 0 fails, and the driver never makes such a key.
    common::Fatal("secp256k1: private key without a public key");
  }
  uint8_t out[kPubKeyBytes];
  size_t len = sizeof(out);
  secp256k1_ec_pubkey_serialize(Ctx(), out, &len, &point, SECP256K1_EC_COMPRESSED);
  return std::make_shared<PubKeySecp256k1>(
      std::string_view(reinterpret_cast<const char*>(out), len));
}

crypto::SignaturePtr PrivKeySecp256k1::Sign(std::string_view msg) const {
  std::string digest = crypto::Sha256(msg);
  secp256k1_ecdsa_signature sig;
  // The default nonce function is RFC 6979 with HMAC-SHA-256; the result is already low-S.
  if (secp256k1_ecdsa_sign(Ctx(), &sig, U8(digest), scalar_, nullptr, nullptr) != 1) {
    common::Fatal("Error signing secp256k1nonce generation failed");
  }
  uint8_t compact[64];
  secp256k1_ecdsa_signature_serialize_compact(Ctx(), compact, &sig);
  std::string der =
      crypto::SerializeSignature(std::string_view(reinterpret_cast<const char*>(compact), 32),
                                 std::string_view(reinterpret_cast<const char*>(compact + 32), 32));
  return std::make_shared<SignatureSecp256k1>(der);
}

std::string PrivKeySecp256k1::String() const { return "PrivKeySecp256k1{*****}"; }

bool PubKeySecp256k1::Equals(const crypto::PubKey& other) const {
  auto* o = dynamic_cast<const PubKeySecp256k1*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::string PubKeySecp256k1::KeyString() const { return crypto::UpperHex(bytes_); }

std::string PubKeySecp256k1::String() const {
  std::string out = "PubKeySecp256k1{";
  out += crypto::UpperHex(bytes_);
  out += "}";
  return out;
}

bool PubKeySecp256k1::VerifyBytes(std::string_view msg, const crypto::Signature& sig) const {
  const crypto::Signature* value = &sig;
  if (auto* wrapped = dynamic_cast<const SignatureS*>(value)) value = wrapped->Held();
  auto* s = dynamic_cast<const SignatureSecp256k1*>(value);
  if (s == nullptr) return false;

  // Only the compressed form counts: the library would also take 65-byte keys.
  if (bytes_.size() != kPubKeyBytes) return false;
  secp256k1_pubkey point;
  // A 33-byte input parses only as 0x02/0x03 and an X of a curve point below the field prime.
  if (secp256k1_ec_pubkey_parse(Ctx(), &point, U8(bytes_), bytes_.size()) != 1) return false;

  std::string der = s->Bytes();
  auto ints = crypto::DeserializeSignature(der, kOrder);
  if (!ints.ok()) return false;
  uint8_t compact[64];
  std::memcpy(compact, ints->r.data(), 32);
  std::memcpy(compact + 32, ints->s.data(), 32);
  secp256k1_ecdsa_signature parsed;
  if (secp256k1_ecdsa_signature_parse_compact(Ctx(), &parsed, compact) != 1) return false;
  // The library accepts only low S; a high S is accepted here, so it is mirrored first.
  secp256k1_ecdsa_signature_normalize(Ctx(), &parsed, &parsed);
  std::string digest = crypto::Sha256(msg);
  return secp256k1_ecdsa_verify(Ctx(), &parsed, U8(digest), &point) == 1;
}

bool SignatureSecp256k1::Equals(const crypto::Signature& other) const {
  auto* o = dynamic_cast<const SignatureSecp256k1*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::string SignatureSecp256k1::String() const {
  std::string out = "/";
  out += crypto::UpperHex(bytes_);
  out += ".../";
  return out;
}

void Init() {
  if (g_ctx == nullptr) {
    // The context lives in memory of ours: the library's own allocation would abort the process
    // when it finds none. Held until it is kept, so that a seed that cannot be made frees it.
    struct Destroy {
      void* room;
      void operator()(secp256k1_context* c) const {
        secp256k1_context_preallocated_destroy(c);
        std::free(room);
      }
    };
    void* room = std::malloc(secp256k1_context_preallocated_size(SECP256K1_CONTEXT_NONE));
    if (room == nullptr) common::Fatal("secp256k1: cannot make the library context");
    std::unique_ptr<secp256k1_context, Destroy> ctx(
        secp256k1_context_preallocated_create(room, SECP256K1_CONTEXT_NONE), Destroy{room});
    std::string seed = crypto::CRandBytes(32);
    if (secp256k1_context_randomize(ctx.get(), U8(seed)) != 1) {
      common::Fatal("secp256k1: cannot randomise the library context");
    }
    g_ctx = ctx.release();
  }
  crypto::Register(kName, std::make_shared<Driver>(), false);
  crypto::RegisterType(kName, ID);
}

}  // namespace secp256k1
