/*
 * Checks the DecodeResult overloads against small JSON texts. Each test decodes a text into a
 * reply view, the total-fee record or a bare boolean, then compares the fields or the error. The
 * tables fix the reading rules the views share: keys match whatever their case, a later duplicate
 * key wins, and null leaves a field at its default. Integers must be whole and fit the field's
 * type. Any wrong type refuses the whole reply.
 */
#include "monitor/common/rpc/types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "monitor/common/rpc/total_fee.h"

namespace monitor::rpc {
namespace {

// Parses and decodes in one call because the JsonValue borrows the parser's memory. It must be
// read before the parser goes away at the end of this function.
template <class T>
::common::Error Decode(std::string_view text, T* out) {
  simdjson::dom::parser parser;
  const JsonValue v = parser.parse(std::string(text)).value();
  return DecodeResult(v, out);
}

TEST(DecodeHeaderTest, KeysAndTypes) {
  Header h;
  // The unknown "extra" member, with its nested object and array, is passed over without failing
  // the decode.
  ASSERT_FALSE(Decode(R"({"version":1,"parentHash":"p","txHash":"t","stateHash":"s",)"
                      R"("height":12,"blockTime":1700000000,"txCount":30,"hash":"0xab",)"
                      R"("extra":{"x":[1]}})",
                      &h));
  EXPECT_EQ(h.Version, 1);
  EXPECT_EQ(h.ParentHash, "p");
  EXPECT_EQ(h.TxHash, "t");
  EXPECT_EQ(h.StateHash, "s");
  EXPECT_EQ(h.Height, 12);
  EXPECT_EQ(h.BlockTime, 1700000000);
  EXPECT_EQ(h.TxCount, 30);
  EXPECT_EQ(h.Hash, "0xab");

  struct Case {
    std::string_view in;
    bool ok;
    int64_t want_height;
  };
  // Key case does not matter, so "HEIGHT" sets Height, and of two spellings the later one wins
  // either way round. The int64 limits are read exactly, and one past the top is refused. 1.0 and
  // 1e2 are refused although whole, as are strings, booleans and non-object results. A null member
  // or a null result leaves Height at 0.
  constexpr Case kCases[] = {
      {R"({"HEIGHT":7})", true, 7},
      {R"({"Height":7,"height":8})", true, 8},  // later key wins
      {R"({"height":8,"Height":7})", true, 7},
      {R"({"height":null})", true, 0},
      {"null", true, 0},
      {R"({"height":9223372036854775807})", true, INT64_MAX},
      {R"({"height":-9223372036854775808})", true, INT64_MIN},
      {R"({"height":9223372036854775808})", false, 0},
      {R"({"height":1.0})", false, 0},
      {R"({"height":1e2})", false, 0},
      {R"({"height":"12"})", false, 0},
      {R"({"height":true})", false, 0},
      {R"({"hash":5})", false, 0},
      {R"([])", false, 0},
      {R"("text")", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    Header got;
    ::common::Error err = Decode(c.in, &got);
    EXPECT_EQ(!err, c.ok) << err.Text();
    if (c.ok) {
      EXPECT_EQ(got.Height, c.want_height);
    } else {
      // Every refused case, the out-of-range number included, gives the same ErrReplyType.
      EXPECT_EQ(err, ErrReplyType);
    }
  }
}

TEST(DecodeHeaderTest, UnicodeCaseFolding) {
  Header h;
  // U+212A KELVIN SIGN folds to "k": "blocKtime" written with it still names blockTime.
  ASSERT_FALSE(Decode("{\"bloc\xe2\x84\xaatime\":5}", &h));
  EXPECT_EQ(h.BlockTime, 5);
  NodeNetinfo n;
  // U+017F LONG S folds to "s".
  ASSERT_FALSE(
      Decode("{\"\xc5\xbf"
             "ervice\":true}",
             &n));
  EXPECT_TRUE(n.Service);
}

TEST(DecodeNetInfoTest, Table) {
  struct Case {
    std::string_view in;
    bool ok;
  };
  // Outbounds and Inbounds are int32: 2147483648 is one above its top and -2147483649 one below
  // its bottom, so both are refused. The number 1 is not taken as a boolean for service.
  constexpr Case kCases[] = {
      {R"({"externalAddr":"1.2.3.4:13802","localAddr":"","service":true,"outbounds":8,"inbounds":2})",
       true},
      {R"({"outbounds":2147483648})", false},
      {R"({"inbounds":-2147483649})", false},
      {R"({"service":1})", false},
      {R"({"externalAddr":null,"service":null})", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    NodeNetinfo n;
    EXPECT_EQ(!Decode(c.in, &n), c.ok);
  }
  NodeNetinfo n;
  ASSERT_FALSE(Decode(kCases[0].in, &n));
  EXPECT_EQ(n.Externaladdr, "1.2.3.4:13802");
  EXPECT_EQ(n.Localaddr, "");
  EXPECT_TRUE(n.Service);
  EXPECT_EQ(n.Outbounds, 8);
  EXPECT_EQ(n.Inbounds, 2);
}

// Each entry's signature as "ty/pubkey/signature", "-" for none, joined by blanks.
std::string Signatures(const ReplyTxList& list) {
  std::string out;
  for (const std::optional<Transaction>& tx : list.Txs) {
    if (!out.empty()) out += ' ';
    // A null entry and an entry without a signature both print "-". For {"pubkey":"q"}, the unset
    // Ty prints 0 and the unset Signature prints nothing, giving "0/q/".
    const std::optional<Signature>& s = tx ? tx->Signature : std::nullopt;
    out += s ? std::to_string(s->Ty) + "/" + s->Pubkey + "/" + s->Signature : "-";
  }
  return out;
}

TEST(DecodeMempoolTest, Table) {
  struct Case {
    std::string_view in;
    bool ok;
    size_t want_len;
    std::string_view want_signatures = "";  // checked when given
  };
  // An empty want_signatures skips the signature check. Entries are counted whatever their shape,
  // null and {} included, and a "payload" of nested arrays is accepted. A wrong type anywhere,
  // even a signature's ty, or a non-array txs, refuses the reply.
  constexpr Case kCases[] = {
      {R"({"txs":[]})", true, 0},
      {R"({"txs":null})", true, 0},
      {R"({})", true, 0},
      {R"({"txs":[null,{},{"execer":"coins","payload":{"deep":[[[]]]},"signature":null}]})", true,
       3},
      {R"({"txs":[{"signature":{"ty":1,"pubkey":"p","signature":"s"},"fee":100000,)"
       R"("expire":0,"nonce":-5,"from":"f","to":"t","amount":1,"rawPayload":"0x"}]})",
       true, 1},
      // An entry's signature starts from a fresh record's values, whatever an earlier entry
      // had in its signature.
      {R"({"txs":[{"signature":{"ty":1,"pubkey":"p","signature":"s"}},)"
       R"({"signature":{"pubkey":"q"}}]})",
       true, 2, "1/p/s 0/q/"},
      {R"({"txs":[{"fee":"100"}]})", false, 0},  // one wrong type fails the whole query
      {R"({"txs":[{"signature":{"ty":"1"}}]})", false, 0},
      {R"({"txs":[{"signature":[]}]})", false, 0},
      {R"({"txs":[1]})", false, 0},
      {R"({"txs":{}})", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    ReplyTxList list;
    ::common::Error err = Decode(c.in, &list);
    EXPECT_EQ(!err, c.ok) << err.Text();
    if (c.ok) {
      EXPECT_EQ(list.Txs.size(), c.want_len);
      if (!c.want_signatures.empty()) {
        EXPECT_EQ(Signatures(list), c.want_signatures);
      }
    }
  }
}

TEST(DecodeTotalFeeTest, Table) {
  struct Case {
    std::string_view in;
    bool ok;
    int64_t want_count;
  };
  // A missing txCount leaves the count at 0; a quoted number is refused.
  constexpr Case kCases[] = {
      {R"({"fee":100,"txCount":42})", true, 42},
      {R"({"fee":100})", true, 0},
      {R"({})", true, 0},
      {R"({"txCount":"42"})", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    TotalFee fee;
    EXPECT_EQ(!Decode(c.in, &fee), c.ok);
    if (c.ok) {
      EXPECT_EQ(fee.GetTxCount(), c.want_count);
    }
  }
}

TEST(DecodeBoolTest, Table) {
  bool b = false;
  // Only a JSON boolean is read: the quoted word, an object and the number 1 are all refused.
  EXPECT_FALSE(Decode("true", &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(Decode(R"("true")", &b));
  EXPECT_TRUE(Decode(R"({})", &b));
  EXPECT_TRUE(Decode("1", &b));
}

}  // namespace
}  // namespace monitor::rpc
