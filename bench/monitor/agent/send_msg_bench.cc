// Processor time of one report on the report loop's thread, against an in-process node whose
// mempool reply holds 1,000 or 10,000 transactions and a collector that discards what it reads;
// with and without the host snapshot. Also the reading of such a mempool reply alone: the reply
// itself, and the reply with its records as the mempool query reads it.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/common/stdout_writer.h"
#include "monitor/agent/send_msg.h"
#include "monitor/agent/start.h"
#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/transport.h"
#include "monitor/common/rpc/types.h"

namespace {

// The JSON of count identical transactions in a "txs" list with commas between them; count 0 gives
// {"txs":[]}.
std::string MempoolResult(int count) {
  const std::string tx =
      R"({"execer":"coins","payload":{"transfer":{"amount":"100000000","note":"x"}},)"
      R"("rawPayload":"0x0a0b","signature":{"ty":1,"pubkey":"0x02)" +
      std::string(64, 'a') + R"(","signature":"0x3044)" + std::string(136, 'c') +
      R"("},"fee":100000,"expire":0,"nonce":123456789,"from":"1Fromaddr","to":"1Toaddr",)"
      R"("amount":100000000})";
  std::string out = R"({"txs":[)";
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += tx;
  }
  return out + "]}";
}

// Wraps a result in the envelope with id 0 and a null error.
std::string Reply(const std::string& result) {
  return R"({"id":0,"result":)" + result + R"(,"error":null})";
}

// A copy of `body` as the transport gives it: with room after the text.
std::string Received(const std::string& body) {
  std::string out;
  // Reserving before the assignment leaves capacity for kReplyBodySlackBytes past the body; the
  // body fits, so the assignment keeps that buffer.
  out.reserve(body.size() + monitor::rpc::kReplyBodySlackBytes);
  out = body;
  return out;
}

// A TCP socket on loopback bound to port 0, so the kernel picks a free port, which getsockname
// reads back into *port.
int Listen(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(fd, 64);
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A keep-alive HTTP server answering each POST by the method named in its body.
class FakeNode {
 public:
  // Fills the canned replies, with the mempool reply sized by mempool_count, and then starts the
  // accept thread on a fresh loopback port.
  explicit FakeNode(int mempool_count) {
    replies_ = {
        {"Corvane.GetLastHeader",
         Reply(R"({"version":1,"parentHash":"0x01","txHash":"0x02","stateHash":"0x03",)"
               R"("height":1000,"blockTime":1700000000,"txCount":30,"hash":"0xabcdef"})")},
        {"Corvane.QueryTotalFee", Reply(R"({"fee":100,"txCount":123456})")},
        {"Corvane.IsSync", Reply("true")},
        {"Corvane.GetNetInfo",
         Reply(R"({"externalAddr":"1.2.3.4:1","localAddr":"5.6.7.8:2","service":true,)"
               R"("outbounds":8,"inbounds":3})")},
        {"Corvane.GetMempool", Reply(MempoolResult(mempool_count))},
    };
    fd_ = Listen(&port_);
    thread_ = std::thread([this] { Serve(); });
  }
  // shutdown on the listening socket makes a blocked accept return an error, so Serve returns and
  // join can finish.
  ~FakeNode() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Each accepted connection is served on its own detached thread.
  void Serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::thread([this, c] { Connection(c); }).detach();
    }
  }
  // Buffers bytes until a full header block and its Content-Length body are present, answers,
  // erases that request and loops, so several requests on one keep-alive connection are answered
  // in order.
  void Connection(int c) {
    std::string in;
    char buf[65536];
    while (true) {
      const size_t head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        size_t length = 0;
        const size_t cl = in.find("Content-Length: ");
        // 16 is the length of "Content-Length: "; stoul reads the digits and stops at the \r.
        // Without the header the body is taken as empty.
        if (cl != std::string::npos && cl < head_end) length = std::stoul(in.substr(cl + 16));
        if (in.size() >= head_end + 4 + length) {
          const std::string body = in.substr(head_end + 4, length);
          in.erase(0, head_end + 4 + length);
          std::string reply = "{}";
          // Each quoted method name is searched for in the body; the last match wins, and with no
          // match the reply is "{}".
          for (const auto& [method, text] : replies_) {
            if (body.find("\"" + method + "\"") != std::string::npos) reply = text;
          }
          const std::string out =
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Content-Length: " +
              std::to_string(reply.size()) + "\r\n\r\n" + reply;
          size_t sent = 0;
          while (sent < out.size()) {
            const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            // A send error or a closed peer ends the sending, and the rest of the reply is
            // dropped.
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
          }
          continue;
        }
      }
      const ssize_t n = ::read(c, buf, sizeof(buf));
      // A read of 0 (the peer closed) or an error ends the connection.
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    ::close(c);
  }

  std::vector<std::pair<std::string, std::string>> replies_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A collector that reads every connection to its end and drops the bytes.
class SinkCollector {
 public:
  // Accepts one connection at a time and reads it to its end before accepting the next.
  SinkCollector() {
    fd_ = Listen(&port_);
    thread_ = std::thread([this] {
      while (true) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[65536];
        while (::read(c, buf, sizeof(buf)) > 0) {
        }
        ::close(c);
      }
    });
  }
  // shutdown makes the pending accept fail, so the thread returns and can be joined.
  ~SinkCollector() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

void BM_SendMsg(benchmark::State& state) {
  // Framework and agent start once per process, in this order, before any report is sent.
  static bool started = [] {
    monitor::agent::StartFramework();
    monitor::agent::StartAgent(1700000000);
    return true;
  }();
  (void)started;
  // range(1) is the number of mempool transactions and range(0) the snapshot flag.
  FakeNode node(static_cast<int>(state.range(1)));
  SinkCollector collector;
  const bool snapshot = state.range(0) != 0;
  // The progress lines go to /dev/null so that the terminal does not count.
  const int saved = ::dup(1);
  FILE* null = std::fopen("/dev/null", "w");
  ::dup2(fileno(null), 1);
  for (auto _ : state) {
    // Each iteration sends one full report; the node and the collector stay up for the whole loop.
    monitor::agent::SendMsg(collector.addr(), "bench", node.url(), ::getpid(), snapshot);
  }
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(null);
}
BENCHMARK(BM_SendMsg)
    ->ArgNames({"snapshot", "mempool"})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Args({0, 10000})
    ->Unit(benchmark::kMillisecond);

void BM_InterpretMempoolReply(benchmark::State& state) {
  const std::string body = Reply(MempoolResult(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // The copy is made while timing is paused, so only Read on the moved-in text is timed.
    state.PauseTiming();
    std::string received = Received(body);
    state.ResumeTiming();
    monitor::rpc::Reply reply;
    benchmark::DoNotOptimize(reply.Read(std::move(received)));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_InterpretMempoolReply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadMempoolReply(benchmark::State& state) {
  const std::string body = Reply(MempoolResult(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = Received(body);
    state.ResumeTiming();
    monitor::rpc::Reply reply;
    monitor::rpc::ReplyTxList list;
    ::common::Error err = reply.Read(std::move(received));
    // The records are decoded only when the reply itself was read without error.
    if (!err) err = monitor::rpc::DecodeResult(reply.result(), &list);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(list.Txs.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ReadMempoolReply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
