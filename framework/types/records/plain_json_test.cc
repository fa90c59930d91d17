// Plain JSON form: the agent's three records on the node's JSON-RPC wire, and the writing and
// reading rules on records with byte strings, lists, references, the map and oneof groups.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "framework/common/small_stack_test_util.h"
#include "framework/types/records/fields.h"
#include "framework/types/records/plain_json_reference_test_util.h"
#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

// The hand-made record type below has its field tables written out, as generated code has.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace types {
namespace {

// A record with nothing set writes {}, and unset members are left out. Byte strings in lists are
// written as padded Base64, and all 32 raw bytes after the prefix come through. Members follow the
// table's order, not the order they were set: fee comes first though txCount was set before it.
// The fee above 2^53 is written exactly, as a bare number.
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

// Each text is read into a fresh TotalFee, and both the error and the values left behind are
// checked. A failing member stops nothing else: with "fee":"5" the fee stays 0 but txCount is read
// as 6. A syntax error or a top-level array leaves both at 0, and a top-level null reads as an
// empty record.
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
    // Every refusal, whether of syntax, of the top-level value or of a member, carries the one
    // error kind ErrRecordJson.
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
  // A byte string set to empty is not written, so only value appears.
  kv.SetKey("");
  kv.SetValue("b");
  EXPECT_EQ(ToPlainJson(kv), R"({"value":"Yg=="})");

  StoreSetWithSync s;
  // A reference made present but left empty is still written, as {}.
  s.MutableStoreset();
  EXPECT_EQ(ToPlainJson(s), R"({"storeset":{}})");

  ReplyGetExecBalance r;
  r.SetAmount(-1);
  // The first element has nothing set and is still written as {}, so the element count is kept.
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
  // Map keys come out as a then b, not in the order they were put.
  EXPECT_EQ(ToPlainJson(p), R"({"contract":{"a":false,"b":true}})");
}

TEST(PlainJson, OneofGroups) {
  // A group holding nothing is still written, as null under its member name. A held alternative is
  // an object keyed by the alternative's name, and it is written even when empty or zero, as Int
  // and HealthyHeight show. Setting Arr replaces Int.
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
  // The non-null group value is refused, yet Ty is still read and the group stays empty.
  EXPECT_EQ(FromPlainJson(R"({"Value":{"Int":{}},"Ty":3})", &held), ErrRecordJson);
  EXPECT_EQ(held.GetTy(), 3);
  EXPECT_EQ(held.GetValueCase(), ConfigItem::kValueNotSet);
}

TEST(PlainJson, ReadingRecordsListsAndBytes) {
  LocalDBSet s;
  // The {} element becomes a record with nothing set. The encoding still holds an entry for it, so
  // the list keeps two elements.
  ASSERT_TRUE(FromPlainJson(R"({"KV":[{"key":"YQ==","value":"Yg=="},{}],"txid":7})", &s).ok());
  ASSERT_EQ(s.GetKV().size(), 2u);
  EXPECT_EQ(s.GetKV()[0]->GetKey(), "a");
  EXPECT_EQ(s.GetKV()[0]->GetValue(), "b");
  EXPECT_EQ(s.GetTxid(), 7);
  auto bytes = Encode(s);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(testing::Hex(*bytes), "12 06 0a 01 61 12 01 62 12 00 28 07");

  LocalDBGet g;
  // One bad Base64 element fails the read, yet txid after it is still read.
  EXPECT_EQ(FromPlainJson(R"({"keys":["not base64!"],"txid":1})", &g), ErrRecordJson);
  EXPECT_EQ(g.GetTxid(), 1);

  KeyValue kv;
  // An empty key is marked present after a read, while value, absent from the text, stays unset.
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
  // Comparing binary encodings checks presence as well as values after the round trip.
  ASSERT_TRUE(FromPlainJson(ToPlainJson(r), &back).ok());
  EXPECT_EQ(Encode(back).value(), Encode(r).value());
}

// ----- deep, wide and hostile texts
// ---------------------------------------------------------------

using common::testing::OnSmallStack;

// Concatenates n copies of piece; n of 0 gives an empty string.
std::string Repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

// `{"a":` + n arrays + `,"b":1` + tail + `}`: deep nesting with a member after the deep one.
std::string DeepArrays(size_t n, std::string_view tail = "") {
  // DeepArrays(2, R"(,"t":1)") gives {"a":[[]],"b":1,"t":1}.
  return "{\"a\":" + Repeat("[", n) + Repeat("]", n) + ",\"b\":1" + std::string(tail) + "}";
}

