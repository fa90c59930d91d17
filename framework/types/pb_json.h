// The framework's JSON text of a record with zero values written, as receipts and decoded logs
// show records.
//
// Thread-safety: reads the record and the type registry filled at start-up; safe from any thread.
#ifndef FRAMEWORK_TYPES_PB_JSON_H_
#define FRAMEWORK_TYPES_PB_JSON_H_

#include <string>

#include "framework/common/error.h"
#include "framework/types/records/message.h"

namespace types {

// The record in the framework's JSON form with zero values written; the writer's error and no
// text on failure.
common::Result<std::string> PBToJSON(const Message* m);

}  // namespace types

#endif  // FRAMEWORK_TYPES_PB_JSON_H_
