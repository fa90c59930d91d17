// DER forms shared by the ECDSA-style drivers: the (r, s) signature encoding with its strict
// acceptance rules, and the certificate wrapper `CertSignature`.
//
// Pure functions; safe from any thread.
#ifndef FRAMEWORK_COMMON_CRYPTO_DER_H_
#define FRAMEWORK_COMMON_CRYPTO_DER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/error.h"

namespace crypto {

inline constexpr common::ErrorValue ErrMalformedSignature{"ErrMalformedSignature",
                                                          "malformed signature"};
inline constexpr common::ErrorValue ErrMalformedCertSignature{"ErrMalformedCertSignature",
                                                              "malformed cert signature"};

// A curve's group order, 32 bytes big-endian.
using Order = std::array<uint8_t, 32>;

// The DER INTEGER content of the unsigned big-endian integer `be`: its minimal bytes, a single
// 0x00 for zero, and one 0x00 in front when the first byte has its top bit set.
std::string CanonicalizeInt(std::string_view be);

// 0x30, len(r)+len(s)+4, 0x02, len(r), r, 0x02, len(s), s, each integer canonicalised. Both
// integers must be below 2^256 (so the whole fits the short length form).
std::string SerializeSignature(std::string_view r_be, std::string_view s_be);

// r and s of a signature, each exactly 32 bytes big-endian.
struct SignatureInts {
  std::array<uint8_t, 32> r{};
  std::array<uint8_t, 32> s{};
};

// (r, s) of `sig` under the strict rules: at least 8 bytes; 0x30; L = second byte + 2 (mod 256)
// between 8 and the input length, bytes after L ignored; two INTEGERs filling exactly L, neither
// negative nor padded; both in [1, order). ErrMalformedSignature (with a detail) otherwise.
common::Result<SignatureInts> DeserializeSignature(std::string_view sig, const Order& order);

// A signature wrapped with a certificate: DER SEQUENCE of two OCTET STRINGs, signature then cert.
struct CertSignature {
  std::string signature;
  std::string cert;
};

// The DER encoding of `cs`.
std::string EncodeCertSignature(const CertSignature& cs);

// Decodes a DER SEQUENCE whose first two elements are OCTET STRINGs (definite, minimal lengths;
// primitive strings only). Elements after the second inside the SEQUENCE and bytes after the
// SEQUENCE are ignored. ErrMalformedCertSignature when the input is not of that shape.
common::Result<CertSignature> DecodeCertSignature(std::string_view der);

}  // namespace crypto

#endif  // FRAMEWORK_COMMON_CRYPTO_DER_H_
