// The registry of named configuration texts.
#include "framework/types/chaincfg/chaincfg.h"

#include "framework/common/fatal.h"

namespace chaincfg {

std::map<std::string, std::string>& ConfigMap() {
  static std::map<std::string, std::string> registry;
  return registry;
}

void Init() {
  common::RunStartupStep("chaincfg", [] { ConfigMap(); });
}

}  // namespace chaincfg
