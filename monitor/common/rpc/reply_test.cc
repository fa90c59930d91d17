/*
 * Pins down, through tables of reply bodies and expected texts, how a request is encoded and how a
 * node reply is read and turned into records. Each body goes through Reply::Read, which repairs
 * UTF-8, refuses nesting past kReplyMaxDepth, parses and settles result against error; on success
 * reply.result() goes to DecodeResult for a ReplyTxList, Header, bool, NodeNetinfo, TotalFee or
 * MempoolCount. Outcomes are turned into one string by the Describe overloads, PlainText and
 * Shown, so each row compares a single text. The mempool, query and count tables also give each
 * body to ExpectCountAgreesWithRecords, which checks the mempool count against the records read
 * from the same body.
 */
#include "monitor/common/rpc/reply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "framework/common/small_stack_test_util.h"
#include "monitor/common/rpc/huge_pages.h"
#include "monitor/common/rpc/json_size.h"
#include "monitor/common/rpc/mempool_test_util.h"
#include "monitor/common/rpc/total_fee.h"
#include "monitor/common/rpc/transport.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc {
namespace {

// The reply's outcome, with the result's plain text on success.
struct Interpreted {
  ::common::Error error;
  // Filled only when error is unset: the compact JSON text PlainText makes of result(), e.g.
  // {"height":5} for a reply {"id":0,"result":{"height":5}}; left empty on any failure.
  std::string result;
};

// Reads one body with its own Reply and turns the outcome into plain values, so a table row can be
// checked without keeping the Reply alive.
Interpreted InterpretReply(std::string_view body) {
  // A fresh Reply for every call: Reply cannot be copied, and the JsonValue from result() points
  // into this Reply's parsed document.
  Reply reply;
  Interpreted out;
  // Read takes its body by value as a std::string, so the view is copied into one here; the
  // caller's text is left untouched.
  out.error = reply.Read(std::string(body));
  // The result has to be turned into text here, before `reply` is destroyed at the end of the
  // function, because result() is valid only while the Reply lives.
  if (!out.error) out.result = PlainText(reply.result());
  return out;
}

using ::common::testing::OnSmallStack;

// The seed directory comes from a macro that the build must define; the fuzz-seed test below walks
// every file in it.
constexpr const char* kReplyFuzzSeedsDir = RPC_REPLY_FUZZ_SEEDS_DIR;

// `inner` inside `levels` arrays.
std::string Nested(size_t levels, std::string_view inner) {
  // Nested(2, "1") gives "[[1]]". Nested(0, inner) gives `inner` unchanged. The depth rows build
  // bodies from this, counting the reply object as the first level.
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// Objects `levels` deep, each with a member after the deeper one: {"a":{"a":1,"b":1},"b":1}.
std::string NestedObjects(size_t levels) {
  // With levels = 0 the result is just "1". Each level adds an opening {"a": before the core and a
  // closing ,"b":1} after it, so deep objects still have a member after the deep one.
  std::string out;
  // Opens `levels` objects, each with "a" as its first member, which holds the next one.
  for (size_t i = 0; i < levels; ++i) out += R"({"a":)";
  // The innermost value, so the innermost "a" is never empty.
  out += '1';
  // Closes the objects in reverse, giving each one a "b" member after the deep "a". This lets the
  // records be checked as read past the deep member.
  for (size_t i = 0; i < levels; ++i) out += R"(,"b":1})";
  return out;
}

// The object members "k<first>":<first>,"k<first+1>":<first+1>,... before "k<last>".
std::string Members(size_t first, size_t last) {
  // Members(1, 3) gives "k1":1,"k2":2. When first equals last the text is empty, so a caller must
  // not put a comma before an empty range.
  std::string out;
  for (size_t i = first; i < last; ++i) {
    // A comma only between members, never before the first, so the text can be set after "{" or
    // after another member's comma.
    if (i > first) out += ',';
    // Key and value share the index, so each key is distinct and its value tells its place.
    out += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return out;
}

// `key` with the letter case of its i-th letter flipped where bit i of `flips` is set.
std::string CaseVariant(std::string_view key, unsigned flips) {
  // Works on a copy, so the caller's key is unchanged. With flips = 0 the key comes back as given.
  std::string out(key);
  // Only the first 32 letters can flip: shifting the unsigned flags by 32 or more bits is
  // undefined in C++, so the loop stops there even for a longer key.
  for (size_t i = 0; i < out.size() && i < 32; ++i) {
    // Bit i of flips picks letter i. For "txCount" with flips = 5 (bits 0 and 2), the 't' and the
    // 'C' flip, giving "Txcount".
    if ((flips >> i & 1) == 0) continue;
    const char c = out[i];
    // A lowercase letter is raised. Anything else is lowered by the same offset, which gives the
    // right letter only for uppercase letters, the only ones the keys used here contain.
    out[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c - 'A' + 'a');
  }
  return out;
}

// Fixes the exact bytes of request bodies: the params value sits inside a one-element array, and
// the id is always 0.
TEST(EncodeRequestTest, Bodies) {
  // One request: the method name, its params, and the full compact body expected.
  struct Case {
    std::string_view method;
    Params params;
    std::string_view want;
  };
  // The first case shows the default Params text "null" becoming [null]. The last two pass keys
  // built by LocalDBGetParams, the second with the raw bytes 0x01 and 0xff, so the expected text
  // pins how the key bytes are carried into the JSON.
  const Case cases[] = {
      {"Corvane.GetLastHeader", Params{},
       R"({"jsonrpc":"2.0","method":"Corvane.GetLastHeader","params":[null],"id":0})"},
      {"Corvane.GetNetInfo", Params{"{}"},
       R"({"jsonrpc":"2.0","method":"Corvane.GetNetInfo","params":[{}],"id":0})"},
      // "TotalFeeKey:" alone, as for an empty block hash.
      {"Corvane.QueryTotalFee", LocalDBGetParams("TotalFeeKey:"),
       R"({"jsonrpc":"2.0","method":"Corvane.QueryTotalFee","params":[{"keys":["VG90YWxGZWVLZXk6"]}],"id":0})"},
      {"Corvane.QueryTotalFee", LocalDBGetParams(std::string("TotalFeeKey:\x01\xff", 14)),
       R"({"jsonrpc":"2.0","method":"Corvane.QueryTotalFee","params":[{"keys":["VG90YWxGZWVLZXk6Af8="]}],"id":0})"},
  };
  // Each case is independent; EncodeRequest keeps no state between calls.
  for (const Case& c : cases) {
    // The expected body names the failing case in the gtest output.
    SCOPED_TRACE(c.want);
    // Compared as whole strings, so any extra space, reordered member or line feed fails.
    EXPECT_EQ(EncodeRequest(c.method, c.params), c.want);
  }
}

// Tries Reply::Read alone, with no typed record behind it: which bodies give a result,
// ErrRpcError, ErrInvalidError or ErrReplyDecode.
TEST(InterpretReplyTest, Table) {
  // One body with its expected kind and, for a result or an error with detail, its expected text.
  struct Case {
    std::string_view body;
    // Points at one of the ErrorValue constants from reply.h; errors are compared by kind through
    // this pointer.
    const ::common::ErrorValue* want_error;  // nullptr: a result
    // Left empty for decode errors, whose detail texts are pinned in the mempool table further
    // down.
    std::string_view want;                   // the result's JSON text or the error text
  };
  // Among the rows: member names match in any letter case; a string error wins over a result; a
  // null or missing error with no result, or a non-string error, is ErrInvalidError; a non-object
  // body, trailing text, an id that is not a non-negative integer, or a number beyond double range
  // is ErrReplyDecode.
  const Case cases[] = {
      {R"({"id":0,"result":true,"error":null})", nullptr, "true"},
      {R"({"id":0,"result":{"height":5}})", nullptr, R"({"height":5})"},
      {R"({"ID":0,"RESULT":7})", nullptr, "7"},  // keys match regardless of letter case
      {R"({"result":1,"jsonrpc":[1,2]})", nullptr, "1"},
      {R"({"result":"x","error":"broken"})", &ErrRpcError, "broken"},
      {R"({"error":"100% down"})", &ErrRpcError, "100% down"},
      {R"({"error":""})", &ErrRpcError, "unspecified error"},
      {R"({"result":null,"error":null})", &ErrInvalidError, "invalid error null"},
      {R"({})", &ErrInvalidError, "invalid error null"},
      {"null", &ErrInvalidError, "invalid error null"},
      {R"({"error":-32601})", &ErrInvalidError, "invalid error -32601"},
      {R"({"result":1,"error":{"code":1,"message":"m"}})", &ErrInvalidError,
       R"(invalid error {"code":1,"message":"m"})"},
      {R"({"error":[]})", &ErrInvalidError, "invalid error []"},
      {"<html><body>500 Internal Server Error</body></html>", &ErrReplyDecode, ""},
      {"", &ErrReplyDecode, ""},
      {"[1]", &ErrReplyDecode, ""},
      {"5", &ErrReplyDecode, ""},
      {R"({"result":1} trailing)", &ErrReplyDecode, ""},
      {R"({"id":"zero","result":1})", &ErrReplyDecode, ""},
      {R"({"id":-1,"result":1})", &ErrReplyDecode, ""},
      {R"({"id":1.5,"result":1})", &ErrReplyDecode, ""},
      {R"({"result":{"height":1e400}})", &ErrReplyDecode, ""},  // beyond any float
      // Invalid UTF-8 inside a string does not fail the call.
      {"{\"result\":\"a\xff\"}", nullptr, "\"a\xef\xbf\xbd\""},
  };
  // The rows run inside OnSmallStack, the same wrapper the deep-nesting tests use.
  OnSmallStack([&] {
    // One fresh Reply per row through InterpretReply, so nothing from a previous row can leak into
    // the next.
    for (const Case& c : cases) {
      // Names the body in the failure output.
      SCOPED_TRACE(c.body);
      // The result text is taken before the temporary Reply inside InterpretReply goes away.
      const Interpreted got = InterpretReply(c.body);
      // Success rows: the error must be unset, and the result's compact text must match exactly.
      if (c.want_error == nullptr) {
        // The error text is printed when a row that should succeed fails.
        ASSERT_FALSE(got.error) << got.error.Text();
        EXPECT_EQ(got.result, c.want);
      } else {
        // Failure rows: some error is required first, so the kind comparison after it is
        // meaningful.
        ASSERT_TRUE(got.error);
        // Compares the error's kind against the constant the row points at.
        EXPECT_EQ(got.error, *c.want_error) << got.error.Text();
        // An empty `want` skips the detail check; only decode-error rows use that.
        if (!c.want.empty()) {
          // For ErrRpcError the text is the node's string; for ErrInvalidError it is "invalid
          // error " and the value's text, e.g. "invalid error -32601".
          EXPECT_EQ(got.error.Text(), c.want);
        }
      }
    }
  });
}

// Nesting far past the limit has to come back as an error and must not crash the reader; the limit
// is then probed at exactly 10,000 and 10,001 levels.
TEST(InterpretReplyTest, DeepNestingRefusedWithoutCrash) {
  // Every body here runs inside OnSmallStack.
  OnSmallStack([] {
    // 200,000 balanced brackets under "result": far beyond kReplyMaxDepth, refused by the depth
    // check.
    const std::string deep =
        R"({"result":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const Interpreted got = InterpretReply(deep);
    ASSERT_TRUE(got.error);
    // Deep nesting is reported as a decode error, not as a type or RPC error.
    EXPECT_EQ(got.error, ErrReplyDecode);
    // 200,000 unclosed braces under "error": the text is both too deep and unterminated, so only
    // failure is asserted, not which error.
    const std::string err_deep = R"({"error":)" + std::string(200000, '{');
    EXPECT_TRUE(InterpretReply(err_deep).error);
    // Brackets inside strings do not count.
    const std::string in_text = R"({"result":")" + std::string(20000, '[') + "\"}";
    // Succeeds: the depth count must skip string contents, or this plain text reply would be
    // refused.
    EXPECT_FALSE(InterpretReply(in_text).error);
    // A result 10,000 levels deep (the reply object is the first) with a value innermost is read
    // and shown whole; one level more is refused.
    const Interpreted at_limit = InterpretReply(R"({"result":)" + Nested(9999, "1") + "}");
    ASSERT_FALSE(at_limit.error) << at_limit.error.Text();
    // PlainText returns the whole 9,999-deep array, equal to the input, so rendering handles the
    // full allowed depth.
    EXPECT_EQ(at_limit.result, Nested(9999, "1"));
    // 10,000 arrays plus the reply object make 10,001 levels, one past the limit, so this is
    // refused with ErrReplyDecode.
    EXPECT_EQ(InterpretReply(R"({"result":)" + Nested(10000, "1") + "}").error, ErrReplyDecode);
  });
}

// A compact text of a mempool read: "txs=N" and each transaction's non-zero members.
std::string Shown(std::string_view s) {
  // Lowercase hex digits, so the expected texts in the tables read \xef\xbf\xbd and not
  // \xEF\xBF\xBD.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Printable ASCII stays as it is except the backslash, so in the output a backslash always
    // begins an escape; a literal backslash byte comes out as \x5c, as the escape row of the
    // mempool table expects.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(ch);
    } else {
      out += "\\x";
      // High nibble first: the byte 0xef gives "e".
      out.push_back(kHex[c >> 4]);
      // Then the low nibble, giving "\xef" in all.
      out.push_back(kHex[c & 0xf]);
    }
  }
  return out;
}

