// Checks the generated records of the thirteen schema files through our record runtime: the
// binary and plain JSON forms of small records with odd names, gaps, out-of-order declarations,
// oneof groups and the map, the accessor names the records promise, descriptor positions, and the
// registered descriptors read back with libprotobuf and compared with what protoc gives.
//
// Records are filled from protocol-buffer text through libprotobuf (dynamic messages over the
// descriptor set protoc wrote), decoded into our record and written again by our runtime; the
// wanted bytes and texts are derived by hand from the wire and JSON rules.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/types/records/all_records.h"
#include "framework/types/records/message.h"
#include "framework/types/records/registry.h"

namespace {

namespace pb = google::protobuf;

// Registers every schema file once per process, with no hook. call_once keeps repeated SetUp calls
// from registering a second time, which would end the process on the first duplicate name.
void EnsureRegistered() {
  static std::once_flag once;
  std::call_once(once, [] { types::RegisterRecords(); });
}

// The descriptor set protoc wrote for the thirteen files, as an independent reference.
class Reference {
 public:
  // Loaded on first use and kept for the whole process, so every test reads the same descriptor
  // set and pool.
  static const Reference& Get() {
    static const Reference* ref = new Reference();
    return *ref;
  }
  // False when the set file did not open or parse, or when any of its files failed to build in the
  // pool.
  bool ok() const { return ok_; }
  // A linear search of the set by file name; nullptr when the name is absent.
  const pb::FileDescriptorProto* FileProto(std::string_view name) const {
    for (const pb::FileDescriptorProto& f : set_.file()) {
      if (f.name() == name) return &f;
    }
    return nullptr;
  }
  const pb::FileDescriptorSet& set() const { return set_; }
  const pb::DescriptorPool& pool() const { return pool_; }
  // A libprotobuf record of the named type filled from text format, or nullptr.
  std::unique_ptr<pb::Message> FromText(std::string_view type, std::string_view text) const {
    // Cases give type names without the package, so the "types." prefix is added here, as it is in
    // NewRecord below.
    const pb::Descriptor* d = pool_.FindMessageTypeByName("types." + std::string(type));
    if (d == nullptr) return nullptr;
    // The dynamic prototype comes from the pool built in the constructor, and New() gives an empty
    // message that the caller owns.
    std::unique_ptr<pb::Message> m(factory_.GetPrototype(d)->New());
    // Text that does not parse gives nullptr, so a mistake in a case fails the caller's null check
    // instead of testing an empty record.
    if (!pb::TextFormat::ParseFromString(std::string(text), m.get())) return nullptr;
    return m;
  }

