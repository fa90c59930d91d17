// Node replies read while memory runs out. The program's operator new is replaced by one that,
// when armed, fails one chosen allocation of at least kLargeBytes (throwing std::bad_alloc, or
// giving null for the nothrow forms the parser uses); each case is read once with each of its
// large allocations failing in turn, and every read must give its normal outcome or
// ErrOutOfMemory, never throw.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/common/thread_annotations.h"
#include "monitor/common/rpc/loopback_test_util.h"
#include "monitor/common/rpc/operator_new_test_util.h"
#include "monitor/common/rpc/reply.h"
#include "monitor/common/rpc/rpc.h"
#include "monitor/common/rpc/transport.h"
#include "monitor/common/rpc/types.h"

namespace {

// The allocations counted and failed: the buffers that grow with a reply of a few MiB, not the
// many small ones around them.
constexpr size_t kLargeBytes = size_t{1} << 20;

// While armed, the large allocation that brings g_large_left to zero fails, and so does every
// allocation of more than g_max_bytes.
std::atomic<bool> g_armed{false};
std::atomic<int> g_large_left{0};
std::atomic<size_t> g_max_bytes{SIZE_MAX};
std::atomic<bool> g_failed{false};

// While g_watching, in order: each block of at least kLargeBytes allocated or freed, and each
// range given or relieved of huge-page advice. The events past the last slot are counted but not
// kept.
struct MemoryEvent {
  enum Kind { kAllocated, kFreed, kAdvised, kWithdrawn };
  Kind kind;
  uintptr_t begin;
  uintptr_t end;
};
constexpr size_t kMaxMemoryEvents = 256;
MemoryEvent g_memory_events[kMaxMemoryEvents];
std::atomic<size_t> g_memory_event_count{0};
std::atomic<bool> g_watching{false};

void NoteEvent(MemoryEvent::Kind kind, const void* p, size_t bytes) {
  if (!g_watching.load()) return;
  const size_t i = g_memory_event_count.fetch_add(1);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  if (i < kMaxMemoryEvents) g_memory_events[i] = MemoryEvent{kind, begin, begin + bytes};
}

void NoteBlock(const void* p, bool freed) {
  if (!g_watching.load()) return;
  const size_t bytes = ::malloc_usable_size(const_cast<void*>(p));
  if (bytes < kLargeBytes) return;
  NoteEvent(freed ? MemoryEvent::kFreed : MemoryEvent::kAllocated, p, bytes);
}

}  // namespace

namespace monitor::rpc::testing {

bool FailAllocation(size_t size) {
  if (size < kLargeBytes || !g_armed.load()) return false;
  if (size > g_max_bytes.load()) {
    g_failed.store(true);
    return true;
  }
  if (g_large_left.fetch_sub(1) != 1) return false;
  g_failed.store(true);
  return true;
}

void Allocated(void* p) { NoteBlock(p, false); }
void Freeing(void* p) { NoteBlock(p, true); }

}  // namespace monitor::rpc::testing

// Replaces the C library's madvise for the whole program, the reading's huge-page advice
// included: the advice is passed on to the system and noted. It is reported taken whatever the
// system says, so that the advice is also withdrawn, and watched, where huge pages are off.
extern "C" int madvise(void* addr, size_t length, int advice) noexcept {
  const long done = ::syscall(SYS_madvise, addr, length, advice);
  if (advice == MADV_HUGEPAGE || advice == MADV_NOHUGEPAGE) {
    NoteEvent(advice == MADV_HUGEPAGE ? MemoryEvent::kAdvised : MemoryEvent::kWithdrawn, addr,
              length);
    return 0;
  }
  return static_cast<int>(done);
}

namespace monitor::rpc {
namespace {

// While it lives, the k-th allocation of at least kLargeBytes fails, once.
class FailingAllocation {
 public:
  explicit FailingAllocation(int k) {
    g_failed.store(false);
    g_large_left.store(k);
    g_armed.store(true);
  }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation() { Disarm(); }

