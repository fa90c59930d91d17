// The record base: owned references, Descriptor, the oneof wrapper list.
#include "framework/types/records/message.h"

namespace types {

// Copies through the type's own copy function, so the copy keeps the record's derived type and is
// deep.
MessagePtr::MessagePtr(const MessagePtr& other)
    : p_(other.p_ ? other.p_->Info().copy(*other.p_) : nullptr) {}

MessagePtr& MessagePtr::operator=(const MessagePtr& other) {
  if (this != &other) reset(other.p_ ? other.p_->Info().copy(*other.p_) : nullptr);
  return *this;
}

MessagePtr& MessagePtr::operator=(MessagePtr&& other) noexcept {
  // The source is left null, so only one holder owns the record.
  if (this != &other) reset(std::exchange(other.p_, nullptr));
  return *this;
}

MessagePtr::~MessagePtr() { delete p_; }

void MessagePtr::reset(Message* owned) {
  // p_ already holds the new record before the old one is deleted, so it never points to a
  // destroyed record.
  Message* old = std::exchange(p_, owned);
  delete old;
}

namespace internal {

const std::string& EmptyString() {
  // Never destroyed, so the returned reference stays valid even during static destruction.
  static const std::string* empty = new std::string();
  return *empty;
}

}  // namespace internal

std::string Message::String() const { return TextForm(*this); }

std::pair<std::string_view, std::vector<int>> Message::Descriptor() const {
  const MessageInfo& info = Info();
  std::string_view gz(reinterpret_cast<const char*>(info.file->descriptor_gz),
                      info.file->descriptor_size);
  // The path has one element because index counts only the file's top-level messages.
  return {gz, std::vector<int>{info.index}};
}

std::vector<std::unique_ptr<OneofAlt>> OneofWrappers(const Message& m) {
  const MessageInfo& info = m.Info();
  std::vector<std::unique_ptr<OneofAlt>> out;
  for (uint16_t g = 0; g < info.oneof_count; ++g) {
    const OneofInfo& group = info.oneofs[g];
    // A group's alternatives sit next to each other in fields, starting at first_field, so they
    // come out in declaration order; entries without new_alt are skipped.
    for (uint16_t i = 0; i < group.field_count; ++i) {
      const FieldInfo& f = info.fields[group.first_field + i];
      if (f.new_alt != nullptr) out.emplace_back(f.new_alt());
    }
  }
  return out;
}

}  // namespace types
