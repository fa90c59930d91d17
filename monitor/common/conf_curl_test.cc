// Holds the masking of passwords, tokens and query keys against the HTTP library's own URL parser:
// for generated values, no secret that the library reads from the text the agent would hand it
// shows in the echo or in what RedactUrlPassword gives.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/common/conf.h"

namespace monitor::common {
namespace {

// Only passwords use these letters, the password of a URL inside another one's query the second
// set, and each at most once in a value. A password read by the library holds at least one, so
// it cannot coincide with other text: not with the rest of the password it was cut from, nor with
// the other password, which may show when the library reads none from its URL.
constexpr std::string_view kPasswordMarks[] = {"ABCDEFGIJKL", "MNOQRSUVWYZ"};
// The rest of a password: characters that delimit parts of a URL, escapes and blanks. No "=", "\n"
// or "\r", which would end the value or the line.
constexpr std::string_view kPasswordOther = "@#?/:;% \t!$&'()*+,[]~|\\\"<>^`{}.-_abc019";
// Users: anything but the marks, "=", line ends, and ":" and "@", which could make a password of
// the user alone ("http:" + "6*@e?" + ":" + password, whose password is "6*").
constexpr std::string_view kUserChars = "abcdefgh0123456789.-_~!$&'()*+,;%/?#[] ";

using ParsedUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// `url` as the library reads it when the node transport hands it over (CURLOPT_URL parses with
// the same flags); null when the library refuses it.
ParsedUrl ParseUrl(const std::string& url) {
  ParsedUrl u(curl_url(), &curl_url_cleanup);
  if (u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(),
                        CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    u.reset();
  }
  return u;
}

// A part of a parsed URL; nullopt when it has none.
std::optional<std::string> UrlPart(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* part = nullptr;
  if (curl_url_get(u, what, &part, flags) != CURLUE_OK) return std::nullopt;
  std::string text = part;
  curl_free(part);
  return text;
}

// The password that the library reads from `url`: raw and decoded, each empty when there is none.
struct Read {
  std::string raw, decoded;
};
Read LibraryPassword(const std::string& url) {
  const ParsedUrl u = ParseUrl(url);
  if (!u) return {};
  return {UrlPart(u.get(), CURLUPART_PASSWORD).value_or(""),
          UrlPart(u.get(), CURLUPART_PASSWORD, CURLU_URLDECODE).value_or("")};
}

// One generated configuration text: the text as written in the file, and the texts within it
// that the library may be handed (the text whole as FilterEnvValue gives it, and a URL in it).
struct Generated {
  std::string text;
  std::vector<std::string> urls;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  Generated Next() {
    Generated g;
    std::string url = Url(kWholePrefixes[Below(std::size(kWholePrefixes))], kPasswordMarks[0]);
    // A URL with its own password in the query, masked wherever it stands.
    if (Below(4) == 0) {
      std::string inner = Url(kInnerPrefixes[Below(std::size(kInnerPrefixes))], kPasswordMarks[1]);
      g.urls.push_back(inner);
      url += "/x?" + inner;  // no "=", which would end the value
    }
    g.urls.push_back(url);
    if (Below(2) == 0) {
      g.text = url;
    } else {
      // The default of a reference to a variable that is not set, blanks around it.
      g.text = "${conf_curl_test_unset:" + Blanks() + url + Blanks() + "}";
      // Printed after expansion, a text that reads like a reference is handed over whole.
      g.urls.push_back(g.text);
    }
    g.text = Blanks() + g.text + Blanks();
    return g;
  }

 private:
  static constexpr std::string_view kWholePrefixes[] = {
      "", "http:/", "http:", "http:///", "http://", "https://", "HTTP:/", "Http:", "a+b.c-d:/",
  };
  static constexpr std::string_view kInnerPrefixes[] = {"http://", "https://", "x://"};
  static constexpr std::string_view kHosts[] = {"127.0.0.1", "localhost", "[::1]", "10.0.0.1"};
  static constexpr std::string_view kSuffixes[] = {"", "/", "/p", "?q", "#f", "/p?a#b"};

  size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }

  std::string From(std::string_view chars, size_t min, size_t max) {
    std::string s;
    for (size_t n = min + Below(max - min + 1); n > 0; --n) s += chars[Below(chars.size())];
    return s;
  }

  // Starts with a mark of `marks`, and uses each at most once.
  std::string Password(std::string_view marks) {
    std::string unused(marks);
    std::string p;
    for (size_t n = 1 + Below(12); n > 0; --n) {
      if (!unused.empty() && (p.empty() || Below(2) == 0)) {
        const size_t i = Below(unused.size());
        p += unused[i];
        unused.erase(i, 1);
      } else {
        p += kPasswordOther[Below(kPasswordOther.size())];
      }
    }
    return p;
  }

