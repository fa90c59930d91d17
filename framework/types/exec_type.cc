// Lookup of executor types by executor name.
#include "framework/types/exec_type.h"

#include "framework/types/exec_name.h"
#include "framework/types/package.h"

namespace types {

std::shared_ptr<ExecutorType> LoadExecutorType(std::string_view name) {
  const auto& map = ExecutorMap();
  auto it = map.find(GetRealExecName(name));
  if (it == map.end()) return nullptr;
  return it->second;
}

}  // namespace types