// Lists the records of a mempool read as one line: "txs=N", then " null" for each null entry and "
// { ... }" for each present one.
std::string Describe(const ReplyTxList& list) {
  // The count includes null entries, so {"TXS":[null,{}]} gives "txs=2 null { }".
  std::string out = "txs=" + std::to_string(list.Txs.size());
  for (const std::optional<Transaction>& tx : list.Txs) {
    // A null entry in the array is kept as an empty optional, not dropped, so the places of later
    // entries stay in step.
    if (!tx) {
      out += " null";
      continue;
    }
    out += " {";
    // Empty strings are skipped, so a member sent as "" or null and one left out print the same.
    auto text = [&out](const char* name, const std::string& v) {
      // Values pass through Shown, so non-ASCII or control bytes in a member show as \xNN escapes.
      if (!v.empty()) out += std::string(" ") + name + "=" + Shown(v);
    };
    // Zero is skipped the same way, so "fee":-0 and "amount":0 leave "{ }".
    auto number = [&out](const char* name, int64_t v) {
      if (v != 0) out += std::string(" ") + name + "=" + std::to_string(v);
    };
    text("execer", tx->Execer);
    text("rawPayload", tx->RawPayload);
    // The signature is printed whenever it is present, even with every member empty, so
    // {"signature":{"ty":3}} gives sig=(3,,); a null signature prints nothing.
    if (tx->Signature) {
      // Type, public key and signature are joined by commas, with each text passed through Shown.
      out += " sig=(" + std::to_string(tx->Signature->Ty) + "," + Shown(tx->Signature->Pubkey) +
             "," + Shown(tx->Signature->Signature) + ")";
    }
    // The integer members print in a fixed order, not the order of the body, so the expected texts
    // do not depend on member order.
    number("fee", tx->Fee);
    number("expire", tx->Expire);
    number("nonce", tx->Nonce);
    text("from", tx->From);
    text("to", tx->To);
    number("amount", tx->Amount);
    // A closing brace for each present entry, so an entry with nothing set prints as "{ }".
    out += " }";
  }
  return out;
}

// Reads `body` as the agent's mempool count and as the mempool's records: both readers must give
// the same error, or the count must be the number of records.
void ExpectCountAgreesWithRecords(const std::string& body) {
  // CountDisagreement gives an empty string when both readers agree; anything else is its account
  // of the difference, which this comparison puts in the failure output.
  EXPECT_EQ(testing::CountDisagreement(body), "");
}

