// Test fakes for code that takes signature values of any scheme.
#ifndef FRAMEWORK_COMMON_CRYPTO_CRYPTO_TEST_UTIL_H_
#define FRAMEWORK_COMMON_CRYPTO_CRYPTO_TEST_UTIL_H_

#include <string>
#include <utility>

#include "framework/common/crypto/crypto.h"

namespace crypto::testing {

// A signature value of some other scheme: it carries the given bytes and equals nothing.
class ForeignSignature : public Signature {
 public:
  explicit ForeignSignature(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string Bytes() const override { return bytes_; }
  bool Equals(const Signature&) const override { return false; }
  bool IsZero() const override { return false; }
  std::string String() const override { return ""; }

 private:
  std::string bytes_;
};

}  // namespace crypto::testing

#endif  // FRAMEWORK_COMMON_CRYPTO_CRYPTO_TEST_UTIL_H_
