// Every record type of the schema files, the record runtime and the registries.
#ifndef FRAMEWORK_TYPES_RECORDS_RECORDS_H_
#define FRAMEWORK_TYPES_RECORDS_RECORDS_H_

#include "framework/types/records/all_records.h"
#include "framework/types/records/message.h"
#include "framework/types/records/registry.h"

#endif  // FRAMEWORK_TYPES_RECORDS_RECORDS_H_
