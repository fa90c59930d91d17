// The registry of named configuration texts.
#include "framework/types/chaincfg/chaincfg.h"

namespace chaincfg {

std::map<std::string, std::string>& ConfigMap() {
  static std::map<std::string, std::string> registry;
  return registry;
}

void Init() { ConfigMap(); }

}  // namespace chaincfg
