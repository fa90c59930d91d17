// The queue event name table.
#include "framework/types/event_names.h"

#include <algorithm>
#include <array>

namespace types {
namespace {

// Built from the same list that gives the header its constants: one entry per TYPES_EVENT line,
// holding the number and the constant's name as text.
constexpr std::array kEventNames = {
#define TYPES_EVENT(name, number) EventNameEntry{number, #name},
#include "framework/types/event_names.def"
#undef TYPES_EVENT
};

static_assert(kEventNames.size() == 147);
// EventName searches this array by binary search, so it must stay ascending by number; an event
// placed out of order fails the build here.
static_assert(std::is_sorted(kEventNames.begin(), kEventNames.end(),
                             [](const EventNameEntry& a, const EventNameEntry& b) {
                               return a.number < b.number;
                             }));

}  // namespace

std::span<const EventNameEntry> EventNameTable() { return kEventNames; }

std::optional<std::string_view> EventName(int number) {
  auto it = std::lower_bound(kEventNames.begin(), kEventNames.end(), number,
                             [](const EventNameEntry& e, int n) { return e.number < n; });
  if (it == kEventNames.end() || it->number != number) return std::nullopt;
  return it->name;
}

}  // namespace types