  // The user is mostly plain, sometimes awkward.
  std::string User() {
    return Below(3) == 0 ? From(kUserChars, 0, 6) : From("abcdefgh0123456789", 1, 8);
  }

  std::string Url(std::string_view prefix, std::string_view marks) {
    std::string url(prefix);
    url += User() + ":" + Password(marks) + "@" + std::string(kHosts[Below(std::size(kHosts))]);
    if (Below(2) == 0) url += ":8801";
    url += kSuffixes[Below(std::size(kSuffixes))];
    return url;
  }

  std::string Blanks() { return std::string(Below(3) == 0 ? Below(3) : 0, ' '); }

  std::mt19937 rng_;
};

std::string TrimBlanks(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The lines that ReadConfFile echoes for a file of `file_text`, which it must read whole.
void EchoOf(const std::string& file_text, std::vector<std::string>* lines) {
  char path[] = "/tmp/conf_curl_test_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path, std::ios::binary) << file_text;
  testing::internal::CaptureStdout();
  auto map = ReadConfFile(path);
  const std::string echo = testing::internal::GetCapturedStdout();
  std::filesystem::remove(path);
  ASSERT_TRUE(map.ok()) << map.error().Text();
  for (size_t start = 0; start < echo.size();) {
    const size_t nl = echo.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    lines->push_back(echo.substr(start, nl - start));
    start = nl + 1;
  }
}

// `count` lines of `gen`, a line of the file each, and the lines ReadConfFile echoes for them.
template <typename Generator>
void GenerateAndEcho(Generator gen, int count, std::vector<typename Generator::Line>* lines,
                     std::vector<std::string>* echoed) {
  std::string file_text;
  for (int i = 0; i < count; ++i) {
    lines->push_back(gen.Next());
    file_text += lines->back().text + "\n";
  }
  ASSERT_NO_FATAL_FAILURE(EchoOf(file_text, echoed));
  ASSERT_EQ(echoed->size(), static_cast<size_t>(count));  // every line holds an "="
}

TEST(RedactUrlPasswordCurlTest, NoPasswordTheLibraryReadsIsPrinted) {
  ::unsetenv("conf_curl_test_unset");  // in lower case: the marks are upper case
  constexpr int kCases = 3000;
  Generator gen(20261217);
  std::vector<Generated> cases;
  std::string file_text;
  for (int i = 0; i < kCases; ++i) {
    cases.push_back(gen.Next());
    // Every value stands once as a line's value and once as a line's key.
    file_text += "k=" + cases.back().text + "\n" + cases.back().text + "=v\n";
  }

  std::vector<std::string> lines;
  ASSERT_NO_FATAL_FAILURE(EchoOf(file_text, &lines));
  ASSERT_EQ(lines.size(), 2u * kCases);

  int read_cases = 0, shown_cases = 0;
  std::string examples;
  for (int i = 0; i < kCases; ++i) {
    const Generated& g = cases[i];
    const std::string printed[] = {RedactUrlPassword(g.text), lines[2 * i], lines[2 * i + 1]};
    bool read = false, shown = false;
    for (const std::string& url : g.urls) {
      // The agent hands the library the trimmed value; blanks inside make it refuse the URL.
      const Read password = LibraryPassword(TrimBlanks(url));
      for (const std::string* p : {&password.raw, &password.decoded}) {
        if (p->empty()) continue;
        read = true;
        ASSERT_NE(p->find_first_of(std::string(kPasswordMarks[0]) + std::string(kPasswordMarks[1])),
                  std::string::npos)
            << *p;
        for (const std::string& out : printed) {
          if (out.find(*p) == std::string::npos) continue;
          shown = true;
          if (shown_cases < 5) examples += "\n  [" + g.text + "] printed as [" + out + "]";
        }
      }
    }
    read_cases += read;
    shown_cases += shown;
  }
  // The generator makes values from which the library reads passwords, in most forms.
  EXPECT_GT(read_cases, kCases / 4);
  EXPECT_EQ(shown_cases, 0) << "of " << read_cases
                            << " values from which the library reads a password, " << shown_cases
                            << " show it; first:" << examples;
}

// What the library reads from `url` beside a password: the user name when no password stands
// beside it, and the query (raw, empty when there is none).
struct UserAndQuery {
  std::string user, query;
};
UserAndQuery LibraryUserAndQuery(const std::string& url) {
  const ParsedUrl u = ParseUrl(url);
  if (!u) return {};
  UserAndQuery read;
  if (!UrlPart(u.get(), CURLUPART_PASSWORD)) {
    read.user = UrlPart(u.get(), CURLUPART_USER).value_or("");
  }
  read.query = UrlPart(u.get(), CURLUPART_QUERY).value_or("");
  return read;
}

// The value of parameter `name` in a query the library read, split at "&"; empty when absent.
std::string QueryValue(const std::string& query, const std::string& name) {
  for (size_t start = 0; start <= query.size();) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string param = query.substr(start, end - start);
    if (param.starts_with(name + "=")) return param.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

// Lines of configuration text that hold one secret each: a password holding "=" in a URL that
// stands alone on its line, in every form the library reads, or after a comment sign or a word;
// a token as a URL's user name; or a key in a URL's query. Secrets are made of marks, which no
// other text uses, and are at least six bytes long.
class LineGenerator {
 public:
  enum Kind { kPassword, kToken, kQueryKey };
  struct Line {
    Kind kind;
    std::string text, url, secret, name;  // `name`: of the query parameter
  };

  explicit LineGenerator(uint32_t seed) : rng_(seed) {}

  Line Next() {
    Line line;
    line.kind = static_cast<Kind>(Below(3));
    const std::string host = std::string(kHosts[Below(std::size(kHosts))]) + ":8801";
    switch (line.kind) {
      case kPassword: {
        line.secret = Secret(kPasswordShapes[Below(std::size(kPasswordShapes))]);
        const bool alone = Below(2) == 0;
        const std::string_view prefix = alone ? kWholePrefixes[Below(std::size(kWholePrefixes))]
                                              : kSchemePrefixes[Below(std::size(kSchemePrefixes))];
        line.url = std::string(prefix) + "rpc:" + line.secret + "@" + host + "/";
        line.text = alone ? line.url : std::string(kLeads[Below(std::size(kLeads))]) + line.url;
        break;
      }
      case kToken:
        line.secret = Secret("");
        line.url = std::string(kSchemePrefixes[Below(std::size(kSchemePrefixes))]) + line.secret +
                   "@" + host + "/";
        line.text = Below(2) == 0
                        ? "jrpcURL=" + line.url
                        : std::string(kLeads[Below(std::size(kLeads))]) + line.url + "?chain=main";
        if (!line.text.starts_with("jrpcURL=")) line.url += "?chain=main";
        break;
      case kQueryKey:
        line.secret = Secret("");
        line.name = kKeyNames[Below(std::size(kKeyNames))];
        line.url = std::string(kSchemePrefixes[Below(std::size(kSchemePrefixes))]) + host +
                   "/rpc?" + (Below(2) == 0 ? "chain=main&" : "") + line.name + "=" + line.secret +
                   (Below(2) == 0 ? "&x=1" : "");
        line.text = Below(2) == 0 ? "jrpcURL=" + line.url
                                  : std::string(kLeads[Below(std::size(kLeads))]) + line.url;
        break;
    }
    return line;
  }

 private:
  static constexpr std::string_view kWholePrefixes[] = {
      "", "http:/", "http:", "http:///", "http://", "https://", "HTTP:/", "a+b.c-d:/",
  };
  static constexpr std::string_view kSchemePrefixes[] = {"http://", "https://", "x://", "http:///"};
  static constexpr std::string_view kLeads[] = {
      "#", "# ", ";", "//", "old ", "# jrpcURL: ", "jrpcURL=", "k = ", "#x=y ",
  };
  static constexpr std::string_view kHosts[] = {"127.0.0.1", "localhost", "[::1]"};
  // Where the "=" signs stand in a password: "a==", "a=b", "=a", "a=b==".
  static constexpr std::string_view kPasswordShapes[] = {"a==", "a=b", "=a", "a=b==", "a=b=c"};
  static constexpr std::string_view kKeyNames[] = {
      "apikey", "api_key", "access_token", "token", "client_secret",  "password",
      "passwd", "auth",    "signature",    "sig",   "x-goog-api-key",
  };
  static constexpr std::string_view kMarks = "ABCDEFGIJKLMNOQRSUVWYZ";

  size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }

  // Six to twelve marks, each at most once; in `shape`, each "a", "b" or "c" stands for such a
  // run and an "=" for itself.
  std::string Secret(std::string_view shape) {
    std::string unused(kMarks);
    const auto run = [&] {
      std::string r;
      for (size_t n = 2 + Below(3); n > 0 && !unused.empty(); --n) {
        const size_t i = Below(unused.size());
        r += unused[i];
        unused.erase(i, 1);
      }
      return r;
    };
    std::string secret;
    if (shape.empty()) {
      while (secret.size() < 6) secret += run();
      return secret;
    }
    for (const char c : shape) secret += c == '=' ? std::string("=") : run();
    while (secret.size() < 6) secret.insert(secret.find_first_not_of('='), run());
    return secret;
  }

  std::mt19937 rng_;
};

TEST(RedactUrlPasswordCurlTest, NoSecretOfALineTheLibraryReadsIsEchoed) {
  constexpr int kLines = 1500;
  std::vector<LineGenerator::Line> lines;
  std::vector<std::string> echoed;
  ASSERT_NO_FATAL_FAILURE(GenerateAndEcho(LineGenerator(20261217), kLines, &lines, &echoed));

  int read[3] = {}, shown[3] = {};
  std::string examples;
  for (int i = 0; i < kLines; ++i) {
    const LineGenerator::Line& line = lines[i];
    // What the library reads from the URL of the line, checked to hold the secret, which must
    // show nowhere in the echo.
    std::string got;
    if (line.kind == LineGenerator::kPassword) {
      got = LibraryPassword(line.url).raw;
    } else if (line.kind == LineGenerator::kToken) {
      got = LibraryUserAndQuery(line.url).user;
    } else {
      got = QueryValue(LibraryUserAndQuery(line.url).query, line.name);
    }
    if (got.empty()) continue;
    // With "http:" before it, the user becomes part of what the library reads as the password.
    ASSERT_NE(got.find(line.secret), std::string::npos) << line.text << " gives " << got;
    ++read[line.kind];
    if (echoed[i].find(line.secret) == std::string::npos) continue;
    if (shown[0] + shown[1] + shown[2] < 5) {
      examples += "\n  [" + line.text + "] echoed as [" + echoed[i] + "]";
    }
    ++shown[line.kind];
  }
  // Of each kind, the library reads the secret from most lines.
  for (const int n : read) EXPECT_GT(n, kLines / 6);
  EXPECT_EQ(shown[0] + shown[1] + shown[2], 0)
      << "shown: " << shown[0] << " of " << read[0] << " passwords, " << shown[1] << " of "
      << read[1] << " tokens, " << shown[2] << " of " << read[2]
      << " query keys; first:" << examples;
}

// Lines that hold a token (a user name the library sends alone: "TOKEN@" or "TOKEN:@") or a key
// in a query, in every form in which the library reads the text handed to it whole (no scheme,
// one slash, "scheme://", three slashes, upper case), as a value, a reference's default, on a
// commented-out line, after a word, and followed by another "@" (a mail address, or an IPv6 zone
// holding one). A word and a mail address stand only before or after a URL whose password the
// masking reads there too: after a word, one with a scheme and its slashes, or none.
class WholeTextGenerator {
 public:
  enum Kind { kToken, kQueryKey };
  struct Line {
    Kind kind;
    size_t form;  // of kForms
    std::string text, url, secret, name;
  };
  struct Form {
    std::string_view name, prefix;
    bool after_a_word;  // a password is read there too
  };
  static constexpr Form kForms[] = {
      {"no scheme", "", true},
      {"one slash", "http:/", false},
      {"scheme://", "http://", true},
      {"other scheme://", "x://", true},
      {"three slashes", "http:///", true},
      {"upper case", "HTTP://", true},
      {"upper case, one slash", "HTTP:/", false},
  };

  explicit WholeTextGenerator(uint32_t seed) : rng_(seed) {}

  Line Next() {
    Line line;
    line.kind = static_cast<Kind>(Below(2));
    line.form = Below(std::size(kForms));
    const Form& form = kForms[line.form];
    line.secret = Secret();
    if (line.kind == kToken) {
      line.url = std::string(form.prefix) + line.secret + (Below(2) == 0 ? "@" : ":@") +
                 std::string(kTokenHosts[Below(std::size(kTokenHosts))]) +
                 std::string(kSuffixes[Below(std::size(kSuffixes))]);
    } else {
      line.name = kKeyNames[Below(std::size(kKeyNames))];
      line.url = std::string(form.prefix) + std::string(kKeyHosts[Below(std::size(kKeyHosts))]) +
                 (Below(2) == 0 ? "/rpc" : "/") + "?" + (Below(2) == 0 ? "chain=main&" : "") +
                 line.name + "=" + line.secret + (Below(2) == 0 ? "&x=1" : "");
    }
    switch (Below(form.after_a_word ? 5 : 3)) {
      case 0:
        line.text = "jrpcURL=" + line.url;
        break;
      case 1:
        line.text = "jrpcURL = ${conf_curl_test_unset:" + Blanks() + line.url + Blanks() + "}";
        break;
      case 2:
        line.text = std::string(Below(2) == 0 ? "#jrpcURL=" : "# jrpcURL = ") + line.url;
        break;
      case 3:
        line.text = "note=" + std::string(kWords[Below(std::size(kWords))]) + line.url;
        break;
      default:
        line.text = "note=see " + line.url + " mailto:ops@example.com";
        break;
    }
    return line;
  }

 private:
  static constexpr std::string_view kTokenHosts[] = {"127.0.0.1:8801", "localhost:8801",
                                                     "[::1]:8801", "[::1%25x@y]:8801"};
  static constexpr std::string_view kKeyHosts[] = {"127.0.0.1:8801", "localhost", "[::1]:8801"};
  static constexpr std::string_view kSuffixes[] = {"", "/", "/rpc", "/?chain=main"};
  static constexpr std::string_view kWords[] = {"see ", "old ", "was: ", "a b "};
  static constexpr std::string_view kKeyNames[] = {
      "apikey", "api_key", "access_token", "token", "client_secret", "auth", "sig"};
  // No letter of "HTTP" or of the other fixed texts, which are in lower case.
  static constexpr std::string_view kMarks = "ABCDEFGIJKLMNOQRSUVWYZ";

  size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }

  std::string Secret() {
    std::string unused(kMarks);
    std::string secret;
    for (size_t n = 6 + Below(7); n > 0; --n) {
      const size_t i = Below(unused.size());
      secret += unused[i];
      unused.erase(i, 1);
    }
    return secret;
  }

  std::string Blanks() { return std::string(Below(2), ' '); }

  std::mt19937 rng_;
};

// The user name that the library sends alone from `url`, with no password or an empty one; empty
// when it reads none so.
std::string LibraryToken(const std::string& url) {
  const ParsedUrl u = ParseUrl(url);
  if (!u || !UrlPart(u.get(), CURLUPART_PASSWORD).value_or("").empty()) return "";
  return UrlPart(u.get(), CURLUPART_USER).value_or("");
}

TEST(RedactUrlPasswordCurlTest, NoTokenOrKeyOfATextReadWholeIsPrinted) {
  ::unsetenv("conf_curl_test_unset");
  constexpr int kLines = 2000;
  std::vector<WholeTextGenerator::Line> lines;
  std::vector<std::string> echoed;
  ASSERT_NO_FATAL_FAILURE(GenerateAndEcho(WholeTextGenerator(20261218), kLines, &lines, &echoed));

  constexpr size_t kForms = std::size(WholeTextGenerator::kForms);
  int read[2][kForms] = {}, shown[2][kForms] = {};
  int shown_all = 0;
  std::string examples;
  for (int i = 0; i < kLines; ++i) {
    const WholeTextGenerator::Line& line = lines[i];
    const std::string got = line.kind == WholeTextGenerator::kToken
                                ? LibraryToken(line.url)
                                : QueryValue(LibraryUserAndQuery(line.url).query, line.name);
    if (got.empty()) continue;
    ASSERT_EQ(got, line.secret) << line.url;
    ++read[line.kind][line.form];
    // The echo, and what the agent prints of the value it takes (a probe line, say).
    const std::string printed[] = {echoed[i], RedactUrlPassword(line.url)};
    bool shows = false;
    for (const std::string& out : printed) {
      if (out.find(line.secret) == std::string::npos) continue;
      shows = true;
      if (shown_all < 5) examples += "\n  [" + line.text + "] printed as [" + out + "]";
    }
    shown[line.kind][line.form] += shows;
    shown_all += shows;
  }
  std::string table;
  for (size_t f = 0; f < kForms; ++f) {
    // The library reads each kind in every form.
    EXPECT_GT(read[0][f], 0) << WholeTextGenerator::kForms[f].name;
    EXPECT_GT(read[1][f], 0) << WholeTextGenerator::kForms[f].name;
    table += "\n  " + std::string(WholeTextGenerator::kForms[f].name) + ": tokens " +
             std::to_string(shown[0][f]) + " of " + std::to_string(read[0][f]) + ", query keys " +
             std::to_string(shown[1][f]) + " of " + std::to_string(read[1][f]);
  }
  EXPECT_EQ(shown_all, 0) << "shown, by form:" << table << "\nfirst:" << examples;
}

}  // namespace
}  // namespace monitor::common
