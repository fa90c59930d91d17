// The shared base of every message record, the holders its members are made of, the per-type
// field tables the record runtime reads, and the whole-record operations.
//
// Record API (every generated record class follows it; see the generated headers):
//   - `types::X` derives from `types::Message`; one private member per schema field in declaration
//     order, plus the hidden unknown-field bytes and the atomic cached size held by the base.
//   - Read accessors `GetX()` never fail and never create anything: an unset reference reads as a
//     shared empty default record, an unset byte string as the empty text.
//   - Writers: `SetX(v)` for scalars, texts, byte strings and references; `MutableX()` gives a
//     pointer to the member (making a reference, byte string, list or map present); `AddX(v)` /
//     `AddX()` append to a list; `ClearX()` puts the member back to unset; `HasX()` tells whether a
//     reference, byte string, list or map is present (set, possibly empty).
//   - A oneof group `value` gives `GetValue()` (the held wrapper or nullptr), `GetValueCase()`
//     (the held alternative's field number, 0 for none), `SetValue(wrapper)`, `ClearValue()`, and
//     per alternative `GetArr()`, `MutableArr()` / `SetHealthyHeight(v)`. The wrapper types
//     (`ConfigItem_Arr`...) hold one public member named like the alternative.
//
// Thread-safety: records are not locked. One writer at a time and no writing while a record is
// read, sized or encoded; concurrent reads, sizing and encoding of one record are safe (the
// cached sizes are atomic and every sizer stores the same values). The tables are constants.
#ifndef FRAMEWORK_TYPES_RECORDS_MESSAGE_H_
#define FRAMEWORK_TYPES_RECORDS_MESSAGE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/common/error.h"

namespace types {

class Message;
struct MessageInfo;
struct FileInfo;
namespace internal {
struct SizeCheck;
}

// Failures of the record runtime. Each error carries a detail text naming what went wrong.
inline constexpr common::ErrorValue ErrRecordMalformed{"ErrRecordMalformed",
                                                       "malformed record bytes"};
// A string member that is not valid UTF-8. The bytes were still written (or stored), so a caller
// that only needs the bytes may use them.
inline constexpr common::ErrorValue ErrRecordInvalidUtf8{"ErrRecordInvalidUtf8",
                                                         "string field holds invalid UTF-8"};
inline constexpr common::ErrorValue ErrRecordNil{"ErrRecordNil", "nil record"};
inline constexpr common::ErrorValue ErrRecordTooLarge{"ErrRecordTooLarge",
                                                      "record larger than 2147483647 bytes"};
inline constexpr common::ErrorValue ErrRecordUnknownType{"ErrRecordUnknownType",
                                                         "unknown message type"};
inline constexpr common::ErrorValue ErrRecordJson{"ErrRecordJson", "bad plain JSON record"};

// ---------------------------------------------------------------------------------------------
// Member holders.

// An owned, deep-copied reference to a record (or nothing).
class MessagePtr {
 public:
  MessagePtr() = default;
  explicit MessagePtr(Message* owned) : p_(owned) {}
  MessagePtr(const MessagePtr& other);
  MessagePtr(MessagePtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  MessagePtr& operator=(const MessagePtr& other);
  MessagePtr& operator=(MessagePtr&& other) noexcept;
  ~MessagePtr();

  Message* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset(Message* owned = nullptr);

 private:
  Message* p_ = nullptr;
};

// A typed reference member; same layout as MessagePtr.
template <class T>
class Ptr : public MessagePtr {
 public:
  Ptr() = default;
  explicit Ptr(std::unique_ptr<T> owned) : MessagePtr(owned.release()) {}
  T* get() const { return static_cast<T*>(MessagePtr::get()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
};

// The presence-keeping list base of every list member: empty and absent until given a value.
class ListPresence {
 public:
  bool present() const { return present_; }
  void set_present(bool present) { present_ = present; }

 protected:
  bool present_ = false;
};

// A list of scalars, texts or byte strings.
template <class T>
class List : public ListPresence {
 public:
  using value_type = T;
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  void push_back(T v) {
    present_ = true;
    items_.push_back(std::move(v));
  }
  void reserve(size_t n) { items_.reserve(n); }
  // Empties the list and makes it absent.
  void clear() {
    items_.clear();
    present_ = false;
  }
  std::vector<T>& items() { return items_; }
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
};

// A list of references; elements may be null (encoding such a list fails).
class MessageList : public ListPresence {
 public:
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    items_.clear();
    present_ = false;
  }
  std::vector<MessagePtr>& items() { return items_; }
  const std::vector<MessagePtr>& items() const { return items_; }

 protected:
  std::vector<MessagePtr> items_;
};

template <class T>
class RepeatedPtr : public MessageList {
 public:
  class const_iterator {
   public:
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    explicit const_iterator(std::vector<MessagePtr>::const_iterator it) : it_(it) {}
    T* operator*() const { return static_cast<T*>(it_->get()); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }

