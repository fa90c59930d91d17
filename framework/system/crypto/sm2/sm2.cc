/*
 * Implements SM2 signing and verification over SM3 digests, using OpenSSL for the curve and the
 * signer. Init builds one shared Curve (group, field constants, order, n - 1 and a square-root
 * exponent) and registers the driver. Every helper reads that Curve through C, which ends the
 * process if Init has not run. Sign gives the scalar and its public point to OpenSSL's SM2 signer
 * and re-encodes the DER result through crypto::SerializeSignature. VerifyBytes decodes the public
 * key itself, parses the signature strictly and evaluates the SM2 equation with BIGNUM arithmetic.
 * Public keys are produced as 33-byte parity-plus-X values.
 */
#include "framework/system/crypto/sm2/sm2.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <cstring>
#include <memory>

#include "framework/common/fatal.h"
#include "framework/common/stdout_writer.h"

namespace sm2 {
namespace {

// These deleters let unique_ptr free each OpenSSL object on every early return in the functions
// below.
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct BnCtxFree {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;
using Point = std::unique_ptr<EC_POINT, PointFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree>;
using Params = std::unique_ptr<OSSL_PARAM, ParamFree>;

// The curve and its constants, made once in Init and only read afterwards.
struct Curve {
  // Made by Init and never freed, so the pointers below stay valid for the whole process.
  EC_GROUP* group = nullptr;
  BIGNUM* p = nullptr;
  BIGNUM* a = nullptr;
  BIGNUM* b = nullptr;
  // Borrowed from group through EC_GROUP_get0_order; it is not owned separately.
  const BIGNUM* n = nullptr;
  BIGNUM* n_minus_1 = nullptr;
  BIGNUM* sqrt_exponent = nullptr;  // (p + 1) / 4: p = 3 mod 4, so rhs^((p+1)/4) is a root
  // n as 32 big-endian bytes, the form crypto::DeserializeSignature takes for its range checks.
  crypto::Order order{};
};
// Written once by Init and read without a lock afterwards, so Init must finish before any other
// thread uses the driver.
const Curve* g_curve = nullptr;

const Curve& C() {
  if (g_curve == nullptr) common::Fatal("sm2: driver used before start-up");
  return *g_curve;
}

const uint8_t* U8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Reads big-endian bytes; returns nullptr if BN_bin2bn cannot allocate.
Bn NewBn(const uint8_t* bytes, size_t len) {
  return Bn(BN_bin2bn(bytes, static_cast<int>(len), nullptr));
}

// The private scalar of `bytes` reduced modulo n; nullptr only when out of memory.
Bn Scalar(std::string_view bytes, BN_CTX* ctx) {
  // BN_nnmod gives the non-negative remainder. For example, bytes equal to n give 0, and n + 1
  // gives 1.
  Bn d = NewBn(U8(bytes), bytes.size());
  if (!d || BN_nnmod(d.get(), d.get(), C().n, ctx) != 1) return nullptr;
  return d;
}

// Whether the key bytes stand for a scalar that has a public key (not 0) and, when
// `must_sign`, one SM2 can sign with (not n-1: 1 + d has no inverse).
bool UsableKey(std::string_view bytes, bool must_sign) {
  BnCtx ctx(BN_CTX_new());
  Bn d = Scalar(bytes, ctx.get());
  if (!d) common::Fatal("sm2: out of memory");
  // A zero scalar has no public key.
  if (BN_is_zero(d.get())) return false;
  // Only GenKey passes must_sign. PrivKeyFromBytes accepts n - 1, and Sign then returns nullptr
  // for that key.
  return !must_sign || BN_cmp(d.get(), C().n_minus_1) != 0;
}

// The point of a 65-byte uncompressed key: X and Y below p and on the curve.
Point ParsePubKey(const uint8_t* key, BN_CTX* ctx) {
  const Curve& c = C();
  // Byte 0 is the format byte; X is bytes 1 to 32 and Y is bytes 33 to 64.
  Bn x = NewBn(key + 1, 32);
  Bn y = NewBn(key + 33, 32);
  Point pt(EC_POINT_new(c.group));
  if (!x || !y || !pt) return nullptr;
  // A coordinate of p or more is refused outright instead of being reduced.
  if (BN_cmp(x.get(), c.p) >= 0 || BN_cmp(y.get(), c.p) >= 0) return nullptr;
  // Fails for a point off the curve.
  if (EC_POINT_set_affine_coordinates(c.group, pt.get(), x.get(), y.get(), ctx) != 1) {
    return nullptr;
  }
  return pt;
}

// The point of a compressed key: X (reduced modulo p), Y the root of X^3 + aX + b, replaced by
// p - root when the root's lowest bit differs from the whole first byte. nullptr when X^3 + aX + b
// has no square root.
Point Decompress(const uint8_t* key, BN_CTX* ctx) {
  const Curve& c = C();
  Bn x = NewBn(key + 1, 32);
  Bn rhs(BN_new());
  Bn t(BN_new());
  Bn root(BN_new());
  Point pt(EC_POINT_new(c.group));
  if (!x || !rhs || !t || !root || !pt) return nullptr;
  // Computes rhs = (x^2 + a)x + b = x^3 + ax + b mod p, the candidate root = rhs^((p+1)/4), and t
  // = root^2. Only the comparison with rhs shows that the candidate really is a root.
  bool ok = BN_nnmod(x.get(), x.get(), c.p, ctx) == 1 &&
            BN_mod_sqr(rhs.get(), x.get(), c.p, ctx) == 1 &&
            BN_mod_add(rhs.get(), rhs.get(), c.a, c.p, ctx) == 1 &&
            BN_mod_mul(rhs.get(), rhs.get(), x.get(), c.p, ctx) == 1 &&
            BN_mod_add(rhs.get(), rhs.get(), c.b, c.p, ctx) == 1 &&
            BN_mod_exp(root.get(), rhs.get(), c.sqrt_exponent, c.p, ctx) == 1 &&
            BN_mod_sqr(t.get(), root.get(), c.p, ctx) == 1;
  // If t differs from rhs, then rhs is not a square, so no point has this X.
  if (!ok || BN_cmp(t.get(), rhs.get()) != 0) return nullptr;
  // For example, a first byte of 0x01 wants an odd Y. If the root found is even, p - root is odd
  // (p is odd), so it is used instead.
  if (static_cast<unsigned>(BN_is_odd(root.get())) != key[0]) {
    if (BN_sub(root.get(), c.p, root.get()) != 1) return nullptr;
  }
  if (EC_POINT_set_affine_coordinates(c.group, pt.get(), x.get(), root.get(), ctx) != 1) {
    return nullptr;
  }
  return pt;
}

// SM2 verification of the digest e: t = r + s mod n (not 0), (x1, y1) = [s]G + [t]P,
// accepted when e + x1 = r mod n. r and s are already in [1, n).
bool VerifyDigest(std::string_view digest, const crypto::SignatureInts& sig, const EC_POINT* pub,
                  BN_CTX* ctx) {
  // The digest e is taken whole as a big-endian number; the modular additions reduce it.
  const Curve& c = C();
  Bn r = NewBn(sig.r.data(), 32);
  Bn s = NewBn(sig.s.data(), 32);
  Bn e = NewBn(U8(digest), digest.size());
  Bn t(BN_new());
  Bn x1(BN_new());
  Point pt(EC_POINT_new(c.group));
  if (!r || !s || !e || !t || !x1 || !pt) return false;
  // A t of 0 would cancel the public key's term, so such a signature is refused.
  if (BN_mod_add(t.get(), r.get(), s.get(), c.n, ctx) != 1 || BN_is_zero(t.get())) return false;
  // EC_POINT_mul computes s·G + t·pub in one call. The point at infinity has no x and is refused.
  if (EC_POINT_mul(c.group, pt.get(), s.get(), pub, t.get(), ctx) != 1 ||
      EC_POINT_is_at_infinity(c.group, pt.get()) ||
      EC_POINT_get_affine_coordinates(c.group, pt.get(), x1.get(), nullptr, ctx) != 1) {
    return false;
  }
  if (BN_mod_add(t.get(), e.get(), x1.get(), c.n, ctx) != 1) return false;
  // Accepted only when (e + x1) mod n equals r exactly.
  return BN_cmp(t.get(), r.get()) == 0;
}

}  // namespace

std::string Serialize(std::string_view r_be, std::string_view s_be) {
  return crypto::SerializeSignature(r_be, s_be);
}

// Checks r and s against the curve order, so it needs Init to have run.
common::Result<crypto::SignatureInts> Deserialize(std::string_view sig) {
  return crypto::DeserializeSignature(sig, C().order);
}

// Draws until the scalar is neither 0 nor n - 1 modulo n, so every generated key can sign.
common::Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  for (;;) {
    std::string bytes = crypto::CRandBytes(SM2PrivateKeyLength);
    if (UsableKey(bytes, true)) return crypto::PrivKeyPtr(new PrivKeySM2(bytes));
  }
}

common::Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(std::string_view bytes) const {
  if (bytes.size() != SM2PrivateKeyLength || !UsableKey(bytes, false)) {
    return crypto::ErrInvalidPrivKeyByte;
  }
  return crypto::PrivKeyPtr(new PrivKeySM2(bytes));
}

common::Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(std::string_view bytes) const {
  // Either length is accepted; the point itself is checked only when verifying.
  if (bytes.size() != SM2PublicKeyLength && bytes.size() != SM2PublicKeyCompressed) {
    return crypto::ErrInvalidPubKeyByte;
  }
  return crypto::PubKeyPtr(std::make_shared<PubKeySM2>(bytes));
}

common::Result<crypto::SignaturePtr> Driver::SignatureFromBytes(std::string_view bytes) const {
  // If the bytes decode as a certificate signature with a nonempty certificate, the inner
  // signature is kept. Any other input is kept as given, so this never fails.
  auto wrapped = crypto::DecodeCertSignature(bytes);
  if (wrapped.ok() && !wrapped->cert.empty()) {
    return crypto::SignaturePtr(std::make_shared<SignatureSM2>(wrapped->signature));
  }
  return crypto::SignaturePtr(std::make_shared<SignatureSM2>(bytes));
}

bool PrivKeySM2::Equals(const crypto::PrivKey& other) const {
  auto* o = dynamic_cast<const PrivKeySM2*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

// Computes d·G and writes a parity byte followed by X padded to 32 bytes.
crypto::PubKeyPtr PrivKeySM2::PubKey() const {
  const Curve& c = C();
  BnCtx ctx(BN_CTX_new());
  Bn d = Scalar(bytes_, ctx.get());
  Point pt(EC_POINT_new(c.group));
  Bn x(BN_new());
  Bn y(BN_new());
  uint8_t out[SM2PublicKeyCompressed];
  if (!ctx || !d || !pt || !x || !y ||
      EC_POINT_mul(c.group, pt.get(), d.get(), nullptr, nullptr, ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(c.group, pt.get(), x.get(), y.get(), ctx.get()) != 1 ||
      BN_bn2binpad(x.get(), out + 1, 32) != 32) {
    // The driver never makes a key of scalar 0, so only the library can fail here.
    common::Fatal("sm2: cannot compute the public key");
  }
  // 0x01 marks an odd Y and 0x00 an even one, the same parity test Decompress applies to the first
  // byte.
  out[0] = BN_is_odd(y.get()) ? 0x01 : 0x00;
  return std::make_shared<PubKeySM2>(
      std::string_view(reinterpret_cast<const char*>(out), sizeof(out)));
}

// On any failure this returns nullptr instead of ending the process, so callers must check the
// result.
crypto::SignaturePtr PrivKeySM2::Sign(std::string_view msg) const {
  const Curve& c = C();
  BnCtx ctx(BN_CTX_new());
  Bn d = Scalar(bytes_, ctx.get());
  if (!ctx || !d) return nullptr;
  // The library's signing loops for ever on n - 1 (1 + d has no inverse modulo n).
  if (BN_is_zero(d.get()) || BN_cmp(d.get(), c.n_minus_1) == 0) return nullptr;

  Point pub(EC_POINT_new(c.group));
  uint8_t pub_oct[SM2PublicKeyLength];
  // The OpenSSL key is built as a keypair, so the uncompressed public point is computed and passed
  // in along with the scalar.
  if (!pub || EC_POINT_mul(c.group, pub.get(), d.get(), nullptr, nullptr, ctx.get()) != 1 ||
      EC_POINT_point2oct(c.group, pub.get(), POINT_CONVERSION_UNCOMPRESSED, pub_oct,
                         sizeof(pub_oct), ctx.get()) != sizeof(pub_oct)) {
    return nullptr;
  }
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_sm2, 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub_oct,
                                       sizeof(pub_oct)) != 1) {
    return nullptr;
  }
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtx from(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !from || EVP_PKEY_fromdata_init(from.get()) != 1 ||
      EVP_PKEY_fromdata(from.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return nullptr;
  }
  // key now owns raw and frees it on every return below.
  Pkey key(raw);
  // The SM3 digest is what gets signed; the signer takes its input as the value to sign, with no
  // further hashing.
  std::string digest = crypto::Sm3Hash(msg);
  PkeyCtx sign(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // DER of two integers below n is at most 2 + 2 × (2 + 33) = 72 bytes, so 80 bytes are enough.
  uint8_t der[80];
  size_t der_len = sizeof(der);
  // A plain sign over the digest: no user-identity digest is put in front.
  if (!sign || EVP_PKEY_sign_init(sign.get()) != 1 ||
      EVP_PKEY_sign(sign.get(), der, &der_len, U8(digest), digest.size()) != 1) {
    return nullptr;
  }
  // The library's DER is read back with the strict rules and rebuilt from r and s, so Sign's
  // output uses the same encoding that verification parses.
  auto ints = crypto::DeserializeSignature(
      std::string_view(reinterpret_cast<const char*>(der), der_len), c.order);
  if (!ints.ok()) return nullptr;
  return std::make_shared<SignatureSM2>(
      Serialize(std::string_view(reinterpret_cast<const char*>(ints->r.data()), 32),
                std::string_view(reinterpret_cast<const char*>(ints->s.data()), 32)));
}

// Copies the bytes into fixed storage, dropping anything past its size; the driver has already
// checked the length.
PubKeySM2::PubKeySM2(std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(slot_.data(), bytes.data(), std::min(bytes.size(), slot_.size()));
}

// The length returned depends on IsCompressed, not on how many bytes were given.
std::string PubKeySM2::Bytes() const {
  size_t len = IsCompressed() ? SM2PublicKeyCompressed : SM2PublicKeyLength;
  return std::string(reinterpret_cast<const char*>(slot_.data()), len);
}

// Compares the whole slot, not just the bytes Bytes returns.
bool PubKeySM2::Equals(const crypto::PubKey& other) const {
  auto* o = dynamic_cast<const PubKeySM2*>(&other);
  return o != nullptr && o->slot_ == slot_;
}

// Prints the whole slot, so a compressed key's text also covers the slot bytes past its 33-byte
// length.
std::string PubKeySM2::KeyString() const {
  return crypto::UpperHex(
      std::string_view(reinterpret_cast<const char*>(slot_.data()), slot_.size()));
}

std::string PubKeySM2::String() const {
  std::string out = "PubKeySM2{";
  out += KeyString();
  out += "}";
  return out;
}

// Prints a line for a foreign signature type, an unparsable uncompressed key or an undecodable
// signature; a compressed key that fails to decompress prints nothing.
bool PubKeySM2::VerifyBytes(std::string_view msg, const crypto::Signature& sig) const {
  const crypto::Signature* value = &sig;
  // Looks through exactly one SignatureS, as the secp256k1 key does.
  if (auto* wrapped = dynamic_cast<const SignatureS*>(value)) value = wrapped->Held();
  auto* s = dynamic_cast<const SignatureSM2*>(value);
  if (s == nullptr) {
    common::WriteStdout("convert failed\n");
    return false;
  }
  BnCtx ctx(BN_CTX_new());
  if (!ctx) return false;
  Point pub;
  if (!IsCompressed()) {
    pub = ParsePubKey(slot_.data(), ctx.get());
    if (!pub) {
      common::WriteStdout("parse pubkey failed\n");
      return false;
    }
  } else {
    pub = Decompress(slot_.data(), ctx.get());
    if (!pub) return false;
  }
  // Parsing enforces the strict DER rules and r and s in [1, n), which VerifyDigest relies on.
  auto ints = Deserialize(s->Bytes());
  if (!ints.ok()) {
    common::WriteStdout("unmarshal sign failed");
    return false;
  }
  return VerifyDigest(crypto::Sm3Hash(msg), *ints, pub.get(), ctx.get());
}

bool SignatureSM2::Equals(const crypto::Signature& other) const {
  auto* o = dynamic_cast<const SignatureSM2*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

void Init() {
  if (g_curve == nullptr) {
    // Never destroyed: verification may run on other threads while the process exits.
    auto* c = new Curve;
    // OpenSSL's built-in SM2 curve; p, a, b and n are all read from it.
    c->group = EC_GROUP_new_by_curve_name(NID_sm2);
    c->p = BN_new();
    c->a = BN_new();
    c->b = BN_new();
    c->n_minus_1 = BN_new();
    c->sqrt_exponent = BN_new();
    BnCtx ctx(BN_CTX_new());
    bool ok = c->group && c->p && c->a && c->b && c->n_minus_1 && c->sqrt_exponent && ctx &&
              EC_GROUP_get_curve(c->group, c->p, c->a, c->b, ctx.get()) == 1;
    // The order is borrowed from the group, and it is read only after the group is known to exist.
    if (ok) c->n = EC_GROUP_get0_order(c->group);
    // n - 1 is what Sign and UsableKey refuse. (p + 1) / 4 is formed by adding one and shifting
    // right by 2.
    ok = ok && c->n && BN_sub(c->n_minus_1, c->n, BN_value_one()) == 1 &&
         BN_add(c->sqrt_exponent, c->p, BN_value_one()) == 1 &&
         BN_rshift(c->sqrt_exponent, c->sqrt_exponent, 2) == 1 &&
         BN_bn2binpad(c->n, c->order.data(), 32) == 32;
    if (!ok) common::Fatal("sm2: cannot make the curve");
    // The Curve is published only after every field is set.
    g_curve = c;
  }
  // Registration runs on every call, even when the curve already exists.
  crypto::Register(kName, std::make_shared<Driver>(), false);
  crypto::RegisterType(kName, ID);
}

}  // namespace sm2