// Mempool replies read as the mempool query reads them: each body gives the records (shown by
// Describe) or the failure with its text. Bytes outside printable ASCII are shown as \xNN.
TEST(ReadMempoolReplyTest, Table) {
  // A full transaction with members the records do not keep ("payload", "extra") and values at the
  // edges: nonce at the largest int64, expire negative.
  const std::string tx =
      R"({"execer":"coins","payload":{"a":[1,{"b":null}]},"rawPayload":"0x0a",)"
      R"("signature":{"ty":1,"pubkey":"p","signature":"s"},"fee":100000,"expire":-1,)"
      R"("nonce":9223372036854775807,"from":"f","to":"t","amount":5,"extra":[[{}]]})";
  // "r":0,"m0":0,"r":1,"m1":1,... to "m39":39, and the same with each key once.
  std::string many_r;
  // Starts with "r" already at its last value 39, which is where the repeated key should end up
  // once each key is kept once.
  std::string many_r_once = R"("r":39)";
  // Forty rounds, each adding one "r" and one distinct "m" member.
  for (int i = 0; i < 40; ++i) {
    // The member "m<i>":<i>, such as "m0":0, which both texts share.
    const std::string m = "\"m" + std::to_string(i) + "\":" + std::to_string(i);
    // For i = 0 this appends "r":0,"m0":0; for i = 1 it appends ,"r":1,"m1":1. So "r" is given 40
    // times, once among each of the 40 distinct members.
    many_r += (i > 0 ? "," : "") + ("\"r\":" + std::to_string(i)) + "," + m;
    // The expected form is "r":39 followed by m0 through m39 in order: the repeated key keeps its
    // first place and takes its last value.
    many_r_once += "," + m;
  }
  // One body with the error it must give, or the Describe text of its records.
  struct Row {
    std::string body;
    // nullptr means Read and DecodeResult must both succeed.
    const ::common::ErrorValue* error;  // nullptr: the records are read
    // Holds the exact Describe line for records, or the exact error text, such as "reply is not
    // JSON" for decode errors.
    std::string want;                   // Describe() of the records, or the error's text
  };
  // Rows are grouped by topic: reads that succeed; type errors named by struct and member; which
  // of result and error wins; the allowed forms of "id", where null, -0 and the largest uint64
  // pass but 1.0, 0e0 and 2^64 fail; string escapes and UTF-8 repair; keys in other letter cases
  // and repeated keys, where the later value counts; number grammar and int32 or int64 range; and
  // nesting at 10,000 and 10,001 levels.
  const Row rows[] = {
      {R"({"id":0,"result":{"txs":[)" + tx + "," + tx + R"(]},"error":null})", nullptr,
       "txs=2 { execer=coins rawPayload=0x0a sig=(1,p,s) fee=100000 expire=-1 "
       "nonce=9223372036854775807 from=f to=t amount=5 } { execer=coins rawPayload=0x0a "
       "sig=(1,p,s) fee=100000 expire=-1 nonce=9223372036854775807 from=f to=t amount=5 }"},
      {R"({"result":{"txs":[]}})", nullptr, "txs=0"},
      {R"({"result":{"txs":null}})", nullptr, "txs=0"},
      {R"({"result":{}})", nullptr, "txs=0"},
      {R"({"result":{"TXS":[null,{}]}})", nullptr, "txs=2 null { }"},
      // Each entry starts from a fresh record: nothing of the entry before it carries over.
      {R"({"result":{"txs":[)" + tx + R"(,{"execer":"none"},null,{"signature":{"ty":3}}]}})",
       nullptr,
       "txs=4 { execer=coins rawPayload=0x0a sig=(1,p,s) fee=100000 expire=-1 "
       "nonce=9223372036854775807 from=f to=t amount=5 } { execer=none } null { sig=(3,,) }"},
      {R"({"Result":{"txs":[{"Fee":1,"SIGNATURE":null}]}})", nullptr, "txs=1 { fee=1 }"},
      {R"({"result":{"txs":[{"signature":{"ty":2147483648}}]}})", &ErrReplyType,
       "cannot read number into Signature.ty (int32)"},
      {R"({"result":{"txs":[{"signature":{"ty":-2147483648}}]}})", nullptr,
       "txs=1 { sig=(-2147483648,,) }"},
      {R"({"result":{"txs":[{"signature":"s"}]}})", &ErrReplyType,
       "cannot read string into Signature"},
      {R"({"result":{"txs":[{"signature":[1]}]}})", &ErrReplyType,
       "cannot read array into Signature"},
      {R"({"result":{"txs":[{"fee":"100"}]}})", &ErrReplyType,
       "cannot read string into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":1.0}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":9223372036854775808}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":-9223372036854775808}]}})", nullptr,
       "txs=1 { fee=-9223372036854775808 }"},
      {R"({"result":{"txs":[{"execer":5}]}})", &ErrReplyType,
       "cannot read number into Transaction.execer (string)"},
      {R"({"result":{"txs":[{"execer":null,"payload":null}]}})", nullptr, "txs=1 { }"},
      {R"({"result":{"txs":[1]}})", &ErrReplyType, "cannot read number into Transaction"},
      {R"({"result":{"txs":[[]]}})", &ErrReplyType, "cannot read array into Transaction"},
      {R"({"result":{"txs":{}}})", &ErrReplyType, "cannot read object into ReplyTxList.txs (list)"},
      {R"({"result":{"txs":"x"}})", &ErrReplyType,
       "cannot read string into ReplyTxList.txs (list)"},
      {R"({"result":[]})", &ErrReplyType, "cannot read array into ReplyTxList"},
      {R"({"result":"txs"})", &ErrReplyType, "cannot read string into ReplyTxList"},
      {R"({"result":true})", &ErrReplyType, "cannot read boolean into ReplyTxList"},
      {R"({"result":{"txs":[{"fee":"x"}]},"result":{"txs":[]}})", nullptr,
       "txs=0"},  // the later one counts
      {R"({"result":{"txs":[]},"result":null})", &ErrInvalidError, "invalid error null"},
      {R"({"result":{"txs":[]},"error":"down"})", &ErrRpcError, "down"},
      {R"({"error":"down","result":{"txs":[{"fee":"x"}]}})", &ErrRpcError, "down"},
      {R"({"error":""})", &ErrRpcError, "unspecified error"},
      {R"({"error":12})", &ErrInvalidError, "invalid error 12"},
      {R"({"error":-1.5})", &ErrInvalidError, "invalid error -1.5"},
      {R"({"error":true})", &ErrInvalidError, "invalid error true"},
      {R"({"error":{"code":-1,"data":[1,{"x":null}]}})", &ErrInvalidError,
       "invalid error {\"code\":-1,\"data\":[1,{\"x\":null}]}"},
      {R"({"error":[]})", &ErrInvalidError, "invalid error []"},
      {R"({"error":{"code":1},"error":null})", &ErrInvalidError, "invalid error null"},
      {R"({"error":"a","error":"b"})", &ErrRpcError, "b"},
      {R"({})", &ErrInvalidError, "invalid error null"},
      {"null", &ErrInvalidError, "invalid error null"},
      {"[]", &ErrReplyDecode, "reply is a JSON array, not an object"},
      {"5", &ErrReplyDecode, "reply is a JSON number, not an object"},
      {"\"text\"", &ErrReplyDecode, "reply is a JSON string, not an object"},
      {"", &ErrReplyDecode, "reply is not JSON"},
      {"not json", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[]}} x)", &ErrReplyDecode, "reply is not JSON"},
      {R"({"id":-1,"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read number into reply.id (uint64)"},
      {R"({"id":"0","result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read string into reply.id (uint64)"},
      {R"({"id":{},"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read object into reply.id (uint64)"},
      {R"({"id":null,"result":{"txs":[]}})", nullptr, "txs=0"},
      {R"({"id":18446744073709551615,"result":{"txs":[]}})", nullptr, "txs=0"},
      {"{\"result\":{\"txs\":[{\"execer\":\"\xff\"}]}}", nullptr,
       "txs=1 { execer=\\xef\\xbf\\xbd }"},
      {"{\"result\":{\"txs\":[{\"\xe2\x84\xaa\":1,\"ſignature\":null}]}}", nullptr, "txs=1 { }"},
      {R"({"result":{"txs":[)" + std::string(20000, '[') + std::string(20000, ']') + "]}}",
       &ErrReplyDecode, "reply nested deeper than 10000 levels"},
      // Escapes and surrogate pairs, in values and in keys.
      {R"({"result":{"txs":[{"execer":"a\"b\\c\/d\b\f\n\r\t\u00e9\u4E2D\u0000z"}]}})", nullptr,
       "txs=1 { execer=a\"b\\x5cc/d\\x08\\x0c\\x0a\\x0d\\x09\\xc3\\xa9\\xe4\\xb8\\xad\\x00z }"},
      {R"({"result":{"txs":[{"execer":"\ud83d\ude00","to":"\uD83D\uDE00x"}]}})", nullptr,
       "txs=1 { execer=\\xf0\\x9f\\x98\\x80 to=\\xf0\\x9f\\x98\\x80x }"},
      {R"({"result":{"txs":[{"execer":"\ud83d"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\ude00"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\ud83d\u0041"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\ud83dx"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\u12"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\u12g4"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\x"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"\'"}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"r\u0065sult":{"t\u0078s":[{"f\u0065e":7,"\u0046ROM":"f"}]}})", nullptr,
       "txs=1 { fee=7 from=f }"},
      {R"({"result":{"txs":[{"\u0000fee":7,"":1}]}})", nullptr, "txs=1 { }"},
      {"{\"result\":{\"txs\":[{\"execer\":\"a\x01\"}]}}", &ErrReplyDecode, "reply is not JSON"},
      {"{\"result\":{\"txs\":[{\"execer\":\"a\tb\"}]}}", &ErrReplyDecode, "reply is not JSON"},
      {"{\"result\":{\"txs\":[{\"execer\":\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"}]}}", nullptr,
       "txs=1 { execer=\\xc3\\xa9\\xe4\\xb8\\xad\\xf0\\x9f\\x98\\x80 }"},
      // Keys in another letter case; an exact key and a folded one, or a key given twice.
      {R"({"RESULT":{"Txs":[{"EXECER":"x","Signature":{"TY":3,"PubKey":"p","SIGNATURE":"s"}}]}})",
       nullptr, "txs=1 { execer=x sig=(3,p,s) }"},
      {R"({"result":{"txs":[{"Fee":1,"fee":2}]}})", nullptr, "txs=1 { fee=2 }"},
      {R"({"result":{"txs":[{"fee":2,"Fee":"x"}]}})", &ErrReplyType,
       "cannot read string into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":1,"fee":2}]}})", nullptr, "txs=1 { fee=2 }"},
      {R"({"result":{"txs":[{"fee":"x","fee":2}]}})", nullptr, "txs=1 { fee=2 }"},
      {R"({"result":{"txs":[{"signature":{"ty":1,"ty":"x"}}]}})", &ErrReplyType,
       "cannot read string into Signature.ty (int32)"},
      {R"({"result":{"txs":[{"fee":1}],"txs":[]}})", nullptr, "txs=0"},
      {R"({"id":"x","id":0,"result":{"txs":[]}})", nullptr, "txs=0"},
      {R"({"result":null,"Result":{"txs":[{}]}})", nullptr, "txs=1 { }"},
      {R"({"error":"x","ERROR":null,"result":{"txs":[]}})", nullptr, "txs=0"},
      {R"({"result":{"txs":[{"payload":1,"payload":{"a":[}]}})", &ErrReplyDecode,
       "reply is not JSON"},
      {R"({"result":{"txs":[{"xfee":"x","fe":[],"fees":{}}]}})", nullptr, "txs=1 { }"},
      // Values of the wrong type; the first one counts.
      {R"({"result":{"txs":[{"to":true}]}})", &ErrReplyType,
       "cannot read boolean into Transaction.to (string)"},
      {R"({"result":{"txs":[{"from":false}]}})", &ErrReplyType,
       "cannot read boolean into Transaction.from (string)"},
      {R"({"result":{"txs":[{"rawPayload":{}}]}})", &ErrReplyType,
       "cannot read object into Transaction.rawPayload (string)"},
      {R"({"result":{"txs":[{"amount":[]}]}})", &ErrReplyType,
       "cannot read array into Transaction.amount (int64)"},
      {R"({"result":{"txs":[{"nonce":true}]}})", &ErrReplyType,
       "cannot read boolean into Transaction.nonce (int64)"},
      {R"({"result":{"txs":[{"expire":"1"}]}})", &ErrReplyType,
       "cannot read string into Transaction.expire (int64)"},
      {R"({"result":{"txs":[{"signature":{"ty":"1"}}]}})", &ErrReplyType,
       "cannot read string into Signature.ty (int32)"},
      {R"({"result":{"txs":[{"signature":{"ty":1.5}}]}})", &ErrReplyType,
       "cannot read number into Signature.ty (int32)"},
      {R"({"result":{"txs":[{"signature":{"pubkey":1}}]}})", &ErrReplyType,
       "cannot read number into Signature.pubkey (string)"},
      {R"({"result":{"txs":[{"signature":{"signature":[]}}]}})", &ErrReplyType,
       "cannot read array into Signature.signature (string)"},
      {R"({"result":{"txs":[{"signature":true}]}})", &ErrReplyType,
       "cannot read boolean into Signature"},
      {R"({"result":{"txs":[true]}})", &ErrReplyType, "cannot read boolean into Transaction"},
      {R"({"result":{"txs":["tx"]}})", &ErrReplyType, "cannot read string into Transaction"},
      {R"({"result":{"txs":[{},1.5]}})", &ErrReplyType, "cannot read number into Transaction"},
      {R"({"result":{"txs":1.5}})", &ErrReplyType,
       "cannot read number into ReplyTxList.txs (list)"},
      {R"({"result":{"txs":false}})", &ErrReplyType,
       "cannot read boolean into ReplyTxList.txs (list)"},
      {R"({"result":5})", &ErrReplyType, "cannot read number into ReplyTxList"},
      {R"({"result":-5e3})", &ErrReplyType, "cannot read number into ReplyTxList"},
      {R"({"result":{"txs":[{"fee":"x","to":1}]}})", &ErrReplyType,
       "cannot read string into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"to":1},{"fee":"x"}]}})", &ErrReplyType,
       "cannot read number into Transaction.to (string)"},
      {R"({"result":{"txs":[{"fee":"x"}]},"error":null})", &ErrReplyType,
       "cannot read string into Transaction.fee (int64)"},
      {R"({"id":1.0,"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read number into reply.id (uint64)"},
      {R"({"id":-0,"result":{"txs":[]}})", nullptr, "txs=0"},
      {R"({"id":0e0,"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read number into reply.id (uint64)"},
      {R"({"id":true,"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read boolean into reply.id (uint64)"},
      {R"({"id":[],"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read array into reply.id (uint64)"},
      {R"({"id":18446744073709551616,"result":{"txs":[]}})", &ErrReplyDecode,
       "cannot read number into reply.id (uint64)"},
      {R"({"result":{"txs":[{"fee":"x"}]},"id":-1})", &ErrReplyDecode,
       "cannot read number into reply.id (uint64)"},
      {"true", &ErrReplyDecode, "reply is a JSON boolean, not an object"},
      {"false", &ErrReplyDecode, "reply is a JSON boolean, not an object"},
      {"-3", &ErrReplyDecode, "reply is a JSON number, not an object"},
      {"1.5", &ErrReplyDecode, "reply is a JSON number, not an object"},
      // Numbers at the edges of the integer ranges and of the grammar.
      {R"({"result":{"txs":[{"fee":9223372036854775807,"expire":-9223372036854775808}]}})", nullptr,
       "txs=1 { fee=9223372036854775807 expire=-9223372036854775808 }"},
      {R"({"result":{"txs":[{"fee":-9223372036854775809}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":18446744073709551615}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":18446744073709551616}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":99999999999999999999999}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"signature":{"ty":2147483647}}]}})", nullptr,
       "txs=1 { sig=(2147483647,,) }"},
      {R"({"result":{"txs":[{"signature":{"ty":-2147483649}}]}})", &ErrReplyType,
       "cannot read number into Signature.ty (int32)"},
      {R"({"result":{"txs":[{"fee":-0,"amount":0}]}})", nullptr, "txs=1 { }"},
      {R"({"result":{"txs":[{"fee":1e2}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":1E+2}]}})", &ErrReplyType,
       "cannot read number into Transaction.fee (int64)"},
      {R"({"result":{"txs":[{"fee":01}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":-}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":1.}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":.5}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":1e}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":1e-}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":+1}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":-01}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"payload":[0,-0.0e+5,1.25E-3,123456789012345678901234567890]}]}})",
       nullptr, "txs=1 { }"},
      // Malformed JSON and what follows the value.
      {R"({"result":{"txs":[]}}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[]}},)", &ErrReplyDecode, "reply is not JSON"},
      {" \t\r\n{\"result\":{\"txs\":[]}} \n\t\r ", nullptr, "txs=0"},
      {R"({"result":{"txs":[1,]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":1,}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee" 1}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{fee:1}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{'fee':1}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"payload":tru}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"payload":nul}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"payload":True}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"execer":"abc}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[]} /* c */})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[]})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[)", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result")", &ErrReplyDecode, "reply is not JSON"},
      {"{", &ErrReplyDecode, "reply is not JSON"},
      {"\xef\xbb\xbf{\"result\":{\"txs\":[]}}", nullptr, "txs=0"},
      {std::string("{\"result\":{\"txs\":[]}}\0", 22), nullptr, "txs=0"},
      // Invalid UTF-8 is replaced before the reply is read.
      {"{\"error\":\"down \xc3(\"}", &ErrRpcError, "down \357\277\275("},
      {"{\"result\":{\"txs\":[{\"execer\":\"\xc0\xaf\",\"to\":\"\xed\xa0\x80\"}]}}", nullptr,
       "txs=1 { execer=\\xef\\xbf\\xbd\\xef\\xbf\\xbd "
       "to=\\xef\\xbf\\xbd\\xef\\xbf\\xbd\\xef\\xbf\\xbd }"},
      {"{\"result\":{\"txs\":[{\"\xf5\x80\x80\x80\":1,\"from\":\"\xf4\x90\x80\x80\"}]}}", nullptr,
       "txs=1 { from=\\xef\\xbf\\xbd\\xef\\xbf\\xbd\\xef\\xbf\\xbd\\xef\\xbf\\xbd }"},
      {"{\"result\":{\"txs\":[{\"payload\":\"\xe4\xb8\"}]}}", nullptr, "txs=1 { }"},
      {"{\"result\":{\"txs\":[]}}\xff", &ErrReplyDecode, "reply is not JSON"},
      // Error values of every kind.
      {R"({"error":"a\u0000b\n"})", &ErrRpcError, std::string("a\000b\012", 4)},
      {R"({"error":{"b":1,"a":[true,false,null,"\u00e9"]}})", &ErrInvalidError,
       "invalid error {\"b\":1,\"a\":[true,false,null,\"\303\251\"]}"},
      // Every escape, at a string's start and end and side by side, among bytes written as they
      // are (DEL, UTF-8); integers at the ends of their ranges.
      {R"({"error":{"\"a\\\b\f\n\r\t\u0001\u001f":"x\"\"y\u0000","":"\\","\u007f\u00e9":0}})",
       &ErrInvalidError,
       "invalid error "
       "{\"\\\"a\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\":\"x\\\"\\\"y\\u0000\",\"\":\"\\\\\","
       "\"\177\303\251\":0}"},
      {R"({"error":[-9223372036854775808,9223372036854775807,18446744073709551615,0,-1]})",
       &ErrInvalidError,
       "invalid error [-9223372036854775808,9223372036854775807,18446744073709551615,0,-1]"},
      {R"({"error":1E2})", &ErrInvalidError, "invalid error 100.0"},
      {R"({"error":-0})", &ErrInvalidError, "invalid error 0"},
      {R"({"error":1e400})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"error":-1e-400})", &ErrInvalidError, "invalid error -0.0"},
      {R"({"result":{"txs":[{"payload":1e309}]}})", &ErrReplyDecode, "reply is not JSON"},
      {R"({"result":{"txs":[{"fee":1)" + std::string(400, '0') + "}]}}", &ErrReplyDecode,
       "reply is not JSON"},
      {R"({"error":18446744073709551616})", &ErrInvalidError,
       "invalid error 1.8446744073709552e+19"},
      {R"({"error":null,"result":null})", &ErrInvalidError, "invalid error null"},
      // Repeated keys among more distinct ones than a plain scan covers: first place, last value;
      // keys alike in their first eight bytes, or apart from a NUL at the end, stay apart.
      {R"({"error":{)" + Members(0, 1000) + R"(,"k3":"x","k999":null,"new":1,"k0":[],"new":2}})",
       &ErrInvalidError,
       R"(invalid error {"k0":[],)" + Members(1, 3) + R"(,"k3":"x",)" + Members(4, 999) +
           R"(,"k999":null,"new":2})"},
      {R"({"error":{)" + Members(0, 20) +
           R"(,"abcdefgh1":1,"abcdefgh2":2,"abcdefgh":3,"k1\u0000":4,"abcdefgh1":5,"k1\u0000":[6]}})",
       &ErrInvalidError,
       R"(invalid error {)" + Members(0, 20) +
           R"(,"abcdefgh1":5,"abcdefgh2":2,"abcdefgh":3,"k1\u0000":[6]})"},
      // Wide objects whose keys differ only in their first byte, or only in their eighth, with
      // repeats among them: each key once, at its first place, with its last value.
      {R"({"error":{)" + Members(0, 20) +
           R"(,"akey5678":1,"bkey5678":2,"abcdefgA":3,"abcdefgB":4,"bkey5678":5,"abcdefgA":6,)"
           R"("akey5678":7,"abcdefgB":8,"ckey5678":9}})",
       &ErrInvalidError,
       R"(invalid error {)" + Members(0, 20) +
           R"(,"akey5678":7,"bkey5678":5,"abcdefgA":6,"abcdefgB":8,"ckey5678":9})"},
      {R"({"error":{"k0":0,"k0":1,"x":0,"k0":2,)" + Members(1, 20) +
           R"(,"abcdefg":1,"abcdefgh":2,"abcdefgi":3,"abcdefg":4,"abcdefgh":5,"abcdefgi":6}})",
       &ErrInvalidError,
       R"(invalid error {"k0":2,"x":0,)" + Members(1, 20) +
           R"(,"abcdefg":4,"abcdefgh":5,"abcdefgi":6})"},
      // One key given many times among others: the value at its last place, wherever the sort
      // puts the members of one key.
      {R"({"error":{)" + many_r + "}}", &ErrInvalidError, "invalid error {" + many_r_once + "}"},
      // Repeats in a small object whose first and last places come in other orders, and in
      // objects inside each other.
      {R"({"error":{"a":1,"b":2,"c":3,"b":4,"a":5}})", &ErrInvalidError,
       R"(invalid error {"a":5,"b":4,"c":3})"},
      {R"({"error":{"x":{"p":1,"p":2},"y":0,"x":{"q":1,"q":[{"r":1,"s":0,"r":2}]}}})",
       &ErrInvalidError, R"(invalid error {"x":{"q":[{"r":2,"s":0}]},"y":0})"},
      {R"({"error":{)" + Members(0, 30) + R"(,"k29":"a","k7":"b","k29":"c","k30":0,"k7":"d"}})",
       &ErrInvalidError,
       R"(invalid error {)" + Members(0, 7) + R"(,"k7":"d",)" + Members(8, 29) +
           R"(,"k29":"c","k30":0})"},
      // Nesting at and just past the limit, in a payload, an unknown member and an error value.
      {R"({"result":{"txs":[{"payload":)" + std::string(9996, '[') + std::string(9996, ']') +
           "}]}}",
       nullptr, "txs=1 { }"},
      {R"({"result":{"txs":[{"payload":)" + std::string(9997, '[') + std::string(9997, ']') +
           "}]}}",
       &ErrReplyDecode, "reply nested deeper than 10000 levels"},
      {R"({"x":)" + std::string(9999, '[') + std::string(9999, ']') + R"(,"result":{"txs":[]}})",
       nullptr, "txs=0"},
      {R"({"x":)" + std::string(10000, '[') + std::string(10000, ']') + R"(,"result":{"txs":[]}})",
       &ErrReplyDecode, "reply nested deeper than 10000 levels"},
      {R"({"error":)" + std::string(9999, '[') + std::string(9999, ']') + "}", &ErrInvalidError,
       "invalid error "
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"},
      {R"({"result":{"txs":[]}})" + std::string(10001, '['), &ErrReplyDecode,
       "reply nested deeper than 10000 levels"},
      {R"({"result":{"txs":[{"payload":")" + std::string(20000, '[') + R"("}]}})", nullptr,
       "txs=1 { }"},
      // 10,000 levels and 10,001 with a value innermost (the reply object is the first level),
      // in the result, in a member of the result, beside it, in an error and in a payload.
      {R"({"result":)" + Nested(9999, "1") + "}", &ErrReplyType,
       "cannot read array into ReplyTxList"},
      {R"({"result":)" + Nested(10000, "1") + "}", &ErrReplyDecode,
       "reply nested deeper than 10000 levels"},
      {R"({"result":{"txs":[],"height":7,"x":)" + Nested(9998, R"("v")") + "}}", nullptr, "txs=0"},
      {R"({"x":)" + Nested(9999, "1") + R"(,"result":{"txs":[]}})", nullptr, "txs=0"},
      {R"({"x":)" + Nested(10000, "1") + R"(,"result":{"txs":[]}})", &ErrReplyDecode,
       "reply nested deeper than 10000 levels"},
      {R"({"error":)" + Nested(9999, "1") + "}", &ErrInvalidError,
       "invalid error " + Nested(9999, "1")},
      {R"({"error":)" + Nested(10000, "1") + "}", &ErrReplyDecode,
       "reply nested deeper than 10000 levels"},
      {R"({"error":)" + Nested(9998, R"({"code":1.5})") + "}", &ErrInvalidError,
       "invalid error " + Nested(9998, R"({"code":1.5})")},
      {R"({"result":{"txs":[{"payload":)" + Nested(9996, "1") + "}]}}", nullptr, "txs=1 { }"},
      {R"({"result":{"txs":[{"payload":)" + Nested(9997, "1") + "}]}}", &ErrReplyDecode,
       "reply nested deeper than 10000 levels"},
      {R"({"result":{"txs":[{"fee":2,"payload":)" + Nested(9995, R"({"p":true})") + "}]}}", nullptr,
       "txs=1 { fee=2 }"},
      {R"({"result":{"txs":[{"fee":2,"payload":)" + Nested(9996, R"({"p":true})") + "}]}}",
       &ErrReplyDecode, "reply nested deeper than 10000 levels"},
  };
  // The deep rows of this table run inside OnSmallStack.
  OnSmallStack([&] {
    for (const Row& row : rows) {
      // Only the first 120 characters go into the trace, since some bodies are tens of thousands
      // of bytes long.
      SCOPED_TRACE(row.body.substr(0, 120));
      // A new Reply per row; a Reply cannot be copied, and result() refers to the last body read.
      Reply reply;
      ::common::Error err = reply.Read(row.body);
      // Starts empty, so when Read fails and DecodeResult is skipped, Describe(got) still prints
      // "txs=0".
      ReplyTxList got;
      // Records are decoded only after a clean Read, so a reply-level error such as ErrRpcError or
      // ErrReplyDecode is never replaced by a type error from the result.
      if (!err) err = DecodeResult(reply.result(), &got);
      // Success rows compare the records through Describe.
      if (row.error == nullptr) {
        // The error text is printed if a row that should succeed fails.
        ASSERT_FALSE(err) << err.Text();
        // One string covers the entry count, null entries and every non-zero member.
        EXPECT_EQ(Describe(got), row.want);
      } else {
        // On a missing error, the records that were decoded are printed, which shows what the
        // reader accepted.
        ASSERT_TRUE(err) << Describe(got);
        // The kind is compared first, so a wrong kind with a matching text still fails.
        EXPECT_EQ(err, *row.error) << err.Text();
        // The text is compared too, for every kind, so the member named in a type error and the
        // decode reason are both pinned.
        EXPECT_EQ(err.Text(), row.want);
      }
      // The row's body was copied into Read, so the same text is checked against the count reader
      // too, whatever the records outcome.
      ExpectCountAgreesWithRecords(row.body);
    }
  });
}

