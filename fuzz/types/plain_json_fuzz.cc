// Reads arbitrary text as plain JSON into a record type: reading must never crash, recurse with
// the text's nesting or take time beyond its size, and for texts shallow enough for the
// whole-document reference reader it must give the same record and the same error.
//
// Input: a first line naming the record type ("types.TotalFee"), then the text. A first line that
// names no registered type picks one by its bytes, so every type is reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "framework/types/records/plain_json_reference_test_util.h"
#include "framework/types/records/records.h"

namespace {

// The reference reader recurses over the document; it is run only below this depth.
constexpr size_t kReferenceDepth = 64;

size_t Depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  for (const char c : text) {
    if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

const types::MessageInfo* PickType(std::string_view name) {
  if (const types::RegisteredType* t = types::FindType(name); t && t->info) return t->info;
  const auto& all = types::RegisteredTypes();
  size_t pick = name.size();
  for (const char c : name) pick = pick * 31 + static_cast<unsigned char>(c);
  for (size_t i = 0; i < all.size(); ++i) {
    if (const types::MessageInfo* info = all[(pick + i) % all.size()]->info) return info;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    types::RegisterRecords();
    return true;
  }();
  (void)registered;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t line = in.find('\n');
  const std::string_view name = line == std::string_view::npos ? in : in.substr(0, line);
  const std::string_view text = line == std::string_view::npos ? "" : in.substr(line + 1);
  const types::MessageInfo* info = PickType(name);
  if (info == nullptr) return 0;

  std::unique_ptr<types::Message> got(info->make());
  const common::Error err = types::FromPlainJson(text, got.get());
  if (err && err != types::ErrRecordJson) std::abort();
  // What was read is a record like any other: it sizes, encodes and is written back.
  std::string bytes;
  (void)types::AppendEncoded(*got, &bytes);
  (void)types::ToPlainJson(*got);

  if (Depth(text) >= kReferenceDepth) return 0;
  std::unique_ptr<types::Message> want(info->make());
  const common::Error want_err = types::reference::FromPlainJson(text, want.get());
  if (err.Text() != want_err.Text()) std::abort();
  std::string got_text, want_text;
  types::reference::Describe(*got, &got_text);
  types::reference::Describe(*want, &want_text);
  if (got_text != want_text) std::abort();
  return 0;
}