 private:
  // Reads the descriptor set protoc wrote at TYPES_SCHEMA_SET_PATH and builds each file into the
  // pool, in the set's order.
  Reference() {
    std::ifstream in(TYPES_SCHEMA_SET_PATH, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // in.good() is false when the file did not open, so a missing path leaves ok_ false.
    ok_ = in.good() && set_.ParseFromString(bytes.str());
    // BuildFile needs a file's imports to be in the pool already, so the set must list them first.
    // Once ok_ is false, the && skips any further builds.
    for (const pb::FileDescriptorProto& f : set_.file()) ok_ = ok_ && pool_.BuildFile(f) != nullptr;
  }
  pb::FileDescriptorSet set_;
  pb::DescriptorPool pool_;
  // Declared after pool_, so the pool is constructed before the factory receives its address. It
  // is mutable because GetPrototype is non-const while FromText is const.
  mutable pb::DynamicMessageFactory factory_{&pool_};
  bool ok_ = false;
};

class SchemaRecordsTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp stops the test before its body runs, so no case is checked against a
  // missing reference.
  void SetUp() override {
    EnsureRegistered();
    ASSERT_TRUE(Reference::Get().ok()) << "cannot load " TYPES_SCHEMA_SET_PATH;
  }
};

// Writes lowercase digit pairs joined by single spaces with no trailing space, the format of every
// wanted string below; no bytes gives "".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Reads that format back: spaces are skipped and each two lowercase hex digits form one byte, so
// "ac 02" gives 0xac and then 0x02.
std::string Unhex(std::string_view hex) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (++nibbles == 2) {
      out += static_cast<char>(value);
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

// Returns our runtime's record by short type name, or nullptr both for an unknown name and for a
// map entry, which types::NewRecord refuses.
std::unique_ptr<types::Message> NewRecord(std::string_view type) {
  auto made = types::NewRecord("types." + std::string(type));
  if (!made.ok()) return nullptr;
  return std::move(made).value();
}

// Our record of `type` holding what the text gives, or nullptr.
std::unique_ptr<types::Message> FromText(std::string_view type, std::string_view text) {
  // Builds the reference message from text, then hands it over as libprotobuf's wire bytes. Our
  // Decode is thus checked against libprotobuf's encoder, and the wanted output is checked against
  // our Encode.
  std::unique_ptr<pb::Message> ref = Reference::Get().FromText(type, text);
  std::unique_ptr<types::Message> rec = NewRecord(type);
  if (ref == nullptr || rec == nullptr) return nullptr;
  // A true result from Decode counts as failure, here and in the tests below.
  if (types::Decode(ref->SerializeAsString(), rec.get())) return nullptr;
  return rec;
}

std::string EncodeHex(const types::Message& m) {
  auto bytes = types::Encode(m);
  // An encoding error is turned into text, so the failed comparison shows the error instead of a
  // plain mismatch.
  return bytes.ok() ? Hex(*bytes) : "error: " + std::string(bytes.error().Text());
}

struct TextCase {
  std::string_view type;
  std::string_view text;  // protocol-buffer text format
  std::string_view want;  // hex bytes, or the plain JSON text
};

// The wanted bytes follow the wire rules, where a tag is (field number << 3) | wire type. In the
// first case, "0a 01 6b" is field 1 with length 1 holding 'k', and "58 01" is field 11 (0x58 = 11
// << 3) with varint 1. Then "2a 02 18 05" is group field 5 holding field 3 = 5; it comes last even
// though 5 < 11.
TEST_F(SchemaRecordsTest, BinaryForm) {
  const TextCase kCases[] = {
      // A oneof group is written after the plain fields, whatever its numbers.
      {"ConfigItem", "key: 'k' int { value: 5 } Ty: 1", "0a 01 6b 58 01 2a 02 18 05"},
      {"ConfigItem", "str {}", "22 00"},
      {"ConfigItem", "key: 'k' addr: 'a'", "0a 01 6b 12 01 61"},
      {"InvData", "tx {} ty: 1", "18 01 0a 00"},
      {"InvData", "block { height: 1 } ty: 2", "18 02 12 02 28 01"},
      {"P2PRequest", "healthyHeight: 0", "30 00"},
      {"P2PRequest", "headers { id: 1 } healthyHeight: 300", "0a 02 18 01 30 ac 02"},
      {"P2PRequest", "", ""},
      {"P2PResponse", "error: 'x' reply {}", "12 01 78 42 00"},
      {"BroadCastData", "ping {}", "1a 00"},
      {"MessageUtil", "common {} getblocks {}", "0a 00 32 00"},
      {"Request", "newview { view: 2 }", "42 02 08 02"},
      {"Request", "client {}", "0a 00"},
      {"Request", "", ""},
      // Records hashed by the core types.
      {"Transaction", "signature {}", "1a 00"},
      {"Transaction", "", ""},
      {"Transaction", "groupCount: -1", "40 ff ff ff ff ff ff ff ff ff 01"},
      {"Transaction",
       "execer: 'c' payload: 'p' signature { ty: 1 } fee: 1 expire: 2 nonce: 3 to: 't' "
       "groupCount: 2 header: 'h' next: 'n' hashCache: 'x' fullHashCache: 'y'",
       "0a 01 63 12 01 70 1a 02 08 01 20 01 28 02 30 03 3a 01 74 40 02 4a 01 68 52 01 6e 5a 01 78 "
       "62 01 79"},
      {"Transactions", "txs {} txs { fee: 1 }", "0a 00 0a 02 20 01"},
      {"Signature", "ty: 2 pubkey: 'k' signature: 's'", "08 02 12 01 6b 1a 01 73"},
      {"Header", "version: 1 height: 2 txCount: 4 difficulty: 3 signature { ty: 1 }",
       "08 01 28 02 42 02 08 01 48 04 58 03"},
      {"Header", "difficulty: 4294967295", "58 ff ff ff ff 0f"},
      {"Header", "blockTime: -1", "30 ff ff ff ff ff ff ff ff ff 01"},
      {"Block", "height: 1 txs {} mainHeight: 5", "28 01 3a 00 68 05"},
      {"Block", "signature {} txs {} difficulty: 1 mainHash: 'm'", "3a 00 42 00 58 01 62 01 6d"},
      {"ExecTxList",
       "stateHash: '\\001' parentHash: '\\002' mainHash: '\\003' mainHeight: 4 blockTime: 5 "
       "height: 6 difficulty: 7 isMempool: true txs {}",
       "0a 01 01 12 00 18 05 20 06 28 07 30 01 3a 01 02 42 01 03 48 04"},
      {"TxHashList", "expire: [1, 300]", "1a 03 01 ac 02"},
      {"ReqParaTxByHeight", "items: [1, 2, 300] title: 'a'", "0a 04 01 02 ac 02 12 01 61"},
      {"P2PBlockTxReq", "txIndices: [1, 2, 300]", "12 04 01 02 ac 02"},
      {"P2PBlockTxReply", "txIndices: [-1]", "12 0a ff ff ff ff ff ff ff ff ff 01"},
      {"PushSubscribeReq", "contract { key: 'a' value: true }", "42 05 0a 01 61 10 01"},
      {"PushSubscribeReq", "contract { key: 'b' value: false }", "42 05 0a 01 62 10 00"},
      {"PushSubscribeReq", "contract { key: '' value: false }", "42 04 0a 00 10 00"},
      {"TxReceipts4SubscribePerBlk", "height: 7 addDelType: 1 seqNum: 9", "20 07 40 01 48 09"},
      {"ReqSignRawTx", "token: 'a' fee: 1 newToAddr: 'b'", "3a 01 61 40 01 52 01 62"},
      {"RequestNewView", "view: 1 summaries { sequence: 2 } replica: 4", "08 01 22 02 08 02 28 04"},
      {"RequestCommit", "view: 4294967295", "08 ff ff ff ff 0f"},
      {"P2PMessageHeaders", "id: 7 sign: '\\253'", "18 07 2a 01 ab"},
      {"PeerInfo", "ID: '\\001\\002' MultiAddr: ['\\003', '']", "0a 02 01 02 12 01 03 12 00"},
      {"WalletTxDetails", "txDetails {} txDetails {}", "0a 00 0a 00"},
      {"ReceiptAccountTransfer", "prev {}", "0a 00"},
      {"ReplyHashes", "hashes: '' hashes: 'a'", "0a 00 0a 01 61"},
      {"KeyValue", "key: '' value: 'v'", "12 01 76"},
      {"Signature", "ty: 0", ""},
      {"ArrayConfig", "value: ['a', '', 'b']", "1a 01 61 1a 00 1a 01 62"},
      {"ReceiptConfig", "current {}", "12 00"},
      {"WalletTxDetail", "tx {}", "0a 00"},
      {"P2PAddr", "addrlist: ['a', '']", "12 01 61 12 00"},
      {"MessageComm", "gossip: true", "20 01"},
      {"RequestCommit", "view: 1 sequence: 2 replica: 3", "08 01 10 02 18 03"},
      {"Peer", "mempoolSize: 1", "28 01"},
      {"P2PPeerInfo", "mempoolSize: 1", "20 01"},
  };
  // Two more worked values. 300 encodes as "ac 02": its low seven bits 0x2c plus the continuation
  // bit give 0xac, and 300 >> 7 = 2. A negative int32 or int64 such as groupCount -1 is
  // sign-extended to 64 bits and takes ten bytes. A selected alternative set to zero, like
  // healthyHeight: 0, is still written, while a plain field at zero, like ty: 0, is left out.
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " { " + std::string(c.text) + " }");
    std::unique_ptr<types::Message> rec = FromText(c.type, c.text);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(EncodeHex(*rec), c.want);
    // Size must agree with the number of bytes actually written.
    EXPECT_EQ(types::Size(*rec), static_cast<int64_t>(Unhex(c.want).size()));
    // The wanted bytes decode back to a record that writes them again.
    std::unique_ptr<types::Message> again = NewRecord(c.type);
    ASSERT_FALSE(types::Decode(Unhex(c.want), again.get()));
    EXPECT_EQ(EncodeHex(*again), c.want);
  }
}