// A reply of several MiB (its buffers are then backed by huge pages where the system offers
// them) reads like any other.
TEST(ReadMempoolReplyTest, LargeBody) {
  // A single mid-sized transaction, repeated to make the body large.
  const std::string tx =
      R"({"execer":"coins","payload":{"a":[1]},"signature":{"ty":1,"pubkey":"p","signature":"s"},)"
      R"("fee":100000,"nonce":7,"from":"f","to":"t","amount":5})";
  // 40,000 copies make the body well over a megabyte; the assertion below checks it passes the
  // huge-page threshold.
  constexpr size_t kCount = 40000;
  // The same reply framing as the first row of the mempool table, with id and a null error.
  std::string body = R"({"id":0,"result":{"txs":[)";
  for (size_t i = 0; i < kCount; ++i) {
    // Commas only between copies, so the array stays valid JSON.
    if (i > 0) body += ',';
    body += tx;
  }
  // A last, different entry after all the copies, so the test sees whether the reader reached the
  // real end of the large array.
  body += R"(,{"execer":"last"}]},"error":null})";
  // Makes sure the body is big enough to take the huge-page buffer path; without this the test
  // could pass while exercising only the small-buffer path.
  ASSERT_GT(body.size(), kHugePageMinBufferBytes);
  Reply reply;
  ::common::Error err = reply.Read(body);
  ReplyTxList got;
  // Decodes into records only after a clean Read, as the table above does.
  if (!err) err = DecodeResult(reply.result(), &got);
  ASSERT_FALSE(err) << err.Text();
  // kCount copies plus the final entry.
  ASSERT_EQ(got.Txs.size(), kCount + 1);
  // Both indexes must hold records before they are dereferenced; a null entry would end the test
  // here instead of crashing.
  ASSERT_TRUE(got.Txs[kCount - 1] && got.Txs[kCount]);
  // The last copy still carries the repeated transaction's nonce of 7.
  EXPECT_EQ(got.Txs[kCount - 1]->Nonce, 7);
  // The final entry is read as itself, with nothing carried over from the entry before it.
  EXPECT_EQ(got.Txs[kCount]->Execer, "last");
}

