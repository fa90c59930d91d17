#include "monitor/common/conf.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace monitor::common {
namespace {

using std::string_view_literals::operator""sv;

class TempFile {
 public:
  explicit TempFile(std::string_view content) {
    char tmpl[] = "/tmp/conf_test_XXXXXX";
    const int fd = ::mkstemp(tmpl);
    path_ = tmpl;
    ::close(fd);
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> ReadAllLines(std::string_view content) {
  TempFile file(content);
  auto opened = OpenConfFile(file.path());
  EXPECT_TRUE(opened.ok());
  LineReader reader(std::move(*opened), file.path());
  std::vector<std::string> lines;
  while (true) {
    auto next = reader.Next();
    EXPECT_TRUE(next.ok());
    if (!next.ok() || !next->has_value()) break;
    lines.push_back(**next);
  }
  return lines;
}

TEST(LineReaderTest, SplitsLines) {
  const std::string long_line(10000, 'x');
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},  // a lone carriage return stays
      {"\n\n", {"", ""}},
      {"a\r", {"a\r"}},  // dropped only before a line feed
      {long_line + "=1\nk=v", {long_line + "=1", "k=v"}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    EXPECT_EQ(ReadAllLines(c.in), c.want);
  }
}

// The reader holds at most the first kConfFileLimitBytes bytes of a file: a line that reaches
// past them (its line feed included) fails, whatever came before it.
TEST(LineReaderTest, ReadsNoFurtherThanTheLimit) {
  constexpr size_t kLimit = kConfFileLimitBytes;
  struct Case {
    std::string name;
    std::string in;
    size_t want_lines;  // before the end or the failure
    size_t want_bytes;  // in those lines
    bool fails;
  };
  const Case cases[] = {
      {"line and line feed fill the limit", std::string(kLimit - 1, 'x') + "\n", 1, kLimit - 1,
       false},
      {"last line ends at the limit", "a\n" + std::string(kLimit - 2, 'x'), 2, kLimit - 1, false},
      {"line feed past the limit", std::string(kLimit, 'x') + "\n", 0, 0, true},
      {"line past the limit", std::string(kLimit + 1, 'x'), 0, 0, true},
      // The lines within the limit come out first: a pid file's first line is all it needs.
      {"short lines past the limit", "7\n" + std::string(kLimit, '\n'), kLimit - 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.in);
    auto opened = OpenConfFile(file.path());
    ASSERT_TRUE(opened.ok());
    LineReader reader(std::move(*opened), file.path());
    size_t lines = 0, bytes = 0;
    ::common::Error failure;
    while (true) {
      auto next = reader.Next();
      if (!next.ok()) {
        failure = next.error();
        break;
      }
      if (!next->has_value()) break;
      ++lines;
      bytes += (*next)->size();
    }
    EXPECT_EQ(lines, c.want_lines);
    EXPECT_EQ(bytes, c.want_bytes);
    ASSERT_EQ(!failure.ok(), c.fails);
    if (c.fails) {
      EXPECT_EQ(failure, ErrConfRead);
      EXPECT_EQ(failure.Text(), "read " + file.path() + ": longer than 1 MiB");
      auto after = reader.Next();
      ASSERT_TRUE(after.ok());
      EXPECT_FALSE(after->has_value());
    }
  }
}

TEST(FilterEnvValueTest, Table) {
  ::setenv("CONF_TEST_URL", "  http://10.0.0.1:8801  ", 1);
  ::setenv("CONF_TEST_BLANK", "   ", 1);
  ::setenv("CONF_TEST_EMPTY", "", 1);
  ::unsetenv("CONF_TEST_UNSET");
  struct Case {
    std::string_view in;
    std::string_view want;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"plain", "plain", true},
      {"  padded\t", "padded", true},
      {"${CONF_TEST_URL:http://default}", "http://10.0.0.1:8801", true},
      {"${CONF_TEST_UNSET:http://127.0.0.1:8801}", "http://127.0.0.1:8801", true},
      {"${CONF_TEST_UNSET:a:b:c}", "a:b:c", true},  // only the first colon separates
      {"${CONF_TEST_UNSET:  spaced  }", "spaced", true},
      {"${CONF_TEST_UNSET:}", "", true},
      {"${CONF_TEST_EMPTY:fallback}", "fallback", true},
      {"${CONF_TEST_BLANK:fallback}", "", true},  // blanks are a value; trimmed to nothing
      {"${ CONF_TEST_URL }", "http://10.0.0.1:8801", true},
      {" ${CONF_TEST_UNSET:x} ", "x", true},  // recognised on the trimmed value
      {"${CONF_TEST_URL", "${CONF_TEST_URL", true},
      {"$CONF_TEST_URL}", "$CONF_TEST_URL}", true},
      {"${CONF_TEST_UNSET}", "", false},
      {"${CONF_TEST_EMPTY}", "", false},
      {"${}", "", false},
      {"${:d}", "d", true},
      // A name holding a NUL byte names no variable, not the one named by the text before it.
      {"${CONF_TEST_URL\0junk}"sv, "", false},
      {"${CONF_TEST_URL\0junk:fallback}"sv, "fallback", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    auto got = FilterEnvValue(c.in);
    ASSERT_EQ(got.ok(), c.ok) << got.error().Text();
    if (c.ok) {
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_EQ(got.error(), ErrConfNoValue);
    }
  }
  auto unset = FilterEnvValue("${CONF_TEST_UNSET}");
  EXPECT_NE(unset.error().Text().find("CONF_TEST_UNSET"), std::string_view::npos);
}

std::string Text(const ConfMap& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) return "<missing>";
  return std::get<std::string>(it->second);
}

TEST(ReadConfFileTest, ParsesLines) {
  ::unsetenv("CONF_TEST_UNSET");
  TempFile file(
      "agentServer = 127.0.0.1:9000\n"
      "# comment = kept\n"
      "no equals sign here\n"
      "\n"
      "jrpcURL = ${CONF_TEST_UNSET:http://127.0.0.1:8801}\n"
      "query=http://h/x?a=1&b=2\r\n"
      "chainID=first\n"
      "chainID=second\n"
      "a = b = c");
  testing::internal::CaptureStdout();
  auto map = ReadConfFile(file.path());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(map.ok()) << map.error().Text();
  EXPECT_EQ(Text(*map, "agentServer"), "127.0.0.1:9000");
  EXPECT_EQ(Text(*map, "# comment"), "kept");
  EXPECT_EQ(Text(*map, "jrpcURL"), "http://127.0.0.1:8801");
  EXPECT_EQ(Text(*map, "query"), "http://h/x?a=1&b=2");
  EXPECT_EQ(Text(*map, "chainID"), "second");
  EXPECT_EQ(Text(*map, "a"), "b = c");
  EXPECT_EQ(map->size(), 6u);
  EXPECT_EQ(out,
            "agentServer = 127.0.0.1:9000\n"
            "# comment = kept\n"
            "jrpcURL = ${CONF_TEST_UNSET:http://127.0.0.1:8801}\n"
            "query=http://h/x?a=1&b=2\n"
            "chainID=first\n"
            "chainID=second\n"
            "a = b = c\n");
}

TEST(ReadConfFileTest, EchoHidesUrlPasswordsButKeepsThem) {
  TempFile file("jrpcURL=http://ops:s3cret@10.0.0.1:8801/x?a=b@c\n");
  testing::internal::CaptureStdout();
  auto map = ReadConfFile(file.path());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(map.ok()) << map.error().Text();
  EXPECT_EQ(Text(*map, "jrpcURL"), "http://ops:s3cret@10.0.0.1:8801/x?a=b@c");
  EXPECT_EQ(out, "jrpcURL=http://ops:xxxxx@10.0.0.1:8801/x?a=b@c\n");
}

// The echo and the error texts mask the passwords of a line's key and value alike; the map keeps
// both as written.
TEST(ReadConfFileTest, EchoAndErrorsHidePasswordsOfKeysAndValues) {
  ::unsetenv("CONF_TEST_UNSET");
  TempFile file(
      "http://u:secret@127.0.0.1:8801/?x=1\n"
      "jrpcURL=rpcuser:s3cret@127.0.0.1:8801/\n"
      "node = ${CONF_TEST_UNSET: http:/rpcuser:s3cret@127.0.0.1:8801/ }\n");
  testing::internal::CaptureStdout();
  auto map = ReadConfFile(file.path());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(map.ok()) << map.error().Text();
  EXPECT_EQ(Text(*map, "http://u:secret@127.0.0.1:8801/?x"), "1");
  EXPECT_EQ(Text(*map, "jrpcURL"), "rpcuser:s3cret@127.0.0.1:8801/");
  EXPECT_EQ(Text(*map, "node"), "http:/rpcuser:s3cret@127.0.0.1:8801/");
  EXPECT_EQ(out,
            "http://u:xxxxx@127.0.0.1:8801/?x=1\n"
            "jrpcURL=rpcuser:xxxxx@127.0.0.1:8801/\n"
            "node = ${CONF_TEST_UNSET: http:/rpcuser:xxxxx@127.0.0.1:8801/ }\n");

  TempFile bad("http://u:secret@127.0.0.1:8801/?x=${}\n");
  auto failed = ReadConfFile(bad.path());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), ErrConfNoValue);
  EXPECT_EQ(failed.error().Text(), "http://u:xxxxx@127.0.0.1:8801/?x: empty reference ${}");
}

