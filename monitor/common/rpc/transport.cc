#include "monitor/common/rpc/transport.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "framework/common/thread_annotations.h"
#include "monitor/common/rpc/huge_pages.h"
#include "monitor/common/rpc/proxy.h"

namespace monitor::rpc {
namespace {

std::once_flag g_curl_once;

// Redirects one call follows; one more fails the call.
constexpr int kMaxRedirects = 10;

// Whether an HTTP status is a redirect that a call follows when the response names a target:
// every 3xx status, as the HTTP library itself follows them.
bool IsRedirectStatus(long status) { return status >= 300 && status <= 399; }

// The process's one HTTP handle; libcurl keeps its connection cache in it, so an idle connection
// to the node is reused by the next call.
class SharedHttp {
 public:
  static SharedHttp& Get() {
    static SharedHttp* shared = new SharedHttp();  // never destroyed: used until exit
    return *shared;
  }

  ::common::Result<std::string> Post(const std::string& url, std::string_view body) {
    ::common::MutexLock lock(mu_);
    if (!Ready()) return ::common::Error(ErrHttp, "cannot create an HTTP handle");
    // One limit for the whole call, over every request of it.
    const auto deadline = std::chrono::steady_clock::now() + kNodeCallTimeout;
    Sink sink;
    sink.handle = handle_;
    char error_text[CURL_ERROR_SIZE] = {0};
    SetCallOptions(body, &sink, error_text);
    std::string target = url;
    CURLcode code = CURLE_OK;
    for (int redirects = 0;; ++redirects) {
      code = Request(target, deadline, error_text);
      // A failure, or a response that is not a redirect to follow, is the call's end.
      if (code != CURLE_OK || sink.too_large || sink.out_of_memory || !sink.IsRedirect()) break;
      code = FollowRedirect(redirects, &target, error_text);
      if (code != CURLE_OK) break;
    }
    largest_body_bytes_ = std::max(largest_body_bytes_, sink.body.size());
    ClearCallOptions();
    return Outcome(url, &sink, code, error_text);
  }

  size_t TakeLargestBodyBytes() {
    ::common::MutexLock lock(mu_);
    return std::exchange(largest_body_bytes_, 0);
  }

 private:
  struct Sink {
    CURL* handle = nullptr;
    std::string body;
    std::optional<HugePageAdvice> body_pages;  // while the body is being written
    bool too_large = false;
    bool out_of_memory = false;
    bool reserved = false;
    bool location = false;  // the response being received has a Location header

    // Whether the response being received is a redirect that the call follows.
    bool IsRedirect() const {
      long status = 0;
      return location && curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
             IsRedirectStatus(status);
    }

    // libcurl's header callback, one header line at a time: notes whether the response has a
    // target to redirect to (a status line begins the next response).
    static size_t Header(char* data, size_t size, size_t n, void* user) noexcept {
      auto* sink = static_cast<Sink*>(user);
      std::string_view line(data, size * n);
      constexpr std::string_view kLocation = "location:";
      if (line.starts_with("HTTP/")) {
        sink->location = false;
      } else if (line.size() > kLocation.size() &&
                 ::strncasecmp(line.data(), kLocation.data(), kLocation.size()) == 0) {
        line.remove_prefix(kLocation.size());
        // An empty value names no target.
        sink->location = line.find_first_not_of(" \t\r\n") != std::string_view::npos;
      }
      return size * n;
    }

    // libcurl's write callback. It is called from libcurl's C frames, which no exception may
    // cross: a body that does not fit in memory fails the transfer as one that is too large does.
    // The body of a redirect response is read and dropped.
    static size_t Write(char* data, size_t size, size_t n, void* user) noexcept {
      auto* sink = static_cast<Sink*>(user);
      if (sink->IsRedirect()) return size * n;
      try {
        return sink->Append(data, size * n);
      } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
        return 0;  // makes the transfer fail
      }
    }

    // Adds `len` bytes of the body; gives `len`, or 0 when the body passes the limit. Throws
    // std::bad_alloc when memory runs out.
    size_t Append(const char* data, size_t len) {
      if (!reserved) {
        // One allocation for the whole body when its length is announced: a large mempool
        // reply is then neither copied while it grows nor spread over fresh pages.
        reserved = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0) {
          body.reserve(std::min<size_t>(static_cast<size_t>(announced), kReplyBodyLimitBytes) +
                       kReplyBodySlackBytes);
          body_pages.emplace(body.data(), body.capacity());
        }
      }
      if (body.size() + len > kReplyBodyLimitBytes) {
        too_large = true;
        return 0;  // makes the transfer fail
      }
      // A body longer than announced moves as it grows: the advice goes first, while the room it
      // was given for is still the body's.
      if (body_pages && body.size() + len > body.capacity()) body_pages.reset();
      body.append(data, len);
      return len;
    }
  };

