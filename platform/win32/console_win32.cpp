// The standard output streams on a Windows console: UTF-8 in the program, UTF-16 to the
// console (WriteConsoleW), so that names outside the console's code page show.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>

#include "platform/console.h"

namespace pixvue {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

class ConsoleOutput final : public std::streambuf {
 public:
  explicit ConsoleOutput(HANDLE handle) : handle_(handle) { Reset(); }
  ~ConsoleOutput() override {
    Flush();
    wide_.clear();
    decoder_.Finish(wide_);
    WriteWide();
  }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (Flush() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush(); }

 private:
  void Reset() { setp(buffer_, buffer_ + sizeof buffer_); }

  // Hands what is buffered to the console; a character cut at the end of the buffer waits
  // in the decoder for its last bytes.
  int Flush() {
    wide_.clear();
    decoder_.Decode({pbase(), static_cast<std::size_t>(pptr() - pbase())}, wide_);
    Reset();
    return WriteWide() ? 0 : -1;
  }

  bool WriteWide() {
    const auto* at = reinterpret_cast<const wchar_t*>(wide_.data());
    std::size_t left = wide_.size();
    while (left > 0) {
      DWORD wrote = 0;
      const auto part = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
      if (!::WriteConsoleW(handle_, at, part, &wrote, nullptr) || wrote == 0) return false;
      at += wrote;
      left -= wrote;
    }
    return true;
  }

  HANDLE handle_;
  char buffer_[1024];
  Utf8ToUtf16 decoder_;
  std::u16string wide_;
};

}  // namespace

struct ConsoleText::Native {
  std::optional<ConsoleOutput> out, err;
  std::streambuf* old_out = nullptr;
  std::streambuf* old_err = nullptr;
};

ConsoleText::ConsoleText() : native_(new Native) {
  Native& n = *native_;
  if (const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE); IsConsole(h)) {
    n.out.emplace(h);
    n.old_out = std::cout.rdbuf(&*n.out);
  }
  if (const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE); IsConsole(h)) {
    n.err.emplace(h);
    n.old_err = std::cerr.rdbuf(&*n.err);
  }
}

ConsoleText::~ConsoleText() {
  Native& n = *native_;
  if (n.out) {
    std::cout.flush();
    std::cout.rdbuf(n.old_out);
  }
  if (n.err) {
    std::cerr.flush();
    std::cerr.rdbuf(n.old_err);
  }
}

}  // namespace pixvue
