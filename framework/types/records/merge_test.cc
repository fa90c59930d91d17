// Merge, discard-unknown and the text form.
#include <gtest/gtest.h>

#include "framework/types/records/records.h"
#include "framework/types/records/records_test_util.h"

namespace types {
namespace {

using testing::Hex;
using testing::Unhex;

std::string EncHex(const Message& m) { return Hex(Encode(m).value()); }

TEST(Merge, ScalarsBytesReferencesAndLists) {
  ReqGetExecBalance dst;
  dst.SetSymbol("old");
  dst.SetCount(4);
  dst.SetAddr("keep");
  ReqGetExecBalance src;
  src.SetSymbol("new");
  src.SetAddr("");  // set but empty: does not replace
  src.SetExecAddr("e");
  Merge(&src, &dst);
  EXPECT_EQ(dst.GetSymbol(), "new");
  EXPECT_EQ(dst.GetCount(), 4);  // zero source scalar does not replace
  EXPECT_EQ(dst.GetAddr(), "keep");
  EXPECT_EQ(dst.GetExecAddr(), "e");

  LocalDBSet a;
  a.AddKV()->SetKey("a");
  LocalDBSet b;
  b.AddKV()->SetKey("b");
  b.SetTxid(2);
  ASSERT_TRUE(DecodeMerge(Unhex("08 01"), &b).ok());  // an unknown field
  Merge(&b, &a);
  EXPECT_EQ(EncHex(a), "12 03 0a 01 61 12 03 0a 01 62 28 02 08 01");
  // The appended element is a copy.
  b.MutableKV()->items()[0].get()->Reset();
  EXPECT_EQ(a.GetKV()[1]->GetKey(), "b");

  StoreSetWithSync into;
  StoreSetWithSync from;
  from.MutableStoreset()->SetHeight(3);
  Merge(&from, &into);
  EXPECT_EQ(into.GetStoreset().GetHeight(), 3);
  Merge(nullptr, &into);  // a null source changes nothing
  EXPECT_EQ(into.GetStoreset().GetHeight(), 3);
}

TEST(Merge, MapAndOneof) {
  PushSubscribeReq a;
  a.PutContract("x", true);
  PushSubscribeReq b;
  b.PutContract("x", false);
  b.PutContract("y", true);
  Merge(&b, &a);
  EXPECT_EQ(EncHex(a), "42 05 0a 01 78 10 00 42 05 0a 01 79 10 01");

  // Same record alternative: merged into the destination's.
  ConfigItem dst;
  dst.MutableArr()->AddValue("1");
  ConfigItem src;
  src.MutableArr()->AddValue("2");
  Merge(&src, &dst);
  EXPECT_EQ(dst.GetArr().GetValue().size(), 2u);
  // Another alternative: replaced by a copy of the source's.
  ConfigItem other;
  other.MutableInt()->SetValue(7);
  Merge(&other, &dst);
  EXPECT_EQ(dst.GetValueCase(), ConfigItem::kValueInt);
  EXPECT_EQ(dst.GetInt().GetValue(), 7);
  other.MutableInt()->SetValue(8);
  EXPECT_EQ(dst.GetInt().GetValue(), 7);
  // A held scalar alternative is copied even when 0.
  P2PRequest r;
  r.SetHealthyHeight(9);
  P2PRequest zero;
  zero.SetHealthyHeight(0);
  Merge(&zero, &r);
  EXPECT_EQ(r.GetRequestCase(), P2PRequest::kRequestHealthyHeight);
  EXPECT_EQ(r.GetHealthyHeight(), 0);
}

TEST(Merge, IntoItself) {
  LocalDBSet s;
  s.AddKV()->SetKey("a");
  s.SetTxid(1);
  Merge(&s, &s);
  EXPECT_EQ(EncHex(s), "12 03 0a 01 61 12 03 0a 01 61 28 01");
}

TEST(DiscardUnknown, Recurses) {
  // Unknown field 15 at every level: the record, a list element, a reference, an alternative.
  const std::string unknown = "78 01";
  LocalDBSet set;
  ASSERT_TRUE(Decode(Unhex("12 02 " + unknown + " " + unknown), &set).ok());
  StoreSetWithSync sync;
  ASSERT_TRUE(Decode(Unhex("0a 06 12 02 " + unknown + " " + unknown + " " + unknown), &sync).ok());
  ConfigItem item;
  ASSERT_TRUE(Decode(Unhex("22 02 " + unknown + " " + unknown), &item).ok());
  DiscardUnknown(&set);
  DiscardUnknown(&sync);
  DiscardUnknown(&item);
  EXPECT_EQ(EncHex(set), "12 00");
  EXPECT_EQ(EncHex(sync), "0a 02 12 00");
  EXPECT_EQ(EncHex(item), "22 00");
}

TEST(TextForm, OneLine) {
  Header h;
  h.SetHeight(2);
  h.SetHash("\x01z");
  h.MutableSignature()->SetTy(1);
  std::string text = h.String();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("height: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("signature { ty: 1 }"), std::string::npos) << text;
  EXPECT_NE(text.find("hash: \"\\001z\""), std::string::npos) << text;
  EXPECT_EQ(ReqNil().String(), "");
}

}  // namespace
}  // namespace types