// Objects nested n deep, each with a member after the deeper one, and `tail` in the outermost.
std::string DeepObjects(size_t n, std::string_view tail = "") {
  // n must be at least 1. DeepObjects(2) gives {"a":{"a":1,"b":1},"b":1}.
  return Repeat("{\"a\":", n) + "1" + Repeat(",\"b\":1}", n - 1) + ",\"b\":1" + std::string(tail) +
         "}";
}

// Each text is read inside OnSmallStack. tx_count doubles as the expected outcome: nonzero means
// the read must succeed with that value, and 0 means it must be refused with nothing read. The
// unclosed arrays show that a syntax error drops even a txCount written before the break. The deep
// value for txCount parses but has the wrong type for that member.
TEST(PlainJsonHostile, DeepTextsReadOnASmallStack) {
  testing::RegisterOnce();
  struct Case {
    const char* name;
    std::string json;
    int64_t tx_count;  // what a TotalFee reads; 0 where the text is refused
    bool every_type;   // also read as every registered record type
  };
  const Case kCases[] = {
      {"90,000 arrays, a member after", DeepArrays(90000, R"(,"txCount":7)"), 7, true},
      {"9,998 arrays inside a reply result", DeepArrays(9998, R"(,"txCount":7)"), 7, false},
      {"1,000,000 arrays, members after", DeepArrays(1000000, R"(,"txCount":7,"c":[])"), 7, false},
      {"objects 9,998 deep, a member after each", DeepObjects(9998, R"(,"txCount":7)"), 7, true},
      {"1,000,000 unclosed arrays", "{\"txCount\":7,\"a\":" + Repeat("[", 1000000), 0, false},
      {"a deep value for a member",
       "{\"txCount\":" + Repeat("[", 100000) + Repeat("]", 100000) + "}", 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OnSmallStack([&] {
      TotalFee fee;
      const common::Error err = FromPlainJson(c.json, &fee);
      EXPECT_EQ(fee.GetTxCount(), c.tx_count);
      EXPECT_EQ(err.ok(), c.tx_count != 0) << err.Text();
      if (!c.every_type) return;
      // Every record type answers, by a read or an error.
      for (const RegisteredType* t : RegisteredTypes()) {
        if (t->info == nullptr) continue;
        std::unique_ptr<Message> m(t->info->make());
        (void)FromPlainJson(c.json, m.get());
      }
    });
  }
  // The refusal of kCases[5] names both the kind of failure and the member.
  TotalFee fee;
  EXPECT_EQ(FromPlainJson(kCases[5].json, &fee).Text(),
            "wrong JSON type for types.TotalFee.txCount");
}

TEST(PlainJsonHostile, RepeatedKeysAmongManyKeepFirstPlaceAndLastValue) {
  // Every letter-case variant of "txCount" (128 distinct keys, all matching the member), each
  // with its own number; then repeats of the last and of an early variant. Members are read in
  // the order of their first places with their last values, so the last variant's repeat wins.
  std::vector<std::string> variants;
  // bits chooses which of the seven letters of txcount are upper case, so the 128 values give each
  // casing once. variants[3], with bits 0 and 1 set, is TXcount, and variants.back() is TXCOUNT.
  for (int bits = 0; bits < 128; ++bits) {
    std::string key = "txcount";
    for (int i = 0; i < 7; ++i) {
      if (bits & (1 << i)) key[i] = static_cast<char>(key[i] - 'a' + 'A');
    }
    variants.push_back(key);
  }
  std::string json = "{";
  // 2,000 unknown keys, each holding [{}], make the object wide before the variants begin.
  for (int i = 0; i < 2000; ++i) json += "\"other" + std::to_string(i) + "\":[{}],";
  for (size_t i = 0; i < variants.size(); ++i) {
    json += "\"" + variants[i] + "\":" + std::to_string(i) + ",";
  }
  // TXcount's 900 lands at its early first place and is overwritten by the variants after it.
  // TXCOUNT's 500 lands at the last place, so 500 stays.
  json += "\"" + variants.back() + "\":500,\"" + variants[3] + "\":900}";
  TotalFee fee;
  ASSERT_TRUE(FromPlainJson(json, &fee).ok());
  EXPECT_EQ(fee.GetTxCount(), 500);

  // The first error is the first in that order: a repeated key's earlier value is never read.
  std::string errors = R"({"fee":"x",)";
  for (int i = 0; i < 2000; ++i)
    errors += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  errors += R"("txCount":"y","fee":2})";
  EXPECT_EQ(FromPlainJson(errors, &fee).Text(), "wrong JSON type for types.TotalFee.txCount");
  EXPECT_EQ(fee.GetFee(), 2);

  // A map's keys follow the same rule.
  PushSubscribeReq p;
  // The first "x" holds 1, not a boolean, but the later false replaces it. The read succeeds with
  // the 100 c keys plus x, 101 entries in all.
  std::string map = R"({"contract":{"x":1,)";
  for (int i = 0; i < 100; ++i) map += "\"c" + std::to_string(i) + "\":true,";
  map += R"("x":false}})";
  ASSERT_TRUE(FromPlainJson(map, &p).ok());
  EXPECT_EQ(p.GetContract().size(), 101u);
  EXPECT_FALSE(p.GetContract().items().at("x"));
}

// A record that holds records of its own type, one in a reference and others in a list.
struct Chain final : Message {
  const MessageInfo& Info() const override { return kInfo; }
  MessagePtr child;
  RepeatedPtr<Chain> items;
  int32_t depth = 0;
  static const FieldInfo kFields[];
  static const uint16_t kOrder[];
  static const int16_t kByNumber[];
  static const MessageInfo kInfo;
};
// child and items both take Chain::kInfo as their record type, so a text can nest this record to
// any depth through either path. depth is a plain number that marks which level was read.
const FieldInfo Chain::kFields[] = {
    {"child",
     "child",
     "Child",
     1,
     FieldKind::kMessage,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Chain, child),
     0,
     &Chain::kInfo,
     nullptr,
     1,
     {0x0a}},
    {"items",
     "items",
     "Items",
     2,
     FieldKind::kMessage,
     FieldLabel::kRepeated,
     false,
     -1,
     offsetof(Chain, items),
     0,
     &Chain::kInfo,
     nullptr,
     1,
     {0x12}},
    {"depth",
     "depth",
     "Depth",
     3,
     FieldKind::kInt32,
     FieldLabel::kSingular,
     false,
     -1,
     offsetof(Chain, depth),
     0,
     nullptr,
     nullptr,
     1,
     {0x18}},
};
const uint16_t Chain::kOrder[] = {0, 1, 2};
const int16_t Chain::kByNumber[] = {-1, 0, 1, 2};
const MessageInfo Chain::kInfo = {"test.Chain",
                                  "Chain",
                                  nullptr,
                                  0,
                                  kFields,
                                  3,
                                  kOrder,
                                  kByNumber,
                                  3,
                                  nullptr,
                                  0,
                                  &internal::MakeRecord<Chain>,
                                  &internal::CopyRecord<Chain>,
                                  &internal::DefaultRecord<Chain>};

