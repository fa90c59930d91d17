#include "monitor/agent/send_msg.h"

#include <charconv>
#include <new>

#include "framework/common/json_writer.h"
#include "framework/common/stdout_writer.h"
#include "monitor/agent/tcp.h"
#include "monitor/common/conf.h"
#include "monitor/common/node_info.h"
#include "monitor/common/process_info.h"
#include "monitor/common/rpc/rpc.h"

namespace monitor::agent {

std::string localAddress;
std::string externalAddress;
ThroughputState throughput;

void InitThroughput(int64_t start_unix_seconds) {
  throughput.lastBlockHeight = 0;
  throughput.lastBlockTime = start_unix_seconds;
  throughput.currentBlockTime = start_unix_seconds;
}

double TwoDecimals(double x) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::fixed, 2);
  if (res.ec != std::errc()) return x;  // non-finite: left as it is, the writer sends 0
  double back = 0;
  std::from_chars(buf, res.ptr, back);
  return back;
}

namespace {

// a - b in 64-bit two's complement, wrapping around instead of overflowing: block times and
// heights come from the node and may be anything.
int64_t WrappingSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

void calcTps(::monitor::types::Corvane* c) {
  int64_t dt = WrappingSub(throughput.currentBlockTime, throughput.lastBlockTime);
  if (dt <= 0) dt = 0;
  int64_t dh = WrappingSub(c->BlockHeight, throughput.lastBlockHeight);
  if (dh <= 0) dh = 1;
  const double avg = static_cast<double>(dt) / static_cast<double>(dh);
  c->BlockOutAvlTime = TwoDecimals(avg);
  const double divisor = avg == 0 ? 1 : avg;
  c->BlockTps = TwoDecimals(static_cast<double>(c->BlockTxNum) / divisor);
  throughput.lastBlockHeight = c->BlockHeight;
  throughput.lastBlockTime = throughput.currentBlockTime;
}

namespace {

// What a report's line holds besides its texts: numbers, keys and the host snapshot, which is a
// few KiB on most hosts.
constexpr size_t kReportLineSlackBytes = 64 << 10;
// Texts of the line that take more than this, escaped, make room for the whole line at once.
constexpr size_t kLongTextsBytes = 1 << 20;

// The room to reserve for the report's line and its line feed, or 0 to let the line grow as it is
// written. A text of the node may be as long as a reply, and written escaped it may take six times
// its length: with room for all of it such a line is written once into one buffer, where growing
// by doubling would copy it and hold it twice for a moment. A line of short texts grows in memory
// the heap already holds.
size_t ReportLineRoom(const ::monitor::types::Simple& r) {
  size_t n = 0;
  for (const std::string* t : {&r.ChainID, &r.LocalAddress, &r.ExternalAddress}) {
    n += ::common::JsonStringSize(*t);
  }
  if (r.Data.Corvane) {
    const ::monitor::types::Corvane& c = *r.Data.Corvane;
    for (const std::string* t :
         {&c.BlockHash, &c.TxHash, &c.StateHash, &c.ExternalAddr, &c.LocalAddr, &c.Process.Name}) {
      n += ::common::JsonStringSize(*t);
    }
  }
  return n > kLongTextsBytes ? n + kReportLineSlackBytes + 1 : 0;
}

// SendMsg short of running out of memory, which throws std::bad_alloc out of it. Every object of
// the report lives in this frame, so that all of it is freed when memory runs out.
void GatherAndSend(const std::string& collector, const std::string& chain_id,
                   const std::string& url, int32_t pid, bool with_snapshot) {
  ::monitor::types::Corvane c;
  c.Process = ::monitor::common::GetProcessInfo(pid);

  ::monitor::rpc::Header header;
  if (auto got = ::monitor::rpc::QueryLastHeader(url)) header = std::move(*got);
  int64_t total_tx = 0;
  if (auto fee = ::monitor::rpc::QueryTotalFee(url, header.Hash)) total_tx = fee->GetTxCount();
  const bool is_sync = ::monitor::rpc::QueryMainNetIsSync(url).value_or(false);
  ::monitor::rpc::NodeNetinfo net;
  if (auto got = ::monitor::rpc::QueryNetInfo(url)) {
    net = std::move(*got);
  } else {
    net.Externaladdr = externalAddress;
    net.Localaddr = localAddress;
  }
  // Only the number of entries is reported, so the entries are checked and counted, not kept.
  int64_t mempool = 0;
  if (auto got = ::monitor::rpc::QueryMempoolCount(url)) mempool = static_cast<int64_t>(got->Txs);

  // The node's texts are moved into the report, not copied: each may be as long as a reply.
  throughput.currentBlockTime = header.BlockTime;
  c.BlockHeight = header.Height;
  c.BlockHash = std::move(header.Hash);
  c.TxHash = std::move(header.TxHash);
  c.BlockTxNum = header.TxCount;
  c.TotalTxCount = total_tx;
  c.MempoolTxNum = mempool;
  c.StateHash = std::move(header.StateHash);
  c.IsSync = is_sync ? 1 : 0;
  c.ExternalAddr = std::move(net.Externaladdr);
  c.LocalAddr = std::move(net.Localaddr);
  c.Service = net.Service ? 1 : 0;
  c.Outbounds = net.Outbounds;
  c.Inbounds = net.Inbounds;
  if (header.Height > 0) calcTps(&c);

  ::monitor::types::Simple report;
  if (with_snapshot) report.Data.Node = ::monitor::common::GetNodeInfo();
  report.Data.Corvane = std::move(c);

  auto conn = DialTcp(collector, kCollectorConnectTimeout);
  if (!conn) {
    ::common::WriteStdoutLine("connect error " + std::string(conn.error().Text()));
    return;
  }
  // The connection is held: a line that cannot be built closes it with the report.
  ::common::WriteStdoutLine("connecting to " + ::monitor::common::RedactUrlPassword(collector));
  report.ChainID = chain_id;
  report.LocalAddress = localAddress;
  report.ExternalAddress = externalAddress;
  report.Type = ::monitor::types::CorvaneType;
  std::string line;
  line.reserve(ReportLineRoom(report));
  {
    ::common::JsonWriter w(std::move(line));
    ::monitor::types::AppendJson(w, report);
    line = w.Take();
  }
  // The report's texts are in the line now.
  report = ::monitor::types::Simple();
  line.push_back('\n');
  // The report counts as sent once the collector has every byte and the connection ended in
  // order; writing and ending share the one time limit.
  const auto deadline = std::chrono::steady_clock::now() + kReportWriteTimeout;
  ::common::Error err = conn->WriteAll(line, deadline);
  if (!err) err = conn->Finish(deadline);
  if (err) {
    ::common::WriteStdoutLine("send error " + std::string(err.Text()));
  } else {
    ::common::WriteStdoutLine("SendCorvaneMsg done");
  }
  conn->Close();
}

}  // namespace

void SendMsg(const std::string& collector, const std::string& chain_id, const std::string& url,
             int32_t pid, bool with_snapshot) {
  // The one place where running out of memory for a report is caught: the node queries give
  // their own fallbacks, and whatever else of the report does not fit (the host snapshot, the
  // report's text, its connection) costs this report alone. Its connection, if one was opened,
  // is closed by then without the report.
  try {
    GatherAndSend(collector, chain_id, url, pid, with_snapshot);
  } catch (const std::bad_alloc&) {
    ::common::WriteStdoutLine("send error " +
                              std::string(::common::Error(ErrReportOutOfMemory).Text()));
  }
}

}  // namespace monitor::agent
