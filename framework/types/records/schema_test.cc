// Checks the compiled schema set of the types package with libprotobuf alone, independently of our
// record runtime: file order, imports and options, message order (which is each record's
// descriptor position), field layouts of the records that are easy to get wrong, JSON names,
// packed lists, oneof groups, the one map entry, the two service declarations and the binary
// encodings of small records.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace pb = google::protobuf;

// The descriptor set protoc wrote for the thirteen files, imports included, read once.
class Schema {
 public:
  // The function-local static is built on the first call and is never deleted, so every test
  // shares one read of the descriptor set. References handed out stay valid until the process
  // exits. C++ runs that first initialisation only once, even when called from several threads.
  static const Schema& Get() {
    static const Schema* schema = new Schema();
    return *schema;
  }

  const pb::FileDescriptorSet& set() const { return set_; }
  const pb::DescriptorPool& pool() const { return pool_; }
  // False if the file could not be opened, the bytes did not parse as a FileDescriptorSet, or any
  // file failed to build into the pool. Tests check it in SetUp before touching anything else.
  bool ok() const { return ok_; }

  // Linear search over the files in set order by exact name, such as "common.proto". It returns a
  // pointer into set_, which lives as long as the singleton, or nullptr when no file has that
  // name. Callers read what protoc recorded as written, such as the order of imports and whether
  // an option block is present.
  const pb::FileDescriptorProto* FileProto(std::string_view name) const {
    for (const pb::FileDescriptorProto& f : set_.file()) {
      if (f.name() == name) return &f;
    }
    return nullptr;
  }

  // Prefixes the package, so Message("Reply") looks up "types.Reply". A nested type needs its
  // dotted path, such as "PushSubscribeReq.ContractEntry". The pool returns nullptr for an unknown
  // name, and the tests assert on that before using the result.
  const pb::Descriptor* Message(std::string_view name) const {
    return pool_.FindMessageTypeByName("types." + std::string(name));
  }

 private:
  // Loading happens entirely in the constructor, so a failure is recorded in ok_ rather than
  // thrown; SetUp then turns it into a failed assertion in each test.
  Schema() {
    // TYPES_SCHEMA_SET_PATH is a string-literal macro, as the concatenation in SetUp requires.
    // Binary mode keeps the serialized bytes untranslated.
    std::ifstream in(TYPES_SCHEMA_SET_PATH, std::ios::binary);
    std::stringstream bytes;
    // The copy reads through the file's buffer rather than through in itself, so in's flags
    // afterwards mainly say whether the file opened.
    bytes << in.rdbuf();
    // The && skips parsing when the file could not be opened. An empty file parses as an empty set
    // and passes here, but the file-count check later fails.
    ok_ = in.good() && set_.ParseFromString(bytes.str());
    // protoc lists the files of a set with --include_imports in dependency order.
    for (const pb::FileDescriptorProto& f : set_.file()) {
      // BuildFile links names against files already in the pool, so each dependency must be built
      // before the files that import it. Once one file fails, the && stops any later file from
      // being built.
      ok_ = ok_ && pool_.BuildFile(f) != nullptr;
    }
  }

  // The raw protos as protoc wrote them, used for checks on spelling: dependency order, option
  // presence, method type names with a leading dot.
  pb::FileDescriptorSet set_;
  // Linked descriptors built from set_. These carry what only linking gives: computed JSON names,
  // map detection, packing, index positions and resolved message types.
  pb::DescriptorPool pool_;
  bool ok_ = false;
};

// Every test derives from this fixture, so none of them runs its checks against a half-loaded
// pool.
class SchemaTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE ends the current test on failure, and the message names the path. Because loading
  // happens once, a bad file fails every test, but it is read only once.
  void SetUp() override { ASSERT_TRUE(Schema::Get().ok()) << "cannot load " TYPES_SCHEMA_SET_PATH; }
  const Schema& schema() const { return Schema::Get(); }
};

// Every message of every file, for the checks that look at all fields at once.
std::vector<const pb::Descriptor*> AllMessages(const Schema& s) {
  std::vector<const pb::Descriptor*> out;
  for (const pb::FileDescriptorProto& fp : s.set().file()) {
    const pb::FileDescriptor* f = s.pool().FindFileByName(fp.name());
    for (int i = 0; i < f->message_type_count(); ++i) out.push_back(f->message_type(i));
  }
  return out;
}

// Renders bytes as lowercase two-digit hex separated by single spaces, with no trailing space. For
// example, the bytes 0x30 0xac 0x02 become "30 ac 02". An empty input gives "", which is what the
// encoding cases expect when nothing is written. Iterating as unsigned char keeps bytes of 0x80
// and above from turning negative before the shift and mask.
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

// Per file, the test pins package, syntax, top-level message count, imports in declared order, and
// the absence of enums, extensions and public imports. It also pins which files hold a service and
// the exact file options.
TEST_F(SchemaTest, FilesImportsAndOptions) {
  struct Case {
    std::string_view file;
    // Number of top-level messages only; nested types are not counted here.
    int messages;
    // Compared as an ordered vector, so reordering the import lines in a file fails the test even
    // when the set of imports is unchanged.
    std::vector<std::string> imports;
  };
  const Case kCases[] = {
      {"account.proto", 10, {}},
      {"blockchain.proto", 50, {"transaction.proto", "common.proto"}},
      {"common.proto", 17, {}},
      {"db.proto", 17, {"common.proto"}},
      {"executor.proto", 12, {"transaction.proto"}},
      {"p2p.proto", 37, {"transaction.proto", "common.proto", "blockchain.proto"}},
      {"p2pnext.proto", 40, {"p2p.proto", "blockchain.proto", "common.proto"}},
      {"pbft.proto", 16, {"blockchain.proto"}},
      {"push_tx_receipt.proto", 2, {"transaction.proto"}},
      {"rpc.proto",
       0,
       {"common.proto", "transaction.proto", "blockchain.proto", "wallet.proto", "p2p.proto",
        "account.proto", "executor.proto"}},
      {"statistic.proto", 8, {}},
      {"transaction.proto", 39, {"common.proto"}},
      {"wallet.proto", 31, {"transaction.proto", "account.proto"}},
  };
  // Exactly thirteen files means the set pulls in no imports beyond these, for example no
  // well-known types. With thirteen distinctly named cases, every file is covered.
  ASSERT_EQ(schema().set().file_size(), 13);
  int total = 0;
  // A FileOptions holding only go_package. Comparing serialized bytes below fails on any extra or
  // different option, not just a changed go_package.
  pb::FileOptions want_options;
  want_options.set_go_package("framework/types");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const pb::FileDescriptorProto* f = schema().FileProto(c.file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->package(), "types");
    EXPECT_EQ(f->syntax(), "proto3");
    EXPECT_EQ(f->message_type_size(), c.messages);
    total += f->message_type_size();
    // dependency() is the import list from the raw proto, in source order.
    EXPECT_EQ(std::vector<std::string>(f->dependency().begin(), f->dependency().end()), c.imports);
    EXPECT_EQ(f->public_dependency_size(), 0);
    EXPECT_EQ(f->enum_type_size(), 0);
    EXPECT_EQ(f->extension_size(), 0);
    // Only p2p.proto and rpc.proto declare a service, one each; ExpectService checks their
    // contents.
    EXPECT_EQ(f->service_size(), c.file == "p2p.proto" || c.file == "rpc.proto" ? 1 : 0);
    // Exactly one file option, naming the package of the generated record code.
    EXPECT_EQ(f->options().SerializeAsString(), want_options.SerializeAsString());
  }
  // The case counts sum to 279: 10+50+17+17+12+37+40+16+2+0+8+39+31. WholeSetInvariants and
  // AllMessages rely on the same total.
  EXPECT_EQ(total, 279);
}