  // Stops failing; true when the chosen allocation was made (and failed).
  bool Disarm() {
    g_armed.store(false);
    return g_failed.load();
  }
};

// While it lives, every allocation of more than `max_bytes` (at least kLargeBytes) fails.
class AllocationCap {
 public:
  explicit AllocationCap(size_t max_bytes) {
    g_failed.store(false);
    g_large_left.store(0);
    g_max_bytes.store(max_bytes);
    g_armed.store(true);
  }
  AllocationCap(const AllocationCap&) = delete;
  AllocationCap& operator=(const AllocationCap&) = delete;
  ~AllocationCap() {
    g_armed.store(false);
    g_max_bytes.store(SIZE_MAX);
  }
};

// One read: whether the chosen allocation was failed, the error (none for success) and its text,
// or on success what the case reads from the result.
struct Outcome {
  bool failed = false;
  ::common::Error error;
  std::string text;
};

// The ends of a text that may be some MiB long, for failure messages.
std::string Ends(std::string_view text) {
  if (text.size() <= 160) return std::string(text);
  return std::string(text.substr(0, 80)) + "..." + std::string(text.substr(text.size() - 80));
}

constexpr int kMaxLargeAllocations = 100;

// Runs `read(k)` for k = 1, 2, ... until the k-th large allocation is not reached. Each run that
// failed an allocation must give ErrOutOfMemory, whose text says that memory ran out, or the
// normal outcome `normal`; the last run, undisturbed, must give `normal`. Gives how many runs gave
// ErrOutOfMemory.
int FailEachLargeAllocation(const std::function<Outcome(int k)>& read, const Outcome& normal) {
  int out_of_memory = 0;
  for (int k = 1; k <= kMaxLargeAllocations; ++k) {
    SCOPED_TRACE("large allocation " + std::to_string(k) + " fails");
    const Outcome got = read(k);
    if (got.failed && got.error == ::monitor::rpc::ErrOutOfMemory) {
      EXPECT_NE(got.text.find("memory ran out"), std::string::npos) << got.text;
      ++out_of_memory;
      continue;
    }
    EXPECT_TRUE(got.error == normal.error && got.text == normal.text)
        << "got " << got.error.Name() << " \"" << Ends(got.text) << "\", want "
        << normal.error.Name() << " \"" << Ends(normal.text) << "\"";
    if (!got.failed) return out_of_memory;
  }
  ADD_FAILURE() << "more than " << kMaxLargeAllocations << " large allocations";
  return out_of_memory;
}

// `inner` inside `levels` arrays.
std::string Nested(size_t levels, std::string_view inner) {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// The object members "k0":0,"k1":1,... before "k<count>".
std::string Members(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return out;
}

// A reply result {"deep":<`levels` arrays around `inner`>,"pad":"x..."} read back: the length
// of "pad" and the innermost string.
std::string DeepResult(JsonValue result, size_t levels) {
  JsonValue v = result.at_key("deep").value_unsafe();
  for (size_t i = 0; i < levels; ++i) v = v.at(0).value_unsafe();
  return "pad " + std::to_string(result.at_key("pad").get_string().value_unsafe().size()) +
         " bytes, innermost \"" + std::string(v.get_string().value_unsafe()) + "\"";
}

TEST(ReplyOutOfMemoryTest, EveryLargeAllocationOfARead) {
  constexpr size_t kLevels = 9990;
  const std::string pad(size_t{3} << 20, 'x');
  const std::string deep_head = R"({"id":0,"error":null,"result":{"deep":)";
  const std::string deep_tail = R"(,"pad":")" + pad + "\"}}";
  const std::string ones = [] {
    std::string out;
    for (int i = 0; i < 1500000; ++i) out += "1,";
    return out;
  }();
  const std::string members = Members(200000);
  const std::string pad_summary = "pad " + std::to_string(pad.size()) + " bytes, innermost ";
  struct Case {
    std::string name;
    std::string body;
    Outcome normal;
    bool deep = false;  // the result is read by DeepResult
  };
  const Case kCases[] = {
      // 2^64 * 10 lies beyond 64 bits: read again with the literal widened to a double, which
      // holds it exactly and shows it in its shortest digits.
      {"big integer in an error value",
       R"({"id":0,"result":null,"error":[)" + ones + "184467440737095516160]}",
       {false, ErrInvalidError, "invalid error [" + ones + "1.844674407370955e+20]"}},
      {"deep value with invalid UTF-8",
       deep_head + Nested(kLevels, "\"\xff\"") + deep_tail,
       {false, {}, pad_summary + "\"\xef\xbf\xbd\""},
       true},
      {"deep value after a byte order mark",
       "\xef\xbb\xbf" + deep_head + Nested(kLevels, R"("v")") + deep_tail,
       {false, {}, pad_summary + "\"v\""},
       true},
      {"wide error object",
       R"({"id":0,"result":null,"error":{)" + members + "}}",
       {false, ErrInvalidError, "invalid error {" + members + "}"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int out_of_memory = FailEachLargeAllocation(
        [&](int k) {
          std::string body = c.body;
          Reply reply;
          Outcome out;
          {
            FailingAllocation failing(k);
            out.error = reply.Read(std::move(body));
            out.failed = failing.Disarm();
          }
          out.text = out.error || !c.deep ? std::string(out.error.Text())
                                          : DeepResult(reply.result(), kLevels);
          return out;
        },
        c.normal);
    EXPECT_GT(out_of_memory, 0);
  }
}

// What the memory events of one read show of its huge-page advice.
struct AdviceReview {
  int advised = 0;             // ranges advised
  int freed_under_advice = 0;  // large blocks freed with advice on them still live
  int live_at_end = 0;         // ranges still advised when the read returned
  // Ranges advised inside the block at `block`, after it was last allocated, and withdrawn.
  int withdrawn_in_block = 0;
};

// Replays the noted events. A range is live from its advice until a withdrawal covers it.
AdviceReview ReviewAdvice(const void* block) {
  struct Range {
    uintptr_t begin;
    uintptr_t end;
    bool in_block;
  };
  const uintptr_t block_begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t block_end = block_begin + ::malloc_usable_size(const_cast<void*>(block));
  bool block_allocated = false;
  AdviceReview review;
  std::vector<Range> live;
  const size_t count = std::min(g_memory_event_count.load(), kMaxMemoryEvents);
  for (size_t i = 0; i < count; ++i) {
    const MemoryEvent& e = g_memory_events[i];
    switch (e.kind) {
      case MemoryEvent::kAllocated:
        if (e.begin == block_begin) block_allocated = true;
        break;
      case MemoryEvent::kAdvised:
        ++review.advised;
        live.push_back(
            Range{e.begin, e.end, block_allocated && e.begin >= block_begin && e.end <= block_end});
        break;
      case MemoryEvent::kWithdrawn:
        for (size_t j = 0; j < live.size();) {
          if (live[j].begin >= e.begin && live[j].end <= e.end) {
            if (live[j].in_block) ++review.withdrawn_in_block;
            live.erase(live.begin() + static_cast<ptrdiff_t>(j));
          } else {
            ++j;
          }
        }
        break;
      case MemoryEvent::kFreed:
        if (e.begin == block_begin) block_allocated = false;
        for (const Range& r : live) {
          if (r.begin < e.end && e.begin < r.end) {
            ++review.freed_under_advice;
            break;
          }
        }
        break;
    }
  }
  review.live_at_end = static_cast<int>(live.size());
  return review;
}

// The plain text of an error array or object, written into room of the reply's size, is exact,
// and no block is freed (or moved, which frees it) while huge-page advice on it is live. Most texts
// fit that room: its advice goes when the text is written. Some are longer than the reply: `1E2`
// is written `100.0`, `1e-7` `1e-07`, and an invalid byte, replaced before the parse, U+FFFD; their
// text grows out of the room, and the advice goes before it does.
TEST(ReplyMemoryTest, ErrorTextFreesNoBlockUnderHugePageAdvice) {
  // `entry` 1.3 million times, comma-separated: some 5 MB of "1E2" or "1e-7".
  const auto repeated = [](std::string_view entry) {
    std::string out;
    for (size_t i = 0; i < 1300000; ++i) {
      if (i > 0) out += ',';
      out += entry;
    }
    return out;
  };
  std::string replacements;
  for (size_t i = 0; i < (size_t{6} << 20); ++i) replacements += "\xef\xbf\xbd";
  struct Case {
    std::string name;
    std::string error;  // the reply's error value
    std::string want;   // its plain text
    bool fits = false;  // the text fits in room of the reply's size
  };
  const Case kCases[] = {
      {"array of 100.0", "[" + repeated("100.0") + "]", "[" + repeated("100.0") + "]", true},
      {"array of 1E2", "[" + repeated("1E2") + "]", "[" + repeated("100.0") + "]"},
      {"object of an array of 1e-7", R"({"a":[)" + repeated("1e-7") + "]}",
       R"({"a":[)" + repeated("1e-07") + "]}"},
      {"array of a string of invalid bytes", "[\"" + std::string(size_t{6} << 20, '\xff') + "\"]",
       "[\"" + replacements + "\"]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string body = R"({"id":0,"result":null,"error":)" + c.error + "}";
    Reply reply;
    g_memory_event_count.store(0);
    g_watching.store(true);
    const ::common::Error err = reply.Read(std::move(body));
    g_watching.store(false);
    ASSERT_EQ(err, ErrInvalidError) << err.Text().substr(0, 200);
    const std::string_view text = err.Text();
    EXPECT_TRUE(text == "invalid error " + c.want) << Ends(text);
    ASSERT_LE(g_memory_event_count.load(), kMaxMemoryEvents);
    bool text_allocated = false;
    for (size_t i = 0; i < g_memory_event_count.load(); ++i) {
      const MemoryEvent& e = g_memory_events[i];
      if (e.kind == MemoryEvent::kAllocated &&
          e.begin == reinterpret_cast<uintptr_t>(text.data())) {
        text_allocated = true;
      }
    }
    ASSERT_TRUE(text_allocated) << "the text's block was not allocated by the reading";
    const AdviceReview review = ReviewAdvice(text.data());
    EXPECT_GT(review.advised, 0) << "no huge-page advice was seen";
    EXPECT_EQ(review.freed_under_advice, 0) << "blocks freed under live huge-page advice";
    EXPECT_EQ(review.live_at_end, 0) << "ranges still advised after the read";
    // The text that fits stays in its room, advised until it is written; one that grew is in a
    // block of its own that was never advised.
    EXPECT_EQ(review.withdrawn_in_block, c.fits ? 1 : 0);
    // Grown or not, the text's block is less than twice its size.
    EXPECT_LT(::malloc_usable_size(const_cast<char*>(text.data())), 2 * (text.size() + 1) + 4096);
  }
}

// An HTTP/1.1 server on a loopback port, on its own thread, that answers every request with the
// body set last, with its length announced or in chunks, and closes the connection.
class LocalNode {
 public:
  LocalNode() {
    const testing::LoopbackListener listening = testing::ListenOnLoopback();
    if (listening.fd < 0) ADD_FAILURE() << "cannot listen on loopback";
    listener_ = listening.fd;
    url_ = "http://127.0.0.1:" + std::to_string(listening.port) + "/";
    thread_ = std::thread([this] { Serve(); });
  }
  LocalNode(const LocalNode&) = delete;
  LocalNode& operator=(const LocalNode&) = delete;
  ~LocalNode() {
    {
      // Ends the accept, and a reply that a client left unread.
      ::common::MutexLock lock(conn_mu_);
      stopping_ = true;
      ::shutdown(listener_, SHUT_RDWR);
      if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
  }

  const std::string& url() const { return url_; }

  // The body of the next replies; `chunked` sends it in chunks without announcing its length.
  void SetReply(std::string body, bool chunked) {
    ::common::MutexLock lock(mu_);
    body_ = std::move(body);
    chunked_ = chunked;
  }

 private:
  void Serve() {
    while (true) {
      const int conn = ::accept(listener_, nullptr, nullptr);
      if (conn < 0) return;
      {
        ::common::MutexLock lock(conn_mu_);
        if (stopping_) {
          ::close(conn);
          return;
        }
        conn_ = conn;
      }
      if (ReadRequest(conn)) WriteReply(conn);
      ::common::MutexLock lock(conn_mu_);
      ::shutdown(conn, SHUT_WR);
      ::close(conn);
      conn_ = -1;
    }
  }

  // Reads the head and the announced body of one request; false when the client went away. The
  // body is counted, not kept: the server's thread takes no large allocation, which the test's
  // failing allocations would hit.
  static bool ReadRequest(int conn) {
    std::string request;
    char buf[4096];
    size_t head_end = std::string::npos;
    size_t want = 0;
    size_t got = 0;
    while (head_end == std::string::npos || got < want) {
      const ssize_t n = ::recv(conn, buf, sizeof(buf), 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
      if (head_end != std::string::npos) continue;
      request.append(buf, static_cast<size_t>(n));
      if (head_end == std::string::npos) {
        head_end = request.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        size_t length = 0;
        for (std::string_view name : {"Content-Length:", "content-length:"}) {
          const size_t at = request.find(name);
          if (at < head_end) length = std::strtoul(request.c_str() + at + name.size(), nullptr, 10);
        }
        want = head_end + 4 + length;
      }
    }
    return true;
  }

  // Sends all of `bytes`; false when the client went away.
  static bool Send(int conn, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(conn, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void WriteReply(int conn) {
    ::common::MutexLock lock(mu_);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    head += chunked_ ? "Transfer-Encoding: chunked\r\n\r\n"
                     : "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
    if (!Send(conn, head)) return;
    if (!chunked_) {
      Send(conn, body_);
      return;
    }
    constexpr size_t kChunkBytes = 64 << 10;
    for (size_t at = 0; at < body_.size(); at += kChunkBytes) {
      const std::string_view chunk = std::string_view(body_).substr(at, kChunkBytes);
      char size_line[32];
      std::snprintf(size_line, sizeof(size_line), "%zx\r\n", chunk.size());
      if (!Send(conn, size_line) || !Send(conn, chunk) || !Send(conn, "\r\n")) return;
    }
    Send(conn, "0\r\n\r\n");
  }

  int listener_ = -1;
  std::string url_;
  ::common::Mutex mu_;
  std::string body_ GUARDED_BY(mu_);
  bool chunked_ GUARDED_BY(mu_) = false;
  ::common::Mutex conn_mu_;
  int conn_ GUARDED_BY(conn_mu_) = -1;  // the connection being served
  bool stopping_ GUARDED_BY(conn_mu_) = false;
  std::thread thread_;
};

TEST(ReplyOutOfMemoryTest, EveryLargeAllocationOfAPost) {
  Init();
  LocalNode node;
  const std::string body(size_t{5} << 20, 'b');
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "length not announced" : "length announced");
    node.SetReply(body, chunked);
    const int out_of_memory = FailEachLargeAllocation(
        [&](int k) {
          Outcome out;
          ::common::Result<std::string> got = [&] {
            FailingAllocation failing(k);
            ::common::Result<std::string> posted = HttpPost(node.url(), "{}");
            out.failed = failing.Disarm();
            return posted;
          }();
          out.error = got.error();
          out.text = got ? (*got == body ? "the body" : "another body") : got.error().Text();
          return out;
        },
        {false, {}, "the body"});
    EXPECT_GT(out_of_memory, 0);
  }
}

TEST(ReplyOutOfMemoryTest, EveryLargeAllocationOfAQuery) {
  Init();
  LocalNode node;
  // A mempool read into records: the list of records and a large payload text among them.
  const std::string payload(size_t{2} << 20, 'p');
  std::string mempool = R"({"id":0,"result":{"txs":[)";
  constexpr int kTxs = 20000;
  for (int i = 0; i < kTxs; ++i) mempool += R"({"execer":"coins","fee":1},)";
  mempool += R"({"rawPayload":")" + payload + R"("}]},"error":null})";
  // A framework record, read from the plain text of a result of many members.
  const std::string total_fee =
      R"({"id":0,"result":{"fee":1,"txCount":77,)" + Members(200000) + R"(},"error":null})";
  struct Case {
    std::string name;
    std::string body;
    std::function<Outcome(const std::string& url, int k)> query;
    std::string normal;
  };
  const Case kCases[] = {
      {"mempool records", mempool,
       [&](const std::string& url, int k) {
         Outcome out;
         ::common::Result<ReplyTxList> got = [&] {
           FailingAllocation failing(k);
           ::common::Result<ReplyTxList> queried = QueryMempool(url);
           out.failed = failing.Disarm();
           return queried;
         }();
         out.error = got.error();
         out.text = !got ? std::string(got.error().Text())
                         : std::to_string(got->Txs.size()) + " records, payload " +
                               std::to_string(got->Txs.back()->RawPayload.size()) + " bytes";
         return out;
       },
       std::to_string(kTxs + 1) + " records, payload " + std::to_string(payload.size()) + " bytes"},
      {"total-fee record", total_fee,
       [&](const std::string& url, int k) {
         Outcome out;
         ::common::Result<TotalFee> got = [&] {
           FailingAllocation failing(k);
           ::common::Result<TotalFee> queried = QueryTotalFee(url, "abcd");
           out.failed = failing.Disarm();
           return queried;
         }();
         out.error = got.error();
         out.text = !got ? std::string(got.error().Text())
                         : "txCount " + std::to_string(got->GetTxCount());
         return out;
       },
       "txCount 77"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const bool chunked : {false, true}) {
      SCOPED_TRACE(chunked ? "length not announced" : "length announced");
      node.SetReply(c.body, chunked);
      const int out_of_memory = FailEachLargeAllocation(
          [&](int k) { return c.query(node.url(), k); }, {false, {}, c.normal});
      EXPECT_GT(out_of_memory, 0);
    }
  }
}

// The total-fee query of a block whose hash text is 8 MiB long: the decoded hash, the key, the
// request's parameter and its body each take a large allocation before any reply is read, and
// each that fails gives ErrOutOfMemory.
TEST(ReplyOutOfMemoryTest, EveryLargeAllocationOfATotalFeeRequest) {
  Init();
  LocalNode node;
  node.SetReply(R"({"id":0,"result":{"fee":1,"txCount":77},"error":null})", false);
  std::string hash = "0x";
  hash.append(size_t{8} << 20, 'a');
  const int out_of_memory = FailEachLargeAllocation(
      [&](int k) {
        Outcome out;
        ::common::Result<TotalFee> got = [&] {
          FailingAllocation failing(k);
          ::common::Result<TotalFee> queried = QueryTotalFee(node.url(), hash);
          out.failed = failing.Disarm();
          return queried;
        }();
        out.error = got.error();
        out.text =
            !got ? std::string(got.error().Text()) : "txCount " + std::to_string(got->GetTxCount());
        return out;
      },
      {false, {}, "txCount 77"});
  EXPECT_GE(out_of_memory, 4);
}

// A mempool whose entries all fail their check is refused with the entries' error, however many
// the reply holds: the records take no memory ahead of the entries read, so not even a list the
// size of the reply's own count is asked for.
TEST(ReplyOutOfMemoryTest, MempoolRecordsTakeNoMemoryAheadOfTheirEntries) {
  std::string body = R"({"id":0,"result":{"txs":[)";
  for (int i = 0; i < 100000; ++i) body += "0,";
  body += R"(0]},"error":null})";
  Reply reply;
  ASSERT_FALSE(reply.Read(body));
  ReplyTxList records;
  ::common::Error err;
  {
    AllocationCap cap(kLargeBytes);
    err = DecodeResult(reply.result(), &records);
  }
  EXPECT_EQ(err, ErrReplyType);
  EXPECT_EQ(err.Text(), "cannot read number into Transaction");
}

}  // namespace
}  // namespace monitor::rpc
