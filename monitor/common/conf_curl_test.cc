// Holds the masking of passwords against the HTTP library's own URL parser: for generated values,
// no password that the library reads from the text the agent would hand it shows in the echo or
// in what RedactUrlPassword gives.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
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

// The password that the library reads from `url`, as the node transport hands it over
// (CURLOPT_URL parses with the same flags): raw and decoded, each empty when there is none.
struct Read {
  std::string raw, decoded;
};
Read LibraryPassword(const std::string& url) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return {};
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  Read read;
  const std::pair<unsigned, std::string*> parts[] = {{0, &read.raw},
                                                     {CURLU_URLDECODE, &read.decoded}};
  for (const auto& [flags, out] : parts) {
    char* part = nullptr;
    if (curl_url_get(u.get(), CURLUPART_PASSWORD, &part, flags) != CURLUE_OK) continue;
    *out = part;
    curl_free(part);
  }
  return read;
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
  std::vector<std::string> lines;
  for (size_t start = 0; start < echo.size();) {
    const size_t nl = echo.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    lines.push_back(echo.substr(start, nl - start));
    start = nl + 1;
  }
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

}  // namespace
}  // namespace monitor::common