   private:
    std::vector<MessagePtr>::const_iterator it_;
  };
  // The element at i, possibly null.
  T* operator[](size_t i) const { return static_cast<T*>(items_[i].get()); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }
  // Appends a new empty record and returns it.
  T* Add() {
    present_ = true;
    T* p = new T();
    items_.emplace_back(p);
    return p;
  }
  // Appends `owned` (which may be null).
  void push_back(std::unique_ptr<T> owned) {
    present_ = true;
    items_.emplace_back(owned.release());
  }
};

// The map member (text to boolean), presence-keeping, ordered by key bytes.
class BoolMap : public ListPresence {
 public:
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void Put(std::string key, bool value) {
    present_ = true;
    items_[std::move(key)] = value;
  }
  void clear() {
    items_.clear();
    present_ = false;
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::map<std::string, bool>& items() { return items_; }
  const std::map<std::string, bool>& items() const { return items_; }

 private:
  std::map<std::string, bool> items_;
};

// A byte string member: unset, or set (possibly empty).
using Bytes = std::optional<std::string>;

// The base of every oneof wrapper type.
class OneofAlt {
 public:
  virtual ~OneofAlt() = default;
  // The field number of the alternative this wrapper stands for.
  virtual uint32_t AltNumber() const = 0;
  virtual OneofAlt* Clone() const = 0;
};

// A oneof group member: the held wrapper or nothing; deep-copied.
class OneofStorage {
 public:
  OneofStorage() = default;
  OneofStorage(const OneofStorage& o) : p_(o.p_ ? o.p_->Clone() : nullptr) {}
  OneofStorage(OneofStorage&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  OneofStorage& operator=(const OneofStorage& o) {
    if (this != &o) reset(o.p_ ? o.p_->Clone() : nullptr);
    return *this;
  }
  OneofStorage& operator=(OneofStorage&& o) noexcept {
    if (this != &o) reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ~OneofStorage() { delete p_; }
  OneofAlt* get() const { return p_; }
  // The held alternative's field number, 0 when the group holds nothing.
  uint32_t number() const { return p_ ? p_->AltNumber() : 0; }
  void reset(OneofAlt* owned = nullptr) {
    delete p_;
    p_ = owned;
  }

 private:
  OneofAlt* p_ = nullptr;
};

// The typed group member; same layout as OneofStorage.
template <class Marker>
class OneofPtr : public OneofStorage {
 public:
  Marker* get() const { return static_cast<Marker*>(OneofStorage::get()); }
};

// ---------------------------------------------------------------------------------------------
// Field tables, written by the code generator as constants.

enum class FieldKind : uint8_t {
  kBool,
  kInt32,
  kInt64,
  kUint32,
  kUint64,
  kString,
  kBytes,
  kMessage
};
enum class FieldLabel : uint8_t { kSingular, kRepeated, kMap, kOneof };

struct FieldInfo {
  const char* name;         // schema name; also the plain JSON key
  const char* json_name;    // proto3 JSON name
  const char* member_name;  // member name (Get + member_name is the accessor)
  uint32_t number;
  FieldKind kind;
  FieldLabel label;
  bool packed;
  int8_t oneof_index;   // group index within the record, -1 when not an alternative
  uint32_t offset;      // member offset in the record (the group member for alternatives)
  uint32_t alt_offset;  // offset of the value inside the wrapper (alternatives only)
  const MessageInfo* message_type;  // record type of message fields, else nullptr
  OneofAlt* (*new_alt)();           // makes an empty wrapper (alternatives only)
  uint8_t tag_size;                 // the encoded key, precomputed with the field's own wire type
  uint8_t tag[5];
};

struct OneofInfo {
  const char* name;         // schema name of the group
  const char* member_name;  // group member name, the plain JSON key
  uint32_t offset;          // offset of the OneofPtr member
  uint16_t first_field;     // index of its first alternative in declaration order
  uint16_t field_count;
};

struct MessageInfo {
  const char* full_name;  // "types.Block"
  const char* name;       // "Block"
  const FileInfo* file;
  int32_t index;            // position among the file's top-level messages
  const FieldInfo* fields;  // declaration order
  uint16_t field_count;
  const uint16_t* wire_order;  // plain fields by ascending number, then the alternatives
  const int16_t* by_number;    // number -> field index or -1, for numbers 0..max_number
  uint32_t max_number;
  const OneofInfo* oneofs;
  uint16_t oneof_count;
  Message* (*make)();
  Message* (*copy)(const Message&);
  const Message& (*default_instance)();
  // The type's generated sizer and encoder (see wire_internal.h); when null, sizing and encoding
  // walk the field tables. The sizer refreshes the cached sizes, the encoder writes from them.
  int64_t (*wire_size)(const Message&, internal::SizeCheck*) = nullptr;
  uint8_t* (*wire_write)(const Message&, uint8_t*) = nullptr;
};

struct FileInfo {
  const char* name;                    // "common.proto"
  const unsigned char* descriptor_gz;  // gzip-compressed FileDescriptorProto
  size_t descriptor_size;
  const MessageInfo* const* messages;  // declaration order
  size_t message_count;
};

// ---------------------------------------------------------------------------------------------
// The record base.

class Message {
 public:
  virtual ~Message() = default;

  // Marks the type as a message record.
  void ProtoMessage() const {}
  // Every member, the hidden ones included, back to its zero value.
  void Reset();
  // The record in the one-line text form; for display only.
  std::string String() const;
  // The compressed descriptor of the record's schema file and the record's index path.
  std::pair<std::string_view, std::vector<int>> Descriptor() const;

  // The record type's field tables.
  virtual const MessageInfo& Info() const = 0;

  // The unknown-field bytes, verbatim, in the order met.
  const std::string& unknown_fields() const { return unknown_; }
  std::string* mutable_unknown_fields() { return &unknown_; }
  // The encoded size as last computed.
  int32_t cached_size() const { return cached_size_.load(std::memory_order_relaxed); }
  void set_cached_size(int32_t size) const { cached_size_.store(size, std::memory_order_relaxed); }

 protected:
  Message() = default;
  Message(const Message& o) : unknown_(o.unknown_), cached_size_(o.cached_size()) {}
  Message& operator=(const Message& o) {
    unknown_ = o.unknown_;
    set_cached_size(o.cached_size());
    return *this;
  }
  Message(Message&& o) noexcept : unknown_(std::move(o.unknown_)), cached_size_(o.cached_size()) {}
  Message& operator=(Message&& o) noexcept {
    unknown_ = std::move(o.unknown_);
    set_cached_size(o.cached_size());
    return *this;
  }

 private:
  std::string unknown_;
  mutable std::atomic<int32_t> cached_size_{0};
};

namespace internal {
template <class T>
Message* MakeRecord() {
  return new T();
}
template <class T>
Message* CopyRecord(const Message& m) {
  return new T(static_cast<const T&>(m));
}
// One shared empty record per type, made on first use and never destroyed.
template <class T>
const Message& DefaultRecord() {
  static const T* instance = new T();
  return *instance;
}
template <class T>
OneofAlt* MakeAlt() {
  return new T();
}
// The empty text returned for unset byte strings.
const std::string& EmptyString();
}  // namespace internal

// ---------------------------------------------------------------------------------------------
// Whole-record operations.

// The encoded size, in 64 bits; refreshes the cached size of the record and every record in it.
// Never fails (a null reference in a list or a oneof group counts as an empty record).
int64_t Size(const Message& m);

// Sizes the record, then appends its encoding to *out. With `deterministic` the map entries are
// written in ascending key order (they always are; the flag is kept for callers that ask).
// Fails on a null list element or oneof alternative (naming the field; *out unchanged) and on a
// record above 2^31-1 bytes; on invalid UTF-8 in a string the bytes are still appended and
// ErrRecordInvalidUtf8 is returned.
common::Error AppendEncoded(const Message& m, std::string* out, bool deterministic = false);

// Sizes, then encodes into a new buffer of exactly that size. On ErrRecordInvalidUtf8 the bytes
// are not returned; use AppendEncoded when they are needed regardless.
common::Result<std::string> Encode(const Message& m);

// How deep records may nest below the outermost one when they are read from outside, in the
// binary and in the plain JSON form: the outermost record stands at depth 0, and a record at a
// depth above this fails the read ("records nested too deep"). The schemas nest at most 6 deep.
inline constexpr int kMaxRecordDepth = 100;

// Decodes `bytes` on top of what *m holds. On failure *m holds what was read before the fault.
common::Error DecodeMerge(std::string_view bytes, Message* m);
// Resets *m, then decodes.
common::Error Decode(std::string_view bytes, Message* m);
// Decode for a record that itself stands `depth` records deep inside another (an Any's payload,
// decoded apart from the record that holds it): the nesting limit counts from the outermost one.
common::Error DecodeAtDepth(std::string_view bytes, Message* m, int depth);

// Merges `src` into *dst (both of one type; a different type or a null source changes nothing).
void Merge(const Message* src, Message* dst);

// Empties the unknown-field bytes of the record and every record it references.
void DiscardUnknown(Message* m);

// The wrapper list of a record with a oneof group: one new, empty wrapper of each alternative
// (`ConfigItem_Arr`, `ConfigItem_Str`, `ConfigItem_Int`), in the declaration order of the
// alternatives. Empty for a record without a group. Never fails; reads only the constant field
// tables of the record's type.
std::vector<std::unique_ptr<OneofAlt>> OneofWrappers(const Message& m);

// The one-line text form.
std::string TextForm(const Message& m);

// Plain JSON form: schema names as keys, zero values left out, integers as JSON numbers, byte
// strings as padded standard Base64, oneof groups always written (null or {"Alt": value}).
std::string ToPlainJson(const Message& m);
// Fills the members of *m whose keys occur in `json` (exact key first, else ignoring case);
// unknown keys are ignored, and a key given more than once counts once, at its first place, with
// its last value. A value of the wrong JSON type, or a record nested deeper than kMaxRecordDepth,
// is reported after the other members have been filled. Syntax errors fill nothing. Texts of any
// depth are read without recursing over their nesting.
common::Error FromPlainJson(std::string_view json, Message* m);

}  // namespace types

#endif  // FRAMEWORK_TYPES_RECORDS_MESSAGE_H_