// A line is also read as a whole: its first "=" may stand inside a password, and then neither the
// key nor the value holds the whole user information. Tokens and query keys are masked in the
// echo too; the map keeps everything as written.
TEST(ReadConfFileTest, EchoHidesSecretsOfTheLineAsAWhole) {
  TempFile file(
      "http://rpc:c2VjcmV0==@127.0.0.1:8801/\n"
      "# jrpcURL: http://rpc:c2VjcmV0==@127.0.0.1:8801/\n"
      "#old http://rpc:pw==@127.0.0.1:8801/\n"
      "rpc:=a@127.0.0.1:8801/\n"
      "jrpcURL = http://3f9a0c71@127.0.0.1:8801/ \n"
      "chainID=https://h/rpc?apikey=abc&chain=main\n"
      "a = b\n");
  testing::internal::CaptureStdout();
  auto map = ReadConfFile(file.path());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(map.ok()) << map.error().Text();
  EXPECT_EQ(Text(*map, "http://rpc:c2VjcmV0"), "=@127.0.0.1:8801/");
  EXPECT_EQ(Text(*map, "jrpcURL"), "http://3f9a0c71@127.0.0.1:8801/");
  EXPECT_EQ(Text(*map, "chainID"), "https://h/rpc?apikey=abc&chain=main");
  EXPECT_EQ(out,
            "http://rpc:xxxxx@127.0.0.1:8801/\n"
            "# jrpcURL: http://rpc:xxxxx@127.0.0.1:8801/\n"
            "#old http://rpc:xxxxx@127.0.0.1:8801/\n"
            "rpc:xxxxx@127.0.0.1:8801/\n"
            "jrpcURL = http://xxxxx@127.0.0.1:8801/ \n"
            "chainID=https://h/rpc?apikey=xxxxx&chain=main\n"
            "a = b\n");

  // A reference error quotes the key with what the line's password leaves in it masked.
  ::unsetenv("a@h");
  TempFile bad("http://u:ab=${a@h}\n");
  auto failed = ReadConfFile(bad.path());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), ErrConfNoValue);
  EXPECT_EQ(failed.error().Text(),
            "http://u:xxxxx: environment variable a@h is unset or empty and ${a@h} has no default");
}

