/*
 * Encodes and strictly decodes the DER form of an (r, s) signature and the
 * signature-plus-certificate wrapper. DeserializeSignature walks fixed offsets; CanonicalContent
 * checks the form of each INTEGER, then InRange checks its value against the caller's group order.
 * The certificate wrapper writes its lengths with AppendLength and reads them with ReadElement, so
 * short and long length forms both occur there. Every function is stateless.
 */
#include "framework/common/crypto/der.h"

#include <cstring>

namespace crypto {
namespace {

uint8_t At(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

common::Error Malformed(const char* why) {
  return common::Error(ErrMalformedSignature, std::string("malformed signature: ") + why);
}

// A DER INTEGER content that is neither negative nor padded with a needless 0x00.
bool CanonicalContent(std::string_view v) {
  // Callers pass non-empty content, because both lengths are checked to be at least 1 first. The
  // content 00 01 is rejected, while 00 81 is kept.
  if (At(v, 0) & 0x80) return false;
  if (v.size() >= 2 && At(v, 0) == 0x00 && !(At(v, 1) & 0x80)) return false;
  return true;
}

// Reads a non-negative canonical integer content into 32 big-endian bytes and checks
// 1 <= value < order.
bool InRange(std::string_view v, const Order& order, std::array<uint8_t, 32>* out) {
  while (!v.empty() && At(v, 0) == 0x00) v.remove_prefix(1);
  // After stripping, empty means zero, which fails the lower bound of 1, and more than 32 bytes
  // means at least 2^256. Right-aligning into 32 bytes makes memcmp a big-endian numeric
  // comparison: 00 81 gives out[31] = 0x81 with zeros before it.
  if (v.empty() || v.size() > 32) return false;
  out->fill(0);
  std::memcpy(out->data() + (32 - v.size()), v.data(), v.size());
  return std::memcmp(out->data(), order.data(), 32) < 0;
}

void AppendLength(std::string* out, size_t len) {
  if (len < 0x80) {
    out->push_back(static_cast<char>(len));
    return;
  }
  std::string bytes;
  // Long form: the minimal big-endian length bytes after 0x80 | their count, so a length of 200
  // gives 81 C8.
  for (size_t l = len; l > 0; l >>= 8) bytes.insert(bytes.begin(), static_cast<char>(l & 0xFF));
  out->push_back(static_cast<char>(0x80 | bytes.size()));
  *out += bytes;
}

// Reads one element with tag `tag` at the front of *in; stores its content and advances past it.
bool ReadElement(std::string_view* in, uint8_t tag, std::string_view* content) {
  std::string_view s = *in;
  if (s.size() < 2 || At(s, 0) != tag) return false;
  size_t len = At(s, 1);
  size_t header = 2;
  if (len & 0x80) {
    size_t n = len & 0x7F;
    // 0x80 is the indefinite form, which DER forbids; more than 4 length bytes cannot fit.
    if (n == 0 || n > 4 || s.size() < 2 + n) return false;
    if (At(s, 2) == 0) return false;  // not minimal
    len = 0;
    for (size_t i = 0; i < n; ++i) len = (len << 8) | At(s, 2 + i);
    if (len < 0x80) return false;  // the short form was required
    header = 2 + n;
  }
  // header is at most s.size() here, so the subtraction cannot wrap.
  if (s.size() - header < len) return false;
  *content = s.substr(header, len);
  in->remove_prefix(header + len);
  return true;
}

}  // namespace

std::string CanonicalizeInt(std::string_view be) {
  while (!be.empty() && At(be, 0) == 0x00) be.remove_prefix(1);
  std::string out;
  // The input 00 80 strips to 80, and its top bit brings back one 0x00, giving 00 80.
  if (be.empty() || (At(be, 0) & 0x80)) out.push_back('\0');
  out.append(be);
  return out;
}

std::string SerializeSignature(std::string_view r_be, std::string_view s_be) {
  std::string r = CanonicalizeInt(r_be);
  std::string s = CanonicalizeInt(s_be);
  std::string out;
  out.reserve(6 + r.size() + s.size());
  out.push_back(0x30);
  // Each length fits one byte; the 4 counts the tag and length bytes of the two INTEGERs, so r = s
  // = 01 gives 30 06 02 01 01 02 01 01.
  out.push_back(static_cast<char>(r.size() + s.size() + 4));
  out.push_back(0x02);
  out.push_back(static_cast<char>(r.size()));
  out += r;
  out.push_back(0x02);
  out.push_back(static_cast<char>(s.size()));
  out += s;
  return out;
}

common::Result<SignatureInts> DeserializeSignature(std::string_view sig, const Order& order) {
  if (sig.size() < 8) return Malformed("too short");
  if (At(sig, 0) != 0x30) return Malformed("no header magic");
  // The length is computed in one byte on purpose: second bytes 254 and 255 give 0 and 1.
  size_t total = static_cast<uint8_t>(At(sig, 1) + 2);
  if (total < 8 || total > sig.size()) return Malformed("bad length");
  sig = sig.substr(0, total);
  if (At(sig, 2) != 0x02) return Malformed("no 1st int marker");
  size_t r_len = At(sig, 3);
  // The four bytes before R plus an S of at least three bytes leave R at most total - 7; this
  // bound also keeps the reads at s_at and s_at + 1 inside sig.
  if (r_len < 1 || r_len > total - 7) return Malformed("bogus R length");
  std::string_view r = sig.substr(4, r_len);
  if (!CanonicalContent(r)) return Malformed("R is negative or padded");
  size_t s_at = 4 + r_len;
  if (At(sig, s_at) != 0x02) return Malformed("no 2nd int marker");
  size_t s_len = At(sig, s_at + 1);
  if (s_len < 1 || s_len > total - 6 - r_len) return Malformed("bogus S length");
  std::string_view s = sig.substr(s_at + 2, s_len);
  if (!CanonicalContent(s)) return Malformed("S is negative or padded");
  // Each length can pass its own bound and still leave bytes over: 30 07 with a one-byte R and S
  // covers 8 of 9 bytes.
  if (6 + r_len + s_len != total) return Malformed("bad final length");
  SignatureInts out;
  if (!InRange(r, order, &out.r)) return Malformed("R out of range");
  if (!InRange(s, order, &out.s)) return Malformed("S out of range");
  return out;
}

std::string EncodeCertSignature(const CertSignature& cs) {
  std::string body;
  body.push_back(0x04);
  AppendLength(&body, cs.signature.size());
  body += cs.signature;
  body.push_back(0x04);
  AppendLength(&body, cs.cert.size());
  body += cs.cert;
  std::string out;
  out.push_back(0x30);
  AppendLength(&out, body.size());
  out += body;
  return out;
}

common::Result<CertSignature> DecodeCertSignature(std::string_view der) {
  std::string_view seq;
  std::string_view sig;
  std::string_view cert;
  // The SEQUENCE is read from the input, then both strings are read from its content, so whatever
  // is left in either is never looked at. The tag must match exactly, so a constructed string
  // (0x24) is rejected.
  if (!ReadElement(&der, 0x30, &seq) || !ReadElement(&seq, 0x04, &sig) ||
      !ReadElement(&seq, 0x04, &cert)) {
    return ErrMalformedCertSignature;
  }
  return CertSignature{std::string(sig), std::string(cert)};
}

}  // namespace crypto