// Decoding, then encoding again: unknown numbers and wrong wire types kept and written last,
// packed and unpacked lists mixed, map entries with missing or extra parts, the last oneof
// alternative winning.
TEST_F(SchemaRecordsTest, DecodeThenEncode) {
  struct Case {
    std::string_view type;
    std::string_view in;
    std::string_view out;
  };
  // Worked example for the first case. In the Header input, the tags 28, 42 and 58 are fields 5, 8
  // and 11, which Header knows. The tags 3a, 62 and 68 are fields 7, 12 and 13, which it does not
  // know. The output writes the known fields in number order, then the unknown ones in the order
  // they were read.
  const Case kCases[] = {
      // A block read as a header: txs (7), mainHash (12) and mainHeight (13) are unknown there.
      {"Header", "28 01 3a 00 42 00 58 03 62 01 6d 68 05",
       "28 01 42 00 58 03 3a 00 62 01 6d 68 05"},
      // A receipt read as receipt data: KV (2) is unknown there.
      {"ReceiptData", "08 01 12 02 0a 00 1a 00", "08 01 1a 00 12 02 0a 00"},
      {"LocalDBSet", "0a 01 61 12 00 28 07", "12 00 28 07 0a 01 61"},
      {"LocalDBGet", "22 00 12 01 61 1a 00", "12 01 61 22 00 1a 00"},
      {"TxReceipts4SubscribePerBlk", "18 05 20 07", "20 07 18 05"},
      {"ReqSignRawTx", "32 01 78", "32 01 78"},
      {"ReqSignRawTx", "4a 01 78 28 00", "4a 01 78"},
      {"P2PMessageHeaders", "20 01 18 07", "18 07 20 01"},
      {"P2PResponse", "22 00 12 01 78", "12 01 78 22 00"},
      {"RequestNewView", "1a 00 08 01", "08 01 1a 00"},
      {"ConfigItem", "3a 01 78 0a 01 6b", "0a 01 6b 3a 01 78"},
      {"ReqNil", "08 01 12 00", "08 01 12 00"},
      // A known number with another wire type stays unknown (height 5 as fixed32).
      {"Header", "2d 01 00 00 00 08 01", "08 01 2d 01 00 00 00"},
      // Packed and unpacked elements, mixed, keep the order read.
      {"ReqParaTxByHeight", "08 01 0a 02 02 03 08 04 12 01 61", "0a 04 01 02 03 04 12 01 61"},
      {"P2PBlockTxReq", "10 01 10 02 10 ac 02", "12 04 01 02 ac 02"},
      {"TxHashList", "18 05 1a 01 06", "1a 02 05 06"},
      // Map entries: a missing value reads false, a missing key empty, extra fields are
      // skipped, the last entry of a key wins.
      {"PushSubscribeReq", "42 03 0a 01 61", "42 05 0a 01 61 10 00"},
      {"PushSubscribeReq", "42 02 10 01", "42 04 0a 00 10 01"},
      {"PushSubscribeReq", "42 07 0a 01 61 18 05 10 01", "42 05 0a 01 61 10 01"},
      {"PushSubscribeReq", "42 05 0a 01 61 10 01 42 05 0a 01 61 10 00", "42 05 0a 01 61 10 00"},
      // The last alternative read wins, replacing rather than merging.
      {"ConfigItem", "1a 00 2a 02 18 05", "2a 02 18 05"},
      {"InvData", "12 00 0a 00", "0a 00"},
      {"Request", "42 02 08 02 42 02 28 01", "42 02 28 01"},
      {"P2PRequest", "30 05 2a 00", "2a 00"},
      // Two occurrences of a singular message field merge.
      {"Transaction", "1a 02 08 01 1a 03 12 01 6b", "1a 05 08 01 12 01 6b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::string(c.in));
    std::unique_ptr<types::Message> rec = NewRecord(c.type);
    ASSERT_NE(rec, nullptr);
    // Every input here must decode; only the order and content written back differ from what was
    // read.
    ASSERT_FALSE(types::Decode(Unhex(c.in), rec.get()));
    EXPECT_EQ(EncodeHex(*rec), c.out);
  }
}

// The expectations show the plain JSON rules. Keys are schema field names. A selected group
// appears as {"Group":{"Alternative":...}} and as null when unset. Bytes are base64, so "k" gives
// "aw==". A false bool is left out. 64-bit numbers stay unquoted even past 2^53. Map keys are
// sorted, so "a" comes before "b" although "b" was given first.
TEST_F(SchemaRecordsTest, PlainJson) {
  const TextCase kCases[] = {
      {"InvData", "tx {} ty: 1", R"({"Value":{"Tx":{}},"ty":1})"},
      {"InvData", "", R"({"Value":null})"},
      {"P2PRequest", "healthyHeight: 0", R"({"Request":{"HealthyHeight":0}})"},
      {"P2PRequest", "", R"({"Request":null})"},
      {"Request", "newview { view: 2 }", R"({"Value":{"Newview":{"view":2}}})"},
      {"ConfigItem", "key: 'k' int { value: 5 } Ty: 1",
       R"({"key":"k","Value":{"Int":{"value":5}},"Ty":1})"},
      {"MessageUtil", "common {} getblocks {}", R"({"common":{},"Value":{"Getblocks":{}}})"},
      {"BroadCastData", "version { p2pversion: 1 }", R"({"Value":{"Version":{"p2pversion":1}}})"},
      {"Header", "version: 1 height: 2 txCount: 4 difficulty: 3 signature { ty: 1 }",
       R"({"version":1,"height":2,"txCount":4,"difficulty":3,"signature":{"ty":1}})"},
      {"ExecTxList",
       "stateHash: '\\001' parentHash: '\\002' mainHash: '\\003' mainHeight: 4 blockTime: 5 "
       "height: 6 difficulty: 7 isMempool: true txs {}",
       R"({"stateHash":"AQ==","parentHash":"Ag==","mainHash":"Aw==","mainHeight":4,)"
       R"("blockTime":5,"height":6,"difficulty":7,"isMempool":true,"txs":[{}]})"},
      {"TxResult", "height: 1 index: 2 tx {} receiptdate {} blocktime: 3 actionName: 'a'",
       R"({"height":1,"index":2,"tx":{},"receiptdate":{},"blocktime":3,"actionName":"a"})"},
      {"AddrOverview", "reciver: 1 balance: 2 txCount: 3",
       R"({"reciver":1,"balance":2,"txCount":3})"},
      {"ReqBalance", "asset_exec: 'a' asset_symbol: 'b'",
       R"({"asset_exec":"a","asset_symbol":"b"})"},
      {"AllExecBalance", "ExecAccount {} ExecAccount { execer: 'e' }",
       R"({"ExecAccount":[{},{"execer":"e"}]})"},
      {"BlockDetail", "KV { key: 'k' }", R"({"KV":[{"key":"aw=="}]})"},
      {"IsCaughtUp", "Iscaughtup: false", "{}"},
      {"IsCaughtUp", "Iscaughtup: true", R"({"Iscaughtup":true})"},
      {"BlockSequence", "Hash: '\\001' Type: 2", R"({"Hash":"AQ==","Type":2})"},
      {"PushSubscribeReq",
       "URL: 'u' contract { key: 'b' value: false } contract { key: 'a' value: true }",
       R"({"URL":"u","contract":{"a":true,"b":false}})"},
      {"PushSubscribeReq", "name: 'n'", R"({"name":"n"})"},
      {"VersionInfo", "title: 't' app: 'a' corvane: 'c' localDb: 'l'",
       R"({"title":"t","app":"a","corvane":"c","localDb":"l"})"},
      {"HistoryCertStore", "curHeigth: 10", R"({"curHeigth":10})"},
      {"WalletStatus", "isHasSeed: true", R"({"isHasSeed":true})"},
      {"WalletTxDetail", "blocktime: 1 fromaddr: 'a' txhash: '\\001'",
       R"({"blocktime":1,"fromaddr":"a","txhash":"AQ=="})"},
      {"ReqTokenPreCreate", "creator_addr: 'a'", R"({"creator_addr":"a"})"},
      {"PeerInfo", "ID: '\\001\\002' MultiAddr: '\\003'", R"({"ID":"AQI=","MultiAddr":["Aw=="]})"},
      {"Versions", "p2pversion: 1", R"({"p2pversion":1})"},
      {"P2PRoute", "TTL: 3", R"({"TTL":3})"},
      {"P2PGetPeerReq", "p2pType: 'x'", R"({"p2pType":"x"})"},
      {"NodeNetInfo", "externaladdr: 'e' localaddr: 'l'",
       R"({"externaladdr":"e","localaddr":"l"})"},
      {"MessagePeersReply", "common {} peersReply {}", R"({"common":{},"peersReply":{}})"},
      {"TxReceipts4SubscribePerBlk", "tx {} receiptData {}", R"({"tx":[{}],"receiptData":[{}]})"},
      {"Int32", "data: -1", R"({"data":-1})"},
      {"Int64", "data: -2", R"({"data":-2})"},
      {"KeyValue", "value: 'v'", R"({"value":"dg=="})"},
      {"TotalFee", "fee: 9007199254740993", R"({"fee":9007199254740993})"},
  };
  // Each case goes from text to libprotobuf, then to wire bytes, then into our record, and finally
  // out as plain JSON.
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " { " + std::string(c.text) + " }");
    std::unique_ptr<types::Message> rec = FromText(c.type, c.text);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(types::ToPlainJson(*rec), c.want);
  }
}

