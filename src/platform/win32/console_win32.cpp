/*
 * Sends UTF-8 text to standard output as UTF-16, gathering it first so that many small writes
 * become few system calls. Text waits in one buffer until it reaches the threshold, the colour
 * changes, a flush is asked for or the device is destroyed. A flush converts the whole characters
 * in the buffer and hands them on. The console call is tried first; an output that refuses it gets
 * plain file writes from then on.
 */
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

constexpr std::size_t flushThreshold = 4096;

// Length of the longest prefix of `text` that ends on a whole UTF-8 sequence, so that a
// character split between two writes is converted only once it is complete.
std::size_t completePrefixLength(const std::string& text) {
  std::size_t start = text.size();
  std::size_t back = 0;
  while (start > 0 && back < 4) {
    --start;
    ++back;
    const unsigned char byte = static_cast<unsigned char>(text[start]);
    // A byte of the form 10xxxxxx only continues a character, so the search goes back to the lead
    // byte. With E2 82 at the end, back is 2 but needed is 3, so the prefix stops before E2.
    if ((byte & 0xC0) != 0x80) {
      std::size_t needed = 1;
      if ((byte & 0xE0) == 0xC0) needed = 2;
      else if ((byte & 0xF0) == 0xE0) needed = 3;
      else if ((byte & 0xF8) == 0xF0) needed = 4;
      return back >= needed ? text.size() : start;
    }
  }
  // Reached for empty text, or after four continuation bytes in a row, which no valid character
  // has; nothing is held back then.
  return text.size();
}

class Win32Console final : public ConsoleDevice {
 public:
  Win32Console()
      : output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        console_(isConsole(output_)),
        colours_(console_ && !noColourAsked()) {}
  ~Win32Console() override { flush(); }

  void write(std::string_view utf8) override {
    pending_.append(utf8);
    if (pending_.size() >= flushThreshold) flush();
  }

  void flush() override {
    const std::size_t ready = completePrefixLength(pending_);
    if (ready == 0) return;
    std::wstring text;
    for (wchar_t c : win32::widen(std::string_view(pending_).substr(0, ready))) {
      if (c == L'\n') text += L'\r';
      text += c;
    }
    pending_.erase(0, ready);
    emit(text);
  }

  void setAttribute(int attribute) override {
    if (!colours_) return;
    // Text written earlier must still appear in the old colour.
    flush();
    ::SetConsoleTextAttribute(output_, static_cast<WORD>(attribute));
  }

  bool isTerminal() const override { return console_; }

 private:
  void emit(const std::wstring& text) {
    if (output_ == nullptr || output_ == INVALID_HANDLE_VALUE) return;
    const wchar_t* data = text.data();
    std::size_t left = text.size();
    if (!notConsole_) {
      while (left > 0) {
        DWORD written = 0;
        if (!::WriteConsoleW(output_, data, static_cast<DWORD>(left), &written, nullptr)) break;
        data += written;
        left -= written;
      }
      if (left == 0) return;
      // Set only when not one character went out. After a partial write the rest goes out below as
      // bytes, but the next call tries the console again.
      if (left == text.size()) notConsole_ = true;
    }
    // Redirected output: the same characters as UTF-16LE bytes, with no byte-order mark.
    const char* bytes = reinterpret_cast<const char*>(data);
    std::size_t byteCount = left * sizeof(wchar_t);
    while (byteCount > 0) {
      DWORD written = 0;
      if (!::WriteFile(output_, bytes, static_cast<DWORD>(byteCount), &written, nullptr) ||
          written == 0) {
        return;  // a closed or broken output is not worth ending the build for
      }
      bytes += written;
      byteCount -= written;
    }
  }

  static bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
  }

  // NO_COLOR with any value, an empty one too.
  static bool noColourAsked() {
    ::SetLastError(ERROR_SUCCESS);
    // The value itself is not needed: a non-empty one returns the size it would take, an empty one
    // returns 0 with the error still clear.
    wchar_t value[1];
    const DWORD length = ::GetEnvironmentVariableW(L"NO_COLOR", value, 1);
    return length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }

  HANDLE output_;
  bool console_;
  bool colours_;
  std::string pending_;
  bool notConsole_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> openStandardOutput() { return std::make_unique<Win32Console>(); }

void sleepMilliseconds(int milliseconds) {
  // A negative number would become a huge unsigned wait.
  if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace platform
