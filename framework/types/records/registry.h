// Registries of record types (full name <-> type) and of schema files (file name -> compressed
// descriptor), filled once at start-up and read without locks afterwards.
//
// Start-up: `RegisterRecords(after_file)` registers every schema file in the order of the file
// names, each file's record types (a map entry type right after its parent) followed by its
// descriptor, and calls `after_file(file_name)` after each file, so that the whole-process start
// can put its own steps between files (after "db.proto" and after "transaction.proto"). The
// per-file functions `RegisterSchemaFile_<base>()` of the generated headers do one file each.
//
// Thread-safety: registration runs on the start-up thread before any lookup; lookups are safe from
// any thread afterwards.
#ifndef FRAMEWORK_TYPES_RECORDS_REGISTRY_H_
#define FRAMEWORK_TYPES_RECORDS_REGISTRY_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common/error.h"
#include "framework/types/records/message.h"

namespace types {

// One entry of the type registry. A map entry type has no record type: `info` is null and
// `map_field` describes the map member (text to boolean) it stands for.
struct RegisteredType {
  std::string full_name;
  const MessageInfo* info = nullptr;
  const MessageInfo* map_parent = nullptr;
  const FieldInfo* map_field = nullptr;
};

struct RegisteredFile {
  std::string_view name;
  std::string_view descriptor_gz;
};

// Registers every schema file (see above). Ends the process when a name is registered twice.
void RegisterRecords(const std::function<void(std::string_view file_name)>& after_file = {});

// Registers one schema file: its record types in declaration order, then its descriptor.
void RegisterSchemaFile(const FileInfo& file);

// The registered type of a full name ("types.Block"); nullptr when none.
const RegisteredType* FindType(std::string_view full_name);
// The registered full name of a record type; empty when it is not registered.
std::string_view TypeName(const MessageInfo& info);
// A new empty record of the named type. Fails with ErrRecordUnknownType for names that are not
// registered and for map entry types, which have no record.
common::Result<std::unique_ptr<Message>> NewRecord(std::string_view full_name);
// The compressed descriptor registered under a schema file name; std::nullopt when none.
std::optional<std::string_view> FindSchemaFile(std::string_view file_name);

// Everything registered, in registration order.
const std::vector<const RegisteredType*>& RegisteredTypes();
const std::vector<RegisteredFile>& RegisteredFiles();

}  // namespace types

#endif  // FRAMEWORK_TYPES_RECORDS_REGISTRY_H_
