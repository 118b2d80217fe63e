#pragma once

#include <cstddef>

// Output files that are open right now, known to the termination handler so that it can
// write out their buffers and close them with async-signal-safe calls only.
namespace platform::openfiles {

struct Slot {
  volatile int fd;
  const char* volatile buffer;
  volatile std::size_t* pending;
};

void add(int fd, const char* buffer, volatile std::size_t* pending);
void remove(int fd);
// Async-signal-safe: writes what each open file still holds in its buffer and closes it.
void flushAndCloseAll();

}  // namespace platform::openfiles
