// Text in a console window. The programs' messages and file names are UTF-8; a Windows
// console shows them right only when they reach it as UTF-16, whatever its code page.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pixvue {

// Decodes UTF-8 that arrives in pieces into UTF-16. A character split between two pieces
// is held until its last byte comes; every maximal run of bytes that cannot be part of a
// well-formed character (a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF, a character cut short) becomes one U+FFFD, as the Unicode standard
// recommends.
class Utf8ToUtf16 {
 public:
  // Appends the UTF-16 of bytes to out.
  void Decode(std::span<const char> bytes, std::u16string& out);
  // Ends the text: a character left incomplete becomes U+FFFD.
  void Finish(std::u16string& out);

 private:
  void Put(char32_t c, std::u16string& out);
  std::uint32_t code_ = 0;                  // the bits of the character so far
  unsigned need_ = 0;                       // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range the next of them must be in
};

// While it lives, std::cout and std::cerr write to a Windows console as UTF-16, turned
// from UTF-8. Streams that are files or pipes, and every other system, are left as they
// are (standard input too). Make one at the start of main,
// before anything is written.
class ConsoleText {
 public:
  ConsoleText();
  ~ConsoleText();  // writes what is left and puts the streams back
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace pixvue
