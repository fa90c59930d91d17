/*
 * Checks that ReadMempoolReply gives the same answer as InterpretReply followed by DecodeResult
 * for a fixed list of reply bodies. On failure both must give the same error and error text. On
 * success both must give the same number of entries, the same null entries, and the same kept
 * fields of each transaction and its signature. Payload is never compared, because the streaming
 * reader drops it while DecodeResult keeps it. Some bodies are settled by the scanner's own pass;
 * others make Scanner::Run return false and fall back to ReadByDocument, so each branch of
 * ReadMempoolReply is exercised.
 */
#include "monitor/common/rpc/mempool_reader.h"

#include <gtest/gtest.h>

#include "monitor/common/rpc/client.h"

namespace monitor::rpc {
namespace {

// The streaming reader must agree with the document reader on every reply.
TEST(ReadMempoolReplyTest, AgreesWithTheDocumentReader) {
  // The record gives every member ReadTx handles, so each switch case runs. It also carries a
  // nested payload and an unknown "extra" member, which must be passed over by Skip without being
  // stored. Nonce is INT64_MAX, which reaches ReadIntMember as kUnsigned and is just within max.
  // Expire is -1, which takes the kSigned branch instead.
  const std::string tx =
      R"({"execer":"coins","payload":{"a":[1,{"b":null}]},"rawPayload":"0x0a",)"
      R"("signature":{"ty":1,"pubkey":"p","signature":"s"},"fee":100000,"expire":-1,)"
      R"("nonce":9223372036854775807,"from":"f","to":"t","amount":5,"extra":[[{}]]})";
  // Duplicate members, invalid UTF-8, malformed text and over-deep nesting make Run return false,
  // so the fallback answers those bodies. Wrong types, nulls and range edges are settled by the
  // scanner through Fail and reply_error. For depth, the payload cases open four containers
  // (reply, result, txs, record) before their brackets. So 9996 brackets reach depth 10000 and
  // 9997 reach 10001. The "x" cases open only the reply object first, so 9999 and 10000 brackets
  // reach the same two depths.
  const std::string bodies[] = {
      R"({"id":0,"result":{"txs":[)" + tx + "," + tx + R"(]},"error":null})",
      R"({"result":{"txs":[]}})",
      R"({"result":{"txs":null}})",
      R"({"result":{}})",
      R"({"result":{"TXS":[null,{}]}})",
      R"({"Result":{"txs":[{"Fee":1,"SIGNATURE":null}]}})",
      R"({"result":{"txs":[{"signature":{"ty":2147483648}}]}})",
      R"({"result":{"txs":[{"signature":{"ty":-2147483648}}]}})",
      R"({"result":{"txs":[{"signature":"s"}]}})",
      R"({"result":{"txs":[{"signature":[1]}]}})",
      R"({"result":{"txs":[{"fee":"100"}]}})",
      R"({"result":{"txs":[{"fee":1.0}]}})",
      R"({"result":{"txs":[{"fee":9223372036854775808}]}})",
      R"({"result":{"txs":[{"fee":-9223372036854775808}]}})",
      R"({"result":{"txs":[{"execer":5}]}})",
      R"({"result":{"txs":[{"execer":null,"payload":null}]}})",
      R"({"result":{"txs":[1]}})",
      R"({"result":{"txs":[[]]}})",
      R"({"result":{"txs":{}}})",
      R"({"result":{"txs":"x"}})",
      R"({"result":[]})",
      R"({"result":"txs"})",
      R"({"result":true})",
      R"({"result":{"txs":[{"fee":"x"}]},"result":{"txs":[]}})",  // the later one counts
      R"({"result":{"txs":[]},"result":null})",
      R"({"result":{"txs":[]},"error":"down"})",
      R"({"error":"down","result":{"txs":[{"fee":"x"}]}})",
      R"({"error":""})",
      R"({"error":12})",
      R"({"error":-1.5})",
      R"({"error":true})",
      R"({"error":{"code":-1,"data":[1,{"x":null}]}})",
      R"({"error":[]})",
      R"({"error":{"code":1},"error":null})",
      R"({"error":"a","error":"b"})",
      R"({})",
      "null",
      "[]",
      "5",
      "\"text\"",
      "",
      "not json",
      R"({"result":{"txs":[]}} x)",
      R"({"id":-1,"result":{"txs":[]}})",
      R"({"id":"0","result":{"txs":[]}})",
      R"({"id":{},"result":{"txs":[]}})",
      R"({"id":null,"result":{"txs":[]}})",
      R"({"id":18446744073709551615,"result":{"txs":[]}})",
      "{\"result\":{\"txs\":[{\"execer\":\"\xff\"}]}}",
      "{\"result\":{\"txs\":[{\"\xe2\x84\xaa\":1,\"ſignature\":null}]}}",
      R"({"result":{"txs":[)" + std::string(20000, '[') + std::string(20000, ']') + "]}}",
      // Escapes and surrogate pairs, in values and in keys.
      R"({"result":{"txs":[{"execer":"a\"b\\c\/d\b\f\n\r\t\u00e9\u4E2D\u0000z"}]}})",
      R"({"result":{"txs":[{"execer":"\ud83d\ude00","to":"\uD83D\uDE00x"}]}})",
      R"({"result":{"txs":[{"execer":"\ud83d"}]}})",
      R"({"result":{"txs":[{"execer":"\ude00"}]}})",
      R"({"result":{"txs":[{"execer":"\ud83d\u0041"}]}})",
      R"({"result":{"txs":[{"execer":"\ud83dx"}]}})",
      R"({"result":{"txs":[{"execer":"\u12"}]}})",
      R"({"result":{"txs":[{"execer":"\u12g4"}]}})",
      R"({"result":{"txs":[{"execer":"\x"}]}})",
      R"({"result":{"txs":[{"execer":"\'"}]}})",
      R"({"r\u0065sult":{"t\u0078s":[{"f\u0065e":7,"\u0046ROM":"f"}]}})",
      R"({"result":{"txs":[{"\u0000fee":7,"":1}]}})",
      "{\"result\":{\"txs\":[{\"execer\":\"a\x01\"}]}}",
      "{\"result\":{\"txs\":[{\"execer\":\"a\tb\"}]}}",
      "{\"result\":{\"txs\":[{\"execer\":\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"}]}}",
      // Keys in another letter case; an exact key and a folded one, or a key given twice.
      R"({"RESULT":{"Txs":[{"EXECER":"x","Signature":{"TY":3,"PubKey":"p","SIGNATURE":"s"}}]}})",
      R"({"result":{"txs":[{"Fee":1,"fee":2}]}})",
      R"({"result":{"txs":[{"fee":2,"Fee":"x"}]}})",
      R"({"result":{"txs":[{"fee":1,"fee":2}]}})",
      R"({"result":{"txs":[{"fee":"x","fee":2}]}})",
      R"({"result":{"txs":[{"signature":{"ty":1,"ty":"x"}}]}})",
      R"({"result":{"txs":[{"fee":1}],"txs":[]}})",
      R"({"id":"x","id":0,"result":{"txs":[]}})",
      R"({"result":null,"Result":{"txs":[{}]}})",
      R"({"error":"x","ERROR":null,"result":{"txs":[]}})",
      R"({"result":{"txs":[{"payload":1,"payload":{"a":[}]}})",
      R"({"result":{"txs":[{"xfee":"x","fe":[],"fees":{}}]}})",
      // Values of the wrong type; the first one counts.
      R"({"result":{"txs":[{"to":true}]}})",
      R"({"result":{"txs":[{"from":false}]}})",
      R"({"result":{"txs":[{"rawPayload":{}}]}})",
      R"({"result":{"txs":[{"amount":[]}]}})",
      R"({"result":{"txs":[{"nonce":true}]}})",
      R"({"result":{"txs":[{"expire":"1"}]}})",
      R"({"result":{"txs":[{"signature":{"ty":"1"}}]}})",
      R"({"result":{"txs":[{"signature":{"ty":1.5}}]}})",
      R"({"result":{"txs":[{"signature":{"pubkey":1}}]}})",
      R"({"result":{"txs":[{"signature":{"signature":[]}}]}})",
      R"({"result":{"txs":[{"signature":true}]}})",
      R"({"result":{"txs":[true]}})",
      R"({"result":{"txs":["tx"]}})",
      R"({"result":{"txs":[{},1.5]}})",
      R"({"result":{"txs":1.5}})",
      R"({"result":{"txs":false}})",
      R"({"result":5})",
      R"({"result":-5e3})",
      R"({"result":{"txs":[{"fee":"x","to":1}]}})",
      R"({"result":{"txs":[{"to":1},{"fee":"x"}]}})",
      R"({"result":{"txs":[{"fee":"x"}]},"error":null})",
      R"({"id":1.0,"result":{"txs":[]}})",
      R"({"id":-0,"result":{"txs":[]}})",
      R"({"id":0e0,"result":{"txs":[]}})",
      R"({"id":true,"result":{"txs":[]}})",
      R"({"id":[],"result":{"txs":[]}})",
      R"({"id":18446744073709551616,"result":{"txs":[]}})",
      R"({"result":{"txs":[{"fee":"x"}]},"id":-1})",
      "true",
      "false",
      "-3",
      "1.5",
      // Numbers at the edges of the integer ranges and of the grammar.
      R"({"result":{"txs":[{"fee":9223372036854775807,"expire":-9223372036854775808}]}})",
      R"({"result":{"txs":[{"fee":-9223372036854775809}]}})",
      R"({"result":{"txs":[{"fee":18446744073709551615}]}})",
      R"({"result":{"txs":[{"fee":18446744073709551616}]}})",
      R"({"result":{"txs":[{"fee":99999999999999999999999}]}})",
      R"({"result":{"txs":[{"signature":{"ty":2147483647}}]}})",
      R"({"result":{"txs":[{"signature":{"ty":-2147483649}}]}})",
      R"({"result":{"txs":[{"fee":-0,"amount":0}]}})",
      R"({"result":{"txs":[{"fee":1e2}]}})",
      R"({"result":{"txs":[{"fee":1E+2}]}})",
      R"({"result":{"txs":[{"fee":01}]}})",
      R"({"result":{"txs":[{"fee":-}]}})",
      R"({"result":{"txs":[{"fee":1.}]}})",
      R"({"result":{"txs":[{"fee":.5}]}})",
      R"({"result":{"txs":[{"fee":1e}]}})",
      R"({"result":{"txs":[{"fee":1e-}]}})",
      R"({"result":{"txs":[{"fee":+1}]}})",
      R"({"result":{"txs":[{"fee":-01}]}})",
      R"({"result":{"txs":[{"payload":[0,-0.0e+5,1.25E-3,123456789012345678901234567890]}]}})",
      // Malformed JSON and what follows the value.
      R"({"result":{"txs":[]}}})",
      R"({"result":{"txs":[]}},)",
      " \t\r\n{\"result\":{\"txs\":[]}} \n\t\r ",
      R"({"result":{"txs":[1,]}})",
      R"({"result":{"txs":[{"fee":1,}]}})",
      R"({"result":{"txs":[{"fee" 1}]}})",
      R"({"result":{"txs":[{fee:1}]}})",
      R"({"result":{"txs":[{'fee':1}]}})",
      R"({"result":{"txs":[{"payload":tru}]}})",
      R"({"result":{"txs":[{"payload":nul}]}})",
      R"({"result":{"txs":[{"payload":True}]}})",
      R"({"result":{"txs":[{"execer":"abc}]}})",
      R"({"result":{"txs":[]} /* c */})",
      R"({"result":{"txs":[]})",
      R"({"result":{"txs":[)",
      R"({"result")",
      "{",
      "\xef\xbb\xbf{\"result\":{\"txs\":[]}}",
      std::string("{\"result\":{\"txs\":[]}}\0", 22),
      // Invalid UTF-8 is replaced before the reply is read.
      "{\"error\":\"down \xc3(\"}",
      "{\"result\":{\"txs\":[{\"execer\":\"\xc0\xaf\",\"to\":\"\xed\xa0\x80\"}]}}",
      "{\"result\":{\"txs\":[{\"\xf5\x80\x80\x80\":1,\"from\":\"\xf4\x90\x80\x80\"}]}}",
      "{\"result\":{\"txs\":[{\"payload\":\"\xe4\xb8\"}]}}",
      "{\"result\":{\"txs\":[]}}\xff",
      // Error values of every kind.
      R"({"error":"a\u0000b\n"})",
      R"({"error":{"b":1,"a":[true,false,null,"\u00e9"]}})",
      R"({"error":1E2})",
      R"({"error":-0})",
      R"({"error":1e400})",
      R"({"error":-1e-400})",
      R"({"result":{"txs":[{"payload":1e309}]}})",
      R"({"result":{"txs":[{"fee":1)" + std::string(400, '0') + "}]}}",
      R"({"error":18446744073709551616})",
      R"({"error":null,"result":null})",
      // Nesting at and just past the limit, in a payload, an unknown member and an error value.
      R"({"result":{"txs":[{"payload":)" + std::string(9996, '[') + std::string(9996, ']') + "}]}}",
      R"({"result":{"txs":[{"payload":)" + std::string(9997, '[') + std::string(9997, ']') + "}]}}",
      R"({"x":)" + std::string(9999, '[') + std::string(9999, ']') + R"(,"result":{"txs":[]}})",
      R"({"x":)" + std::string(10000, '[') + std::string(10000, ']') + R"(,"result":{"txs":[]}})",
      R"({"error":)" + std::string(9999, '[') + std::string(9999, ']') + "}",
      R"({"result":{"txs":[]}})" + std::string(10001, '['),
      R"({"result":{"txs":[{"payload":")" + std::string(20000, '[') + R"("}]}})",
  };
  // Each body is read both ways independently; nothing is shared between iterations.
  for (const std::string& body : bodies) {
    // The trace is cut to 120 characters because several bodies hold tens of thousands of
    // brackets.
    SCOPED_TRACE(body.substr(0, 120));
    ::common::Result<ReplyTxList> streamed = ReadMempoolReply(body);
    ::common::Result<Json> doc = InterpretReply(body);
    // want stays default-built when InterpretReply fails, since DecodeResult is then never called.
    // want_error then takes the parse error, just as ReadByDocument returns doc.error() before
    // decoding.
    ReplyTxList want;
    ::common::Error want_error = doc.ok() ? DecodeResult(*doc, &want) : doc.error();
    // An ASSERT here ends the whole test at the first body where one side succeeds and the other
    // fails. The message prints both error texts so the mismatch can be read.
    ASSERT_EQ(streamed.ok(), !want_error) << streamed.error().Text() << " / " << want_error.Text();
    // On a shared failure, both the error and its text are checked. A message built by the
    // scanner, such as the reply.id or "cannot read ... into ..." texts, must therefore be worded
    // exactly as the document reader words it.
    if (want_error) {
      EXPECT_EQ(streamed.error(), want_error);
      EXPECT_EQ(streamed.error().Text(), want_error.Text());
      continue;
    }
    // The sizes include null entries. The scanner pushes an empty optional for each null element
    // of txs, and that must line up with the document decoder's entries.
    ASSERT_EQ(streamed->Txs.size(), want.Txs.size());
    // Entries are compared by position, so order must be kept as well as count.
    for (size_t i = 0; i < want.Txs.size(); ++i) {
      // A null array element gives an empty optional on both sides. An object gives a Transaction,
      // so presence is checked before any field is read.
      ASSERT_EQ(streamed->Txs[i].has_value(), want.Txs[i].has_value());
      // A null entry has no fields to compare.
      if (!want.Txs[i]) continue;
      // Every kept scalar member is compared. Payload is left out because the streaming side never
      // stores it.
      const Transaction& a = *streamed->Txs[i];
      const Transaction& b = *want.Txs[i];
      EXPECT_EQ(a.Execer, b.Execer);
      EXPECT_EQ(a.RawPayload, b.RawPayload);
      EXPECT_EQ(a.Fee, b.Fee);
      EXPECT_EQ(a.Expire, b.Expire);
      EXPECT_EQ(a.Nonce, b.Nonce);
      EXPECT_EQ(a.From, b.From);
      EXPECT_EQ(a.To, b.To);
      EXPECT_EQ(a.Amount, b.Amount);
      // The signature member is reset by null and filled by an object, so its presence is checked
      // first. Only when both sides hold one are ty, pubkey and signature compared. A ty outside
      // the int32 range fails before this point, through ReadIntMember's range check.
      ASSERT_EQ(a.Signature.has_value(), b.Signature.has_value());
      if (a.Signature) {
        EXPECT_EQ(a.Signature->Ty, b.Signature->Ty);
        EXPECT_EQ(a.Signature->Pubkey, b.Signature->Pubkey);
        EXPECT_EQ(a.Signature->Signature, b.Signature->Signature);
      }
    }
  }
}

}  // namespace
}  // namespace monitor::rpc