// A user name that the HTTP library sends alone, with no password or an empty one, and the key
// values of a query are masked wherever a password is: a value read whole, with or without a
// scheme, a reference's default, a URL after a word, the line read whole (whose user information
// with no scheme starts the line, and may hold its first "="), and the key an error quotes.
TEST(ReadConfFileTest, EchoHidesTokensAndKeysTheLibraryReads) {
  ::unsetenv("CONF_TEST_UNSET");
  TempFile file(
      "jrpcURL=http://apikey123:@127.0.0.1:8801/\n"
      "jrpcURL=TOKEN@127.0.0.1:8801/\n"
      "jrpcURL=http:/TOKEN@127.0.0.1:8801/\n"
      "jrpcURL=127.0.0.1:8801/?apikey=s3cr3t\n"
      "jrpcURL=http://TOKEN@[::1%25x@y]:8801/\n"
      "jrpcURL = ${CONF_TEST_UNSET: TOKEN:@127.0.0.1:8801/ }\n"
      "#jrpcURL=TOKEN@127.0.0.1:8801/\n"
      "#note=see http://TOKEN@127.0.0.1:8801 mailto:ops@example.com\n"
      "dG9rZW4=@127.0.0.1:8801/\n");
  testing::internal::CaptureStdout();
  auto map = ReadConfFile(file.path());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(map.ok()) << map.error().Text();
  EXPECT_EQ(Text(*map, "jrpcURL"), "TOKEN:@127.0.0.1:8801/");
  EXPECT_EQ(out,
            "jrpcURL=http://xxxxx@127.0.0.1:8801/\n"
            "xxxxx@127.0.0.1:8801/\n"
            "jrpcURL=http:/xxxxx@127.0.0.1:8801/\n"
            "jrpcURL=127.0.0.1:8801/?apikey=xxxxx\n"
            "jrpcURL=http://xxxxx@y]:8801/\n"
            "jrpcURL = ${CONF_TEST_UNSET:xxxxx@127.0.0.1:8801/ }\n"
            "#jrpcURL=xxxxx@127.0.0.1:8801/\n"
            "#note=see http://xxxxx@example.com\n"
            "xxxxx@127.0.0.1:8801/\n");

  TempFile bad("TOKEN@127.0.0.1:8801/?x=${}\n");
  auto failed = ReadConfFile(bad.path());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), ErrConfNoValue);
  EXPECT_EQ(failed.error().Text(), "xxxxx@127.0.0.1:8801/?x: empty reference ${}");
}

