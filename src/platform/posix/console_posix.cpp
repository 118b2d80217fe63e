/*
 * Collects console text and colour codes in one buffer, which goes to standard output when write
 * finds 4096 bytes or more in it, on flush, or on destruction. Colour changes pass through the
 * same buffer as the text, so they keep their place in it. A separate helper pauses the calling
 * thread.
 */
#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"

namespace platform {

namespace {

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken output is not worth ending the build for
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

class PosixConsole final : public ConsoleDevice {
 public:
  PosixConsole()
      : terminal_(::isatty(STDOUT_FILENO) == 1),
        colours_(terminal_ && ::getenv("NO_COLOR") == nullptr) {}
  ~PosixConsole() override { flush(); }

  void write(std::string_view utf8) override {
    pending_.append(utf8);
    if (pending_.size() >= 4096) flush();
  }
  void flush() override {
    writeAll(STDOUT_FILENO, pending_.data(), pending_.size());
    pending_.clear();
  }
  void setAttribute(int attribute) override {
    if (!colours_) return;
    pending_ += "\x1b[" + std::to_string(ansiCodeForAttribute(attribute)) + "m";
  }

  bool isTerminal() const override { return terminal_; }

 private:
  bool terminal_;
  bool colours_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> openStandardOutput() { return std::make_unique<PosixConsole>(); }

void sleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 gives 1 s and 500 * 1000000 ns; the nanosecond part must stay below one second.
  timespec wanted{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep stores the time left in wanted, so the repeat sleeps
  // only the rest.
  while (::nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
