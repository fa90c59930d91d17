// Differential test against libprotobuf: dynamic messages over the descriptors our registry holds
// serve as an independent oracle for decoding and encoding, on generated and on mutated inputs.
//
// Known, intended divergences left out of the comparison: a oneof alternative read twice (ours
// replaces, libprotobuf merges a record alternative), a map entry field with the wrong wire type
// (ours skips it), invalid UTF-8 (ours stores it and reports ErrRecordInvalidUtf8; both fail), and
// the order of a held oneof alternative in the output (ours writes it after the plain fields).
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"
#include "framework/types/records/wire_internal.h"

namespace types {
namespace {

namespace pb = google::protobuf;

// Builds a libprotobuf descriptor pool from the compressed schema descriptors of every registered
// file, so that dynamic messages of the same types can decode and encode independently of the
// records runtime.
class Oracle {
 public:
  // The pool reads from db_ on demand, and db_ is declared before pool_, so the database exists
  // when the pool is given its address. Each registered descriptor is gunzipped, parsed and added
  // before any lookup.
  Oracle() : pool_(&db_) {
    testing::RegisterOnce();
    for (const RegisteredFile& f : RegisteredFiles()) {
      pb::FileDescriptorProto proto;
      EXPECT_TRUE(proto.ParseFromString(testing::Gunzip(f.descriptor_gz)));
      db_.Add(proto);
    }
  }
  // Looks the record up by its full schema name; gives nullptr when the pool has no such type.
  const pb::Message* Prototype(const MessageInfo& info) {
    const pb::Descriptor* d = pool_.FindMessageTypeByName(info.full_name);
    return d ? factory_.GetPrototype(d) : nullptr;
  }

 private:
  pb::SimpleDescriptorDatabase db_;
  pb::DescriptorPool pool_;
  pb::DynamicMessageFactory factory_;
};

// One oracle is shared by both tests and never destroyed, so the descriptor pool is built only
// once.
Oracle& TheOracle() {
  static Oracle* oracle = new Oracle();
  return *oracle;
}

void Fill(pb::Message* m, std::mt19937_64& rng, int depth);

// Gives 0 to 5 characters. Byte fields get arbitrary bytes, but text fields get only lowercase
// letters, so generated strings are always valid UTF-8 and never reach the invalid-UTF-8 path.
std::string RandomText(std::mt19937_64& rng, bool bytes) {
  std::string s(rng() % 6, 'a');
  for (char& c : s) c = bytes ? static_cast<char>(rng()) : static_cast<char>('a' + rng() % 26);
  return s;
}

// Sets a singular field, or appends one element to a repeated field, with a random value of the
// field's C++ type.
void SetOne(pb::Message* m, const pb::FieldDescriptor* f, std::mt19937_64& rng, int depth) {
  const pb::Reflection* r = m->GetReflection();
  bool rep = f->is_repeated();
  // Mixes zero, small positives, small negatives and full 64-bit values, so that short and long
  // varints and negative numbers all occur. For 32-bit fields the value is truncated by the cast.
  auto pick64 = [&]() -> int64_t {
    switch (rng() % 4) {
      case 0:
        return 0;
      case 1:
        return static_cast<int64_t>(rng() % 300);
      case 2:
        return -static_cast<int64_t>(rng() % 300);
      default:
        return static_cast<int64_t>(rng());
    }
  };
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_BOOL:
      rep ? r->AddBool(m, f, rng() & 1) : r->SetBool(m, f, rng() & 1);
      break;
    case pb::FieldDescriptor::CPPTYPE_INT32:
      rep ? r->AddInt32(m, f, static_cast<int32_t>(pick64()))
          : r->SetInt32(m, f, static_cast<int32_t>(pick64()));
      break;
    case pb::FieldDescriptor::CPPTYPE_INT64:
      rep ? r->AddInt64(m, f, pick64()) : r->SetInt64(m, f, pick64());
      break;
    case pb::FieldDescriptor::CPPTYPE_UINT32:
      rep ? r->AddUInt32(m, f, static_cast<uint32_t>(pick64()))
          : r->SetUInt32(m, f, static_cast<uint32_t>(pick64()));
      break;
    case pb::FieldDescriptor::CPPTYPE_UINT64:
      rep ? r->AddUInt64(m, f, static_cast<uint64_t>(pick64()))
          : r->SetUInt64(m, f, static_cast<uint64_t>(pick64()));
      break;
    case pb::FieldDescriptor::CPPTYPE_STRING: {
      std::string s = RandomText(rng, f->type() == pb::FieldDescriptor::TYPE_BYTES);
      rep ? r->AddString(m, f, s) : r->SetString(m, f, s);
      break;
    }
    // The submessage is created even when recursion stops, so depth 3 yields present but empty
    // records; this bounds recursive schemas.
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
      pb::Message* sub = rep ? r->AddMessage(m, f) : r->MutableMessage(m, f);
      if (depth < 3) Fill(sub, rng, depth + 1);
      break;
    }
    // Fields of any other C++ type are left unset.
    default:
      break;
  }
}

// Each field is skipped one time in three; a repeated field gets 0 to 2 elements. Setting a second
// oneof alternative replaces the first, as libprotobuf does.
void Fill(pb::Message* m, std::mt19937_64& rng, int depth) {
  const pb::Descriptor* d = m->GetDescriptor();
  for (int i = 0; i < d->field_count(); ++i) {
    const pb::FieldDescriptor* f = d->field(i);
    if (rng() % 3 == 0) continue;
    int n = f->is_repeated() ? static_cast<int>(rng() % 3) : 1;
    for (int k = 0; k < n; ++k) SetOne(m, f, rng, depth);
  }
}