TEST(RedactUrlPasswordTest, Table) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"http://u:p@h:1/", "http://u:xxxxx@h:1/"},
      {"https://u:p:q@h", "https://u:xxxxx@h"},
      {"http://u@h/", "http://xxxxx@h/"},            // a user name alone is a token
      {"http://h/p?x=u:p@q", "http://h/p?x=u:p@q"},  // "@" outside the authority
      {"127.0.0.1:9000", "127.0.0.1:9000"},          // not a URL
      {" http://u:p@h ", " http://u:xxxxx@h "},
      // Every URL of the value, also one inside another one's query.
      {"http://u:p@h/x?next=http://c:d@h/", "http://u:xxxxx@h/x?next=http://c:xxxxx@h/"},
      {"http://h/x?next=http://c:d@h/", "http://h/x?next=http://c:xxxxx@h/"},
      {"a://u:p@h b://v:q@k c://w@m", "a://u:xxxxx@h b://v:xxxxx@k c://xxxxx@m"},
      {"http://a://b:c@h/", "http://a://b:xxxxx@h/"},
      {"http://u:p@a://b:c@h/", "http://u:xxxxx@a://b:xxxxx@h/"},
      {"://:@", "://:xxxxx@"},
      {":///://", ":///://"},
      // The last "@" of the authority ends the user information; "#" and "?" end the authority.
      {"http://u:p@ss@h/", "http://u:xxxxx@h/"},
      {"http://h#u:p@k/", "http://h#u:p@k/"},
      {"http://h?u:p@k/", "http://h?u:p@k/"},
      {"u:p@h#x:y@z", "u:xxxxx@h#x:y@z"},
      // The whole trimmed value as the HTTP library reads it, with no scheme, one to three slashes
      // after it, or none ("http" is then the user and the rest before "@" the password).
      {"rpcuser:s3cret@127.0.0.1:8801/", "rpcuser:xxxxx@127.0.0.1:8801/"},
      {"http:/rpcuser:s3cret@127.0.0.1:8801/", "http:/rpcuser:xxxxx@127.0.0.1:8801/"},
      {"http:rpcuser:s3cret@127.0.0.1:8801/", "http:xxxxx@127.0.0.1:8801/"},
      {"http:///rpcuser:s3cret@127.0.0.1:8801/", "http:///rpcuser:xxxxx@127.0.0.1:8801/"},
      {" \tu:p@h ", " \tu:xxxxx@h "},
      {"x:y@z://c:d@e", "x:xxxxx@z://c:xxxxx@e"},
      {"http:/u:p@h/?next=http://c:d@e", "http:/u:xxxxx@h/?next=http://c:xxxxx@e"},
      {"http://h/?next=x:///c:d@e", "http://h/?next=x:///c:xxxxx@e"},
      // Read as no user information: four slashes make the URL invalid, a file URL has none.
      {"http:////u:p@h/", "http:////u:p@h/"},
      {"file:/u:p@h", "file:/u:p@h"},
      // A reference's default is handed over when the variable is unset; the reference itself
      // may be the text handed whole (an expanded value that reads like one), whose password
      // then starts after the name, "${RPC_URL" being the user.
      {"${RPC_URL:http:/rpcuser:s3cret@127.0.0.1:8801/}",
       "${RPC_URL:http:/rpcuser:xxxxx@127.0.0.1:8801/}"},
      {"${RPC_URL:rpcuser:s3cret@127.0.0.1:8801/}", "${RPC_URL:xxxxx@127.0.0.1:8801/}"},
      {" ${RPC_URL: http:///u:p@h } ", " ${RPC_URL: http:///u:xxxxx@h } "},
      {"${RPC_URL:${U:http:/v:w@h}}", "${RPC_URL:${U:http:/v:w@h}}"},  // no default of a default
      {"${RPC_URL}", "${RPC_URL}"},
      // A scheme is at most 40 bytes; with 41 the HTTP library refuses the URL.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:/u:p@127.0.0.1/",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:/u:xxxxx@127.0.0.1/"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:/u:p@127.0.0.1/",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:/u:p@127.0.0.1/"},
      // A user name with no password beside it is sent as credentials of its own, in a
      // "scheme://" URL; beside a password, or empty, it stays.
      {"http://3f9a0c71@127.0.0.1:8801/", "http://xxxxx@127.0.0.1:8801/"},
      {"http:///tok@h/?q", "http:///xxxxx@h/?q"},
      {"http://a@b@h/", "http://xxxxx@h/"},
      {"http://@h/", "http://@h/"},
      {"http://h/x?u@v", "http://h/x?u@v"},
      // The HTTP library ends the user information at the first "@" and the user name at the
      // first ":": a user name it reads with no password, or an empty one, is masked with the
      // rest of the user information, in every reading of a password.
      {"tok@127.0.0.1:9000", "xxxxx@127.0.0.1:9000"},
      {"http://apikey123:@127.0.0.1:8801/", "http://xxxxx@127.0.0.1:8801/"},
      {"http://TOKEN@[::1%25x@y]:8801/", "http://xxxxx@y]:8801/"},
      {"see http://TOKEN@127.0.0.1:8801 mailto:ops@example.com", "see http://xxxxx@example.com"},
      {"http://u:@a:b@h/", "http://xxxxx@h/"},
      {"TOKEN:@127.0.0.1:8801/", "xxxxx@127.0.0.1:8801/"},
      {"http:/TOKEN@127.0.0.1:8801/", "http:/xxxxx@127.0.0.1:8801/"},
      {"HTTP:///TOKEN:@h/", "HTTP:///xxxxx@h/"},
      {"${U: tok:@h }", "${U:xxxxx@h }"},  // read whole, "${U" is the user
      {"old tok@h/", "xxxxx@h/"},
      {"http:tok@h/", "http:xxxxx@h/"},  // "http" is the user, "tok" the password
      {"http://:@h/", "http://:xxxxx@h/"},
      {"http://u:p@h:q@k/", "http://u:xxxxx@k/"},
      // The values of key parameters of a "scheme://" URL's query, up to "&", "#" or a blank.
      {"https://h/rpc?apikey=abc&chain=main", "https://h/rpc?apikey=xxxxx&chain=main"},
      {"https://h?chain=main&API_KEY=abc", "https://h?chain=main&API_KEY=xxxxx"},
      {"http://h/?access_token=a=b&x=1#f", "http://h/?access_token=xxxxx&x=1#f"},
      {"http://h/?Secret=s&password=p&passwd=q&auth=a&signature=g&sig=z&sigma=1&keys=k",
       "http://h/?Secret=xxxxx&password=xxxxx&passwd=xxxxx&auth=xxxxx&signature=xxxxx&sig=xxxxx"
       "&sigma=1&keys=k"},
      {"http://h/?key=abc def", "http://h/?key=xxxxx def"},
      {"http://h/?x=1#?token=s", "http://h/?x=1#?token=s"},  // in the fragment
      {"http://h/p ?token=s", "http://h/p ?token=s"},        // after the URL
      {"http://h/?token=&x=1", "http://h/?token=&x=1"},      // empty
      {"http:/h/?token=s", "http:/h/?token=xxxxx"},          // the text read whole
      {"http://h/x?token", "http://h/x?token"},
      // A URL in a value of the query: its own key parameters and those after it.
      {"http://h/?next=http://k/?token=s&key=t", "http://h/?next=http://k/?token=xxxxx&key=xxxxx"},
      {"http://h/?token=http://u:p@k/&a=1", "http://h/?token=xxxxx&a=1"},
      {"http://h/?a=b?key=c&d=e", "http://h/?a=b?key=xxxxx&d=e"},
      // The query of the text read whole, with no scheme too, and of a reference's default,
      // which runs on to the text's end when the reference is handed over whole.
      {"127.0.0.1:8801/?apikey=s3cr3t", "127.0.0.1:8801/?apikey=xxxxx"},
      {"h?key=a&b=c", "h?key=xxxxx&b=c"},
      {"${U:h/?key=a&b=c}", "${U:h/?key=xxxxx&b=c}"},
      {"${U:h/?token=t}", "${U:h/?token=xxxxx"},
      {"h/?token=t http://k/?key=u", "h/?token=xxxxx http://k/?key=xxxxx"},
      {"h/?a=http://k/?key=u&token=t", "h/?a=http://k/?key=xxxxx&token=xxxxx"},
      {"file:/h/?token=t", "file:/h/?token=t"},
      {"h/#?token=t", "h/#?token=t"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactUrlPassword(c.in), c.want);
  }
}

