// Registries: names and order, the map entry, making records by name, and the descriptors, which
// must decompress to exactly what protoc itself writes for each schema file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

namespace types {
namespace {

// Every test goes through RegisterOnce first, so registration and the recorded hook calls happen
// once per process, whatever order the tests run in.
const std::vector<std::string>& AfterFileCalls() { return testing::RegisterOnce(); }

// The bytes of the single FileDescriptorProto (field 1) of a FileDescriptorSet, read by hand.
std::string OnlyFileOfSet(const std::string& set) {
  size_t pos = 0;
  // 0x0a is the tag of field 1 with the length-delimited wire type: (1 << 3) | 2.
  EXPECT_EQ(static_cast<unsigned char>(set[pos++]), 0x0a);
  uint64_t len = 0;
  // The length is a varint: seven bits per byte, lowest group first, with the top bit marking that
  // more bytes follow. For example, "ac 02" gives 0x2c + (2 << 7) = 300.
  for (int shift = 0;; shift += 7) {
    unsigned char b = static_cast<unsigned char>(set[pos++]);
    len |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (b < 0x80) break;
  }
  // The one file must fill the rest of the set exactly, so a second file or trailing bytes fail
  // here.
  EXPECT_EQ(pos + len, set.size());
  return set.substr(pos, len);
}

TEST(Registry, FilesInNameOrderWithHookBetween) {
  const std::vector<std::string> kFiles = {
      "account.proto",         "blockchain.proto", "common.proto",    "db.proto",
      "executor.proto",        "p2p.proto",        "p2pnext.proto",   "pbft.proto",
      "push_tx_receipt.proto", "rpc.proto",        "statistic.proto", "transaction.proto",
      "wallet.proto"};
  // The hook ran once after each file, and the files were registered in the same order, sorted by
  // name.
  EXPECT_EQ(AfterFileCalls(), kFiles);
  std::vector<std::string> registered;
  for (const RegisteredFile& f : RegisteredFiles()) registered.emplace_back(f.name);
  EXPECT_EQ(registered, kFiles);
}

TEST(Registry, TypeNamesAndOrder) {
  AfterFileCalls();
  const auto& types = RegisteredTypes();
  // The count, the names and the entry's position all follow from the schema files: 279 records
  // plus the single ContractEntry.
  EXPECT_EQ(types.size(), 280u);  // 279 records and one map entry
  EXPECT_EQ(types.front()->full_name, "types.Account");
  std::vector<std::string> common_names;
  for (const RegisteredType* t : types) {
    // Map entries have null info and are skipped here, so only the records of common.proto are
    // collected, in their declaration order.
    if (t->info && std::string_view(t->info->file->name) == "common.proto") {
      common_names.push_back(t->full_name);
    }
  }
  const std::vector<std::string> kCommon = {
      "types.Reply",      "types.ReqString",  "types.ReplyString", "types.ReplyStrings",
      "types.ReqInt",     "types.Int64",      "types.ReqHash",     "types.ReplyHash",
      "types.ReqNil",     "types.ReqHashes",  "types.ReplyHashes", "types.KeyValue",
      "types.TxHash",     "types.TimeStatus", "types.ReqKey",      "types.ReqRandHash",
      "types.VersionInfo"};
  EXPECT_EQ(common_names, kCommon);
  // The map entry right after its parent.
  for (size_t i = 0; i + 1 < types.size(); ++i) {
    if (types[i]->full_name == "types.PushSubscribeReq") {
      EXPECT_EQ(types[i + 1]->full_name, "types.PushSubscribeReq.ContractEntry");
      EXPECT_EQ(types[i + 1]->info, nullptr);
      ASSERT_NE(types[i + 1]->map_field, nullptr);
      // map_field keeps the schema field name "contract", while the entry's type name is built
      // from the member name "Contract".
      EXPECT_STREQ(types[i + 1]->map_field->name, "contract");
    }
  }
  EXPECT_EQ(TypeName(TotalFee::kInfo), "types.TotalFee");
  EXPECT_EQ(FindType("types.Block")->info, &Block::kInfo);
  EXPECT_EQ(FindType("types.Nope"), nullptr);
}

TEST(Registry, NewRecordByName) {
  AfterFileCalls();
  auto made = NewRecord("types.LocalDBGet");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(&(*made)->Info(), &LocalDBGet::kInfo);
  // The map entry, an unknown name and the empty name all fail with the same code and the same
  // message text.
  for (const char* name : {"types.PushSubscribeReq.ContractEntry", "types.Missing", ""}) {
    SCOPED_TRACE(name);
    auto failed = NewRecord(name);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), ErrRecordUnknownType);
    EXPECT_NE(failed.error().Text().find("unknown message type"), std::string_view::npos);
  }
}

TEST(Registry, DescriptorOfRecords) {
  AfterFileCalls();
  struct Case {
    const Message& m;
    const char* file;
    int index;
  };
  // index is the record's position among its file's top-level messages, so its descriptor path has
  // that single element.
  const Case kCases[] = {{Reply(), "common.proto", 0},
                         {ReqNil(), "common.proto", 8},
                         {PushSubscribeReq(), "blockchain.proto", 46},
                         {TotalFee(), "statistic.proto", 0},
                         {StoreValuePool(), "db.proto", 16}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.m.Info().full_name);
    auto [gz, path] = c.m.Descriptor();
    EXPECT_EQ(path, std::vector<int>{c.index});
    auto registered = FindSchemaFile(c.file);
    ASSERT_TRUE(registered.has_value());
    // Equal data pointers show that the record hands out the registered bytes themselves, not a
    // copy.
    EXPECT_EQ(gz.data(), registered->data());
  }
}

TEST(Registry, DescriptorsMatchProtoc) {
  AfterFileCalls();
  for (const RegisteredFile& f : RegisteredFiles()) {
    SCOPED_TRACE(f.name);
    // Drops the six characters of ".proto", so "db.proto" reads db.desc under
    // TYPES_RECORDS_DESC_DIR.
    std::string base(f.name.substr(0, f.name.size() - 6));
    std::ifstream in(std::string(TYPES_RECORDS_DESC_DIR) + "/" + base + ".desc", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream ss;
    ss << in.rdbuf();
    // Each stored descriptor, once inflated, must match byte for byte the one file in protoc's
    // set.
    EXPECT_EQ(testing::Gunzip(f.descriptor_gz), OnlyFileOfSet(ss.str()));
  }
}

}  // namespace
}  // namespace types
