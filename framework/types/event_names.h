// Queue event numbers and the table of their names.
//
// `Event...` constants give each queue event its number; `EventName` maps a number to the
// constant's name. The numbers are not contiguous, and `EventReExecBlock` (142) has a number but
// no entry in the name table.
//
// Thread-safety: constant tables; safe to read from any thread.
#ifndef FRAMEWORK_TYPES_EVENT_NAMES_H_
#define FRAMEWORK_TYPES_EVENT_NAMES_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace types {

#define TYPES_EVENT(name, number) inline constexpr int name = number;
#include "framework/types/event_names.def"
#undef TYPES_EVENT

inline constexpr int EventReExecBlock = 142;

struct EventNameEntry {
  int number;
  std::string_view name;
};

// The name table, ascending by number.
std::span<const EventNameEntry> EventNameTable();

// The name of event `number`, or nullopt when the table has no entry for it.
std::optional<std::string_view> EventName(int number);

}  // namespace types

#endif  // FRAMEWORK_TYPES_EVENT_NAMES_H_
