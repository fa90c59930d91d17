// Start-up of the framework's common package and its shared error values.
//
// Init runs once at process start, after the logger's start-up and before the packages that use
// this one. It starts the pointer-map watcher: a detached thread that wakes every 60 seconds and,
// when the process-wide pointer map holds more than 10 entries, writes one line to standard
// error. The watcher never keeps the process from exiting and never receives SIGINT.
#ifndef FRAMEWORK_COMMON_WATCHER_H_
#define FRAMEWORK_COMMON_WATCHER_H_

#include "framework/common/error.h"

namespace common {

inline constexpr ErrorValue ErrPointerNotFound{"ErrPointerNotFound", "ErrPointerNotFound"};
inline constexpr ErrorValue ErrNetWorkDealy{"ErrNetWorkDealy", "ErrNetWorkDealy"};

// The package's start-up, in order: the empty pointer map, the two error values, the
// clock-seeded pseudo-random generator, then the watcher thread. Later calls do nothing.
void Init();

}  // namespace common

#endif  // FRAMEWORK_COMMON_WATCHER_H_
