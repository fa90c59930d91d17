// Merge, Reset and discard-unknown, driven by the field tables.
#include <memory>

#include "framework/types/records/wire_internal.h"

namespace types {
namespace {

using internal::AltAt;
using internal::At;

// A message alternative that dst already holds is merged into, creating dst's record if only the
// source has one. Any other alternative replaces dst's group with a fresh wrapper holding a deep
// copy, so dst never shares the source's record.
void MergeAlt(const FieldInfo& f, const OneofAlt* src, OneofStorage* dst) {
  if (f.kind == FieldKind::kMessage) {
    const Message* from = AltAt<MessagePtr>(src, f.alt_offset).get();
    if (dst->number() == f.number) {
      MessagePtr& into = AltAt<MessagePtr>(dst->get(), f.alt_offset);
      if (from && !into) into.reset(f.message_type->make());
      if (from) Merge(from, into.get());
      return;
    }
    OneofAlt* alt = f.new_alt();
    dst->reset(alt);
    if (from) {
      Message* copy = f.message_type->make();
      AltAt<MessagePtr>(alt, f.alt_offset).reset(copy);
      Merge(from, copy);
    }
    return;
  }
  // Scalars, texts and byte strings: the source's value, even when zero.
  dst->reset(src->Clone());
}

// Follows proto3 merge rules: singular scalars, texts and byte strings replace only when non-zero
// or non-empty, records merge recursively, lists append, and map keys overwrite.
void MergeRecord(const Message& src, Message* dst) {
  const MessageInfo& info = src.Info();
  for (uint16_t i = 0; i < info.field_count; ++i) {
    const FieldInfo& f = info.fields[i];
    switch (f.label) {
      case FieldLabel::kSingular:
        if (internal::IsScalarKind(f.kind)) {
          internal::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            T v = At<T>(&src, f.offset);
            if (v) At<T>(dst, f.offset) = v;
          });
        } else if (f.kind == FieldKind::kString) {
          const std::string& s = At<std::string>(&src, f.offset);
          if (!s.empty()) At<std::string>(dst, f.offset) = s;
        } else if (f.kind == FieldKind::kBytes) {
          const Bytes& b = At<Bytes>(&src, f.offset);
          // A byte string that is set but empty does not replace the destination.
          if (b && !b->empty()) At<Bytes>(dst, f.offset) = *b;
        } else if (const Message* sub = At<MessagePtr>(&src, f.offset).get()) {
          MessagePtr& into = At<MessagePtr>(dst, f.offset);
          if (!into) into.reset(f.message_type->make());
          MergeRecord(*sub, into.get());
        }
        break;
      case FieldLabel::kRepeated:
        if (internal::IsScalarKind(f.kind)) {
          internal::WithScalarType(f.kind, [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            for (T v : At<List<T>>(&src, f.offset)) At<List<T>>(dst, f.offset).push_back(v);
          });
        } else if (f.kind == FieldKind::kMessage) {
          const MessageList& from = At<MessageList>(&src, f.offset);
          MessageList& into = At<MessageList>(dst, f.offset);
          // Presence is copied only from a non-empty list, so an empty source list leaves dst's
          // list absent.
          if (!from.empty()) into.set_present(true);
          for (const MessagePtr& e : from.items()) into.items().push_back(e);  // deep copies
        } else {
          List<std::string>& into = At<List<std::string>>(dst, f.offset);
          for (const std::string& s : At<List<std::string>>(&src, f.offset)) into.push_back(s);
        }
        break;
      case FieldLabel::kMap: {
        BoolMap& into = At<BoolMap>(dst, f.offset);
        // Put overwrites an existing key, so source values win: merging {x:false} into {x:true}
        // gives x=false.
        for (const auto& [key, value] : At<BoolMap>(&src, f.offset)) into.Put(key, value);
        break;
      }
      case FieldLabel::kOneof: {
        const OneofAlt* alt = At<OneofStorage>(&src, f.offset).get();
        // Every alternative of a group shares one offset, so the loop reaches the group once per
        // alternative. Only the entry matching the held alternative merges, so the group is merged
        // once.
        if (alt && alt->AltNumber() == f.number) {
          MergeAlt(f, alt, &At<OneofStorage>(dst, f.offset));
        }
        break;
      }
    }
  }
  // The source's unknown bytes follow dst's own.
  dst->mutable_unknown_fields()->append(src.unknown_fields());
}

// Clears unknown bytes at this level, then recurses into every record this one holds: singular
// references, list elements and a held message alternative. Maps are skipped because their values
// are booleans.
void Discard(Message* m) {
  const MessageInfo& info = m->Info();
  m->mutable_unknown_fields()->clear();
  for (uint16_t i = 0; i < info.field_count; ++i) {
    const FieldInfo& f = info.fields[i];
    if (f.kind != FieldKind::kMessage || f.label == FieldLabel::kMap) continue;
    switch (f.label) {
      case FieldLabel::kSingular:
        if (Message* sub = At<MessagePtr>(m, f.offset).get()) Discard(sub);
        break;
      case FieldLabel::kRepeated:
        for (MessagePtr& e : At<MessageList>(m, f.offset).items()) {
          if (e) Discard(e.get());
        }
        break;
      case FieldLabel::kOneof: {
        OneofAlt* alt = At<OneofStorage>(m, f.offset).get();
        if (alt && alt->AltNumber() == f.number) {
          if (Message* sub = AltAt<MessagePtr>(alt, f.alt_offset).get()) Discard(sub);
        }
        break;
      }
      case FieldLabel::kMap:
        break;
    }
  }
}

}  // namespace

// Byte strings and references become unset, not just empty. Lists and maps are emptied and made
// absent, and the cached size is zeroed so no stale size is used.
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

void Merge(const Message* src, Message* dst) {
  // Types are compared by the address of their MessageInfo, so only records of the same generated
  // type merge.
  if (src == nullptr || dst == nullptr || &src->Info() != &dst->Info()) return;
  if (src == dst) {
    // Merging a record into itself: read from a copy, so that appending to a list never reads
    // the list being grown.
    std::unique_ptr<Message> copy(src->Info().copy(*src));
    // For example, a list [a] merged into itself becomes [a, a].
    MergeRecord(*copy, dst);
    return;
  }
  MergeRecord(*src, dst);
}

void DiscardUnknown(Message* m) {
  if (m != nullptr) Discard(m);
}

}  // namespace types
