// FromHex on any bytes: a value or an error, never a crash; a successful decode re-encodes to
// the canonical text of the same digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/common/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  const common::Error err = common::FromHex(text, &bytes);
  if (!err.ok()) {
    if (err != common::ErrInvalidHexChar) std::abort();
    return 0;
  }
  std::string again;
  if (!common::FromHex(common::ToHex(bytes), &again).ok() || again != bytes) std::abort();
  return 0;
}