// Anything nested more than 8 levels deep counts as a hit. This also ends the recursion for
// self-referencing types.
bool HasOneofOrMap(const pb::Descriptor* d, int depth = 0) {
  if (depth > 8) return true;
  if (d->real_oneof_decl_count() > 0) return true;
  for (int i = 0; i < d->field_count(); ++i) {
    const pb::FieldDescriptor* f = d->field(i);
    if (f->is_map()) return true;
    if (f->message_type() && HasOneofOrMap(f->message_type(), depth + 1)) return true;
  }
  return false;
}

TEST(Differential, GeneratedRecords) {
  Oracle& oracle = TheOracle();
  // The fixed seed makes each run generate the same inputs.
  std::mt19937_64 rng(1);
  int compared = 0;
  for (const RegisteredType* t : RegisteredTypes()) {
    if (!t->info) continue;
    const pb::Message* proto = oracle.Prototype(*t->info);
    ASSERT_NE(proto, nullptr) << t->full_name;
    // Only types with no oneof or map anywhere inside are compared byte for byte; all other types
    // are compared only by reparsing the output.
    bool exact = !HasOneofOrMap(proto->GetDescriptor());
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(t->full_name + " round " + std::to_string(round));
      std::unique_ptr<pb::Message> lib(proto->New());
      Fill(lib.get(), rng, 0);
      std::string in;
      {
        // The coded stream writes into `in` only as it is destroyed, so `in` is complete only
        // after this block. Deterministic output keeps the bytes independent of map iteration
        // order.
        pb::io::StringOutputStream stream(&in);
        pb::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        ASSERT_TRUE(lib->SerializeToCodedStream(&coded));
      }
      std::unique_ptr<Message> ours(t->info->make());
      ASSERT_TRUE(Decode(in, ours.get()).ok());
      auto out = Encode(*ours);
      ASSERT_TRUE(out.ok());
      // The size must match libprotobuf's length even when the byte order differs.
      EXPECT_EQ(Size(*ours), static_cast<int64_t>(in.size()));
      // The generated sizer and encoder agree byte for byte with the walk over the field tables.
      internal::SizeCheck check;
      int64_t by_table = internal::SizeRecordByTable(*ours, *t->info, &check);
      EXPECT_TRUE(check.structural.ok() && check.utf8.ok());
      ASSERT_EQ(by_table, static_cast<int64_t>(out->size()));
      std::string table_out(out->size(), '\0');
      auto* begin = reinterpret_cast<uint8_t*>(table_out.data());
      // The table encoder must return the end of exactly by_table bytes.
      EXPECT_EQ(internal::EncodeRecordByTable(*ours, *t->info, begin), begin + by_table);
      EXPECT_EQ(testing::Hex(table_out), testing::Hex(*out));
      if (exact) {
        EXPECT_EQ(testing::Hex(*out), testing::Hex(in));
      }
      // Our output, reparsed by libprotobuf, must equal the message that was generated.
      std::unique_ptr<pb::Message> back(proto->New());
      ASSERT_TRUE(back->ParseFromString(*out));
      EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*lib, *back));
      ++compared;
    }
  }
  // One comparison is made per round for each type that has tables, so 8 here matches the rounds
  // per type.
  EXPECT_EQ(compared, 279 * 8);
}

TEST(Differential, MutatedInputs) {
  Oracle& oracle = TheOracle();
  // Each type is fuzzed 30 times from a seeded random message.
  std::mt19937_64 rng(2);
  int both_ok = 0;
  for (const RegisteredType* t : RegisteredTypes()) {
    if (!t->info) continue;
    const pb::Message* proto = oracle.Prototype(*t->info);
    // Types that contain oneofs or maps are skipped, because both implementations may accept their
    // inputs yet disagree on the result.
    if (HasOneofOrMap(proto->GetDescriptor())) continue;
    for (int round = 0; round < 30; ++round) {
      std::unique_ptr<pb::Message> seed(proto->New());
      Fill(seed.get(), rng, 0);
      std::string in = seed->SerializeAsString();
      // Each edit overwrites a byte, inserts one, or truncates at pos. For example, a 10-byte
      // input with pos 4 is cut to 4 bytes. On an empty input only the insertion changes anything.
      int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        size_t pos = in.empty() ? 0 : rng() % in.size();
        switch (rng() % 3) {
          case 0:
            if (!in.empty()) in[pos] = static_cast<char>(rng());
            break;
          case 1:
            in.insert(in.begin() + static_cast<long>(pos), static_cast<char>(rng()));
            break;
          default:
            in.resize(pos);
        }
      }
      // The trace holds the mutated bytes, so a failure can be replayed.
      SCOPED_TRACE(t->full_name + " input " + testing::Hex(in));
      std::unique_ptr<pb::Message> lib(proto->New());
      bool lib_ok = lib->ParseFromString(in);
      std::unique_ptr<Message> ours(t->info->make());
      common::Error err = Decode(in, ours.get());
      // Both parsers must agree on whether the input is accepted at all.
      ASSERT_EQ(err.ok(), lib_ok) << err.Text();
      if (!lib_ok) continue;
      ++both_ok;
      // Re-encoding an accepted input must give bytes that libprotobuf reads back equal to its own
      // decode.
      std::string out = Encode(*ours).value();
      std::unique_ptr<pb::Message> back(proto->New());
      ASSERT_TRUE(back->ParseFromString(out));
      EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*lib, *back));
      EXPECT_EQ(Size(*ours), static_cast<int64_t>(out.size()));
    }
  }
  // Checks that enough mutated inputs were accepted by both parsers for the comparison to mean
  // something.
  EXPECT_GT(both_ok, 100);
}

}  // namespace
}  // namespace types