TEST(PlainJsonHostile, RecordNestingStopsAtTheDecodersLimit) {
  // The outermost record stands at depth 0; kMaxRecordDepth is the deepest that is read, through
  // references and list elements alike, as in the binary form.
  auto nested = [](int deepest, const char* open, const char* close) {
    // nested(2, R"({"child":)", "}") gives {"child":{"child":{"depth":2}}}, whose innermost record
    // stands at depth 2.
    return Repeat(open, deepest) + R"({"depth":)" + std::to_string(deepest) + "}" +
           Repeat(close, deepest);
  };
  struct Case {
    const char* name;
    std::string json;
    const char* error;  // empty when the text is read
  };
  const char* const kChild = "records nested too deep for test.Chain.child";
  const char* const kItems = "records nested too deep for test.Chain.items";
  const Case kCases[] = {
      {"references at the limit", nested(kMaxRecordDepth, R"({"child":)", "}"), ""},
      {"references past the limit", nested(kMaxRecordDepth + 1, R"({"child":)", "}"), kChild},
      {"list elements at the limit", nested(kMaxRecordDepth, R"({"items":[)", "]}"), ""},
      {"list elements past the limit", nested(kMaxRecordDepth + 1, R"({"items":[)", "]}"), kItems},
      {"50,000 references", nested(50000, R"({"child":)", "}"), kChild},
      {"past the limit, then a member",
       Repeat(R"({"child":)", 50000) + "{}" + Repeat(R"(,"depth":1})", 50000), kChild},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OnSmallStack([&] {
      Chain chain;
      const common::Error err = FromPlainJson(c.json, &chain);
      // An empty expected text means the read must succeed.
      if (*c.error == 0) {
        EXPECT_TRUE(err.ok()) << err.Text();
      } else {
        EXPECT_EQ(err, ErrRecordJson);
        EXPECT_EQ(err.Text(), c.error);
      }
      // What was read stays within the limit, so its binary form decodes.
      std::string bytes;
      ASSERT_TRUE(AppendEncoded(chain, &bytes).ok());
      Chain back;
      EXPECT_TRUE(Decode(bytes, &back).ok());
    });
  }
  Chain chain;
  ASSERT_TRUE(FromPlainJson(kCases[0].json, &chain).ok());
  const Message* m = &chain;
  // Walking kMaxRecordDepth child links from the outermost record reaches the innermost, which
  // carries the number written for it.
  for (int i = 0; i < kMaxRecordDepth; ++i) m = static_cast<const Chain*>(m)->child.get();
  EXPECT_EQ(static_cast<const Chain*>(m)->depth, kMaxRecordDepth);
  Chain past;
  EXPECT_FALSE(FromPlainJson(kCases[5].json, &past).ok());
  EXPECT_EQ(past.depth, 1);  // the members after the refused one are still read
}

