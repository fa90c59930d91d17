/*
 * Serializes the report tree. Simple writes its addresses, then Data, then the type. Data writes
 * each optional record or null. Corvane writes the chain fields and nests the Process object
 * through the overload in process.h. ToJson drives the whole chain into a fresh writer and returns
 * its text.
 */
#include "monitor/types/report.h"

namespace monitor::types {

void AppendJson(::common::JsonWriter& w, const Corvane& c) {
  w.BeginObject();
  w.Key("lastBlockHeight");
  w.Int(c.BlockHeight);
  w.Key("lastBlocKHash");
  w.String(c.BlockHash);
  w.Key("lastTxHash");
  w.String(c.TxHash);
  w.Key("txsInLastBlock");
  w.Int(c.BlockTxNum);
  w.Key("totalTxCount");
  w.Int(c.TotalTxCount);
  w.Key("txsInMempool");
  w.Int(c.MempoolTxNum);
  w.Key("blockOutAvlTime");
  // Both rates go through Float64, which writes a non-finite value as 0, as the report tests show.
  w.Float64(c.BlockOutAvlTime);
  w.Key("blockTps");
  w.Float64(c.BlockTps);
  w.Key("stateHash");
  w.String(c.StateHash);
  w.Key("isSync");
  w.Int(c.IsSync);
  w.Key("externalAddr");
  w.String(c.ExternalAddr);
  w.Key("localAddr");
  w.String(c.LocalAddr);
  w.Key("service");
  w.Int(c.Service);
  w.Key("outbounds");
  w.Int(c.Outbounds);
  w.Key("inbounds");
  w.Int(c.Inbounds);
  w.Key("process");
  AppendJson(w, c.Process);
  w.EndObject();
}

void AppendJson(::common::JsonWriter& w, const Data& d) {
  w.BeginObject();
  w.Key("node");
  // An absent record still writes its key, so "node" and "corvane" appear in every report, with
  // null when the record is missing.
  if (d.Node) {
    AppendJson(w, *d.Node);
  } else {
    w.Null();
  }
  w.Key("corvane");
  if (d.Corvane) {
    AppendJson(w, *d.Corvane);
  } else {
    w.Null();
  }
  w.EndObject();
}

void AppendJson(::common::JsonWriter& w, const Simple& s) {
  w.BeginObject();
  w.Key("chainID");
  w.String(s.ChainID);
  w.Key("localAddress");
  w.String(s.LocalAddress);
  w.Key("externalAddress");
  w.String(s.ExternalAddress);
  w.Key("data");
  AppendJson(w, s.Data);
  w.Key("type");
  w.Int(s.Type);
  w.EndObject();
}

std::string ToJson(const Simple& s) {
  ::common::JsonWriter w;
  AppendJson(w, s);
  return w.Take();
}

}  // namespace monitor::types