// Reading plain JSON: schema names as keys, matched exactly or else ignoring case; a group takes
// only null, and a wrong value is reported after the other members are filled.
TEST_F(SchemaRecordsTest, PlainJsonReading) {
  struct Case {
    std::string_view type;
    std::string_view json;
    std::string_view want_hex;  // the record's encoding after reading
    bool ok;
  };
  // want_hex is checked even when reading fails. The TotalFee case rejects the quoted fee but
  // still fills txCount, encoded "10 02". The InvData case with a group object keeps only ty, "18
  // 01". Lowercase and uppercase keys reach the fields by the case-insensitive match.
  const Case kCases[] = {
      {"IsCaughtUp", R"({"iscaughtup":true})", "08 01", true},
      {"PushSubscribeReq", R"({"url":"u","contract":{"a":false}})", "12 01 75 42 05 0a 01 61 10 00",
       true},
      {"ReqBalance", R"({"asset_exec":"a","ASSET_SYMBOL":"b"})", "22 01 61 2a 01 62", true},
      // The proto3 JSON name is not a plain JSON key.
      {"ReqBalance", R"({"assetExec":"a"})", "", true},
      {"BlockDetail", R"({"kv":[{"key":"aw=="}]})", "1a 03 0a 01 6b", true},
      {"Versions", R"({"P2PVERSION":1})", "08 01", true},
      {"InvData", R"({"Value":null,"ty":1})", "18 01", true},
      {"InvData", R"({"Value":{"Tx":{}},"ty":1})", "18 01", false},
      {"TotalFee", R"({"fee":"1","txCount":2})", "10 02", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::string(c.json));
    std::unique_ptr<types::Message> rec = NewRecord(c.type);
    ASSERT_NE(rec, nullptr);
    // The returned error carries ok() and Text(), and the text is printed when ok() differs from
    // the expected result.
    const common::Error err = types::FromPlainJson(c.json, rec.get());
    EXPECT_EQ(err.ok(), c.ok) << err.Text();
    EXPECT_EQ(EncodeHex(*rec), c.want_hex);
  }
}

