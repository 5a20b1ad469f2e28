// UTF-8 in pieces to UTF-16, for the console streams.
#include "platform/console.h"

namespace pixvue {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

void Utf8ToUtf16::Put(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void Utf8ToUtf16::Decode(std::span<const char> bytes, std::u16string& out) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (need_ > 0) {
      if (b >= low_ && b <= high_) {
        code_ = (code_ << 6) | (b & 0x3Fu);
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) Put(code_, out);
        continue;
      }
      // The character ends before it is whole: what came of it is one replacement, and
      // this byte starts afresh.
      Put(kReplacement, out);
      need_ = 0;
      low_ = 0x80;
      high_ = 0xBF;
    }
    if (b < 0x80) {
      out.push_back(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
      code_ = b & 0x1Fu;
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_ = b & 0x0Fu;
      need_ = 2;
      if (b == 0xE0) low_ = 0xA0;   // no overlong forms
      if (b == 0xED) high_ = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_ = b & 0x07u;
      need_ = 3;
      if (b == 0xF0) low_ = 0x90;   // no overlong forms
      if (b == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
    } else {
      Put(kReplacement, out);  // a continuation byte alone, C0, C1, F5-FF
    }
  }
}

void Utf8ToUtf16::Finish(std::u16string& out) {
  if (need_ > 0) Put(kReplacement, out);
  need_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
}

}  // namespace pixvue
