// UTF-8 in pieces to UTF-16, as the console streams turn it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace pixvue {
namespace {

std::u16string Decode(const std::vector<std::string>& pieces) {
  Utf8ToUtf16 decoder;
  std::u16string out;
  for (const std::string& piece : pieces)
    decoder.Decode({piece.data(), piece.size()}, out);
  decoder.Finish(out);
  return out;
}

// Well-formed text, whole and cut at every byte: the same characters either way.
TEST(ConsoleText, WellFormedUtf8WholeOrCutAnywhere) {
  const std::string text =
      "a/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB \xE6\x97\xA5\xE6\x9C\xAC "
      "\xF0\x9F\x98\x80.png\r\n";  // "a/файл 日本 😀.png"
  const std::u16string expected = u"a/файл 日本 \U0001F600.png\r\n";
  EXPECT_EQ(Decode({text}), expected);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(Decode({text.substr(0, cut), text.substr(cut)}), expected) << "cut at " << cut;
  }
  // One byte a piece.
  std::vector<std::string> bytes;
  for (const char c : text)
    bytes.emplace_back(1, c);
  EXPECT_EQ(Decode(bytes), expected);
}

// Ill-formed bytes: each maximal part of a broken character is one U+FFFD, and the byte
// that breaks it starts afresh.
TEST(ConsoleText, IllFormedUtf8BecomesReplacements) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"\x80", u"\uFFFD"},  // a continuation byte alone
      {"a\xBF"
       "b",
       u"a\uFFFDb"},                                      //
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong: C0 and C1 never start one
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},                      // F5 never starts one
      {"\xE6\x97"
       "x",
       u"\uFFFDx"},                                       // cut short by an ASCII byte
      {"\xE6\x97\xF0\x9F\x98\x80", u"\uFFFD\U0001F600"},  // cut short by a new character
      {"\xF0\x9F\x98", u"\uFFFD"},                        // cut short by the end of the text
      {"\xEF\xBF\xBF", u"\uFFFF"},                        // the last three-byte value is fine
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                // and the last value of all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode({c.bytes}), c.text) << testing::PrintToString(c.bytes);
    // The same when every byte comes alone.
    std::vector<std::string> bytes;
    for (const char b : c.bytes)
      bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace pixvue
