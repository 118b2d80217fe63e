#pragma once

// Output files that are open right now, so that the console control handler can write out
// their buffers and close them when the console window goes away.

namespace platform::win32 {

class RegisteredFile {
 public:
  // Called by the control handler with the registry locked for good: the file writes out
  // what it buffers and closes its handle.
  virtual void flushAndCloseForExit() = 0;

 protected:
  ~RegisteredFile() = default;
};

void registerOpenFile(RegisteredFile* file);
void unregisterOpenFile(RegisteredFile* file);

// Every buffer change and every write of a registered file happens under this lock, so the
// handler never sees a half-updated buffer.
void lockOpenFiles();
void unlockOpenFiles();

// Takes the lock and keeps it (the process is about to end), then flushes and closes every
// registered file.
void flushAndCloseAllForExit();

}  // namespace platform::win32