  // Sets the handle up for one call: the POST of `body`, the reply into `sink`, the library's
  // text of a failure into `error_text`, and the options every request of the call shares.
  void SetCallOptions(std::string_view body, Sink* sink, char* error_text) REQUIRES(mu_) {
    CURL* h = handle_;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Sink::Write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Sink::Header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // Redirects are followed here rather than by the library, which would keep the first
    // request's proxy for every later one: each request takes the proxy for its own URL.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kNodeConnectTimeout).count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  }

  // Drops the handle's pointers into the call that ended, whose buffers go away.
  void ClearCallOptions() REQUIRES(mu_) {
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, nullptr);
  }

  // One request of a call, to `target` through the proxy chosen for it, in the time left before
  // `deadline`. Gives the library's code; a call out of time fails without a request.
  CURLcode Request(const std::string& target, std::chrono::steady_clock::time_point deadline,
                   char* error_text) REQUIRES(mu_) {
    const ProxyChoice proxy = ChooseProxy(target, [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    });
    curl_easy_setopt(handle_, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::snprintf(error_text, CURL_ERROR_SIZE, "Operation timed out after %lld milliseconds",
                    static_cast<long long>(std::chrono::milliseconds(kNodeCallTimeout).count()));
      return CURLE_OPERATION_TIMEDOUT;
    }
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    error_text[0] = '\0';
    return curl_easy_perform(handle_);
  }

  // After a redirect response, the call's `redirects`-th: sets `target` to the URL it names and
  // the method of the next request, and gives CURLE_OK; or ends the call with the code and text
  // of why it cannot go on.
  CURLcode FollowRedirect(int redirects, std::string* target, char* error_text) REQUIRES(mu_) {
    const char* next = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) {
      std::snprintf(error_text, CURL_ERROR_SIZE, "Redirect target cannot be resolved");
      return CURLE_URL_MALFORMAT;
    }
    if (redirects == kMaxRedirects) {
      std::snprintf(error_text, CURL_ERROR_SIZE, "Maximum (%d) redirects followed", kMaxRedirects);
      return CURLE_TOO_MANY_REDIRECTS;
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    // As for a POST that the library follows: 301, 302 and 303 become a GET without a body,
    // the others (307 and 308 among them) repeat the request as it was.
    if (status == 301 || status == 302 || status == 303) {
      curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    }
    *target = next;
    return CURLE_OK;
  }

  // The call's result once its requests ended with `code`: the reply body, or the error saying
  // why there is none.
  static ::common::Result<std::string> Outcome(const std::string& url, Sink* sink, CURLcode code,
                                               const char* error_text) {
    if (sink->out_of_memory) {
      return ::common::Error(ErrOutOfMemory,
                             "Post " + url + ": memory ran out receiving the reply body");
    }
    if (sink->too_large) {
      return ::common::Error(ErrHttp, "Post " + url + ": reply body larger than " +
                                          std::to_string(kReplyBodyLimitBytes) + " bytes");
    }
    if (code != CURLE_OK) {
      std::string why = error_text[0] ? error_text : curl_easy_strerror(code);
      return ::common::Error(ErrHttp, "Post " + url + ": " + why);
    }
    return std::move(sink->body);
  }

  SharedHttp() {
    Init();
    ::common::MutexLock lock(mu_);
    (void)Ready();
  }

  // Makes the handle and the request headers where they are still missing: memory that ran out
  // when they were first made fails the calls made until they can be made, not every later one.
  // Gives whether both exist.
  bool Ready() REQUIRES(mu_) {
    if (headers_ == nullptr) {
      // No "Expect: 100-continue" round trip before the body.
      curl_slist* first = curl_slist_append(nullptr, "Content-Type: application/json");
      curl_slist* both = first == nullptr ? nullptr : curl_slist_append(first, "Expect:");
      if (both == nullptr) curl_slist_free_all(first);
      headers_ = both;
    }
    if (handle_ == nullptr) handle_ = curl_easy_init();
    return headers_ != nullptr && handle_ != nullptr;
  }

  // Created once and never released; the handle is used by one post at a time.
  ::common::Mutex mu_;
  CURL* handle_ GUARDED_BY(mu_) = nullptr;
  size_t largest_body_bytes_ GUARDED_BY(mu_) = 0;
  curl_slist* headers_ GUARDED_BY(mu_) = nullptr;
};

}  // namespace

void Init() {
  std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

::common::Result<std::string> HttpPost(const std::string& url, std::string_view body) {
  return SharedHttp::Get().Post(url, body);
}

size_t TakeLargestReplyBodyBytes() { return SharedHttp::Get().TakeLargestBodyBytes(); }

}  // namespace monitor::rpc
