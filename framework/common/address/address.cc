/*
 * Builds Base58Check address text from public keys and holds the package's caches. HashToAddress
 * fills Version, Pubkey and Hash160. Address::String lays out 25 bytes (version, hash, 4 checksum
 * bytes), encodes them with Base58Encode and keeps the text in Enc58str. PubKeyToAddr caches that
 * result, so Init must run before it.
 */
#include "framework/common/address/address.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/common/address/address_internal.h"
#include "framework/common/fatal.h"
#include "framework/common/hash.h"

namespace address {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Made in Init, in this order, and never destroyed (lookups may run while the process exits).
// Only pubkey2AddrCache is used; the others stay empty.
struct Caches {
  std::shared_ptr<internal::Cache> multisignCache;
  std::shared_ptr<internal::Cache> pubkey2AddrCache;
  std::shared_ptr<internal::Cache> addressCache;
  std::shared_ptr<internal::Cache> checkAddressCache;
  std::shared_ptr<internal::Cache> multiCheckAddressCache;
  std::shared_ptr<internal::Cache> execPubKeyCache;
};
Caches* g_caches = nullptr;

std::shared_ptr<internal::Cache> MakeCache() {
  auto cache = internal::Cache::New(kCacheEntries);
  if (!cache.ok()) common::Fatal(cache.error().Text());
  return *cache;
}

}  // namespace

namespace internal {

// Treats the bytes after the leading zeros as one big-endian number. Each byte multiplies digits
// (least significant first) by 256 and adds itself, carrying upward. For "\x00\x61", zeros is 1
// and 97 becomes digits [39, 1], giving "1", kAlphabet[1], kAlphabet[39], so "12g". Empty input
// gives empty text.
std::string Base58Encode(std::string_view bytes) {
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;
  // log(256) / log(58) < 1.37: enough base-58 digits for the rest.
  std::vector<uint8_t> digits((bytes.size() - zeros) * 137 / 100 + 1, 0);
  size_t used = 0;
  for (size_t i = zeros; i < bytes.size(); ++i) {
    unsigned carry = static_cast<uint8_t>(bytes[i]);
    size_t j = 0;
    for (; j < used || carry != 0; ++j) {
      carry += 256u * digits[j];
      digits[j] = static_cast<uint8_t>(carry % 58);
      carry /= 58;
    }
    used = j;
  }
  std::string out(zeros, '1');
  for (size_t j = used; j > 0; --j) out.push_back(kAlphabet[digits[j - 1]]);
  return out;
}

Cache& PubKey2AddrCache() {
  // A call before Init ends the process instead of reaching a null pointer.
  if (g_caches == nullptr) common::Fatal("address: used before start-up");
  return *g_caches->pubkey2AddrCache;
}

}  // namespace internal

std::string Address::String() {
  // Once Enc58str is set it is returned as it stands, even if Version, Hash160 or Checksum changed
  // since.
  if (!Enc58str.empty()) return Enc58str;
  std::string raw(25, '\0');
  raw[0] = static_cast<char>(Version);
  std::memcpy(raw.data() + 1, Hash160.data(), Hash160.size());
  // An unset Checksum is taken from common::Sha2Sum over the first 21 bytes, the version and the
  // hash.
  if (!Checksum.has_value()) {
    common::Hash256 sum = common::Sha2Sum(std::string_view(raw.data(), 21));
    Checksum = std::string(reinterpret_cast<const char*>(sum.data()), 4);
  }
  // The checksum, computed or preset, adds at most 4 bytes: a shorter one leaves the rest zero,
  // and a longer one is cut.
  std::memcpy(raw.data() + 21, Checksum->data(), std::min<size_t>(Checksum->size(), 4));
  Enc58str = internal::Base58Encode(raw);
  return Enc58str;
}

void Address::SetBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Hash160.data(), bytes.data(), std::min(bytes.size(), Hash160.size()));
}

Address HashToAddress(uint8_t version, std::string_view pubkey) {
  Address a;
  a.Pubkey = std::string(pubkey);
  a.Version = version;
  common::rimpHash(pubkey, a.Hash160);
  return a;
}

std::string PubKeyToAddr(std::string_view pubkey) {
  internal::Cache& cache = internal::PubKey2AddrCache();
  std::string key(pubkey);
  // A hit returns the cached text without hashing; the cache is keyed by the raw public key bytes.
  if (std::optional<std::string> hit = cache.Get(key)) return *std::move(hit);
  std::string text = HashToAddress(NormalVer, pubkey).String();
  cache.Add(key, text);
  return text;
}

void Init() {
  if (g_caches != nullptr) return;
  common::RunStartupStep("address", [] {
    auto* caches = new Caches;
    caches->multisignCache = MakeCache();
    caches->pubkey2AddrCache = MakeCache();
    caches->addressCache = MakeCache();
    caches->checkAddressCache = MakeCache();
    caches->multiCheckAddressCache = MakeCache();
    caches->execPubKeyCache = MakeCache();
    // g_caches is set only after all six caches exist, so PubKey2AddrCache never sees a partial
    // set.
    g_caches = caches;
  });
}

}  // namespace address
