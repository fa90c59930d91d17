#include "monitor/common/rpc/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "framework/common/json_writer.h"
#include "framework/common/utf8.h"
#include "monitor/common/rpc/client_internal.h"
#include "monitor/common/rpc/mempool_reader.h"
#include "monitor/common/rpc/proxy.h"
#include "monitor/common/rpc/rpc.h"

namespace monitor::rpc {
namespace {

std::once_flag g_curl_once;

// The process's one HTTP handle; libcurl keeps its connection cache in it, so an idle connection
// to the node is reused by the next call.
class SharedHttp {
 public:
  static SharedHttp& Get() {
    static SharedHttp* shared = new SharedHttp();  // never destroyed: used until exit
    return *shared;
  }

  ::common::Result<std::string> Post(const std::string& url, std::string_view body) {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == nullptr) return ::common::Error(ErrHttp, "cannot create an HTTP handle");
    Sink sink;
    sink.handle = handle_;
    char error_text[CURL_ERROR_SIZE] = {0};
    const ProxyChoice proxy = ChooseProxy(url, [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    });
    CURL* h = handle_;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Sink::Write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kNodeConnectTimeout).count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kNodeCallTimeout).count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    if (sink.too_large) {
      return ::common::Error(ErrHttp, "Post " + url + ": reply body larger than " +
                                          std::to_string(kReplyBodyLimitBytes) + " bytes");
    }
    if (code != CURLE_OK) {
      std::string why = error_text[0] ? error_text : curl_easy_strerror(code);
      return ::common::Error(ErrHttp, "Post " + url + ": " + why);
    }
    return std::move(sink.body);
  }

 private:
  struct Sink {
    CURL* handle = nullptr;
    std::string body;
    bool too_large = false;
    bool reserved = false;
    static size_t Write(char* data, size_t size, size_t n, void* user) {
      auto* sink = static_cast<Sink*>(user);
      const size_t len = size * n;
      if (!sink->reserved) {
        // One allocation for the whole body when its length is announced: a large mempool
        // reply is then neither copied while it grows nor spread over fresh pages.
        sink->reserved = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0) {
          sink->body.reserve(
              std::min<size_t>(static_cast<size_t>(announced), kReplyBodyLimitBytes));
        }
      }
      if (sink->body.size() + len > kReplyBodyLimitBytes) {
        sink->too_large = true;
        return 0;  // makes the transfer fail
      }
      sink->body.append(data, len);
      return len;
    }
  };

  SharedHttp() {
    Init();
    handle_ = curl_easy_init();
    headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
    // No "Expect: 100-continue" round trip before the body.
    headers_ = curl_slist_append(headers_, "Expect:");
  }

  std::mutex mu_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

bool TooDeep(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

namespace internal {

::common::Error CheckReplyDepth(std::string_view body) {
  if (!TooDeep(body, kReplyMaxDepth)) return {};
  return ::common::Error(ErrReplyDecode,
                         "reply nested deeper than " + std::to_string(kReplyMaxDepth) + " levels");
}

::common::Error ErrorFromReply(const Json* error) {
  if (error != nullptr && error->is_string()) {
    const std::string& text = error->get_ref<const std::string&>();
    if (text.empty()) return ::common::Error(ErrRpcError);
    return ::common::Error(ErrRpcError, text);
  }
  const std::string shown =
      error == nullptr ? "null" : error->dump(-1, ' ', false, Json::error_handler_t::replace);
  return ::common::Error(ErrInvalidError, "invalid error " + shown);
}

}  // namespace internal

void Init() {
  std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string EncodeRequest(std::string_view method, const Params& params) {
  ::common::JsonWriter w;
  w.BeginObject();
  w.Key("jsonrpc");
  w.String("2.0");
  w.Key("method");
  w.String(method);
  w.Key("params");
  w.BeginArray();
  w.Raw(params.json);
  w.EndArray();
  w.Key("id");
  w.Uint(0);
  w.EndObject();
  return w.Take();
}

::common::Result<Json> InterpretReply(std::string_view body) {
  std::string fixed;
  if (!::common::ValidUtf8(body)) {
    fixed = ::common::ToValidUtf8(body);
    body = fixed;
  }
  if (::common::Error err = internal::CheckReplyDepth(body)) return err;
  Json reply = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) return ::common::Error(ErrReplyDecode, "reply is not JSON");
  Json* result = nullptr;
  Json* error = nullptr;
  if (!reply.is_null()) {
    if (!reply.is_object()) {
      return ::common::Error(
          ErrReplyDecode, "reply is a JSON " + std::string(reply.type_name()) + ", not an object");
    }
    uint64_t id = 0;
    ::common::Error bad;
    bad = ReadObject(reply, "reply", {"id", "result", "error"},
                     [&](int index, Json& m) -> ::common::Error {
                       switch (index) {
                         case 0:
                           return ReadUint64(m, "reply.id", &id);
                         case 1:
                           result = m.is_null() ? nullptr : &m;
                           return {};
                         default:
                           error = m.is_null() ? nullptr : &m;
                           return {};
                       }
                     });
    if (bad) return ::common::Error(ErrReplyDecode, std::string(bad.Text()));
  }
  if (error == nullptr && result != nullptr) return std::move(*result);
  return internal::ErrorFromReply(error);
}

::common::Result<std::string> HttpPost(const std::string& url, std::string_view body) {
  return SharedHttp::Get().Post(url, body);
}

::common::Result<std::string> JSONClient::CallBody(std::string_view method,
                                                   const Params& params) const {
  return HttpPost(url_, EncodeRequest(method, params));
}

::common::Result<Json> JSONClient::CallRaw(std::string_view method, const Params& params) const {
  ::common::Result<std::string> body = CallBody(method, params);
  if (!body) return body.error();
  return InterpretReply(*body);
}

::common::Error JSONClient::Call(std::string_view method, const Params& params,
                                 ReplyTxList* res) const {
  ::common::Result<std::string> body = CallBody(method, params);
  if (!body) return body.error();
  ::common::Result<ReplyTxList> list = ReadMempoolReply(*body);
  if (!list) return list.error();
  *res = std::move(*list);
  return {};
}

}  // namespace monitor::rpc
