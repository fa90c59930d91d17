// Binary form: hand-derived byte vectors for the encoding rules, decoding rules and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

namespace types {
namespace {

using testing::Hex;
using testing::Unhex;

std::string MustEncode(const Message& m) {
  auto r = Encode(m);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  // Returns the error marker instead of empty hex, so a failed encode cannot match a case that
  // expects no bytes.
  return r.ok() ? Hex(*r) : "<error>";
}

struct EncodeCase {
  const char* name;
  // A factory, so each case builds and encodes its own fresh record.
  std::function<std::unique_ptr<Message>()> make;
  const char* want_hex;
};

// Thirty-two copies of c, the length of the hash members.
std::string Bytes32(char c) { return std::string(32, c); }

TEST(WireEncode, ByteRules) {
  const EncodeCase kCases[] = {
      {"ReqNil is empty", [] { return std::make_unique<ReqNil>(); }, ""},
      {"Reply zero values left out",
       [] {
         auto r = std::make_unique<Reply>();
         // Setting a string to empty still counts as a zero value and writes nothing.
         r->SetMsg("");  // set but empty: still left out
         return r;
       },
       ""},
      {"Reply isOk only",
       [] {
         auto r = std::make_unique<Reply>();
         r->SetIsOk(true);
         return r;
       },
       "08 01"},
      {"TotalFee",
       [] {
         auto r = std::make_unique<TotalFee>();
         r->SetFee(1);
         r->SetTxCount(2);
         return r;
       },
       "08 01 10 02"},
      {"TotalFee negative is ten bytes",
       [] {
         auto r = std::make_unique<TotalFee>();
         // -1 as int64 becomes nine ff bytes and a final 01.
         r->SetFee(-1);
         return r;
       },
       "08 ff ff ff ff ff ff ff ff ff 01"},
      {"LeafNode",
       [] {
         auto r = std::make_unique<LeafNode>();
         r->SetKey("a");
         r->SetValue("b");
         r->SetHeight(1);
         r->SetSize(1);
         return r;
       },
       "0a 01 61 12 01 62 18 01 20 01"},
      {"LeafNode negative int32 is ten bytes",
       [] {
         auto r = std::make_unique<LeafNode>();
         // A negative int32 is sign-extended, so it is ten bytes like int64.
         r->SetHeight(-1);
         return r;
       },
       "18 ff ff ff ff ff ff ff ff ff 01"},
      {"KeyValue empty key writes only value",
       [] {
         auto r = std::make_unique<KeyValue>();
         // An empty singular key is left out, unlike the empty list element in the next case.
         r->SetKey("");
         r->SetValue("b");
         return r;
       },
       "12 01 62"},
      {"ReplyHashes empty element written",
       [] {
         auto r = std::make_unique<ReplyHashes>();
         // Empty list elements are still written, as tag plus 00.
         r->AddHashes("");
         r->AddHashes("a");
         return r;
       },
       "0a 00 0a 01 61"},
      {"LocalDBSet nested and txid",
       [] {
         auto r = std::make_unique<LocalDBSet>();
         // The nested length 06 covers "0a 01 61 12 01 62", the six bytes of the inner record.
         KeyValue* kv = r->AddKV();
         kv->SetKey("a");
         kv->SetValue("b");
         r->SetTxid(7);
         return r;
       },
       "12 06 0a 01 61 12 01 62 28 07"},
      {"LocalDBSet empty element counts",
       [] {
         auto r = std::make_unique<LocalDBSet>();
         // A default element is written as tag plus length 00.
         r->AddKV();
         return r;
       },
       "12 00"},
      {"set empty reference written with length 0",
       [] {
         auto r = std::make_unique<StoreSetWithSync>();
         // Making the reference present writes tag plus length 0, even with nothing set inside it.
         r->MutableStoreset();
         return r;
       },
       "0a 00"},
      {"ReplyGetExecBalance empty item still written",
       [] {
         auto r = std::make_unique<ReplyGetExecBalance>();
         r->SetNextKey("k");
         r->AddItems();
         return r;
       },
       "22 01 6b 2a 00"},
      {"Header out of declaration order",
       [] {
         auto r = std::make_unique<Header>();
         // Setters run in one order, but the bytes follow the type's wire order. The signature is
         // nested as 42 02 08 01.
         r->SetVersion(1);
         r->SetHeight(2);
         r->MutableSignature()->SetTy(1);
         r->SetTxCount(3);
         r->SetHash("h");
         r->SetDifficulty(4);
         return r;
       },
       "08 01 28 02 42 02 08 01 48 03 52 01 68 58 04"},
      {"packed list",
       [] {
         auto r = std::make_unique<ReqParaTxByHeight>();
         // The payload is 1 + 2 + 10 = 13 bytes, so 0d is the packed length.
         r->AddItems(1);
         r->AddItems(300);
         r->AddItems(-1);
         return r;
       },
       "0a 0d 01 ac 02 ff ff ff ff ff ff ff ff ff 01"},
      {"map pair with empty key and false value",
       [] {
         auto r = std::make_unique<PushSubscribeReq>();
         // An empty key and a false value are still written, so the entry length is 04.
         r->PutContract("", false);
         return r;
       },
       "42 04 0a 00 10 00"},
      {"map entries in key order",
       [] {
         auto r = std::make_unique<PushSubscribeReq>();
         // Inserted b before a, but the entry for a comes out first.
         r->PutContract("b", true);
         r->PutContract("a", false);
         return r;
       },
       "42 05 0a 01 61 10 00 42 05 0a 01 62 10 01"},
      {"ConfigItem alternative after Ty",
       [] {
         // The alternative, field 5 (2a), is written after ty, field 11 (58). Wire order decides
         // here, not field number.
         auto r = std::make_unique<ConfigItem>();
         r->SetKey("k");
         r->MutableInt()->SetValue(5);
         r->SetTy(1);
         return r;
       },
       "0a 01 6b 58 01 2a 02 18 05"},
      {"InvData ty before tx",
       [] {
         auto r = std::make_unique<InvData>();
         r->SetTy(1);
         r->MutableTx();
         return r;
       },
       "18 01 0a 00"},
      {"oneof scalar zero still written",
       [] {
         auto r = std::make_unique<P2PRequest>();
         // A held oneof scalar is written even at zero.
         r->SetHealthyHeight(0);
         return r;
       },
       "30 00"},
  };
  for (const EncodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto m = c.make();
    EXPECT_EQ(MustEncode(*m), c.want_hex);
    // Each case also checks that Size alone agrees with the encoded byte count.
    EXPECT_EQ(Size(*m), static_cast<int64_t>(Unhex(c.want_hex).size()));
  }
}

TEST(WireEncode, InnerNodeHashes) {
  InnerNode n;
  n.SetLeftHash(Bytes32('\x11'));
  n.SetRightHash(Bytes32('\x22'));
  n.SetHeight(1);
  n.SetSize(2);
  auto bytes = Encode(n);
  ASSERT_TRUE(bytes.ok());
  // Each 32-byte hash gets tag and length 20. The total is 2 + 32 + 2 + 32 + 4 = 72.
  EXPECT_EQ(*bytes, Unhex("0a 20") + Bytes32('\x11') + Unhex("12 20") + Bytes32('\x22') +
                        Unhex("18 01 20 02"));
  EXPECT_EQ(bytes->size(), 72u);
}

TEST(WireEncode, UnknownFieldsLast) {
  LocalDBGet g;
  // keys "a", unknown field 1 (varint 9), txid 3, unknown field 4 (bytes "z").
  ASSERT_TRUE(Decode(Unhex("08 09 12 01 61 28 03 22 01 7a"), &g).ok());
  EXPECT_EQ(Hex(g.unknown_fields()), "08 09 22 01 7a");
  EXPECT_EQ(MustEncode(g), "12 01 61 28 03 08 09 22 01 7a");
  DiscardUnknown(&g);
  EXPECT_EQ(MustEncode(g), "12 01 61 28 03");
}

TEST(WireEncode, Failures) {
  {
    LocalDBSet s;
    // A null list element fails sizing before any byte is written, so out still holds only "x".
    s.MutableKV()->push_back(nullptr);
    std::string out = "x";
    common::Error err = AppendEncoded(s, &out);
    EXPECT_EQ(err, ErrRecordNil);
    EXPECT_NE(err.Text().find("types.LocalDBSet.KV"), std::string_view::npos) << err.Text();
    EXPECT_EQ(out, "x");
  }
  {
    ConfigItem c;
    // The alternative is held but carries no record, which sizing reports as nil.
    c.SetValue(std::make_unique<ConfigItem_Arr>());
    EXPECT_EQ(Encode(c).error(), ErrRecordNil);
  }
  {
    // Invalid UTF-8 is still written, and reported with the record type and field.
    ReqString r;
    r.SetData("a\xff");
    std::string out;
    common::Error err = AppendEncoded(r, &out);
    EXPECT_EQ(err, ErrRecordInvalidUtf8);
    EXPECT_NE(err.Text().find("types.ReqString.data"), std::string_view::npos) << err.Text();
    // The string bytes 61 ff are written despite the error.
    EXPECT_EQ(Hex(out), "0a 02 61 ff");
  }
}

TEST(WireEncode, AppendKeepsPrefix) {
  TotalFee f;
  f.SetTxCount(5);
  std::string out = "ab";
  ASSERT_TRUE(AppendEncoded(f, &out, true).ok());
  // "61 62" is the kept prefix "ab", followed by txCount as 10 05.
  EXPECT_EQ(Hex(out), "61 62 10 05");
}

TEST(WireEncode, CachedSizesRefreshed) {
  StoreSetWithSync s;
  s.MutableStoreset()->SetHeight(1);
  // Inner 18 01 is 2 bytes, so outer is 0a 02 plus 2, giving 4.
  EXPECT_EQ(Size(s), 4);
  EXPECT_EQ(s.cached_size(), 4);
  EXPECT_EQ(s.GetStoreset().cached_size(), 2);
  // A change after sizing is picked up: every encode sizes again.
  s.MutableStoreset()->SetHeight(300);
  // Height 300 makes the inner record 3 bytes. A stale cached 2 would have given the wrong prefix.
  EXPECT_EQ(MustEncode(s), "0a 03 18 ac 02");
}

// Values of every length up to past the two-byte length prefix, byte strings and texts alike:
// the key, the length varint, then each byte in order, nothing lost or written past the end.
TEST(WireEncode, ValueLengths) {
  // Runs through every CopyShort branch and past 127, where the length prefix grows to two bytes.
  for (size_t n = 0; n <= 300; ++n) {
    SCOPED_TRACE(n);
    std::string value(n, '\0');
    for (size_t i = 0; i < n; ++i) value[i] = static_cast<char>('A' + i % 50);
    std::string len =
        n < 0x80 ? std::string(1, static_cast<char>(n))
                 : std::string{static_cast<char>(0x80 | (n & 0x7f)), static_cast<char>(n >> 7)};
    Transaction tx;
    tx.SetPayload(value);  // bytes, field 2
    tx.SetTo(value);       // string, field 7
    tx.SetFee(1);          // field 4, between the two
    std::string want = n ? "\x12" + len + value + std::string("\x20\x01") + "\x3a" + len + value
                         : std::string("\x20\x01");
    auto got = Encode(tx);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(Hex(*got), Hex(want));
  }
}

TEST(WireDecode, Rules) {
  {
    // A singular record met twice is merged; scalars take the last value.
    StoreSetWithSync s;
    // Two storeset entries merge: height 1 from the first, stateHash present from the second. Sync
    // takes the last value, 0.
    ASSERT_TRUE(Decode(Unhex("0a 02 18 01 10 01 0a 02 0a 00 10 00"), &s).ok());
    EXPECT_EQ(s.GetStoreset().GetHeight(), 1);
    EXPECT_TRUE(s.GetStoreset().HasStateHash());
    EXPECT_FALSE(s.GetSync());
  }
  {
    // Packed and unpacked elements mixed.
    ReqParaTxByHeight r;
    // Unpacked 5, packed 1 and 2, unpacked 7, kept in the order read.
    ASSERT_TRUE(Decode(Unhex("08 05 0a 02 01 02 08 07"), &r).ok());
    EXPECT_EQ(r.GetItems().items(), (std::vector<int64_t>{5, 1, 2, 7}));
  }
  {
    // A oneof alternative met twice: the last one only, not merged.
    ConfigItem c;
    // The second field-5 alternative is empty and replaces the first, so the value is 0 rather
    // than 5.
    ASSERT_TRUE(Decode(Unhex("2a 02 18 05 22 02 1a 00 2a 00"), &c).ok());
    EXPECT_EQ(c.GetValueCase(), ConfigItem::kValueInt);
    EXPECT_EQ(c.GetInt().GetValue(), 0);
  }
  {
    // A known number with the wrong wire type is kept as unknown; the member stays as it was.
    TotalFee f;
    f.SetFee(9);
    // 0a is field 1 with length-delimited type, but fee is a varint.
    ASSERT_TRUE(DecodeMerge(Unhex("0a 01 61"), &f).ok());
    EXPECT_EQ(f.GetFee(), 9);
    EXPECT_EQ(Hex(f.unknown_fields()), "0a 01 61");
  }
  {
    // Map entries: replace, missing key or value read as zero, wrong wire type inside skipped.
    PushSubscribeReq p;
    // Key "a" becomes false via the entry with no value. Two entries without a key write "", the
    // last one true; 12 01 78 has the wrong wire type and is skipped.
    ASSERT_TRUE(
        Decode(Unhex("42 05 0a 01 61 10 01 42 03 0a 01 61 42 02 10 01 42 05 12 01 78 10 01"), &p)
            .ok());
    EXPECT_EQ(p.GetContract().size(), 2u);
    EXPECT_FALSE(p.GetContract().items().at("a"));
    EXPECT_TRUE(p.GetContract().items().at(""));
  }
  {
    // ReqNil keeps everything as unknown bytes and gives them back.
    ReqNil n;
    // Varint, bytes, fixed32 and a group are all kept verbatim.
    std::string in = Unhex("08 01 12 02 ab cd 1d 01 02 03 04 0b 08 01 0c");
    ASSERT_TRUE(Decode(in, &n).ok());
    auto out = Encode(n);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, in);
  }
  {
    // Presence of byte strings: present with length 0 vs never met.
    KeyValue kv;
    ASSERT_TRUE(Decode(Unhex("0a 00"), &kv).ok());
    EXPECT_TRUE(kv.HasKey());
    EXPECT_FALSE(kv.HasValue());
  }
}

TEST(WireDecode, Failures) {
  struct Case {
    const char* name;
    const char* hex;
  };
  const Case kCases[] = {
      {"truncated varint", "08 80"},
      {"varint longer than ten bytes", "08 ff ff ff ff ff ff ff ff ff ff 01"},
      {"field number 0", "00 01"},
      {"wire type 6", "0e"},
      {"wire type 7", "0f"},
      {"stray end-group", "0c"},
      {"length past the end", "12 05 61"},
      {"huge length", "12 ff ff ff ff 0f"},
      {"field number above 2^29-1", "f8 ff ff ff ff 01 00"},
      {"truncated fixed64", "09 01 02"},
      {"truncated fixed32", "0d 01"},
      {"unterminated group", "0b 08 01"},
      {"mismatched end-group", "0b 14"},
      {"bad nested record", "0a 02 08 80"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StoreSetWithSync s;
    // Every malformed input gives the same error, whatever the fault.
    EXPECT_EQ(Decode(Unhex(c.hex), &s), ErrRecordMalformed);
  }
  // What was read before the fault is kept.
  TotalFee f;
  EXPECT_EQ(Decode(Unhex("08 05 10"), &f), ErrRecordMalformed);
  // The fee from 08 05 was stored before the truncated tag 10 was met.
  EXPECT_EQ(f.GetFee(), 5);
}

TEST(WireDecode, DeepUnknownGroupsSkippedWithoutRecursion) {
  std::string in;
  const int kDepth = 200000;
  // Deep enough that recursing once per group level would risk the stack. Nested groups are still
  // kept byte for byte.
  for (int i = 0; i < kDepth; ++i) in += "\x0b";  // start group 1
  for (int i = 0; i < kDepth; ++i) in += "\x0c";  // end group 1
  TotalFee f;
  ASSERT_TRUE(Decode(in, &f).ok());
  EXPECT_EQ(f.unknown_fields(), in);
}

TEST(WireDecode, InvalidUtf8StoredAndReported) {
  ReqString r;
  common::Error err = Decode(Unhex("0a 02 61 ff"), &r);
  EXPECT_EQ(err, ErrRecordInvalidUtf8);
  EXPECT_NE(err.Text().find("types.ReqString.data"), std::string_view::npos);
  // The invalid string is stored as read, and the error is still returned.
  EXPECT_EQ(r.GetData(), "a\xff");
}

TEST(Record, ResetAndCopy) {
  ConfigItem c;
  c.SetKey("k");
  c.MutableArr()->AddValue("v");
  // f8 01 is field 31 as a varint, unknown to ConfigItem.
  ASSERT_TRUE(DecodeMerge(Unhex("f8 01 01"), &c).ok());
  ConfigItem copy = c;
  EXPECT_EQ(copy.GetArr().GetValue().size(), 1u);
  EXPECT_EQ(copy.unknown_fields(), c.unknown_fields());
  c.Reset();
  EXPECT_EQ(c.GetValueCase(), ConfigItem::kValueNotSet);
  EXPECT_TRUE(c.unknown_fields().empty());
  EXPECT_EQ(c.cached_size(), 0);
  EXPECT_EQ(MustEncode(c), "");
  // The copy kept the key, the Arr alternative (1a 03 ...) and the unknown bytes.
  EXPECT_EQ(MustEncode(copy), "0a 01 6b 1a 03 1a 01 76 f8 01 01");
}

TEST(Record, AccessorsOnUnsetGiveZeroValues) {
  StoreSetWithSync s;
  EXPECT_FALSE(s.HasStoreset());
  EXPECT_EQ(s.GetStoreset().GetHeight(), 0);
  EXPECT_TRUE(s.GetStoreset().GetKV().empty());
  // Reading an unset record returns a default without making the member present.
  EXPECT_FALSE(s.HasStoreset());  // reading made nothing
  P2PRequest r;
  EXPECT_EQ(r.GetHealthyHeight(), 0);
  EXPECT_EQ(r.GetRequest(), nullptr);
  EXPECT_EQ(r.GetReqBlocks().GetStart(), 0);
}

}  // namespace
}  // namespace types