TEST(ReadConfFileTest, Errors) {
  auto missing = ReadConfFile("/nonexistent/dir/agentConf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), ErrConfRead);
  EXPECT_NE(missing.error().Text().find("/nonexistent/dir/agentConf"), std::string_view::npos);
  EXPECT_EQ(missing.error().Text(), "open /nonexistent/dir/agentConf: No such file or directory");

  // A directory opens and fails its first read: an error, not an empty file.
  auto dir = ReadConfFile("/tmp");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), ErrConfRead);
  EXPECT_EQ(dir.error().Text(), "read /tmp: Is a directory");

  ::unsetenv("CONF_TEST_UNSET");
  TempFile file("chainID=x\njrpcURL=${CONF_TEST_UNSET}\n");
  testing::internal::CaptureStdout();
  auto unset = ReadConfFile(file.path());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(unset.ok());
  EXPECT_EQ(unset.error(), ErrConfNoValue);
  EXPECT_NE(unset.error().Text().find("jrpcURL"), std::string_view::npos);
  EXPECT_NE(unset.error().Text().find("CONF_TEST_UNSET"), std::string_view::npos);
}

// Leaves a Unix socket file at `path` (bound, then closed; the file stays).
void BindUnixSocket(const std::string& path) {
  sockaddr_un addr{};
  ASSERT_LT(path.size(), sizeof(addr.sun_path));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
}

