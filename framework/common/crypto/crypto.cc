/*
 * Keeps the process-wide registry of signature drivers by name, the name-to-type table and the
 * random source, together with digest helpers. Init must run before any Register or RegisterType
 * call, because it clears all three tables; it creates the random source only on its first call.
 * New looks in native_drivers before drivers, and a failed lookup returns ErrUnknownDriver with
 * the name quoted by Quote.
 */
#include "framework/common/crypto/crypto.h"

#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>

#include "framework/common/crypto/rand_internal.h"
#include "framework/common/fatal.h"
#include "framework/common/hash.h"
#include "framework/common/thread_annotations.h"
#include "framework/common/utf8.h"

namespace crypto {
namespace {

// Written during start-up; every access takes mu, which costs little next to the signature work
// that follows a lookup.
struct Registry {
  common::Mutex mu;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, CryptoPtr, std::less<>> drivers GUARDED_BY(mu);
  std::map<std::string, CryptoPtr, std::less<>> native_drivers GUARDED_BY(mu);
  std::map<std::string, int32_t, std::less<>> drivers_type GUARDED_BY(mu);
};

// Never destroyed: lookups may run while the process exits.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Set once by Init and never freed; CRandBytes ends the process while it is null.
internal::RandInfo* g_rand_info = nullptr;

// Characters a quoted name shows as themselves beyond printable ASCII: every code point from
// U+00A1 on, except the invisible format and separator characters below.
bool PrintableRune(char32_t r) {
  // Everything below U+00A1, including non-ASCII controls and U+00A0, is escaped.
  if (r < 0xA1) return false;
  switch (r) {
    case 0xAD:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
      return false;
    default:
      break;
  }
  if (r >= 0x200B && r <= 0x200F) return false;
  return true;
}

// The name in double quotes with backslash escapes for quotes, backslashes, control and other
// non-printable characters, and for bytes that are not valid UTF-8.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // ASCII bytes are handled without decoding: named escapes first, then printable characters as
    // themselves, then \x with two hex digits.
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\a':
          out += "\\a";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\v':
          out += "\\v";
          continue;
        default:
          break;
      }
      if (c >= 0x20 && c < 0x7F) {
        out.push_back(static_cast<char>(c));
      } else {
        std::snprintf(buf, sizeof(buf), "\\x%02x", c);
        out += buf;
      }
      continue;
    }
    char32_t rune = 0;
    size_t width = common::DecodeUtf8(s, i, &rune);
    // A width of 1 is escaped as a single \x byte, and decoding goes on from the next byte.
    if (width == 1) {
      std::snprintf(buf, sizeof(buf), "\\x%02x", c);
      out += buf;
    } else if (PrintableRune(rune)) {
      out.append(s.substr(i, width));
    } else if (rune < 0x10000) {
      std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(rune));
      out += buf;
    } else {
      std::snprintf(buf, sizeof(buf), "\\U%08x", static_cast<unsigned>(rune));
      out += buf;
    }
    i += width;
  }
  out.push_back('"');
  return out;
}

std::string Digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Any digest failure ends the process; len receives the digest's size from OpenSSL.
  if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) {
    common::Fatal("crypto: digest failed");
  }
  return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace

void Register(std::string_view name, CryptoPtr driver, bool native) {
  Registry& r = GetRegistry();
  common::MutexLock lock(r.mu);
  auto& table = native ? r.native_drivers : r.drivers;
  // Only the chosen table is checked, so a name may be in both native_drivers and drivers.
  if (table.find(name) != table.end()) {
    common::Fatal("crypto: Register called twice for driver ", name);
  }
  table.emplace(std::string(name), std::move(driver));
}

void RegisterType(std::string_view name, int32_t ty) {
  Registry& r = GetRegistry();
  common::MutexLock lock(r.mu);
  for (const auto& [exist_name, exist_ty] : r.drivers_type) {
    // Fatal when exactly one of name and type matches an entry. With ("a",1) present, ("a",2) and
    // ("b",1) end the process, while ("a",1) again passes and emplace leaves the entry as it is.
    if ((exist_name == name) != (exist_ty == ty)) {
      common::Fatal("crypto: Register Conflict, exist=(" + exist_name + "," +
                    std::to_string(exist_ty) + "), register=(" + std::string(name) + ", " +
                    std::to_string(ty) + ")");
    }
  }
  r.drivers_type.emplace(std::string(name), ty);
}

std::string GetName(int32_t ty) {
  Registry& r = GetRegistry();
  common::MutexLock lock(r.mu);
  // RegisterType keeps types unique, so at most one name matches; no match gives "unknown".
  for (const auto& [name, id] : r.drivers_type) {
    if (id == ty) return name;
  }
  return "unknown";
}

common::Result<CryptoPtr> New(std::string_view name) {
  Registry& r = GetRegistry();
  common::MutexLock lock(r.mu);
  // A native driver hides a non-native one of the same name.
  if (auto it = r.native_drivers.find(name); it != r.native_drivers.end()) return it->second;
  if (auto it = r.drivers.find(name); it != r.drivers.end()) return it->second;
  return common::Error(ErrUnknownDriver, "unknown driver " + Quote(name));
}

std::string Sha256(std::string_view bytes) {
  common::Hash256 digest = common::Sha256(bytes);
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string Sm3Hash(std::string_view bytes) { return Digest(EVP_sm3(), bytes); }

std::string UpperHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first, so byte 0x0A becomes "0A".
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string CRandBytes(size_t n) {
  if (g_rand_info == nullptr) common::Fatal("crypto: random source used before start-up");
  return internal::CRandBytesFrom(*g_rand_info, n);
}

void Init() {
  {
    Registry& r = GetRegistry();
    common::MutexLock lock(r.mu);
    // Drivers and types registered before this call are dropped.
    r.drivers.clear();
    r.native_drivers.clear();
    r.drivers_type.clear();
  }
  // A later Init keeps the existing source.
  if (g_rand_info == nullptr) {
    // Never destroyed: key generation may run on other threads while the process exits.
    auto* source = new internal::RandInfo();
    source->MixEntropy(internal::RandBytes(internal::ReadOsRandom, 32));
    g_rand_info = source;
  }
}

}  // namespace crypto