// Lists every header member in a fixed order; strings are shown raw here, and Outcome's caller
// applies Shown to the whole line.
std::string Describe(const Header& h) {
  return "version=" + std::to_string(h.Version) + " parentHash=" + h.ParentHash +
         " txHash=" + h.TxHash + " stateHash=" + h.StateHash +
         " height=" + std::to_string(h.Height) + " blockTime=" + std::to_string(h.BlockTime) +
         " txCount=" + std::to_string(h.TxCount) + " hash=" + h.Hash;
}
// The sync flag's outcome is just "true" or "false".
std::string Describe(bool b) { return b ? "true" : "false"; }
// Every member is printed even when zero or empty, so a row shows the defaults when the body has
// none of these members.
std::string Describe(const NodeNetinfo& n) {
  return "externalAddr=" + n.Externaladdr + " localAddr=" + n.Localaddr +
         " service=" + (n.Service ? "true" : "false") +
         " outbounds=" + std::to_string(n.Outbounds) + " inbounds=" + std::to_string(n.Inbounds);
}
// TotalFee is printed through its accessors, so the row shows what GetFee and GetTxCount return.
std::string Describe(const TotalFee& f) {
  return "fee=" + std::to_string(f.GetFee()) + " txCount=" + std::to_string(f.GetTxCount());
}

