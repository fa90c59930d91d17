// The record base: owned references, Reset through the field tables, Descriptor.
#include "framework/types/records/message.h"

#include "framework/types/records/wire_internal.h"

namespace types {

MessagePtr::MessagePtr(const MessagePtr& other)
    : p_(other.p_ ? other.p_->Info().copy(*other.p_) : nullptr) {}

MessagePtr& MessagePtr::operator=(const MessagePtr& other) {
  if (this != &other) reset(other.p_ ? other.p_->Info().copy(*other.p_) : nullptr);
  return *this;
}

MessagePtr& MessagePtr::operator=(MessagePtr&& other) noexcept {
  if (this != &other) reset(std::exchange(other.p_, nullptr));
  return *this;
}

MessagePtr::~MessagePtr() { delete p_; }

void MessagePtr::reset(Message* owned) {
  Message* old = std::exchange(p_, owned);
  delete old;
}

namespace internal {

const std::string& EmptyString() {
  static const std::string* empty = new std::string();
  return *empty;
}

std::string FieldPath(const MessageInfo& info, const FieldInfo& f) {
  return std::string(info.full_name) + "." + f.name;
}

}  // namespace internal

void Message::Reset() {
  using internal::At;
  const MessageInfo& info = Info();
  for (uint16_t i = 0; i < info.field_count; ++i) {
    const FieldInfo& f = info.fields[i];
    switch (f.label) {
      case FieldLabel::kSingular:
        if (internal::IsScalarKind(f.kind)) {
          internal::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            At<T>(this, f.offset) = T{};
          });
        } else if (f.kind == FieldKind::kString) {
          At<std::string>(this, f.offset).clear();
        } else if (f.kind == FieldKind::kBytes) {
          At<Bytes>(this, f.offset).reset();
        } else {
          At<MessagePtr>(this, f.offset).reset();
        }
        break;
      case FieldLabel::kRepeated:
        if (internal::IsScalarKind(f.kind)) {
          internal::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            At<List<T>>(this, f.offset).clear();
          });
        } else if (f.kind == FieldKind::kMessage) {
          At<MessageList>(this, f.offset).clear();
        } else {
          At<List<std::string>>(this, f.offset).clear();
        }
        break;
      case FieldLabel::kMap:
        At<BoolMap>(this, f.offset).clear();
        break;
      case FieldLabel::kOneof:
        At<OneofStorage>(this, f.offset).reset();
        break;
    }
  }
  unknown_.clear();
  set_cached_size(0);
}

std::string Message::String() const { return TextForm(*this); }

std::pair<std::string_view, std::vector<int>> Message::Descriptor() const {
  const MessageInfo& info = Info();
  std::string_view gz(reinterpret_cast<const char*>(info.file->descriptor_gz),
                      info.file->descriptor_size);
  return {gz, std::vector<int>{info.index}};
}

}  // namespace types
