// Plain JSON form: the agent's three records on the node's JSON-RPC wire, and the writing and
// reading rules on records with byte strings, lists, references, the map and oneof groups.
#include <gtest/gtest.h>

#include <string>

#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

namespace types {
namespace {

TEST(PlainJson, AgentRecordsWritten) {
  EXPECT_EQ(ToPlainJson(ReqNil()), "{}");

  LocalDBGet prefix_only;
  prefix_only.AddKeys("TotalFeeKey:");
  EXPECT_EQ(ToPlainJson(prefix_only), R"({"keys":["VG90YWxGZWVLZXk6"]})");

  std::string hash;
  for (int i = 0; i < 32; ++i) hash.push_back(static_cast<char>(i));
  LocalDBGet with_hash;
  with_hash.AddKeys("TotalFeeKey:" + hash);
  EXPECT_EQ(ToPlainJson(with_hash),
            R"({"keys":["VG90YWxGZWVLZXk6AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="]})");

  TotalFee fee;
  EXPECT_EQ(ToPlainJson(fee), "{}");
  fee.SetTxCount(5);
  EXPECT_EQ(ToPlainJson(fee), R"({"txCount":5})");
  fee.SetFee(9007199254740993);  // 2^53 + 1
  EXPECT_EQ(ToPlainJson(fee), R"({"fee":9007199254740993,"txCount":5})");
}

TEST(PlainJson, TotalFeeRead) {
  struct Case {
    const char* json;
    int64_t fee;
    int64_t tx_count;
    bool ok;
  };
  const Case kCases[] = {
      {R"({"fee":1,"txCount":2})", 1, 2, true},
      {R"({"fee":9007199254740993})", 9007199254740993, 0, true},
      {R"({"txCount":-9223372036854775808})", 0, INT64_MIN, true},
      {R"({"FEE":3,"txcount":4})", 3, 4, true},      // letter case ignored
      {R"({"txcount":1,"txCount":2})", 0, 2, true},  // both match; the later one wins
      {R"({"other":1,"fee":7})", 7, 0, true},        // unknown keys ignored
      {R"({})", 0, 0, true},
      {R"(null)", 0, 0, true},
      {R"({"fee":"5","txCount":6})", 0, 6, false},  // quoted number fails after the rest
      {R"({"fee":1.5})", 0, 0, false},
      {R"({"fee":9223372036854775808})", 0, 0, false},  // out of range
      {R"([1])", 0, 0, false},
      {R"({"fee":)", 0, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    TotalFee f;
    common::Error err = FromPlainJson(c.json, &f);
    EXPECT_EQ(err.ok(), c.ok) << err.Text();
    if (!c.ok) {
      EXPECT_EQ(err, ErrRecordJson);
    }
    EXPECT_EQ(f.GetFee(), c.fee);
    EXPECT_EQ(f.GetTxCount(), c.tx_count);
  }
}

TEST(PlainJson, WritingRules) {
  // Byte strings, set-empty references, lists of records, 64-bit numbers.
  KeyValue kv;
  kv.SetKey("");
  kv.SetValue("b");
  EXPECT_EQ(ToPlainJson(kv), R"({"value":"Yg=="})");

  StoreSetWithSync s;
  s.MutableStoreset();
  EXPECT_EQ(ToPlainJson(s), R"({"storeset":{}})");

  ReplyGetExecBalance r;
  r.SetAmount(-1);
  r.AddItems();
  r.AddItems()->SetExecAddr("\xff");
  EXPECT_EQ(ToPlainJson(r), R"({"amount":-1,"items":[{},{"execAddr":"/w=="}]})");

  Int64 big;
  big.SetData(INT64_MIN);
  EXPECT_EQ(ToPlainJson(big), R"({"data":-9223372036854775808})");

  VersionInfo v;
  v.SetTitle("t");
  v.SetCorvane("c");
  v.SetLocalDb("<&>");
  EXPECT_EQ(ToPlainJson(v), R"({"title":"t","corvane":"c","localDb":"\u003c\u0026\u003e"})");

  PushSubscribeReq p;
  p.PutContract("b", true);
  p.PutContract("a", false);
  EXPECT_EQ(ToPlainJson(p), R"({"contract":{"a":false,"b":true}})");
}

TEST(PlainJson, OneofGroups) {
  ConfigItem c;
  EXPECT_EQ(ToPlainJson(c), R"({"Value":null})");
  c.SetKey("k");
  c.SetTy(2);
  c.MutableInt();
  EXPECT_EQ(ToPlainJson(c), R"({"key":"k","Value":{"Int":{}},"Ty":2})");
  c.MutableArr()->AddValue("x");
  EXPECT_EQ(ToPlainJson(c), R"({"key":"k","Value":{"Arr":{"value":["x"]}},"Ty":2})");

  P2PRequest r;
  r.SetHealthyHeight(0);
  EXPECT_EQ(ToPlainJson(r), R"({"Request":{"HealthyHeight":0}})");

  // Reading: only null for a group; the other members are still filled.
  ConfigItem in;
  EXPECT_TRUE(FromPlainJson(R"({"key":"a","Value":null})", &in).ok());
  EXPECT_EQ(in.GetKey(), "a");
  ConfigItem held;
  EXPECT_EQ(FromPlainJson(R"({"Value":{"Int":{}},"Ty":3})", &held), ErrRecordJson);
  EXPECT_EQ(held.GetTy(), 3);
  EXPECT_EQ(held.GetValueCase(), ConfigItem::kValueNotSet);
}

TEST(PlainJson, ReadingRecordsListsAndBytes) {
  LocalDBSet s;
  ASSERT_TRUE(FromPlainJson(R"({"KV":[{"key":"YQ==","value":"Yg=="},{}],"txid":7})", &s).ok());
  ASSERT_EQ(s.GetKV().size(), 2u);
  EXPECT_EQ(s.GetKV()[0]->GetKey(), "a");
  EXPECT_EQ(s.GetKV()[0]->GetValue(), "b");
  EXPECT_EQ(s.GetTxid(), 7);
  auto bytes = Encode(s);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(testing::Hex(*bytes), "12 06 0a 01 61 12 01 62 12 00 28 07");

  LocalDBGet g;
  EXPECT_EQ(FromPlainJson(R"({"keys":["not base64!"],"txid":1})", &g), ErrRecordJson);
  EXPECT_EQ(g.GetTxid(), 1);

  KeyValue kv;
  EXPECT_TRUE(FromPlainJson(R"({"key":""})", &kv).ok());
  EXPECT_TRUE(kv.HasKey());
  EXPECT_FALSE(kv.HasValue());

  PushSubscribeReq p;
  EXPECT_TRUE(FromPlainJson(R"({"contract":{"x":true},"lastHeight":3})", &p).ok());
  EXPECT_TRUE(p.GetContract().items().at("x"));
  EXPECT_EQ(p.GetLastHeight(), 3);

  // Written then read back gives the same record (records without a held group).
  ReplyGetExecBalance r;
  r.SetAmount(-5);
  r.SetNextKey("\x01\x02");
  r.AddItems()->SetFrozen(1);
  ReplyGetExecBalance back;
  ASSERT_TRUE(FromPlainJson(ToPlainJson(r), &back).ok());
  EXPECT_EQ(Encode(back).value(), Encode(r).value());
}

}  // namespace
}  // namespace types
