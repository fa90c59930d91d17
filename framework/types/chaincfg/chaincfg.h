// The registry of named configuration texts: a chain's name to the text of its configuration.
//
// The registry starts empty; the components that own configuration texts fill it during start-up
// (nothing in this library does), and readers look texts up without a lock afterwards.
#ifndef FRAMEWORK_TYPES_CHAINCFG_CHAINCFG_H_
#define FRAMEWORK_TYPES_CHAINCFG_CHAINCFG_H_

#include <map>
#include <string>

namespace chaincfg {

// Start-up: makes the empty registry. Runs before the core types' start-up.
void Init();

// The registry (name -> configuration text); filled only during start-up.
std::map<std::string, std::string>& ConfigMap();

}  // namespace chaincfg

#endif  // FRAMEWORK_TYPES_CHAINCFG_CHAINCFG_H_
