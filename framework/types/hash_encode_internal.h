// Encoding of records for hashing and signing: the bytes the record encoder writes, whatever the
// UTF-8 state of the record's string members.
//
// Thread-safety: pure functions of the record; safe from many threads on records nobody writes.
#ifndef FRAMEWORK_TYPES_HASH_ENCODE_INTERNAL_H_
#define FRAMEWORK_TYPES_HASH_ENCODE_INTERNAL_H_

#include <string>
#include <string_view>

#include "framework/types/records/message.h"

namespace types::internal {

// The encoding of `m`. A string member holding invalid UTF-8 still gives the bytes the encoder
// wrote (a peer hashing the same record gets the same bytes); any other encoder failure comes
// from a malformed record of our own making and ends the process with the encoder's error.
std::string EncodeForHash(const Message& m);
// EncodeForHash appending to *out.
void EncodeForHashInto(const Message& m, std::string* out);

// The SHA-256 of EncodeForHash(m), 32 bytes.
std::string HashRecord(const Message& m);

// The SHA-256 of `bytes`, 32 bytes.
std::string Sha256Bytes(std::string_view bytes);

}  // namespace types::internal

#endif  // FRAMEWORK_TYPES_HASH_ENCODE_INTERNAL_H_
