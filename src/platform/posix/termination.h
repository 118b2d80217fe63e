#pragma once

#include <sys/types.h>

// What the termination handler must undo besides the open files: the tool that is running
// (in a process group of its own) and a temporary file not yet in place. Set and cleared
// with signals blocked or in an order that leaves the handler a consistent view.
namespace platform::termination {

void setRunningTool(pid_t pid);  // 0: none
void setTemporaryPath(const char* path);  // nullptr or "": none; copied
// Async-signal-safe: kills the tool's process group and waits for the tool, then removes the
// temporary file.
void endToolAndRemoveTemporary();

}  // namespace platform::termination