// The outcome of reading `body` into a T as its query does: the record, or "<error>: <text>".
template <class T>
std::string Outcome(const std::string& body) {
  // A new Reply per call, so the four readings of one body in a row cannot affect each other.
  Reply reply;
  // Value-initialized: numbers start at zero, strings empty and a bool false.
  T record{};
  ::common::Error err = reply.Read(body);
  // DecodeResult runs only after a clean Read, so reply-level errors take precedence over errors
  // from the record.
  if (!err) err = DecodeResult(reply.result(), &record);
  // Errors read as "<name>: <text>", e.g. "ErrReplyType: cannot read boolean into Header", so rows
  // pin both the kind and the detail in one string.
  if (err) return std::string(err.Name()) + ": " + std::string(err.Text());
  // On success the record is printed through the Describe overload for T.
  return Describe(record);
}

// The results of the other four queries: every body read as the header, the sync flag, the
// network information and the total-fee record. Bytes outside printable ASCII are shown as \xNN.
TEST(QueryResultsTest, Table) {
  // The error every reader must give when a body has 10,001 levels; it is shared by all four
  // columns of those rows.
  const std::string too_deep = "ErrReplyDecode: reply nested deeper than 10000 levels";
  // The reply object, 9,998 arrays and the innermost object make 10,000 levels, still allowed, so
  // every reader gets this ErrInvalidError with the whole nested value in its text.
  const std::string deep_error =
      "ErrInvalidError: invalid error " + Nested(9998, R"({"code":1.5})");
  // An object of 100,000 distinct keys (about 1.5 MB), and 20 case variants of "txCount" (more
  // than a plain scan covers) with two of them given again later.
  const std::string wide = "{" + Members(0, 100000) + "}";
  // The error text must hold all 100,000 members in order, so the object is shown whole, not cut
  // short.
  const std::string wide_error = "ErrInvalidError: invalid error " + wide;
  // Holds 20 letter-case variants of "txCount", then two of them given again.
  std::string variants;
  // Variant i gets value i; flags 0 to 19 give 20 distinct spellings, the first being "txCount"
  // itself.
  for (unsigned i = 0; i < 20; ++i) {
    // Each member ends in a comma, since more members follow.
    variants += "\"" + CaseVariant("txCount", i) + "\":" + std::to_string(i) + ",";
  }
  // Variant 19 returns with 7 and variant 5 with 100. Kept at first places, variant 5 sits at
  // place 5 with 100 and variant 19 at place 19 with 7; 19 is the last place, so txCount reads 7,
  // as the last row expects.
  variants += "\"" + CaseVariant("txCount", 19) + "\":7,\"" + CaseVariant("txCount", 5) + "\":100";
  // One body and the outcome expected from each of the four record readers.
  struct Row {
    std::string body;
    std::string header;
    std::string sync;
    std::string netinfo;
    std::string total_fee;
  };
  // Each body is read as all four records. Header, NodeNetinfo and TotalFee ignore members they do
  // not know and leave missing ones at zero; the sync flag accepts only a boolean result. TotalFee
  // reports its own errors, as ErrRecordJson naming types.TotalFee and its member, where the
  // others give ErrReplyType.
  const Row rows[] = {
      {R"({"result":{"version":1,"parentHash":"p","txHash":"t","stateHash":"s","height":12,"blockTime":1700000000,"txCount":30,"hash":"0xab"}})",
       "version=1 parentHash=p txHash=t stateHash=s height=12 blockTime=1700000000 txCount=30 "
       "hash=0xab",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=30"},
      {R"({"result":{"externalAddr":"1.2.3.4:13802","localAddr":"","service":true,"outbounds":8,"inbounds":2}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr=1.2.3.4:13802 localAddr= service=true outbounds=8 inbounds=2",
       "fee=0 txCount=0"},
      {R"({"result":{"fee":100,"txCount":42}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=42 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=100 txCount=42"},
      {R"({"result":true})", "ErrReplyType: cannot read boolean into Header", "true",
       "ErrReplyType: cannot read boolean into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"result":false})", "ErrReplyType: cannot read boolean into Header", "false",
       "ErrReplyType: cannot read boolean into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"result":{"txCount":"42"}})",
       "ErrReplyType: cannot read string into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":"0x10"}})",
       "ErrReplyType: cannot read string into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":1,"txCount":2}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=2 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=2"},
      {R"({"result":{"TxCount":3,"txCount":4}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=4 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=4"},
      {R"({"result":{"TXCOUNT":5}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=5 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=5"},
      {R"({"result":{"tx_count":6}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=0"},
      {R"({"result":{"txCount":1e2}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":1.0}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":1.5}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":5e0}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":-0}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=0"},
      {R"({"result":{"txCount":9223372036854775808}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":18446744073709551616}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":123456789012345678901234567890}})",
       "ErrReplyType: cannot read number into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":"9223372036854775807"}})",
       "ErrReplyType: cannot read string into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":" 5"}})",
       "ErrReplyType: cannot read string into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"fee":"1e2"}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.fee"},
      {R"({"result":{"txCount":true}})",
       "ErrReplyType: cannot read boolean into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":1,"txCount":{}}})",
       "ErrReplyType: cannot read object into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"txCount":null,"fee":null}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=0"},
      {R"({"result":{"fee":"100","other":{"a":[1,2.5e-3,"\u00e9"]}}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.fee"},
      {R"({"result":{"fee":1,"FEE":2}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=2 txCount=0"},
      {R"({"result":[]})", "ErrReplyType: cannot read array into Header",
       "ErrReplyType: cannot read array into result (bool)",
       "ErrReplyType: cannot read array into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"result":"x"})", "ErrReplyType: cannot read string into Header",
       "ErrReplyType: cannot read string into result (bool)",
       "ErrReplyType: cannot read string into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"result":5})", "ErrReplyType: cannot read number into Header",
       "ErrReplyType: cannot read number into result (bool)",
       "ErrReplyType: cannot read number into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"result":{"height":-0,"Height":7,"HEIGHT":"x"}})",
       "ErrReplyType: cannot read string into Header.height (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=0"},
      {R"({"result":{"height":7,"height":"x"}})",
       "ErrReplyType: cannot read string into Header.height (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=0"},
      {R"({"result":{"blockTime":-9223372036854775808,"txCount":9223372036854775807}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=-9223372036854775808 "
       "txCount=9223372036854775807 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "fee=0 txCount=9223372036854775807"},
      {R"({"result":{"service":1}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "ErrReplyType: cannot read number into NodeNetinfo.service (bool)", "fee=0 txCount=0"},
      {R"({"result":{"outbounds":2147483648}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "ErrReplyType: cannot read number into NodeNetinfo.outbounds (int32)", "fee=0 txCount=0"},
      {R"({"result":{"outbounds":-2147483648,"inbounds":2147483647}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=-2147483648 inbounds=2147483647",
       "fee=0 txCount=0"},
      {"{\"result\":{\"\\u0073ervice\":true,\"\xc5\xbf"
       "ervice\":false}}",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=0 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=0"},
      {"{\"result\":{\"hash\":\"\xff\",\"txCount\":\"\xff\"}}",
       "ErrReplyType: cannot read string into Header.txCount (int64)",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0",
       "ErrRecordJson: wrong JSON type for types.TotalFee.txCount"},
      {R"({"result":{"fee":1,"txCount":2},"error":""})", "ErrRpcError: unspecified error",
       "ErrRpcError: unspecified error", "ErrRpcError: unspecified error",
       "ErrRpcError: unspecified error"},
      {R"({"error":1.5e300})", "ErrInvalidError: invalid error 1.5e+300",
       "ErrInvalidError: invalid error 1.5e+300", "ErrInvalidError: invalid error 1.5e+300",
       "ErrInvalidError: invalid error 1.5e+300"},
      {R"({"error":{"a":1,"a":[0.1,1e21,-1e-7,100.0]}})",
       "ErrInvalidError: invalid error {\"a\":[0.1,1e+21,-1e-07,100.0]}",
       "ErrInvalidError: invalid error {\"a\":[0.1,1e+21,-1e-07,100.0]}",
       "ErrInvalidError: invalid error {\"a\":[0.1,1e+21,-1e-07,100.0]}",
       "ErrInvalidError: invalid error {\"a\":[0.1,1e+21,-1e-07,100.0]}"},
      {"\xef\xbb\xbf{\"result\":true}", "ErrReplyType: cannot read boolean into Header", "true",
       "ErrReplyType: cannot read boolean into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {std::string("{\"result\":true}\0garbage", 23),
       "ErrReplyType: cannot read boolean into Header", "true",
       "ErrReplyType: cannot read boolean into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      // 10,000 levels and 10,001 with a value innermost: a deep member of the result (the
      // total-fee record is read from the result's whole text), a deep member beside it, a deep
      // result and a deep error.
      {R"({"result":{"fee":5,"txCount":3,"x":)" + Nested(9998, "1") + "}}",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=3 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=5 txCount=3"},
      {R"({"result":{"fee":5,"txCount":3,"x":)" + Nested(9999, "1") + "}}", too_deep, too_deep,
       too_deep, too_deep},
      {R"({"x":)" + Nested(9998, R"({"k":null})") + R"(,"result":true})",
       "ErrReplyType: cannot read boolean into Header", "true",
       "ErrReplyType: cannot read boolean into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"x":)" + Nested(9999, R"({"k":null})") + R"(,"result":true})", too_deep, too_deep,
       too_deep, too_deep},
      {R"({"result":)" + Nested(9998, R"({"a":1})") + "}",
       "ErrReplyType: cannot read array into Header",
       "ErrReplyType: cannot read array into result (bool)",
       "ErrReplyType: cannot read array into NodeNetinfo",
       "ErrRecordJson: not a JSON object for types.TotalFee"},
      {R"({"result":)" + Nested(9999, R"({"a":1})") + "}", too_deep, too_deep, too_deep, too_deep},
      {R"({"error":)" + Nested(9998, R"({"code":1.5})") + "}", deep_error, deep_error, deep_error,
       deep_error},
      // 10,000 levels with members after the deep one: the records are read past it.
      {R"({"result":{"a":)" + Nested(9998, "") + R"(,"b":1,"txCount":7}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=7 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=7"},
      {R"({"result":{"a":)" + NestedObjects(9998) + R"(,"b":1,"txCount":7}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=7 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=7"},
      // Wide objects: an error shown whole, a result read past its wide members; a key in many
      // letter cases counts at the first place of each variant with that variant's last value.
      {R"({"error":)" + wide + "}", wide_error, wide_error, wide_error, wide_error},
      {R"({"result":{)" + Members(0, 100000) + R"(,"fee":5,"txCount":7}})",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=7 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=5 txCount=7"},
      {R"({"result":{)" + variants + "}}",
       "version=0 parentHash= txHash= stateHash= height=0 blockTime=0 txCount=7 hash=",
       "ErrReplyType: cannot read object into result (bool)",
       "externalAddr= localAddr= service=false outbounds=0 inbounds=0", "fee=0 txCount=7"},
  };
  // The deep rows of this table also run inside OnSmallStack.
  OnSmallStack([&] {
    for (const Row& row : rows) {
      // Traces are cut to 120 characters, as the wide and deep bodies are very long.
      SCOPED_TRACE(row.body.substr(0, 120));
      // Shown is applied to the whole outcome, since header strings and error texts can hold
      // replaced or non-ASCII bytes.
      EXPECT_EQ(Shown(Outcome<Header>(row.body)), row.header);
      // Outcome<bool> uses the bool overload of Describe, so a success reads "true" or "false".
      EXPECT_EQ(Shown(Outcome<bool>(row.body)), row.sync);
      EXPECT_EQ(Shown(Outcome<NodeNetinfo>(row.body)), row.netinfo);
      // TotalFee is read from the same result as the others, but its errors come back under
      // different names, as the expected texts show.
      EXPECT_EQ(Shown(Outcome<TotalFee>(row.body)), row.total_fee);
      // Every one of these bodies is also checked against the mempool count reader.
      ExpectCountAgreesWithRecords(row.body);
    }
  });
}

// The mempool count the agent reports: every entry is counted, null ones too, and one entry
// that the records would refuse fails the whole query with the records' error.
TEST(CountMempoolReplyTest, Table) {
  // The same transaction shape as the large-body test, used as a full entry among empty and null
  // ones.
  const std::string tx =
      R"({"execer":"coins","payload":{"a":[1]},"signature":{"ty":1,"pubkey":"p","signature":"s"},)"
      R"("fee":100000,"nonce":7,"from":"f","to":"t","amount":5})";
  // One body with its count, or the error kind and text it must fail with.
  struct Row {
    std::string body;
    // nullptr means the count is read and compared with want_count.
    const ::common::ErrorValue* error;  // nullptr: counted
    // Used only when error is nullptr; failure rows put 0 here.
    size_t want_count;
    // Compared only when error is set.
    std::string want_error;
  };
  // Null entries count like any other. A count fails on the first entry the records would refuse,
  // with the same text. Where "txs" is given in several spellings or more than once, the last one
  // counts: [{},{}] followed by "TXS":[null] counts 1.
  const Row rows[] = {
      {R"({"result":{"txs":[null,null,null]}})", nullptr, 3, ""},
      {R"({"result":{"txs":[{},{},{},{}]}})", nullptr, 4, ""},
      {R"({"result":{"txs":[null,)" + tx + R"(,{},null,)" + tx + "]}}", nullptr, 5, ""},
      // What one entry leaves in the reused record does not change how the next is read.
      {R"({"result":{"txs":[{"signature":{"ty":1}},{"signature":null},{"signature":{}},)"
       R"({"fee":1},{"fee":null}]}})",
       nullptr, 5, ""},
      {R"({"result":{"txs":[)" + tx + R"(,{"fee":"100000"},)" + tx + "]}}", &ErrReplyType, 0,
       "cannot read string into Transaction.fee (int64)"},
      {R"({"result":{"txs":[null,{},{"signature":{"ty":1.5}}]}})", &ErrReplyType, 0,
       "cannot read number into Signature.ty (int32)"},
      {R"({"result":{"txs":[{},7]}})", &ErrReplyType, 0, "cannot read number into Transaction"},
      // Each variant of "txs" starts the count anew; a key given twice counts with its last value.
      {R"({"result":{"txs":[{},{}],"TXS":[null]}})", nullptr, 1, ""},
      {R"({"result":{"txs":[{}],"Txs":null}})", nullptr, 0, ""},
      {R"({"result":{"txs":[{"fee":"x"}],"txs":[{},{}]}})", nullptr, 2, ""},
      {R"({"result":{"txs":[{}],"txs":[{"fee":"x"}]}})", &ErrReplyType, 0,
       "cannot read string into Transaction.fee (int64)"},
      {R"({"result":{"txs":{}}})", &ErrReplyType, 0,
       "cannot read object into ReplyTxList.txs (list)"},
      {R"({"result":[]})", &ErrReplyType, 0, "cannot read array into ReplyTxList"},
      {R"({"result":{}})", nullptr, 0, ""},
      {R"({"result":null,"error":"down"})", &ErrRpcError, 0, "down"},
  };
  // These rows are all shallow, so they run directly and not inside OnSmallStack.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    // A fresh Reply for each row, as in the other tables.
    Reply reply;
    ::common::Error err = reply.Read(row.body);
    // Starts at zero, which is also the expected count for {"result":{}}.
    MempoolCount count;
    // The count is decoded only after a clean Read, so "error":"down" stays ErrRpcError even with
    // a null result.
    if (!err) err = DecodeResult(reply.result(), &count);
    if (row.error == nullptr) {
      ASSERT_FALSE(err) << err.Text();
      // The exact number of entries, nulls included.
      EXPECT_EQ(count.Txs, row.want_count);
    } else {
      // Some error must come before its kind is compared.
      ASSERT_TRUE(err);
      EXPECT_EQ(err, *row.error) << err.Text();
      // The text must match the records reader's text for the same entry, e.g. "cannot read string
      // into Transaction.fee (int64)".
      EXPECT_EQ(err.Text(), row.want_error);
    }
    // Every row here is also checked against the records reader.
    ExpectCountAgreesWithRecords(row.body);
  }
}

// The reply fuzz target's seeds, read both ways.
TEST(CountMempoolReplyTest, AgreesWithRecordsOnFuzzSeeds) {
  // Counts the seeds read, so an empty directory cannot pass without a single check.
  size_t seeds = 0;
  // directory_iterator throws std::filesystem::filesystem_error when the directory cannot be
  // opened, which fails the test and does not skip it; files come in no set order.
  for (const auto& entry : std::filesystem::directory_iterator(kReplyFuzzSeedsDir)) {
    // Names the seed file in any failure.
    SCOPED_TRACE(entry.path().string());
    // Binary mode keeps every byte as it is, so seeds with NUL, CR or invalid UTF-8 reach the
    // readers unchanged.
    std::ifstream in(entry.path(), std::ios::binary);
    // Reads the whole file into one string; an empty file gives an empty body, which the readers
    // must also agree on.
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each seed is checked on its own inside OnSmallStack, as seeds may be deeply nested.
    OnSmallStack([&] { ExpectCountAgreesWithRecords(body); });
    ++seeds;
  }
  // At least one seed must have been read.
  EXPECT_GT(seeds, 0u);
}

// More entries than the parser's own count of an array goes to (it stops at 0xFFFFFF): every
// entry is counted. `{}` is the shortest entry, so the body stays within the body limit.
TEST(CountMempoolReplyTest, MoreEntriesThanTheParserCounts) {
  // Two entries past the size the parser reports, so the test can tell a saturated count from the
  // true one.
  constexpr size_t kEntries = kSaturatedSize + 2;
  // Fills with commas first: 3 bytes per entry minus the trailing comma. For 2 entries that is
  // ",,,,,", which the loop turns into "{},{}".
  std::string entries(3 * kEntries - 1, ',');
  // Entry i takes bytes 3i and 3i+1, and the comma at 3i+2 separates it from the next entry.
  for (size_t i = 0; i < kEntries; ++i) {
    entries[3 * i] = '{';
    entries[3 * i + 1] = '}';
  }
  // The entries sit under "txs" in the result, as in a mempool reply.
  std::string body = R"({"result":{"txs":[)" + entries + "]}}";
  // Drops the entries text so that only one large string is held while the body is parsed.
  entries = std::string();
  // About three bytes per entry must still fit the body limit; otherwise the test would be
  // measuring something the transport refuses anyway.
  ASSERT_LE(body.size(), kReplyBodyLimitBytes);
  Reply reply;
  ::common::Error err = reply.Read(std::move(body));
  ASSERT_FALSE(err) << err.Text();
  // Goes straight to the "txs" array; Read succeeded and the body was built with one.
  const simdjson::dom::array txs = reply.result()["txs"].get_array().value();
  // The parser's own size stops at kSaturatedSize, so it cannot be used as the count.
  EXPECT_EQ(txs.size(), kSaturatedSize);  // what the parser itself says
  // ExactSize gives the full count of kSaturatedSize + 2 entries, past where the parser's own size
  // stops.
  EXPECT_EQ(ExactSize(txs), kEntries);
  MempoolCount count;
  // The count reader must not fail on an array this long.
  ASSERT_FALSE(DecodeResult(reply.result(), &count));
  // The mempool count reports every entry, not the parser's capped figure.
  EXPECT_EQ(count.Txs, kEntries);
}

}  // namespace
}  // namespace monitor::rpc
