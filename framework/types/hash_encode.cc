/*
 * Turns a record into the bytes used for hashing and signing, then takes SHA-256 over them. The
 * encoder's output is kept even when a string member is invalid UTF-8; any other encoder error
 * ends the process.
 */
#include "framework/common/fatal.h"
#include "framework/common/hash.h"
#include "framework/types/hash_encode_internal.h"

namespace types::internal {

void EncodeForHashInto(const Message& m, std::string* out) {
  common::Error err = AppendEncoded(m, out);
  // Only the invalid-UTF-8 error is tolerated, and then the bytes already appended stay in *out as
  // the encoding.
  if (err && !(err == ErrRecordInvalidUtf8)) common::Fatal(err.Text());
}

std::string EncodeForHash(const Message& m) {
  std::string out;
  EncodeForHashInto(m, &out);
  return out;
}

std::string Sha256Bytes(std::string_view bytes) {
  common::Hash256 digest = common::Sha256(bytes);
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string HashRecord(const Message& m) { return Sha256Bytes(EncodeForHash(m)); }

}  // namespace types::internal
