#pragma once

#include <windows.h>

#include <string>

// What the console control handler must undo besides the open files: the tool that is
// running and a temporary file not yet in place.
namespace platform::win32 {

// The job every captured tool runs in: closing it (however this process ends) ends the
// tool and whatever it started. Null where jobs cannot be had.
HANDLE toolJob();

void setRunningTool(HANDLE process);  // nullptr: none
void setTemporaryPath(const std::wstring& path);  // empty: none

// Called by the control handler: ends the tool, then removes the temporary file.
void endToolAndRemoveTemporary();

}  // namespace platform::win32