// The accessor names the records promise, and what the group accessors tell apart.
TEST_F(SchemaRecordsTest, NamedAccessors) {
  // Only the selected alternative holds data; the getters of the other alternatives return empty
  // defaults rather than failing.
  types::ConfigItem item;
  item.SetKey("k");
  item.MutableInt()->SetValue(5);
  item.SetTy(1);
  EXPECT_EQ(item.GetValueCase(), types::ConfigItem::kValueInt);
  EXPECT_EQ(item.GetInt().GetValue(), 5);
  EXPECT_EQ(item.GetArr().GetValue().size(), 0u);
  EXPECT_EQ(item.GetStr().GetValue(), "");
  // These are the same bytes as the first BinaryForm case, so filling through accessors and
  // filling through text agree.
  EXPECT_EQ(EncodeHex(item), "0a 01 6b 58 01 2a 02 18 05");

  // zero selects its alternative with the value 0, and empty selects nothing. Their values read
  // the same, so only the case and GetRequest tell them apart.
  types::P2PRequest zero, empty;
  zero.SetHealthyHeight(0);
  EXPECT_EQ(zero.GetHealthyHeight(), 0);
  EXPECT_EQ(empty.GetHealthyHeight(), 0);
  EXPECT_EQ(zero.GetRequestCase(), types::P2PRequest::kRequestHealthyHeight);
  EXPECT_EQ(empty.GetRequestCase(), types::P2PRequest::kRequestNotSet);
  EXPECT_EQ(empty.GetRequest(), nullptr);
  EXPECT_NE(zero.GetRequest(), nullptr);

  types::BroadCastData data;
  data.MutableTx()->MutableRoute()->SetTTL(3);
  EXPECT_EQ(data.GetValueCase(), types::BroadCastData::kValueTx);
  EXPECT_EQ(data.GetTx().GetRoute().GetTTL(), 3);
  EXPECT_FALSE(data.GetBlock().HasBlock());
  // Taking another alternative replaces the first.
  data.MutablePing()->SetNonce(1);
  EXPECT_EQ(data.GetValueCase(), types::BroadCastData::kValuePing);
  EXPECT_EQ(data.GetTx().GetRoute().GetTTL(), 0);

  // These setters and getters use the names generated from the schema's spellings as they stand,
  // such as P2Pversion, Reciver, CurHeigth and Corvane.
  types::Versions versions;
  versions.SetP2Pversion(1);
  types::P2PGetPeerReq peer_req;
  peer_req.SetP2PType("t");
  types::PushSubscribeReq push;
  push.SetURL("u");
  push.PutContract("a", false);
  types::AllExecBalance all;
  all.AddExecAccount()->SetExecer("e");
  types::ReqBalance balance;
  balance.SetAssetExec("x");
  balance.SetAssetSymbol("y");
  types::TxResult result;
  result.MutableReceiptdate()->SetTy(2);
  types::AddrOverview overview;
  overview.SetReciver(4);
  types::HistoryCertStore certs;
  certs.SetCurHeigth(10);
  types::IsCaughtUp caught;
  caught.SetIscaughtup(true);
  types::MessagePeersReply peers_reply;
  peers_reply.MutableCommon()->SetGossip(true);
  peers_reply.MutablePeersReply();
  types::MessageGetBlocksResp blocks_resp;
  blocks_resp.MutableMessageData();
  blocks_resp.MutableMessage()->AddItems();
  types::LightBlock light;
  light.AddSTxHashes("h");
  types::VersionInfo version_info;
  version_info.SetCorvane("c");
  types::Request request;
  request.MutableNewview()->SetView(2);

  EXPECT_EQ(versions.GetP2Pversion(), 1);
  EXPECT_EQ(peer_req.GetP2PType(), "t");
  EXPECT_EQ(push.GetURL(), "u");
  EXPECT_EQ(push.GetContract().size(), 1u);
  types::PushSubscribeReq no_pairs;
  // MutableContract on an empty map makes HasContract true, yet the empty map still writes nothing
  // in either form.
  no_pairs.MutableContract();
  EXPECT_TRUE(no_pairs.HasContract());
  EXPECT_EQ(types::ToPlainJson(no_pairs), "{}");
  EXPECT_EQ(EncodeHex(no_pairs), "");
  EXPECT_EQ(all.GetExecAccount().size(), 1u);
  EXPECT_EQ(balance.GetAssetExec(), "x");
  EXPECT_EQ(balance.GetAssetSymbol(), "y");
  EXPECT_EQ(result.GetReceiptdate().GetTy(), 2);
  EXPECT_EQ(overview.GetReciver(), 4);
  EXPECT_EQ(certs.GetCurHeigth(), 10);
  EXPECT_TRUE(caught.GetIscaughtup());
  EXPECT_TRUE(peers_reply.GetCommon().GetGossip());
  EXPECT_TRUE(peers_reply.HasPeersReply());
  EXPECT_EQ(blocks_resp.GetMessage().GetItems().size(), 1u);
  EXPECT_TRUE(blocks_resp.HasMessageData());
  EXPECT_EQ(light.GetSTxHashes().size(), 1u);
  EXPECT_EQ(version_info.GetCorvane(), "c");
  EXPECT_EQ(request.GetValueCase(), types::Request::kValueNewview);
  EXPECT_EQ(request.GetNewview().GetView(), 2u);
  // Client is not the selected alternative, so its getter gives an empty timestamp.
  EXPECT_EQ(request.GetClient().GetTimestamp(), "");
  EXPECT_EQ(EncodeHex(request), "42 02 08 02");
}