// ----- the same answers as the whole-document reader ----------------------------------------

// Random texts shaped by a record's own keys: matching names in several letter cases, repeats,
// unknown keys, values of the right and of the wrong types, nulls, nested records, lists, maps.
class TextMaker {
 public:
  // A fixed seed gives the same texts on every run.
  explicit TextMaker(uint64_t seed) : rng_(seed) {}

  // Writes up to six members. Six times in ten the key is a member name, or a group's member name,
  // recased one time in three. Two in ten it repeats an earlier key of this object, and otherwise
  // it is "zz" or the empty string. For a known member, four values in five are shaped for it; the
  // rest are any value.
  std::string Record(const MessageInfo& info, int depth) {
    std::string out = "{";
    std::vector<std::string> keys;
    const int n = Pick(7);
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ",";
      std::string key;
      const FieldInfo* f = nullptr;
      const int what = Pick(10);
      if (what < 6 && info.field_count > 0) {
        f = &info.fields[Pick(info.field_count)];
        key = f->label == FieldLabel::kOneof ? info.oneofs[f->oneof_index].member_name : f->name;
        if (Pick(3) == 0) key = Recase(key);
      } else if (what < 8 && !keys.empty()) {
        key = keys[Pick(static_cast<int>(keys.size()))];
        // A repeated key is matched against plain member names with ASCII folding. If it matches
        // none, it gets any value.
        for (uint16_t k = 0; k < info.field_count; ++k) {
          if (EqualsFolded(key, info.fields[k].name)) f = &info.fields[k];
        }
      } else {
        key = Pick(2) ? "zz" : "";
      }
      keys.push_back(key);
      out += "\"" + key + "\":";
      out += f && Pick(5) ? Value(info, *f, depth) : Any(depth);
    }
    return out + "}";
  }

 private:
  // Takes the 64-bit draw modulo n, giving 0 to n - 1; n must be positive.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  // Folds ASCII letters only, byte by byte.
  static bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }

  // Each character is upper-cased with chance one half. One time in eight, the first k or s of
  // either case becomes a multi-byte letter, which lengthens the key.
  std::string Recase(std::string key) {
    for (char& c : key) {
      if (Pick(2)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (Pick(8) == 0) {
      // The Kelvin sign and the long s fold to k and s.
      for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == 'k' || key[i] == 'K') return key.replace(i, 1, "\xe2\x84\xaa");
        if (key[i] == 's' || key[i] == 'S') return key.replace(i, 1, "\xc5\xbf");
      }
    }
    return key;
  }

  // Zeros, small values, values at and just past the ends of the 32- and 64-bit signed and
  // unsigned ranges, and three that parse as non-integers.
  std::string Number() {
    static const char* const kNumbers[] = {"0",
                                           "-0",
                                           "1",
                                           "-1",
                                           "7",
                                           "127",
                                           "2147483647",
                                           "2147483648",
                                           "-2147483649",
                                           "4294967295",
                                           "4294967296",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "-9223372036854775808",
                                           "18446744073709551615",
                                           "18446744073709551616",
                                           "1.5",
                                           "1e2",
                                           "-0.0"};
    return kNumbers[Pick(std::size(kNumbers))];
  }

  std::string Scalar() {
    // Six kinds with equal chance: null, a boolean, valid Base64, empty or invalid Base64 text,
    // text with escapes, or a number.
    switch (Pick(6)) {
      case 0:
        return "null";
      case 1:
        return Pick(2) ? "true" : "false";
      case 2:
        return "\"YWI=\"";
      case 3:
        return Pick(2) ? "\"\"" : "\"not base64!\"";
      case 4:
        return "\"\\u00e9\\n\"";
      default:
        return Number();
    }
  }

  std::string Any(int depth) {
    // Beyond depth 3, and two times in three anywhere, a scalar. Otherwise an array or object of
    // up to two values, whose object keys a and Key may repeat.
    if (depth > 3 || Pick(3)) return Scalar();
    std::string out = Pick(2) ? "[" : "{";
    const bool object = out == "{";
    const int n = Pick(3);
    for (int i = 0; i < n; ++i) {
      if (i) out += ",";
      if (object) out += Pick(2) ? "\"a\":" : "\"Key\":";
      out += Any(depth + 1);
    }
    return out + (object ? "}" : "]");
  }

  std::string Element(const MessageInfo& info, const FieldInfo& f, int depth) {
    // One time in six the element is any value regardless of kind, so wrong types reach every
    // member. Records recurse until depth 4 and are null after that. Other scalar kinds take a
    // number, which may not fit.
    if (Pick(6) == 0) return Any(depth);
    if (f.kind == FieldKind::kMessage) {
      return depth < 4 && Pick(4) ? Record(*f.message_type, depth + 1) : "null";
    }
    if (f.kind == FieldKind::kBool) return Pick(2) ? "true" : "false";
    if (f.kind == FieldKind::kString) return Pick(2) ? "\"s\"" : "\"\"";
    if (f.kind == FieldKind::kBytes) return Pick(3) ? "\"AAE=\"" : "\"\"";
    (void)info;
    return Number();
  }

  std::string Value(const MessageInfo& info, const FieldInfo& f, int depth) {
    // One value in eight is null for any label. A group gets null or {}, and {} must be refused.
    // Map keys are only x and y, so repeats are common, and values are mostly booleans. Lists get
    // up to three elements, one in six of them null.
    if (Pick(8) == 0) return "null";
    if (f.label == FieldLabel::kOneof) return Pick(2) ? "null" : "{}";
    if (f.label == FieldLabel::kMap) {
      std::string out = "{";
      const int n = Pick(4);
      for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        out += Pick(2) ? "\"x\":" : "\"y\":";
        out += Pick(5) ? (Pick(2) ? "true" : "false") : Scalar();
      }
      return out + "}";
    }
    if (f.label == FieldLabel::kRepeated) {
      std::string out = "[";
      const int n = Pick(4);
      for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        out += Pick(6) ? Element(info, f, depth) : "null";
      }
      return out + "]";
    }
    return Element(info, f, depth);
  }

  std::mt19937_64 rng_;
};

