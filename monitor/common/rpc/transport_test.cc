// Redirects followed by the transport, against a scripted HTTP/1.1 server on a loopback port.
#include "monitor/common/rpc/transport.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/common/thread_annotations.h"
#include "monitor/common/rpc/loopback_test_util.h"

namespace monitor::rpc {
namespace {

struct Response {
  int status = 200;
  std::string location;  // sent as a Location header when not empty
  std::string body;
  // Held back this long before it is sent; a client that goes away meanwhile gets nothing.
  std::chrono::milliseconds delay{0};
};

struct Request {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
  int connection = 0;  // the server's count of the connection it came on, from 0
};

// Answers the requests of every connection with the scripted responses in turn (a 500 once they
// are used up), keeping connections open, and records each request.
class ScriptedServer {
 public:
  ScriptedServer() {
    const testing::LoopbackListener listening = testing::ListenOnLoopback();
    if (listening.fd < 0) ADD_FAILURE() << "cannot listen on loopback";
    listener_ = listening.fd;
    url_ = "http://127.0.0.1:" + std::to_string(listening.port);
    accepter_ = std::thread([this] { Accept(); });
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer() {
    {
      ::common::MutexLock lock(mu_);
      stopping_ = true;
      ::shutdown(listener_, SHUT_RDWR);
      for (int conn : conns_) ::shutdown(conn, SHUT_RDWR);
    }
    accepter_.join();
    for (std::thread& t : servers_) t.join();
    for (int conn : conns_) ::close(conn);
    ::close(listener_);
  }

  // The server's URL without a path, such as http://127.0.0.1:41000.
  const std::string& url() const { return url_; }

  void SetScript(std::vector<Response> script) {
    ::common::MutexLock lock(mu_);
    script_ = std::move(script);
  }

  std::vector<Request> requests() {
    ::common::MutexLock lock(mu_);
    return requests_;
  }

 private:
  void Accept() {
    while (true) {
      const int conn = ::accept(listener_, nullptr, nullptr);
      if (conn < 0) return;
      ::common::MutexLock lock(mu_);
      if (stopping_) {
        ::close(conn);
        return;
      }
      const int index = static_cast<int>(conns_.size());
      conns_.push_back(conn);
      servers_.emplace_back([this, conn, index] { Serve(conn, index); });
    }
  }

  void Serve(int conn, int index) {
    std::string in;
    while (true) {
      Request r;
      r.connection = index;
      if (!ReadRequest(conn, &in, &r)) return;
      Response resp;
      {
        ::common::MutexLock lock(mu_);
        requests_.push_back(r);
        resp = next_ < script_.size() ? script_[next_++] : Response{500, "", "script used up"};
      }
      // Waits out the delay unless the connection ends first: the client closed it, or the
      // server is stopping and shut it down.
      if (resp.delay.count() > 0) {
        pollfd p{conn, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(resp.delay.count())) != 0) return;
      }
      std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " X\r\n";
      if (!resp.location.empty()) out += "Location: " + resp.location + "\r\n";
      out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n\r\n" + resp.body;
      for (std::string_view rest = out; !rest.empty();) {
        const ssize_t n = ::send(conn, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
      }
    }
  }

  // Reads one request from `conn` into `r`, keeping what follows it in `in`; false when the
  // client went away.
  static bool ReadRequest(int conn, std::string* in, Request* r) {
    size_t head_end = std::string::npos;
    size_t want = 0;
    char buf[4096];
    while (true) {
      if (head_end == std::string::npos) {
        head_end = in->find("\r\n\r\n");
        if (head_end != std::string::npos) {
          const std::string head = in->substr(0, head_end);
          const size_t sp1 = head.find(' ');
          const size_t sp2 = head.find(' ', sp1 + 1);
          r->method = head.substr(0, sp1);
          r->path = head.substr(sp1 + 1, sp2 - sp1 - 1);
          size_t length = 0;
          for (size_t at = head.find("\r\n"); at != std::string::npos;
               at = head.find("\r\n", at + 2)) {
            const std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
            if (::strncasecmp(line.c_str(), "content-length:", 15) == 0) {
              length = std::strtoul(line.c_str() + 15, nullptr, 10);
            } else if (::strncasecmp(line.c_str(), "content-type:", 13) == 0) {
              r->content_type = line.substr(line.find_first_not_of(' ', 13));
            }
          }
          want = head_end + 4 + length;
        }
      }
      if (head_end != std::string::npos && in->size() >= want) {
        r->body = in->substr(head_end + 4, want - head_end - 4);
        in->erase(0, want);
        return true;
      }
      const ssize_t n = ::recv(conn, buf, sizeof(buf), 0);
      if (n <= 0) return false;
      in->append(buf, static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  std::string url_;
  std::thread accepter_;
  ::common::Mutex mu_;
  std::vector<Response> script_ GUARDED_BY(mu_);
  size_t next_ GUARDED_BY(mu_) = 0;
  std::vector<Request> requests_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::vector<int> conns_;            // written by the accepter only, read after it ended
  std::vector<std::thread> servers_;  // the same
};

// The requests as "METHOD path body-size", one per request, joined by blanks.
std::string Describe(const std::vector<Request>& requests) {
  std::string out;
  for (const Request& r : requests) {
    if (!out.empty()) out += ", ";
    out += r.method + " " + r.path + " " + std::to_string(r.body.size());
  }
  return out;
}

TEST(HttpPostTest, RedirectsFollowed) {
  Init();
  const std::string kBody = R"({"method":"m"})";  // 14 bytes
  const std::string kOverLimit(kReplyBodyLimitBytes + 1, 'x');
  std::vector<Response> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back({307, "/r" + std::to_string(i + 1), ""});
  std::vector<Response> ten(eleven.begin(), eleven.begin() + 10);
  ten.push_back({200, "", "ok"});
  struct Case {
    const char* what;
    std::vector<Response> script;  // "URL" in a target stands for the server's URL
    std::string want_requests;     // checked when given
    std::string want;              // the body, or the error's text after "Post <url>: "
    bool ok;
  };
  const Case kCases[] = {
      {"307 and 308 repeat the POST with its body",
       {{307, "/a", "moved"}, {308, "/b", ""}, {200, "", "ok"}},
       "POST / 14, POST /a 14, POST /b 14",
       "ok",
       true},
      {"301 becomes a GET without a body",
       {{301, "/a", ""}, {200, "", "ok"}},
       "POST / 14, GET /a 0",
       "ok",
       true},
      {"302 becomes a GET, which a 307 keeps",
       {{302, "/a", ""}, {307, "/b", ""}, {200, "", "ok"}},
       "POST / 14, GET /a 0, GET /b 0",
       "ok",
       true},
      {"303 to an absolute URL",
       {{303, "URL/a?x=1", ""}, {200, "", "ok"}},
       "POST / 14, GET /a?x=1 0",
       "ok",
       true},
      {"another 3xx status with a target is followed as the HTTP library does",
       {{300, "/a", "choices"}, {200, "", "ok"}},
       "POST / 14, POST /a 14",
       "ok",
       true},
      {"a redirect status without a target is the reply",
       {{302, "", "here"}},
       "POST / 14",
       "here",
       true},
      {"redirect bodies are dropped: the size limit is the final body's",
       {{307, "/a", kOverLimit}, {200, "", "ok"}},
       "POST / 14, POST /a 14",
       "ok",
       true},
      {"ten redirects", ten, "", "ok", true},
      {"eleven redirects fail the call", eleven, "", "Maximum (10) redirects followed", false},
      {"only http and https targets",
       {{302, "ftp://127.0.0.1/x", ""}},
       "POST / 14",
       "Protocol \"ftp\" not supported or disabled in libcurl",
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptedServer node;
    std::vector<Response> script = c.script;
    for (Response& r : script) {
      if (r.location.starts_with("URL")) r.location.replace(0, 3, node.url());
    }
    node.SetScript(script);
    const ::common::Result<std::string> got = HttpPost(node.url() + "/", kBody);
    ASSERT_EQ(got.ok(), c.ok);
    if (got) {
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_EQ(got.error(), ErrHttp);
      EXPECT_EQ(got.error().Text(), "Post " + node.url() + "/: " + c.want);
    }
    const std::vector<Request> requests = node.requests();
    EXPECT_EQ(requests.size(), script.size());
    if (!c.want_requests.empty()) {
      EXPECT_EQ(Describe(requests), c.want_requests);
    }
    for (const Request& r : requests) {
      EXPECT_EQ(r.content_type, "application/json");
      EXPECT_EQ(r.connection, 0);  // one connection, reused by every request
    }
  }
}

TEST(HttpPostTest, OneTimeLimitOverAllRedirects) {
  Init();
  // Every response comes well within the limit, but the chain takes more than twice the limit.
  constexpr std::chrono::seconds kHopDelay{3};
  std::vector<Response> script;
  for (int i = 0; i < 7; ++i) script.push_back({307, "/r" + std::to_string(i + 1), "", kHopDelay});
  script.push_back({200, "", "ok", kHopDelay});
  ScriptedServer node;
  node.SetScript(script);
  const auto start = std::chrono::steady_clock::now();
  const ::common::Result<std::string> got = HttpPost(node.url() + "/", R"({"method":"m"})");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(got.ok()) << "the chain of redirects ended in a reply";
  EXPECT_EQ(got.error(), ErrHttp);
  EXPECT_THAT(got.error().Text(),
              ::testing::StartsWith("Post " + node.url() + "/: Operation timed out after "));
  EXPECT_GE(took, kNodeCallTimeout);
  EXPECT_LT(took, 2 * kNodeCallTimeout);
}

}  // namespace
}  // namespace monitor::rpc