// Message order per file: the position of each name is its record's descriptor index.
TEST_F(SchemaTest, MessagesInDeclarationOrder) {
  // Keyed by file name; the map iterates alphabetically, which does not matter because each file
  // is checked on its own.
  const std::map<std::string, std::vector<std::string>> kFiles = {
      {"account.proto",
       {"Account", "ReceiptExecAccountTransfer", "ReceiptAccountTransfer", "ReceiptAccountMint",
        "ReceiptAccountBurn", "ReqBalance", "Accounts", "ExecAccount", "AllExecBalance",
        "ReqAllExecBalance"}},
      {"blockchain.proto",
       {"Header",
        "Block",
        "Blocks",
        "BlockSeq",
        "BlockSeqs",
        "BlockPid",
        "BlockDetails",
        "Headers",
        "HeadersPid",
        "BlockOverview",
        "BlockDetail",
        "Receipts",
        "ReceiptCheckTxList",
        "ChainStatus",
        "ReqBlocks",
        "MempoolSize",
        "ReplyBlockHeight",
        "BlockBody",
        "BlockReceipt",
        "IsCaughtUp",
        "IsNtpClockSync",
        "ChainExecutor",
        "BlockSequence",
        "BlockSequences",
        "ParaChainBlockDetail",
        "ParaTxDetails",
        "ParaTxDetail",
        "TxDetail",
        "ReqParaTxByTitle",
        "FileHeader",
        "EndBlock",
        "HeaderSeq",
        "HeaderSeqs",
        "HeightPara",
        "HeightParas",
        "ChildChain",
        "ReqHeightByTitle",
        "ReplyHeightByTitle",
        "BlockInfo",
        "ReqParaTxByHeight",
        "CmpBlock",
        "BlockBodys",
        "ChunkRecords",
        "ChunkInfoMsg",
        "ChunkInfo",
        "ReqChunkRecords",
        "PushSubscribeReq",
        "PushWithStatus",
        "PushSubscribes",
        "ReplySubscribePush"}},
      {"common.proto",
       {"Reply", "ReqString", "ReplyString", "ReplyStrings", "ReqInt", "Int64", "ReqHash",
        "ReplyHash", "ReqNil", "ReqHashes", "ReplyHashes", "KeyValue", "TxHash", "TimeStatus",
        "ReqKey", "ReqRandHash", "VersionInfo"}},
      {"db.proto",
       {"LeafNode", "InnerNode", "MAVLProof", "StoreNode", "LocalDBSet", "LocalDBList",
        "LocalDBGet", "LocalReplyValue", "StoreSet", "StoreDel", "StoreSetWithSync", "StoreGet",
        "StoreReplyValue", "StoreList", "StoreListReply", "PruneData", "StoreValuePool"}},
      {"executor.proto",
       {"Genesis", "ExecTxList", "Query", "CreateTxIn", "ArrayConfig", "StringConfig",
        "Int32Config", "ConfigItem", "ModifyConfig", "ReceiptConfig", "ReplyConfig",
        "HistoryCertStore"}},
      {"p2p.proto",
       {"P2PGetPeerInfo", "P2PPeerInfo",   "P2PVersion",      "P2PVerAck",        "P2PPing",
        "P2PPong",        "P2PGetAddr",    "P2PAddr",         "P2PAddrList",      "P2PExternalInfo",
        "P2PGetBlocks",   "P2PGetMempool", "P2PInv",          "Inventory",        "P2PGetData",
        "P2PRoute",       "P2PTx",         "P2PBlock",        "LightBlock",       "LightTx",
        "P2PTxReq",       "P2PBlockTxReq", "P2PBlockTxReply", "P2PQueryData",     "Versions",
        "BroadCastData",  "P2PGetHeaders", "P2PHeaders",      "InvData",          "InvDatas",
        "Peer",           "PeerList",      "P2PGetPeerReq",   "P2PGetNetInfoReq", "NodeNetInfo",
        "PeersReply",     "PeersInfo"}},
      {"p2pnext.proto",
       {"MessageComm",
        "MessageUtil",
        "MessagePeerInfoReq",
        "MessagePeerInfoResp",
        "MessageP2PVersionReq",
        "MessageP2PVersionResp",
        "MessagePingReq",
        "MessagePingResp",
        "MessageAddrReq",
        "MessageAddrResp",
        "MessageAddrList",
        "MessageExternalNetReq",
        "MessageExternalNetResp",
        "MessageGetBlocksReq",
        "MessageGetBlocksResp",
        "MessageGetMempoolReq",
        "MessageVersion",
        "MessageHeaderReq",
        "MessageHeaderResp",
        "MessageInvDataReq",
        "MessagePeerList",
        "MessageNetInfo",
        "MessagePeersReply",
        "MessageBroadCast",
        "P2PMessageHeaders",
        "P2PRequest",
        "ChunkInfoList",
        "P2PResponse",
        "PeerInfo",
        "SubTopic",
        "SubTopicReply",
        "PublishTopicMsg",
        "PublishTopicMsgReply",
        "TopicData",
        "FetchTopicList",
        "TopicList",
        "RemoveTopic",
        "RemoveTopicReply",
        "NetProtocolInfos",
        "ProtocolInfo"}},
      {"pbft.proto",
       {"Operation", "Checkpoint", "Entry", "ViewChange", "Summary", "Result", "Request",
        "RequestClient", "RequestPrePrepare", "RequestPrepare", "RequestCommit",
        "RequestCheckpoint", "RequestViewChange", "RequestAck", "RequestNewView", "ClientReply"}},
      {"push_tx_receipt.proto", {"TxReceipts4SubscribePerBlk", "TxReceipts4Subscribe"}},
      {"rpc.proto", {}},
      {"statistic.proto",
       {"TotalFee", "ReqGetTotalCoins", "ReplyGetTotalCoins", "IterateRangeByStateHash",
        "TotalAmount", "ReqGetExecBalance", "ExecBalanceItem", "ReplyGetExecBalance"}},
      {"transaction.proto",
       {"AssetsGenesis",
        "AssetsTransferToExec",
        "AssetsWithdraw",
        "AssetsTransfer",
        "Asset",
        "CreateTx",
        "ReWriteRawTx",
        "CreateTransactionGroup",
        "UnsignTx",
        "NoBalanceTxs",
        "NoBalanceTx",
        "Transaction",
        "Transactions",
        "RingSignature",
        "RingSignatureItem",
        "Signature",
        "AddrOverview",
        "ReqAddr",
        "HexTx",
        "ReplyTxInfo",
        "ReqTxList",
        "ReplyTxList",
        "ReqGetMempool",
        "ReqProperFee",
        "ReplyProperFee",
        "TxHashList",
        "ReplyTxInfos",
        "ReceiptLog",
        "Receipt",
        "ReceiptData",
        "TxResult",
        "TransactionDetail",
        "TransactionDetails",
        "ReqAddrs",
        "ReqDecodeRawTransaction",
        "UserWrite",
        "UpgradeMeta",
        "ReqTxHashList",
        "TxProof"}},
      {"wallet.proto",
       {"WalletTxDetail",
        "WalletTxDetails",
        "WalletAccountStore",
        "WalletPwHash",
        "WalletStatus",
        "WalletAccounts",
        "WalletAccount",
        "WalletUnLock",
        "GenSeedLang",
        "GetSeedByPw",
        "SaveSeedByPw",
        "ReplySeed",
        "ReqWalletSetPasswd",
        "ReqNewAccount",
        "ReqGetAccount",
        "ReqWalletTransactionList",
        "ReqWalletImportPrivkey",
        "ReqWalletSendToAddress",
        "ReqWalletSetFee",
        "ReqWalletSetLabel",
        "ReqWalletMergeBalance",
        "ReqTokenPreCreate",
        "ReqTokenFinishCreate",
        "ReqTokenRevokeCreate",
        "ReqModifyConfig",
        "ReqSignRawTx",
        "ReplySignRawTx",
        "ReportErrEvent",
        "Int32",
        "ReqAccountList",
        "ReqPrivkeysFile"}},
  };
  for (const auto& [file, names] : kFiles) {
    SCOPED_TRACE(file);
    const pb::FileDescriptorProto* f = schema().FileProto(file);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> got;
    // message_type() of the raw proto keeps source order, so position i in got is the descriptor
    // index of that record within its file.
    for (const pb::DescriptorProto& m : f->message_type()) got.push_back(m.name());
    EXPECT_EQ(got, names);
  }
  // Positions the records' descriptor accessors promise.
  EXPECT_EQ(schema().Message("Reply")->index(), 0);
  // ReqNil is the ninth name in common.proto's list above, hence index 8.
  EXPECT_EQ(schema().Message("ReqNil")->index(), 8);
  // PushSubscribeReq is the 47th entry of blockchain.proto's list, so its index is 46;
  // ContractMapEntry checks the same value.
  EXPECT_EQ(schema().Message("PushSubscribeReq")->index(), 46);
  // No fields means a ReqNil always encodes to zero bytes.
  EXPECT_EQ(schema().Message("ReqNil")->field_count(), 0);
}

