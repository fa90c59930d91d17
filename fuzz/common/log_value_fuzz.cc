// Any text as a value, message or error text gives exactly one line in the key=value format:
// one line feed, at the end. In the terminal format (whose message is written as given) values
// keep the line whole too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/common/log/log.h"

namespace {

constexpr common::ErrorValue ErrFuzz{"ErrFuzz", "ErrFuzz"};

void CheckOneLine(const std::string& line) {
  if (line.empty() || line.find('\n') != line.size() - 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  logging::Record r;
  r.Lvl = logging::LvlInfo;
  r.Msg = value;
  r.Ctx = {"k", value, "e", common::Error(ErrFuzz, value)};
  CheckOneLine(logging::LogfmtFormat()(r));
  r.Msg = "m";
  CheckOneLine(logging::TerminalFormat()(r));
  return 0;
}
