// Hex and gzip helpers for the record tests.
#ifndef FRAMEWORK_TYPES_RECORDS_RECORDS_TEST_UTIL_H_
#define FRAMEWORK_TYPES_RECORDS_RECORDS_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/types/records/registry.h"

namespace types::testing {

// Registers every schema file once per test process and gives the file names the start-up hook
// was called with, in order.
inline const std::vector<std::string>& RegisterOnce() {
  static const std::vector<std::string>* calls = [] {
    auto* v = new std::vector<std::string>();
    RegisterRecords([v](std::string_view file) { v->emplace_back(file); });
    return v;
  }();
  return *calls;
}

// "0a 01 61" -> the three bytes; spaces ignored.
inline std::string Unhex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Inflates a gzip stream whole; the stream must open and end cleanly.
inline std::string Gunzip(std::string_view gz) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
  std::string out;
  char buf[16384];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

}  // namespace types::testing

#endif  // FRAMEWORK_TYPES_RECORDS_RECORDS_TEST_UTIL_H_