// Both readers read each text into a fresh record of the same type. Their error texts and Describe
// outputs must match exactly, including what was read before and after a failure.
TEST(PlainJsonReference, SameRecordsAndErrorsAsTheWholeDocumentReader) {
  testing::RegisterOnce();
  TextMaker maker(20261216);
  int texts = 0;
  for (const RegisteredType* t : RegisteredTypes()) {
    if (t->info == nullptr) continue;
    for (int i = 0; i < 100; ++i) {
      std::string json = maker.Record(*t->info, 0);
      // Of every ten texts, the ninth is wrapped in an array and the tenth is cut in half.
      if (i % 10 == 9) json = json.substr(0, json.size() / 2);  // broken syntax
      if (i % 10 == 8) json = "[" + json + "]";                 // not an object
      std::unique_ptr<Message> want(t->info->make());
      std::unique_ptr<Message> got(t->info->make());
      const common::Error want_err = reference::FromPlainJson(json, want.get());
      const common::Error got_err = FromPlainJson(json, got.get());
      std::string want_text, got_text;
      reference::Describe(*want, &want_text);
      reference::Describe(*got, &got_text);
      ASSERT_EQ(got_err.Text(), want_err.Text()) << t->full_name << " " << json;
      ASSERT_EQ(got_text, want_text) << t->full_name << " " << json;
      ++texts;
    }
  }
  // At 100 texts per type, more than 250 types with tables must be registered for this to pass.
  EXPECT_GT(texts, 25000);
}

}  // namespace
}  // namespace types