// Declaration order with numbers, for the records declared out of number order and those whose
// numbers have gaps: the members and JSON forms follow this order, the wire form the numbers.
TEST_F(SchemaTest, FieldLayouts) {
  // Each case lists a message's fields in declaration order, with their numbers.
  struct Case {
    std::string_view message;
    std::vector<std::pair<std::string, int>> fields;
  };
  // For example, Header declares signature (8) after difficulty (11). It therefore sits last here,
  // yet on the wire it comes between blockTime (6) and txCount (9): the SmallRecordEncodings case
  // writes tag 42, which is 8<<3|2, before 48 for txCount.
  const Case kCases[] = {
      {"Header",
       {{"version", 1},
        {"parentHash", 2},
        {"txHash", 3},
        {"stateHash", 4},
        {"height", 5},
        {"blockTime", 6},
        {"txCount", 9},
        {"hash", 10},
        {"difficulty", 11},
        {"signature", 8}}},
      {"Block",
       {{"version", 1},
        {"parentHash", 2},
        {"txHash", 3},
        {"stateHash", 4},
        {"height", 5},
        {"blockTime", 6},
        {"difficulty", 11},
        {"mainHash", 12},
        {"mainHeight", 13},
        {"signature", 8},
        {"txs", 7}}},
      {"ExecTxList",
       {{"stateHash", 1},
        {"parentHash", 7},
        {"mainHash", 8},
        {"mainHeight", 9},
        {"blockTime", 3},
        {"height", 4},
        {"difficulty", 5},
        {"isMempool", 6},
        {"txs", 2}}},
      {"Transaction",
       {{"execer", 1},
        {"payload", 2},
        {"signature", 3},
        {"fee", 4},
        {"expire", 5},
        {"nonce", 6},
        {"to", 7},
        {"groupCount", 8},
        {"header", 9},
        {"next", 10},
        {"hashCache", 11},
        {"fullHashCache", 12}}},
      {"Signature", {{"ty", 1}, {"pubkey", 2}, {"signature", 3}}},
      {"AssetsGenesis", {{"amount", 2}, {"returnAddress", 3}}},
      {"ReWriteRawTx", {{"tx", 1}, {"to", 3}, {"expire", 4}, {"fee", 5}, {"index", 6}}},
      {"ReceiptData", {{"ty", 1}, {"logs", 3}}},
      {"LocalDBSet", {{"KV", 2}, {"txid", 5}}},
      {"LocalDBGet", {{"keys", 2}, {"txid", 5}}},
      {"LocalReplyValue", {{"values", 2}}},
      {"StoreReplyValue", {{"values", 2}}},
      {"ArrayConfig", {{"value", 3}}},
      {"StringConfig", {{"value", 3}}},
      {"Int32Config", {{"value", 3}}},
      {"ConfigItem", {{"key", 1}, {"addr", 2}, {"arr", 3}, {"str", 4}, {"int", 5}, {"Ty", 11}}},
      {"InvData", {{"tx", 1}, {"block", 2}, {"ty", 3}}},
      {"ReqSignRawTx",
       {{"addr", 1},
        {"privkey", 2},
        {"txHex", 3},
        {"expire", 4},
        {"index", 5},
        {"token", 7},
        {"fee", 8},
        {"newToAddr", 10}}},
      {"TxReceipts4SubscribePerBlk",
       {{"tx", 1},
        {"receiptData", 2},
        {"height", 4},
        {"blockHash", 5},
        {"parentHash", 6},
        {"previousHash", 7},
        {"addDelType", 8},
        {"seqNum", 9}}},
      {"P2PPeerInfo",
       {{"addr", 1},
        {"port", 2},
        {"name", 3},
        {"mempoolSize", 4},
        {"header", 5},
        {"version", 6},
        {"localDBVersion", 7},
        {"storeDBVersion", 8}}},
      {"Peer",
       {{"addr", 1},
        {"port", 2},
        {"name", 3},
        {"self", 4},
        {"mempoolSize", 5},
        {"header", 6},
        {"version", 7},
        {"localDBVersion", 8},
        {"storeDBVersion", 9}}},
      {"MessagePeerInfoReq", {{"messageData", 1}}},
      {"MessageExternalNetReq", {{"messageData", 1}}},
      {"MessageGetBlocksResp", {{"messageData", 1}, {"message", 2}}},
      {"MessagePeersReply", {{"common", 1}, {"peersReply", 2}}},
      {"MessageBroadCast", {{"common", 1}, {"message", 2}}},
      {"P2PMessageHeaders", {{"version", 1}, {"timestamp", 2}, {"id", 3}, {"sign", 5}}},
      {"P2PResponse",
       {{"headers", 1},
        {"error", 2},
        {"closerPeers", 3},
        {"blockBody", 5},
        {"blockHeaders", 6},
        {"chunkRecords", 7},
        {"reply", 8},
        {"lastHeader", 9}}},
      {"RequestNewView", {{"view", 1}, {"viewchanges", 2}, {"summaries", 4}, {"replica", 5}}},
      {"RequestAck", {{"view", 1}, {"replica", 2}, {"viewchanger", 3}, {"digest", 4}}},
      {"Entry", {{"sequence", 1}, {"digest", 2}, {"view", 3}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const pb::Descriptor* m = schema().Message(c.message);
    ASSERT_NE(m, nullptr);
    // field(i) walks declaration order, not number order, which is exactly what this test pins.
    std::vector<std::pair<std::string, int>> got;
    for (int i = 0; i < m->field_count(); ++i) {
      got.emplace_back(m->field(i)->name(), m->field(i)->number());
    }
    // Whole-vector equality, so an added, removed, renamed, renumbered or moved field all fail.
    EXPECT_EQ(got, c.fields);
  }
}

// Types, labels and JSON names of fields whose spelling or type is a trap.
TEST_F(SchemaTest, FieldTypesAndNames) {
  using T = pb::FieldDescriptor::Type;
  // Named constant so a true in the repeated column reads as meaning repeated.
  constexpr bool kRep = true;
  struct Case {
    std::string_view message;
    std::string_view field;
    T type;
    bool repeated;
    std::string_view json_name;
    std::string_view message_type;  // full name for message fields
  };
  // Each case names a field by its schema spelling and gives its type, whether it is repeated, its
  // JSON name and, for message fields, the full name of its message type. Several rows share a
  // field name across messages with different types, such as version as int64, int32, string or
  // message, so a record cannot assume one type per name.
  const Case kCases[] = {
      {"Header", "version", T::TYPE_INT64, false, "version", ""},
      {"Header", "difficulty", T::TYPE_UINT32, false, "difficulty", ""},
      {"Header", "signature", T::TYPE_MESSAGE, false, "signature", "types.Signature"},
      {"Block", "txs", T::TYPE_MESSAGE, kRep, "txs", "types.Transaction"},
      {"ExecTxList", "difficulty", T::TYPE_UINT64, false, "difficulty", ""},
      {"Transaction", "groupCount", T::TYPE_INT32, false, "groupCount", ""},
      {"Transaction", "expire", T::TYPE_INT64, false, "expire", ""},
      {"NoBalanceTx", "expire", T::TYPE_STRING, false, "expire", ""},
      {"ReWriteRawTx", "index", T::TYPE_INT32, false, "index", ""},
      {"TxProof", "index", T::TYPE_UINT32, false, "index", ""},
      {"TransactionDetail", "index", T::TYPE_INT64, false, "index", ""},
      {"AddrOverview", "reciver", T::TYPE_INT64, false, "reciver", ""},
      {"TxResult", "receiptdate", T::TYPE_MESSAGE, false, "receiptdate", "types.ReceiptData"},
      {"Receipt", "KV", T::TYPE_MESSAGE, kRep, "KV", "types.KeyValue"},
      {"Receipts", "receipts", T::TYPE_MESSAGE, kRep, "receipts", "types.Receipt"},
      {"BlockDetail", "receipts", T::TYPE_MESSAGE, kRep, "receipts", "types.ReceiptData"},
      {"Account", "currency", T::TYPE_INT32, false, "currency", ""},
      {"AllExecBalance", "ExecAccount", T::TYPE_MESSAGE, kRep, "ExecAccount", "types.ExecAccount"},
      {"ReqBalance", "asset_exec", T::TYPE_STRING, false, "assetExec", ""},
      {"VersionInfo", "corvane", T::TYPE_STRING, false, "corvane", ""},
      {"IsCaughtUp", "Iscaughtup", T::TYPE_BOOL, false, "Iscaughtup", ""},
      {"BlockSequence", "Type", T::TYPE_INT64, false, "Type", ""},
      {"PushSubscribeReq", "URL", T::TYPE_STRING, false, "URL", ""},
      {"PushSubscribeReq", "lastBlockHash", T::TYPE_STRING, false, "lastBlockHash", ""},
      {"ParaTxDetail", "index", T::TYPE_UINT32, false, "index", ""},
      {"HeightPara", "childHashIndex", T::TYPE_UINT32, false, "childHashIndex", ""},
      {"HeightPara", "startIndex", T::TYPE_INT32, false, "startIndex", ""},
      {"LeafNode", "height", T::TYPE_INT32, false, "height", ""},
      {"StoreSet", "height", T::TYPE_INT64, false, "height", ""},
      {"LocalDBList", "count", T::TYPE_INT32, false, "count", ""},
      {"StoreList", "count", T::TYPE_INT64, false, "count", ""},
      {"ReqGetExecBalance", "addr", T::TYPE_BYTES, false, "addr", ""},
      {"HistoryCertStore", "curHeigth", T::TYPE_INT64, false, "curHeigth", ""},
      {"WalletTxDetail", "txhash", T::TYPE_BYTES, false, "txhash", ""},
      {"WalletUnLock", "timeout", T::TYPE_INT64, false, "timeout", ""},
      {"WalletAccountStore", "timeStamp", T::TYPE_STRING, false, "timeStamp", ""},
      {"ReqTokenPreCreate", "creator_addr", T::TYPE_STRING, false, "creatorAddr", ""},
      {"P2PGetPeerInfo", "version", T::TYPE_INT32, false, "version", ""},
      {"P2PVersion", "version", T::TYPE_INT32, false, "version", ""},
      {"P2PPeerInfo", "version", T::TYPE_STRING, false, "version", ""},
      {"Peer", "version", T::TYPE_STRING, false, "version", ""},
      {"MessageComm", "version", T::TYPE_STRING, false, "version", ""},
      {"MessageComm", "id", T::TYPE_STRING, false, "id", ""},
      {"P2PMessageHeaders", "id", T::TYPE_INT64, false, "id", ""},
      {"BroadCastData", "version", T::TYPE_MESSAGE, false, "version", "types.Versions"},
      {"MessageUtil", "version", T::TYPE_MESSAGE, false, "version", "types.P2PVersion"},
      {"P2PBlockTxReq", "blockHash", T::TYPE_STRING, false, "blockHash", ""},
      {"LightTx", "txHash", T::TYPE_BYTES, false, "txHash", ""},
      {"LightBlock", "sTxHashes", T::TYPE_STRING, kRep, "sTxHashes", ""},
      {"P2PRoute", "TTL", T::TYPE_INT32, false, "TTL", ""},
      {"P2PGetPeerReq", "p2pType", T::TYPE_STRING, false, "p2pType", ""},
      {"Versions", "p2pversion", T::TYPE_INT32, false, "p2pversion", ""},
      {"NodeNetInfo", "ratein", T::TYPE_STRING, false, "ratein", ""},
      {"MessageGetBlocksResp", "message", T::TYPE_MESSAGE, false, "message", "types.InvDatas"},
      {"PeerInfo", "MultiAddr", T::TYPE_BYTES, kRep, "MultiAddr", ""},
      {"PublishTopicMsg", "msg", T::TYPE_BYTES, false, "msg", ""},
      {"SubTopicReply", "msg", T::TYPE_STRING, false, "msg", ""},
      {"P2PRequest", "healthyHeight", T::TYPE_INT64, false, "healthyHeight", ""},
      {"RequestClient", "timestamp", T::TYPE_STRING, false, "timestamp", ""},
      {"RequestCommit", "view", T::TYPE_UINT32, false, "view", ""},
      {"Request", "checkpoint", T::TYPE_MESSAGE, false, "checkpoint", "types.RequestCheckpoint"},
      {"Operation", "value", T::TYPE_MESSAGE, false, "value", "types.Block"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.message) + "." + std::string(c.field));
    const pb::Descriptor* m = schema().Message(c.message);
    ASSERT_NE(m, nullptr);
    // Looks up by the schema name, such as "asset_exec", never the JSON name.
    const pb::FieldDescriptor* f = m->FindFieldByName(std::string(c.field));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type(), c.type);
    EXPECT_EQ(f->is_repeated(), c.repeated);
    // protoc derives the JSON name by dropping each underscore and capitalising the letter after
    // it, so asset_exec becomes assetExec. A name without underscores keeps its case exactly: KV,
    // URL and Iscaughtup stay as written.
    EXPECT_EQ(f->json_name(), c.json_name);
    // Only rows for message fields name a type; the other rows skip this check.
    if (!c.message_type.empty()) {
      ASSERT_NE(f->message_type(), nullptr);
      EXPECT_EQ(f->message_type()->full_name(), c.message_type);
    }
  }
}

