// The type and schema-file registries.
#include "framework/types/records/registry.h"

#include <deque>
#include <string>
#include <unordered_map>

#include "framework/common/fatal.h"
#include "framework/types/records/all_records.h"

namespace types {
namespace {

// The storage deque never moves an element on emplace_back, so the pointers in `types` and
// `by_name`, and the string_view keys that point into each stored full_name, stay valid as more
// types are added. Map entry types appear in `by_name` but never in `by_info`, because their info
// is null.
struct Registry {
  std::deque<RegisteredType> storage;  // stable addresses
  std::vector<const RegisteredType*> types;
  std::unordered_map<std::string_view, const RegisteredType*> by_name;
  std::unordered_map<const MessageInfo*, std::string_view> by_info;
  std::vector<RegisteredFile> files;
  std::unordered_map<std::string_view, std::string_view> file_by_name;
};

Registry& TheRegistry() {
  // Allocated on first call and never deleted, so the registry stays readable while the process
  // exits. C++ makes this first initialization thread-safe.
  static Registry* registry = new Registry();
  return *registry;
}

void AddType(RegisteredType entry) {
  Registry& r = TheRegistry();
  // The check runs before anything is stored, so a repeated full name ends the process without
  // leaving a half-added entry.
  if (r.by_name.count(entry.full_name) != 0) {
    common::Fatal("record type registered twice: ", entry.full_name);
  }
  // The keys are taken from `stored`, not from `entry`, because the moved-from entry no longer
  // holds the name.
  const RegisteredType& stored = r.storage.emplace_back(std::move(entry));
  r.types.push_back(&stored);
  r.by_name.emplace(stored.full_name, &stored);
  if (stored.info != nullptr) r.by_info.emplace(stored.info, stored.full_name);
}

}  // namespace

void RegisterSchemaFile(const FileInfo& file) {
  for (size_t i = 0; i < file.message_count; ++i) {
    const MessageInfo* info = file.messages[i];
    AddType(RegisteredType{info->full_name, info, nullptr, nullptr});
    for (uint16_t f = 0; f < info->field_count; ++f) {
      const FieldInfo& field = info->fields[f];
      // Each map member adds one extra type right after its parent. It is named parent + "." +
      // member_name + "Entry", for example "types.PushSubscribeReq.ContractEntry". It keeps the
      // parent and the field but has no info.
      if (field.label != FieldLabel::kMap) continue;
      AddType(RegisteredType{std::string(info->full_name) + "." + field.member_name + "Entry",
                             nullptr, info, &field});
    }
  }
  Registry& r = TheRegistry();
  // This check runs after the file's types were added. A file that has any record and is
  // registered twice therefore already ends the process in AddType.
  if (r.file_by_name.count(file.name) != 0) {
    common::Fatal("schema file registered twice: ", file.name);
  }
  // The view does not copy the compressed bytes, so the file table's descriptor array must outlive
  // every lookup.
  std::string_view gz(reinterpret_cast<const char*>(file.descriptor_gz), file.descriptor_size);
  r.files.push_back(RegisteredFile{file.name, gz});
  r.file_by_name.emplace(file.name, gz);
}

void RegisterRecords(const std::function<void(std::string_view file_name)>& after_file) {
// Each line of schema_files.inc expands to one per-file registration call followed by the hook.
// The hook therefore runs in include order, and it is skipped when the default empty function is
// passed.
#define TYPES_SCHEMA_FILE(base, file_name) \
  RegisterSchemaFile_##base();             \
  if (after_file) after_file(file_name);
#include "framework/types/records/schema_files.inc"
#undef TYPES_SCHEMA_FILE
}

const RegisteredType* FindType(std::string_view full_name) {
  const Registry& r = TheRegistry();
  auto it = r.by_name.find(full_name);
  return it == r.by_name.end() ? nullptr : it->second;
}

std::string_view TypeName(const MessageInfo& info) {
  const Registry& r = TheRegistry();
  auto it = r.by_info.find(&info);
  return it == r.by_info.end() ? std::string_view() : it->second;
}

common::Result<std::unique_ptr<Message>> NewRecord(std::string_view full_name) {
  const RegisteredType* type = FindType(full_name);
  // A map entry type is found here but has null info, so it fails the same way as an unknown name.
  if (type == nullptr || type->info == nullptr) {
    return common::Error(ErrRecordUnknownType,
                         "unknown message type \"" + std::string(full_name) + "\"");
  }
  return std::unique_ptr<Message>(type->info->make());
}

std::optional<std::string_view> FindSchemaFile(std::string_view file_name) {
  const Registry& r = TheRegistry();
  auto it = r.file_by_name.find(file_name);
  if (it == r.file_by_name.end()) return std::nullopt;
  return it->second;
}

const std::vector<const RegisteredType*>& RegisteredTypes() { return TheRegistry().types; }
const std::vector<RegisteredFile>& RegisteredFiles() { return TheRegistry().files; }

}  // namespace types
