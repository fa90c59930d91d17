// Decodes arbitrary bytes as every registered record type and encodes the result again: decoding
// must never crash or allocate without bound, and what decodes must re-encode to bytes that decode
// to the same encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/types/records/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    types::RegisterRecords();
    return true;
  }();
  (void)registered;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const types::RegisteredType* t : types::RegisteredTypes()) {
    if (t->info == nullptr) continue;
    std::unique_ptr<types::Message> m(t->info->make());
    common::Error err = types::Decode(in, m.get());
    if (err && err != types::ErrRecordInvalidUtf8) continue;
    std::string once;
    common::Error enc = types::AppendEncoded(*m, &once);
    if (enc && enc != types::ErrRecordInvalidUtf8) std::abort();
    if (static_cast<int64_t>(once.size()) != types::Size(*m)) std::abort();
    std::unique_ptr<types::Message> again(t->info->make());
    common::Error err2 = types::Decode(once, again.get());
    if (err2 && err2 != types::ErrRecordInvalidUtf8) std::abort();
    std::string twice;
    common::Error enc2 = types::AppendEncoded(*again, &twice);
    if (enc2 && enc2 != types::ErrRecordInvalidUtf8) std::abort();
    if (once != twice) std::abort();
    (void)types::ToPlainJson(*m);
    (void)types::TextForm(*m);
  }
  return 0;
}