// Across all 279 messages: ten JSON names differ from the schema name, four lists are packed,
// eight messages hold one oneof group each and one field is a map.
TEST_F(SchemaTest, WholeSetInvariants) {
  // The ten fields whose JSON name differs from the schema name. Each contains an underscore, and
  // WholeSetInvariants asserts no other field does.
  const std::set<std::string> kJsonDiffers = {"ReqBalance.asset_exec",
                                              "ReqBalance.asset_symbol",
                                              "ReqAllExecBalance.asset_exec",
                                              "ReqAllExecBalance.asset_symbol",
                                              "ReqTokenPreCreate.creator_addr",
                                              "ReqTokenPreCreate.owner_addr",
                                              "ReqTokenFinishCreate.finisher_addr",
                                              "ReqTokenFinishCreate.owner_addr",
                                              "ReqTokenRevokeCreate.revoker_addr",
                                              "ReqTokenRevokeCreate.owner_addr"};
  // is_packed reports proto3's default packing of repeated scalar numbers. A repeated integer
  // field added anywhere without options therefore grows this set and fails the comparison.
  const std::set<std::string> kPacked = {"TxHashList.expire", "ReqParaTxByHeight.items",
                                         "P2PBlockTxReq.txIndices", "P2PBlockTxReply.txIndices"};
  // One oneof group per message, identified as Message.group.
  const std::set<std::string> kOneofs = {
      "ConfigItem.value",  "P2PQueryData.value", "BroadCastData.value",  "InvData.value",
      "MessageUtil.value", "P2PRequest.request", "P2PResponse.response", "Request.value"};
  // Filled while scanning all messages, then compared whole, so an unexpected extra entry fails as
  // surely as a missing one.
  std::set<std::string> json_differs, packed, oneofs, maps, nested;
  std::set<std::string> names;
  const std::vector<const pb::Descriptor*> all = AllMessages(schema());
  // Must agree with the per-file counts summed in FilesImportsAndOptions.
  ASSERT_EQ(all.size(), 279u);
  for (const pb::Descriptor* m : all) {
    // insert reports false on a repeated name, so two messages with the same short name anywhere
    // in the set fail the test.
    EXPECT_TRUE(names.insert(m->name()).second) << "declared twice: " << m->name();
    EXPECT_EQ(m->enum_type_count(), 0) << m->name();
    EXPECT_EQ(m->extension_count(), 0) << m->name();
    // Collects every nested type by full name, including map entries; only the one map entry is
    // allowed.
    for (int i = 0; i < m->nested_type_count(); ++i) nested.insert(m->nested_type(i)->full_name());
    for (int i = 0; i < m->oneof_decl_count(); ++i) {
      oneofs.insert(m->name() + "." + m->oneof_decl(i)->name());
    }
    for (int i = 0; i < m->field_count(); ++i) {
      const pb::FieldDescriptor* f = m->field(i);
      // Identifiers use short message names, such as "TxHashList.expire", so they match the
      // expected sets without the package prefix.
      const std::string id = m->name() + "." + f->name();
      if (f->json_name() != f->name()) json_differs.insert(id);
      if (f->is_packed()) packed.insert(id);
      if (f->is_map()) maps.insert(id);
      // Fails if any field carries an explicit default.
      EXPECT_FALSE(f->has_default_value()) << id;
      // Field types in use: bool, 32/64-bit signed and unsigned varints, string, bytes, message.
      switch (f->type()) {
        case pb::FieldDescriptor::TYPE_BOOL:
        case pb::FieldDescriptor::TYPE_INT32:
        case pb::FieldDescriptor::TYPE_INT64:
        case pb::FieldDescriptor::TYPE_UINT32:
        case pb::FieldDescriptor::TYPE_UINT64:
        case pb::FieldDescriptor::TYPE_STRING:
        case pb::FieldDescriptor::TYPE_BYTES:
        case pb::FieldDescriptor::TYPE_MESSAGE:
          break;
        // Any other wire type, such as fixed-width, zigzag, floating point or enum, fails here and
        // names the field and its type.
        default:
          ADD_FAILURE() << id << " has type " << f->type_name();
      }
    }
  }
  EXPECT_EQ(json_differs, kJsonDiffers);
  EXPECT_EQ(packed, kPacked);
  EXPECT_EQ(oneofs, kOneofs);
  // contract is the only map field, and its entry type below is the only nested type.
  EXPECT_EQ(maps, std::set<std::string>{"PushSubscribeReq.contract"});
  EXPECT_EQ(nested, std::set<std::string>{"types.PushSubscribeReq.ContractEntry"});
}