// The wrapper list of each record with a group: one empty wrapper per alternative, in
// declaration order; none for a record without a group.
TEST_F(SchemaRecordsTest, OneofWrapperLists) {
  // numbers are the alternatives' field numbers as AltNumber reports them. ConfigItem's 3, 4 and 5
  // match the tags 1a, 22 and 2a in the binary cases.
  struct Case {
    std::string_view type;
    std::vector<uint32_t> numbers;
  };
  const Case kCases[] = {
      {"ConfigItem", {3, 4, 5}},
      {"P2PQueryData", {1, 2}},
      {"BroadCastData", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"InvData", {1, 2}},
      {"MessageUtil", {2, 3, 4, 5, 6, 7}},
      {"P2PRequest", {2, 3, 4, 5, 6}},
      {"P2PResponse", {5, 6, 7, 8, 9}},
      {"Request", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Header", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<types::Message> rec = NewRecord(c.type);
    ASSERT_NE(rec, nullptr);
    std::vector<uint32_t> numbers;
    // A record without a group, such as Header, gives an empty list.
    for (const auto& w : types::OneofWrappers(*rec)) numbers.push_back(w->AltNumber());
    EXPECT_EQ(numbers, c.numbers);
  }
  const std::vector<std::unique_ptr<types::OneofAlt>> config =
      types::OneofWrappers(types::ConfigItem());
  ASSERT_EQ(config.size(), 3u);
  // dynamic_cast checks the concrete wrapper type at each position, in declaration order.
  EXPECT_NE(dynamic_cast<const types::ConfigItem_Arr*>(config[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const types::ConfigItem_Str*>(config[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<const types::ConfigItem_Int*>(config[2].get()), nullptr);
  const std::vector<std::unique_ptr<types::OneofAlt>> request =
      types::OneofWrappers(types::P2PRequest());
  ASSERT_EQ(request.size(), 5u);
  // Index 4 is the fifth alternative, number 6 (healthyHeight), whose tag 30 appears in the binary
  // cases; a new wrapper holds 0.
  const auto* height = dynamic_cast<const types::P2PRequest_HealthyHeight*>(request[4].get());
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(height->HealthyHeight, 0);
  const auto* newview =
      dynamic_cast<const types::Request_Newview*>(types::OneofWrappers(types::Request())[7].get());
  ASSERT_NE(newview, nullptr);
}

// Each record's Descriptor gives its file's registered bytes, with the same pointer and size. Its
// path has one element: the record's position among that file's top-level messages, counted from
// 0.
TEST_F(SchemaRecordsTest, DescriptorPositions) {
  struct Case {
    std::string_view type;
    std::string_view file;
    int index;
  };
  const Case kCases[] = {
      {"Account", "account.proto", 0},
      {"ReqAllExecBalance", "account.proto", 9},
      {"Header", "blockchain.proto", 0},
      {"ParaChainBlockDetail", "blockchain.proto", 24},
      {"PushSubscribeReq", "blockchain.proto", 46},
      {"ReplySubscribePush", "blockchain.proto", 49},
      {"Reply", "common.proto", 0},
      {"ReqNil", "common.proto", 8},
      {"VersionInfo", "common.proto", 16},
      {"StoreValuePool", "db.proto", 16},
      {"ConfigItem", "executor.proto", 7},
      {"HistoryCertStore", "executor.proto", 11},
      {"P2PGetPeerInfo", "p2p.proto", 0},
      {"InvData", "p2p.proto", 28},
      {"PeersInfo", "p2p.proto", 36},
      {"P2PRequest", "p2pnext.proto", 25},
      {"ProtocolInfo", "p2pnext.proto", 39},
      {"Request", "pbft.proto", 6},
      {"ClientReply", "pbft.proto", 15},
      {"TxReceipts4Subscribe", "push_tx_receipt.proto", 1},
      {"ReplyGetExecBalance", "statistic.proto", 7},
      {"Transaction", "transaction.proto", 11},
      {"TxProof", "transaction.proto", 38},
      {"ReqPrivkeysFile", "wallet.proto", 30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<types::Message> rec = NewRecord(c.type);
    ASSERT_NE(rec, nullptr);
    auto [gz, path] = rec->Descriptor();
    EXPECT_EQ(path, std::vector<int>{c.index});
    std::optional<std::string_view> registered = types::FindSchemaFile(c.file);
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(gz.data(), registered->data());
    EXPECT_EQ(gz.size(), registered->size());
  }
}

// Registration order: file by file in the order of the names, each file's records in declaration
// order with the map entry right after its parent, as the reference descriptor set lists them.
TEST_F(SchemaRecordsTest, RegistrationOrder) {
  // The wanted lists come from the reference set: file names sorted, then each file's top-level
  // messages in order, each one followed by its nested types.
  std::vector<std::string> files, want_files;
  for (const types::RegisteredFile& f : types::RegisteredFiles()) files.emplace_back(f.name);
  std::vector<std::string> names, want_names;
  for (const types::RegisteredType* t : types::RegisteredTypes()) names.push_back(t->full_name);
  for (const pb::FileDescriptorProto& f : Reference::Get().set().file()) {
    want_files.push_back(f.name());
  }
  std::sort(want_files.begin(), want_files.end());
  for (const std::string& file : want_files) {
    for (const pb::DescriptorProto& m : Reference::Get().FileProto(file)->message_type()) {
      want_names.push_back("types." + m.name());
      // Only map entries are registered as nested types, so this matches only while every nested
      // type in the set is a map entry. The 280 names are 279 records plus ContractEntry.
      for (const pb::DescriptorProto& n : m.nested_type()) {
        want_names.push_back("types." + m.name() + "." + n.name());
      }
    }
  }
  EXPECT_EQ(files, want_files);
  EXPECT_EQ(names, want_names);
  EXPECT_EQ(names.size(), 280u);

  const types::RegisteredType* entry = types::FindType("types.PushSubscribeReq.ContractEntry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->info, nullptr);
  // The entry is registered under its name but has no record to make.
  auto made = types::NewRecord("types.PushSubscribeReq.ContractEntry");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), types::ErrRecordUnknownType);
}

std::string Gunzip(std::string_view gz) {
  z_stream z{};
  // 16 + MAX_WBITS makes zlib read a gzip header and trailer with the largest window. The function
  // returns "" when the stream cannot be opened or does not reach its end.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  // Each pass inflates up to 16384 bytes and appends what it produced. Z_STREAM_END ends the loop
  // with the whole output, and any other code ends it with "".
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "";
}

// The registered descriptors hold what protoc gives for each file; the two services read back
// from them with their method order, streaming flags and empty option blocks.
TEST_F(SchemaRecordsTest, RegisteredDescriptors) {
  // Every file of the reference set must be registered, and its inflated descriptor must parse and
  // equal protoc's, compared field by field.
  for (const pb::FileDescriptorProto& want : Reference::Get().set().file()) {
    SCOPED_TRACE(want.name());
    std::optional<std::string_view> gz = types::FindSchemaFile(want.name());
    ASSERT_TRUE(gz.has_value());
    pb::FileDescriptorProto got;
    ASSERT_TRUE(got.ParseFromString(Gunzip(*gz)));
    EXPECT_TRUE(pb::util::MessageDifferencer::Equals(got, want));
  }
  struct Service {
    std::string_view file;
    std::string_view name;
    int methods;
    std::vector<std::string_view> spot;  // "index name" of a few methods
  };
  const Service kServices[] = {
      {"p2p.proto", "p2pgservice", 17, {"0 BroadCastTx", "10 GetData", "16 CollectInPeers2"}},
      {"rpc.proto", "corvane", 60, {"0 GetBlocks", "16 SetLabl", "59 GetHeaders"}},
  };
  for (const Service& s : kServices) {
    SCOPED_TRACE(s.name);
    pb::FileDescriptorProto got;
    ASSERT_TRUE(got.ParseFromString(Gunzip(*types::FindSchemaFile(s.file))));
    ASSERT_EQ(got.service_size(), 1);
    const pb::ServiceDescriptorProto& svc = got.service(0);
    EXPECT_EQ(svc.name(), s.name);
    ASSERT_EQ(svc.method_size(), s.methods);
    // Each spot is split at its first space, so "16 SetLabl" checks that method 16 is named
    // SetLabl.
    for (std::string_view spot : s.spot) {
      const size_t space = spot.find(' ');
      const int i = std::stoi(std::string(spot.substr(0, space)));
      EXPECT_EQ(svc.method(i).name(), spot.substr(space + 1));
    }
    std::vector<std::string> streamed;
    for (const pb::MethodDescriptorProto& m : svc.method()) {
      // Every method carries an options block that is present but empty, so has_options is true
      // while its encoded size is 0.
      EXPECT_TRUE(m.has_options()) << m.name();
      EXPECT_EQ(m.options().ByteSizeLong(), 0u) << m.name();
      // Streaming flags are collected in method order as "name request" for client streaming and
      // "name reply" for server streaming.
      if (m.client_streaming()) streamed.push_back(m.name() + " request");
      if (m.server_streaming()) streamed.push_back(m.name() + " reply");
    }
    if (s.name == "p2pgservice") {
      EXPECT_EQ(streamed, (std::vector<std::string>{"GetData reply", "ServerStreamRead request",
                                                    "ServerStreamSend reply"}));
    } else {
      // The rpc file declares no streaming method and no messages of its own, and it imports seven
      // files.
      EXPECT_TRUE(streamed.empty());
      EXPECT_EQ(got.message_type_size(), 0);
      EXPECT_EQ(got.dependency_size(), 7);
    }
  }
}

}  // namespace
