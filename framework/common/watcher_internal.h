// The process-wide pointer map and its watcher; internal to framework/common (and its tests).
//
// Every access to globalPointerMap holds gloabalMu.
#ifndef FRAMEWORK_COMMON_WATCHER_INTERNAL_H_
#define FRAMEWORK_COMMON_WATCHER_INTERNAL_H_

#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>

#include "framework/common/thread_annotations.h"

namespace common::internal {

inline constexpr std::chrono::seconds kWatchPeriod{60};
// The watcher reports only a map holding more entries than this.
inline constexpr size_t kPointerCountLimit = 10;

// Constant-initialised and never destroyed, so usable at any time of the process's life.
extern Mutex gloabalMu;
// Made by Init and never destroyed; null before Init.
extern std::map<int64_t, std::any>* globalPointerMap GUARDED_BY(gloabalMu) PT_GUARDED_BY(gloabalMu);

// One watcher step without the sleep: counts the map's entries under gloabalMu and, when there
// are more than kPointerCountLimit, writes "<==>global pointer count =  N" and a line feed to
// `fd` in one write.
void RunWatcherStep(int fd);

}  // namespace common::internal

#endif  // FRAMEWORK_COMMON_WATCHER_INTERNAL_H_