// For each group, the test pins its name and the order of its alternatives. P2PRequest also mixes
// a plain int64 alternative in among message alternatives.
TEST_F(SchemaTest, OneofAlternatives) {
  struct Case {
    std::string_view message;
    std::string_view group;
    std::vector<std::string> alternatives;
  };
  const Case kCases[] = {
      {"ConfigItem", "value", {"arr", "str", "int"}},
      {"P2PQueryData", "value", {"txReq", "blockTxReq"}},
      {"BroadCastData",
       "value",
       {"tx", "block", "ping", "version", "ltTx", "ltBlock", "query", "blockRep"}},
      {"InvData", "value", {"tx", "block"}},
      {"MessageUtil",
       "value",
       {"peerInfo", "version", "versionAck", "external", "getblocks", "invdatas"}},
      {"P2PRequest",
       "request",
       {"reqChunkRecords", "chunkInfoMsg", "chunkInfoList", "reqBlocks", "healthyHeight"}},
      {"P2PResponse",
       "response",
       {"blockBody", "blockHeaders", "chunkRecords", "reply", "lastHeader"}},
      {"Request",
       "value",
       {"client", "preprepare", "prepare", "commit", "checkpoint", "viewchange", "ack", "newview"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const pb::Descriptor* m = schema().Message(c.message);
    ASSERT_NE(m, nullptr);
    // Exactly one group per message; oneof_decl(0) is then the whole story.
    ASSERT_EQ(m->oneof_decl_count(), 1);
    const pb::OneofDescriptor* o = m->oneof_decl(0);
    EXPECT_EQ(o->name(), c.group);
    std::vector<std::string> got;
    // field(i) of a oneof lists its members in declaration order.
    for (int i = 0; i < o->field_count(); ++i) got.push_back(o->field(i)->name());
    EXPECT_EQ(got, c.alternatives);
    // A proto3 "optional" would show up as a synthetic oneof; these are real groups.
    EXPECT_FALSE(o->is_synthetic());
  }
  const pb::Descriptor* req = schema().Message("P2PRequest");
  // Being a oneof member, healthyHeight is written even at zero: the encoding case expects "30
  // 00", where 0x30 is field 6 with varint type, 6<<3|0.
  EXPECT_EQ(req->FindFieldByName("healthyHeight")->type(), pb::FieldDescriptor::TYPE_INT64);
}

// The one map field: entry name, map_entry flag, key and value types and numbers, the link from
// the map field to its entry, and the entry's index path.
TEST_F(SchemaTest, ContractMapEntry) {
  const pb::Descriptor* m = schema().Message("PushSubscribeReq");
  ASSERT_NE(m, nullptr);
  // Only the synthesized entry is nested here; WholeSetInvariants shows no other message nests a
  // type.
  ASSERT_EQ(m->nested_type_count(), 1);
  const pb::Descriptor* entry = m->nested_type(0);
  EXPECT_EQ(entry->full_name(), "types.PushSubscribeReq.ContractEntry");
  // protoc sets map_entry on the entry type it synthesizes for a map field.
  EXPECT_TRUE(entry->options().map_entry());
  ASSERT_EQ(entry->field_count(), 2);
  EXPECT_EQ(entry->field(0)->name(), "key");
  EXPECT_EQ(entry->field(0)->number(), 1);
  EXPECT_EQ(entry->field(0)->type(), pb::FieldDescriptor::TYPE_STRING);
  EXPECT_EQ(entry->field(1)->name(), "value");
  EXPECT_EQ(entry->field(1)->number(), 2);
  EXPECT_EQ(entry->field(1)->type(), pb::FieldDescriptor::TYPE_BOOL);
  const pb::FieldDescriptor* contract = m->FindFieldByName("contract");
  ASSERT_NE(contract, nullptr);
  // Field 8 with length-delimited type gives tag 0x42 (8<<3|2), the first byte of each contract
  // encoding in SmallRecordEncodings.
  EXPECT_EQ(contract->number(), 8);
  EXPECT_TRUE(contract->is_map());
  // Pointer equality: the map field refers to this very nested descriptor.
  EXPECT_EQ(contract->message_type(), entry);
  // The map entry's index path is its parent's position followed by 0.
  EXPECT_EQ(m->index(), 46);
  EXPECT_EQ(entry->index(), 0);
}

// One expected method: name, short request and reply type names, and whether each side streams.
struct MethodCase {
  std::string_view name;
  std::string_view request;
  std::string_view reply;
  bool request_streamed;
  bool reply_streamed;
};

// Checks a file's single service against the raw proto: name, no options, method order, fully
// qualified types and streaming flags. It then checks that the pool resolves the service by full
// name to that same file.
void ExpectService(const Schema& schema, std::string_view file, std::string_view service,
                   const std::vector<MethodCase>& want) {
  SCOPED_TRACE(service);
  const pb::FileDescriptorProto* f = schema.FileProto(file);
  ASSERT_NE(f, nullptr);
  // Exactly one service per file, so service(0) is the one under test.
  ASSERT_EQ(f->service_size(), 1);
  const pb::ServiceDescriptorProto& s = f->service(0);
  EXPECT_EQ(s.name(), service);
  EXPECT_FALSE(s.has_options());
  // Sizes are compared first so indexing want and s.method stays in range.
  ASSERT_EQ(static_cast<size_t>(s.method_size()), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const pb::MethodDescriptorProto& m = s.method(static_cast<int>(i));
    const MethodCase& c = want[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m.name(), c.name);
    // The raw proto stores fully qualified type names with a leading dot, so a type from another
    // package or a misspelled name fails here.
    EXPECT_EQ(m.input_type(), ".types." + std::string(c.request));
    EXPECT_EQ(m.output_type(), ".types." + std::string(c.reply));
    EXPECT_EQ(m.client_streaming(), c.request_streamed);
    EXPECT_EQ(m.server_streaming(), c.reply_streamed);
    // Every method is declared with an empty option block.
    EXPECT_TRUE(m.has_options());
    // has_options alone would pass for a block with content. A byte size of zero confirms that the
    // block is present but empty.
    EXPECT_EQ(m.options().ByteSizeLong(), 0u);
  }
  // Confirms the service also linked into the pool under the package name, not just appeared in
  // the raw proto.
  const pb::ServiceDescriptor* d = schema.pool().FindServiceByName("types." + std::string(service));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->file()->name(), file);
}

TEST_F(SchemaTest, PeerService) {
  // Order matters. Only GetData and ServerStreamSend stream replies, and only ServerStreamRead
  // streams requests.
  ExpectService(schema(), "p2p.proto", "p2pgservice",
                {
                    {"BroadCastTx", "P2PTx", "Reply", false, false},
                    {"BroadCastBlock", "P2PBlock", "Reply", false, false},
                    {"Ping", "P2PPing", "P2PPong", false, false},
                    {"GetAddr", "P2PGetAddr", "P2PAddr", false, false},
                    {"GetAddrList", "P2PGetAddr", "P2PAddrList", false, false},
                    {"Version", "P2PVersion", "P2PVerAck", false, false},
                    {"Version2", "P2PVersion", "P2PVersion", false, false},
                    {"SoftVersion", "P2PPing", "Reply", false, false},
                    {"GetBlocks", "P2PGetBlocks", "P2PInv", false, false},
                    {"GetMemPool", "P2PGetMempool", "P2PInv", false, false},
                    {"GetData", "P2PGetData", "InvDatas", false, true},
                    {"GetHeaders", "P2PGetHeaders", "P2PHeaders", false, false},
                    {"GetPeerInfo", "P2PGetPeerInfo", "P2PPeerInfo", false, false},
                    {"ServerStreamRead", "BroadCastData", "ReqNil", true, false},
                    {"ServerStreamSend", "P2PPing", "BroadCastData", false, true},
                    {"CollectInPeers", "P2PPing", "PeerList", false, false},
                    {"CollectInPeers2", "P2PPing", "PeersReply", false, false},
                });
}

TEST_F(SchemaTest, NodeService) {
  // All methods here are unary. Several share request types, such as ReqNil and ChainExecutor, and
  // several share reply types, such as Reply and UnsignTx.
  ExpectService(
      schema(), "rpc.proto", "corvane",
      {
          {"GetBlocks", "ReqBlocks", "Reply", false, false},
          {"GetLastHeader", "ReqNil", "Header", false, false},
          {"CreateRawTransaction", "CreateTx", "UnsignTx", false, false},
          {"CreateRawTxGroup", "CreateTransactionGroup", "UnsignTx", false, false},
          {"QueryTransaction", "ReqHash", "TransactionDetail", false, false},
          {"SendTransaction", "Transaction", "Reply", false, false},
          {"GetTransactionByAddr", "ReqAddr", "ReplyTxInfos", false, false},
          {"GetTransactionByHashes", "ReqHashes", "TransactionDetails", false, false},
          {"GetMemPool", "ReqGetMempool", "ReplyTxList", false, false},
          {"GetAccounts", "ReqNil", "WalletAccounts", false, false},
          {"GetAccount", "ReqGetAccount", "WalletAccount", false, false},
          {"NewAccount", "ReqNewAccount", "WalletAccount", false, false},
          {"WalletTransactionList", "ReqWalletTransactionList", "WalletTxDetails", false, false},
          {"ImportPrivkey", "ReqWalletImportPrivkey", "WalletAccount", false, false},
          {"SendToAddress", "ReqWalletSendToAddress", "ReplyHash", false, false},
          {"SetTxFee", "ReqWalletSetFee", "Reply", false, false},
          {"SetLabl", "ReqWalletSetLabel", "WalletAccount", false, false},
          {"MergeBalance", "ReqWalletMergeBalance", "ReplyHashes", false, false},
          {"SetPasswd", "ReqWalletSetPasswd", "Reply", false, false},
          {"Lock", "ReqNil", "Reply", false, false},
          {"UnLock", "WalletUnLock", "Reply", false, false},
          {"GetLastMemPool", "ReqNil", "ReplyTxList", false, false},
          {"GetProperFee", "ReqProperFee", "ReplyProperFee", false, false},
          {"GetWalletStatus", "ReqNil", "WalletStatus", false, false},
          {"GetBlockOverview", "ReqHash", "BlockOverview", false, false},
          {"GetAddrOverview", "ReqAddr", "AddrOverview", false, false},
          {"GetBlockHash", "ReqInt", "ReplyHash", false, false},
          {"GenSeed", "GenSeedLang", "ReplySeed", false, false},
          {"GetSeed", "GetSeedByPw", "ReplySeed", false, false},
          {"SaveSeed", "SaveSeedByPw", "Reply", false, false},
          {"GetBalance", "ReqBalance", "Accounts", false, false},
          {"QueryChain", "ChainExecutor", "Reply", false, false},
          {"ExecWallet", "ChainExecutor", "Reply", false, false},
          {"QueryConsensus", "ChainExecutor", "Reply", false, false},
          {"CreateTransaction", "CreateTxIn", "UnsignTx", false, false},
          {"GetHexTxByHash", "ReqHash", "HexTx", false, false},
          {"DumpPrivkey", "ReqString", "ReplyString", false, false},
          {"DumpPrivkeysFile", "ReqPrivkeysFile", "Reply", false, false},
          {"ImportPrivkeysFile", "ReqPrivkeysFile", "Reply", false, false},
          {"Version", "ReqNil", "VersionInfo", false, false},
          {"IsSync", "ReqNil", "Reply", false, false},
          {"GetPeerInfo", "P2PGetPeerReq", "PeerList", false, false},
          {"NetInfo", "P2PGetNetInfoReq", "NodeNetInfo", false, false},
          {"IsNtpClockSync", "ReqNil", "Reply", false, false},
          {"GetFatalFailure", "ReqNil", "Int32", false, false},
          {"GetLastBlockSequence", "ReqNil", "Int64", false, false},
          {"GetSequenceByHash", "ReqHash", "Int64", false, false},
          {"GetBlockByHashes", "ReqHashes", "BlockDetails", false, false},
          {"GetBlockBySeq", "Int64", "BlockSeq", false, false},
          {"CloseQueue", "ReqNil", "Reply", false, false},
          {"GetAllExecBalance", "ReqAllExecBalance", "AllExecBalance", false, false},
          {"SignRawTx", "ReqSignRawTx", "ReplySignRawTx", false, false},
          {"CreateNoBalanceTransaction", "NoBalanceTx", "ReplySignRawTx", false, false},
          {"QueryRandNum", "ReqRandHash", "ReplyHash", false, false},
          {"GetFork", "ReqKey", "Int64", false, false},
          {"CreateNoBalanceTxs", "NoBalanceTxs", "ReplySignRawTx", false, false},
          {"GetParaTxByTitle", "ReqParaTxByTitle", "ParaTxDetails", false, false},
          {"LoadParaTxByTitle", "ReqHeightByTitle", "ReplyHeightByTitle", false, false},
          {"GetParaTxByHeight", "ReqParaTxByHeight", "ParaTxDetails", false, false},
          {"GetHeaders", "ReqBlocks", "Headers", false, false},
      });
}

// Encodings of small records, written by libprotobuf over the compiled schema, derived by hand
// from the wire rules. They pin field numbers, varint kinds, packing and the always-written
// message fields. Records whose oneof group has lower numbers than a plain field
// (`ConfigItem`, `InvData`) are left out: our records write the group last, libprotobuf in
// number order.
TEST_F(SchemaTest, SmallRecordEncodings) {
  // One record: its message name, a text-format value for it, and the expected bytes in Hex's
  // form.
  struct Case {
    std::string_view type;
    std::string_view text;  // protocol-buffer text format
    std::string_view want_hex;
  };
  // Worked numbers: an int64 or int32 of -1 is sign-extended to a ten-byte varint ending 01, while
  // a uint32 of 4294967295 takes five bytes ending 0f. For 300, the low seven bits 0x2c with the
  // continuation bit give ac, and 300>>7 gives 02. Scalars left at zero or empty vanish, so "isOk:
  // false msg: ''" yields nothing, while set submessages and repeated empty strings are still
  // written as "0a 00". The ExecTxList case is written in declaration order but encodes in number
  // order.
  const Case kCases[] = {
      {"Reply", "isOk: true", "08 01"},
      {"Reply", "isOk: false msg: ''", ""},
      {"KeyValue", "value: 'v'", "12 01 76"},
      {"ReplyHashes", "hashes: '' hashes: 'a'", "0a 00 0a 01 61"},
      {"Int64", "data: -1", "08 ff ff ff ff ff ff ff ff ff 01"},
      {"Account", "balance: -1", "10 ff ff ff ff ff ff ff ff ff 01"},
      {"ReceiptAccountTransfer", "prev {}", "0a 00"},
      {"AllExecBalance", "ExecAccount { execer: 'a' } ExecAccount {}", "12 03 0a 01 61 12 00"},
      {"Transaction", "signature {}", "1a 00"},
      {"Transaction", "groupCount: -1", "40 ff ff ff ff ff ff ff ff ff 01"},
      {"Transaction", "execer: 'c' fee: 1 nonce: 2 to: 'd' next: 'n' fullHashCache: 'f'",
       "0a 01 63 20 01 30 02 3a 01 64 52 01 6e 62 01 66"},
      {"Signature", "ty: 0 pubkey: '' signature: ''", ""},
      {"TxHashList", "expire: [1, 300]", "1a 03 01 ac 02"},
      {"TxHashList", "count: 1", "10 01"},
      {"Header", "version: 1 height: 2 txCount: 4 difficulty: 3 signature { ty: 1 }",
       "08 01 28 02 42 02 08 01 48 04 58 03"},
      {"Header", "difficulty: 4294967295", "58 ff ff ff ff 0f"},
      {"Block", "height: 1 txs {} mainHeight: 5", "28 01 3a 00 68 05"},
      {"IsCaughtUp", "Iscaughtup: true", "08 01"},
      {"ReqParaTxByHeight", "items: [1, 2, 300] title: 'a'", "0a 04 01 02 ac 02 12 01 61"},
      {"ReqParaTxByHeight", "title: 'a'", "12 01 61"},
      {"PushSubscribeReq", "contract { key: 'a' value: true }", "42 05 0a 01 61 10 01"},
      {"PushSubscribeReq", "contract { key: 'b' value: false }", "42 05 0a 01 62 10 00"},
      {"PushSubscribeReq", "contract { key: '' value: false }", "42 04 0a 00 10 00"},
      {"TotalFee", "fee: 1 txCount: 2", "08 01 10 02"},
      {"TotalFee", "fee: -1", "08 ff ff ff ff ff ff ff ff ff 01"},
      {"ReplyGetExecBalance", "nextKey: 'k' items {}", "22 01 6b 2a 00"},
      {"TxReceipts4SubscribePerBlk", "height: 7 addDelType: 1 seqNum: 9", "20 07 40 01 48 09"},
      {"TxReceipts4Subscribe", "txReceipts {}", "0a 00"},
      {"LeafNode", "key: 'a' value: 'b' height: 1 size: 1", "0a 01 61 12 01 62 18 01 20 01"},
      {"LeafNode", "height: -1", "18 ff ff ff ff ff ff ff ff ff 01"},
      {"LocalDBSet", "KV { key: 'a' value: 'b' } txid: 7", "12 06 0a 01 61 12 01 62 28 07"},
      {"LocalDBSet", "KV {}", "12 00"},
      {"LocalDBGet", "keys: '' keys: 'a'", "12 00 12 01 61"},
      {"ExecTxList",
       "stateHash: '\\001' parentHash: '\\002' mainHash: '\\003' mainHeight: 4 blockTime: 5 "
       "height: 6 difficulty: 7 isMempool: true txs {}",
       "0a 01 01 12 00 18 05 20 06 28 07 30 01 3a 01 02 42 01 03 48 04"},
      {"ArrayConfig", "value: ['a', '', 'b']", "1a 01 61 1a 00 1a 01 62"},
      {"HistoryCertStore", "curHeigth: 10", "20 0a"},
      {"ReceiptConfig", "current {}", "12 00"},
      {"ReqSignRawTx", "token: 'a' fee: 1 newToAddr: 'b'", "3a 01 61 40 01 52 01 62"},
      {"WalletStatus", "isHasSeed: true", "18 01"},
      {"WalletTxDetail", "blocktime: 1 fromaddr: 'a' txhash: '\\001'", "28 01 3a 01 61 42 01 01"},
      {"WalletTxDetail", "tx {}", "0a 00"},
      {"WalletTxDetails", "txDetails {} txDetails {}", "0a 00 0a 00"},
      {"ReqTokenPreCreate", "creator_addr: 'a'", "0a 01 61"},
      {"Int32", "data: -1", "08 ff ff ff ff ff ff ff ff ff 01"},
      {"P2PBlockTxReq", "txIndices: [1, 2, 300]", "12 04 01 02 ac 02"},
      {"P2PBlockTxReply", "txIndices: [5] txs {}", "12 01 05 1a 00"},
      {"BroadCastData", "ping {}", "1a 00"},
      {"Versions", "p2pversion: 1", "08 01"},
      {"P2PRoute", "TTL: 3", "08 03"},
      {"Peer", "mempoolSize: 1", "28 01"},
      {"P2PPeerInfo", "mempoolSize: 1", "20 01"},
      {"P2PAddr", "addrlist: ['a', '']", "12 01 61 12 00"},
      {"P2PRequest", "healthyHeight: 0", "30 00"},
      {"P2PRequest", "healthyHeight: 300", "30 ac 02"},
      {"P2PResponse", "error: 'x' reply {}", "12 01 78 42 00"},
      {"P2PMessageHeaders", "id: 7 sign: '\\253'", "18 07 2a 01 ab"},
      {"MessageUtil", "common {} getblocks {}", "0a 00 32 00"},
      {"MessageComm", "gossip: true", "20 01"},
      {"MessagePeersReply", "peersReply {}", "12 00"},
      {"PeerInfo", "ID: '\\001\\002' MultiAddr: '\\003'", "0a 02 01 02 12 01 03"},
      {"RequestCommit", "view: 1 sequence: 2 replica: 3", "08 01 10 02 18 03"},
      {"RequestCommit", "view: 4294967295", "08 ff ff ff ff 0f"},
      {"RequestNewView", "view: 1 summaries { sequence: 2 } replica: 4", "08 01 22 02 08 02 28 04"},
      {"Request", "newview { view: 2 }", "42 02 08 02"},
      {"Request", "client {}", "0a 00"},
      {"RequestAck", "replica: 1 viewchanger: 2", "10 01 18 02"},
  };
  // Builds message instances straight from the pool's descriptors, with no generated code. The
  // factory is declared before the loop, so it outlives every message created from it.
  pb::DynamicMessageFactory factory(&schema().pool());
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " { " + std::string(c.text) + " }");
    const pb::Descriptor* d = schema().Message(c.type);
    ASSERT_NE(d, nullptr);
    // New() gives a fresh empty message per case, so no field carries over between cases.
    std::unique_ptr<pb::Message> msg(factory.GetPrototype(d)->New());
    // Text format uses schema field names, such as creator_addr, not JSON names. Quoted values
    // accept octal escapes, so '\\001' is a single byte 01.
    ASSERT_TRUE(pb::TextFormat::ParseFromString(std::string(c.text), msg.get()));
    std::string bytes;
    {
      pb::io::StringOutputStream out(&bytes);
      pb::io::CodedOutputStream coded(&out);
      // Fixes the order of map entries in the output; the other fields are already written in
      // number order.
      coded.SetSerializationDeterministic(true);
      ASSERT_TRUE(msg->SerializeToCodedStream(&coded));
    }
    // Comparing Hex strings rather than raw bytes makes a failure readable byte by byte.
    EXPECT_EQ(Hex(bytes), c.want_hex);
  }
}

}  // namespace
