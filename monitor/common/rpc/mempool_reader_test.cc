#include "monitor/common/rpc/mempool_reader.h"

#include <gtest/gtest.h>

#include "monitor/common/rpc/client.h"

namespace monitor::rpc {
namespace {

// The streaming reader must agree with the document reader on every reply.
TEST(ReadMempoolReplyTest, AgreesWithTheDocumentReader) {
  const std::string tx =
      R"({"execer":"coins","payload":{"a":[1,{"b":null}]},"rawPayload":"0x0a",)"
      R"("signature":{"ty":1,"pubkey":"p","signature":"s"},"fee":100000,"expire":-1,)"
      R"("nonce":9223372036854775807,"from":"f","to":"t","amount":5,"extra":[[{}]]})";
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
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 120));
    ::common::Result<ReplyTxList> streamed = ReadMempoolReply(body);
    ::common::Result<Json> doc = InterpretReply(body);
    ReplyTxList want;
    ::common::Error want_error = doc.ok() ? DecodeResult(*doc, &want) : doc.error();
    ASSERT_EQ(streamed.ok(), !want_error) << streamed.error().Text() << " / " << want_error.Text();
    if (want_error) {
      EXPECT_EQ(streamed.error(), want_error);
      if (want_error == ErrRpcError || want_error == ErrInvalidError) {
        EXPECT_EQ(streamed.error().Text(), want_error.Text());
      }
      continue;
    }
    ASSERT_EQ(streamed->Txs.size(), want.Txs.size());
    for (size_t i = 0; i < want.Txs.size(); ++i) {
      ASSERT_EQ(streamed->Txs[i].has_value(), want.Txs[i].has_value());
      if (!want.Txs[i]) continue;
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
