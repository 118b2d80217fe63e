#pragma once

#include <memory>
#include <string_view>

namespace platform {

// The console the program was started from. Text is UTF-8 inside the program; a "\n" in
// it is one line end, written as the platform's own line end (LF, or CR LF on Windows).
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual void write(std::string_view utf8) = 0;
  virtual void flush() = 0;
  // A Windows console text attribute (0 to 15 on black). Where output is not a terminal, or
  // the environment holds NO_COLOR (with any value, an empty one too), the call has no
  // visible effect.
  virtual void setAttribute(int attribute) = 0;
  // True when standard output is a terminal (a console), where someone reads it as it comes;
  // false for a pipe, a file or the null device.
  virtual bool isTerminal() const = 0;
};

// Standard output of this process. Never fails: a closed or broken output is written to
// silently.
std::unique_ptr<ConsoleDevice> openStandardOutput();

// Waits the given number of milliseconds.
void sleepMilliseconds(int milliseconds);

// ANSI SGR code for a console attribute (15 -> 97, 7 -> 0 for reset); exposed for tests.
int ansiCodeForAttribute(int attribute);

}  // namespace platform
