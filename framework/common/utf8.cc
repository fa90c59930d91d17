/*
 * Decodes, checks, encodes and repairs UTF-8: DecodeUtf8 reads one character and gives width 1 for
 * any bad sequence, and ValidUtf8 and ToValidUtf8 walk strings with it, the latter writing U+FFFD
 * through AppendUtf8 for each rejected byte.
 */
#include "framework/common/utf8.h"

#include <string>

namespace common {

size_t DecodeUtf8(std::string_view s, size_t pos, char32_t* rune) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const size_t left = s.size() - pos;
  const unsigned char b0 = at(pos);
  *rune = kReplacementChar;
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  }
  size_t width;
  char32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 are excluded because every two-byte form they lead is overlong; they, lone
  // continuation bytes and 0xF5 and above all reach the final else.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 1;
  }
  // A sequence cut short by the end of s counts as one invalid byte; the next call resumes at its
  // second byte.
  if (left < width) return 1;
  const unsigned char b1 = at(pos + 1);
  // The narrowed range rejects overlong and out-of-range forms at the second byte, e.g. E0 80 AF
  // fails because 0x80 is below 0xA0.
  if (b1 < lo || b1 > hi) return 1;
  value = (value << 6) | (b1 & 0x3F);
  for (size_t i = 2; i < width; ++i) {
    const unsigned char b = at(pos + i);
    if (b < 0x80 || b > 0xBF) return 1;
    value = (value << 6) | (b & 0x3F);
  }
  *rune = value;
  return width;
}

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t r;
    size_t w = DecodeUtf8(s, i, &r);
    // ASCII is skipped above, so width 1 here can only come from a rejected byte.
    if (w == 1) return false;  // multi-byte lead decoded as one byte: invalid
    i += w;
  }
  return true;
}

void AppendUtf8(std::string* out, char32_t r) {
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    // For U+FFFD this gives 0xE0|0xF = EF, 0x80|0x3F = BF and 0x80|0x3D = BD.
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string ToValidUtf8(std::string_view s, size_t spare_bytes) {
  // Measured first: a large text grown as it is written leaves its shorter copies to the heap.
  const auto replaced = [&s](size_t i, size_t width) {
    // Width 1 on a byte of 0x80 or more marks a rejected byte; width-1 ASCII is copied as it is.
    return width == 1 && static_cast<unsigned char>(s[i]) >= 0x80;
  };
  constexpr size_t kReplacementBytes = 3;  // U+FFFD in UTF-8
  size_t size = 0;
  char32_t r;
  for (size_t i = 0, w = 0; i < s.size(); i += w) {
    w = DecodeUtf8(s, i, &r);
    size += replaced(i, w) ? kReplacementBytes : w;
  }
  std::string out;
  out.reserve(size + spare_bytes);
  for (size_t i = 0, w = 0; i < s.size(); i += w) {
    w = DecodeUtf8(s, i, &r);
    if (replaced(i, w)) {
      AppendUtf8(&out, kReplacementChar);
    } else {
      out.append(s.substr(i, w));
    }
  }
  return out;
}

}  // namespace common
