/*
 * Checks the request bodies that EncodeRequest writes and how Reply::Read sorts reply bodies. A
 * usable result is kept as its JSON text, and a text error value becomes ErrRpcError. Any other
 * error value becomes ErrInvalidError, and a malformed or overly nested body becomes
 * ErrReplyDecode. Each table case runs under SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/total_fee.h"
#include "monitor/common/rpc/types.h"

namespace monitor::rpc {
namespace {

// The reply's outcome, with the result's plain text on success.
struct Interpreted {
  ::common::Error error;
  // Stays empty when Read fails.
  std::string result;
};

// Reads the body as one call would, and turns the result into plain text only when Read gives no
// error.
Interpreted InterpretReply(std::string_view body) {
  Reply reply;
  Interpreted out;
  out.error = reply.Read(std::string(body));
  if (!out.error) out.result = PlainText(reply.result());
  return out;
}

// Every request has id 0 and version "2.0". Empty Params are sent as a single null parameter, and
// LocalDBGetParams puts its key, non-text bytes included, as an encoded string under "keys".
TEST(EncodeRequestTest, Bodies) {
  struct Case {
    std::string_view method;
    Params params;
    std::string_view want;
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(EncodeRequest(c.method, c.params), c.want);
  }
}

// The cases cover success despite odd or extra members, error values of every JSON kind, bodies
// that are not JSON objects, ids that are not non-negative integers, and numbers out of range.
TEST(InterpretReplyTest, Table) {
  struct Case {
    std::string_view body;
    const ::common::ErrorValue* want_error;  // nullptr: a result
    std::string_view want;                   // the result's JSON text or the error text
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Interpreted got = InterpretReply(c.body);
    // A null want_error means the case expects a result, compared as text.
    if (c.want_error == nullptr) {
      ASSERT_FALSE(got.error) << got.error.Text();
      EXPECT_EQ(got.result, c.want);
    } else {
      ASSERT_TRUE(got.error);
      EXPECT_EQ(got.error, *c.want_error) << got.error.Text();
      // An empty want means the case checks only the error kind, as for decode failures whose text
      // comes from the parser.
      if (!c.want.empty()) {
        EXPECT_EQ(got.error.Text(), c.want);
      }
    }
  }
}

// 200000 brackets go far past the depth limit; Read must return an error rather than recurse until
// the stack runs out.
TEST(InterpretReplyTest, DeepNestingRefusedWithoutCrash) {
  const std::string deep =
      R"({"result":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
  const Interpreted got = InterpretReply(deep);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error, ErrReplyDecode);
  // The error value is left unclosed, so the test checks only that some error comes back.
  const std::string err_deep = R"({"error":)" + std::string(200000, '{');
  EXPECT_TRUE(InterpretReply(err_deep).error);
  // Brackets inside strings do not count.
  const std::string in_text = R"({"result":")" + std::string(20000, '[') + "\"}";
  EXPECT_FALSE(InterpretReply(in_text).error);
}

}  // namespace
}  // namespace monitor::rpc