namespace types {
namespace {

// Concurrent sizing and encoding of one record: every thread stores the same cached sizes, and
// the stores are atomic (checked by the ThreadSanitizer build).
TEST(WireEncode, ConcurrentSizeAndEncode) {
  Block b;
  b.SetHeight(7);
  for (int i = 0; i < 50; ++i) {
    Transaction* tx = b.AddTxs();
    tx->SetExecer("coins");
    tx->MutableSignature()->SetPubkey(std::string(33, static_cast<char>(i)));
    tx->SetNonce(i * 1000003);
  }
  // Computed before the threads start, so it is the one value all of them are checked against.
  const std::string want = Encode(b).value();
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Even threads only size and odd threads only encode, so cached-size stores from both
        // meet.
        if (t % 2 == 0) {
          if (Size(b) != static_cast<int64_t>(want.size())) ++mismatches;
        } else {
          auto got = Encode(b);
          if (!got.ok() || *got != want) ++mismatches;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace types

namespace types {
namespace {

// Lists and the map are absent until given a value; the binary form treats absent and present
// empty alike.
TEST(Record, ListAndMapPresence) {
  LocalDBGet g;
  EXPECT_FALSE(g.HasKeys());
  g.MutableKeys();
  EXPECT_TRUE(g.HasKeys());
  // A present but empty list encodes to nothing.
  EXPECT_EQ(Encode(g).value(), "");
  g.ClearKeys();
  EXPECT_FALSE(g.HasKeys());
  // An empty element makes the list present.
  ASSERT_TRUE(Decode(testing::Unhex("12 00"), &g).ok());
  EXPECT_TRUE(g.HasKeys());
  ReqParaTxByHeight r;
  ASSERT_TRUE(Decode(testing::Unhex("0a 00"), &r).ok());  // a packed list of no elements
  // A packed entry of length 0 adds no element, so the list stays absent.
  EXPECT_FALSE(r.HasItems());
  PushSubscribeReq p;
  EXPECT_FALSE(p.HasContract());
  p.PutContract("a", true);
  EXPECT_TRUE(p.HasContract());
  // Reset clears the map back to absent.
  p.Reset();
  EXPECT_FALSE(p.HasContract());
}

}  // namespace
}  // namespace types
