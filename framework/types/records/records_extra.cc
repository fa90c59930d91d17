// The wrapper list, built from the record type's field tables.
#include "framework/types/records/records_extra.h"

namespace types {

std::vector<std::unique_ptr<OneofAlt>> OneofWrappers(const Message& m) {
  const MessageInfo& info = m.Info();
  std::vector<std::unique_ptr<OneofAlt>> out;
  for (uint16_t g = 0; g < info.oneof_count; ++g) {
    const OneofInfo& group = info.oneofs[g];
    for (uint16_t i = 0; i < group.field_count; ++i) {
      const FieldInfo& f = info.fields[group.first_field + i];
      if (f.new_alt != nullptr) out.emplace_back(f.new_alt());
    }
  }
  return out;
}

}  // namespace types