// What could block the open or never end, or cannot be opened at all (a socket), is refused at
// once with one text, naming the path; a link to a regular file is read as that file.
TEST(ReadConfFileTest, RefusesWhatIsNotARegularFile) {
  char tmpl[] = "/tmp/conf_test_dir_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  TempFile plain("chainID=c\n");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(BindUnixSocket(dir + "/socket"));
  std::filesystem::create_symlink(dir + "/fifo", dir + "/link-to-fifo");
  std::filesystem::create_symlink(dir + "/socket", dir + "/link-to-socket");
  std::filesystem::create_symlink("/dev/zero", dir + "/link-to-zero");
  std::filesystem::create_symlink(plain.path(), dir + "/link-to-plain");
  for (const char* name : {"fifo", "link-to-fifo", "socket", "link-to-socket", "link-to-zero"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    auto got = ReadConfFile(path);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), ErrConfRead);
    EXPECT_EQ(got.error().Text(), "open " + path + ": not a regular file");
  }
  testing::internal::CaptureStdout();
  auto linked = ReadConfFile(dir + "/link-to-plain");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "chainID=c\n");
  ASSERT_TRUE(linked.ok()) << linked.error().Text();
  EXPECT_EQ(Text(*linked, "chainID"), "c");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace monitor::common
