// Record operations that sit beside the generated record classes and the runtime.
//
// Thread-safety: the functions read only the constant field tables of the record's type.
#ifndef FRAMEWORK_TYPES_RECORDS_RECORDS_EXTRA_H_
#define FRAMEWORK_TYPES_RECORDS_RECORDS_EXTRA_H_

#include <memory>
#include <vector>

#include "framework/types/records/message.h"

namespace types {

// The wrapper list of a record with a oneof group: one new, empty wrapper of each alternative
// (`ConfigItem_Arr`, `ConfigItem_Str`, `ConfigItem_Int`), in the declaration order of the
// alternatives. Empty for a record without a group. Never fails.
std::vector<std::unique_ptr<OneofAlt>> OneofWrappers(const Message& m);

}  // namespace types

#endif  // FRAMEWORK_TYPES_RECORDS_RECORDS_EXTRA_H_
