#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How to start an outside program. POSIX starts `program` with `arguments` as its
// argument vector (no shell). Windows forms the command line from `program` (quoted unless
// it already starts with a quote) and `argumentText`, exactly as given.
struct ProgramCall {
  std::string program;
  std::vector<std::string> arguments;
  std::string argumentText;
  std::string workingDirectory;  // empty: inherit the current directory
};

// A started program whose standard output comes through a pipe.
class RunningProgram {
 public:
  virtual ~RunningProgram() = default;
  // The next output line without its LF and with every CR removed. Waits (without spinning)
  // for a whole line; a last line without LF is returned once the program has ended. Once
  // the program has ended and what was pending is read, returns nothing, even when a
  // grandchild still holds the pipe open.
  virtual std::optional<std::string> nextLine() = 0;
};

// Starts the program hidden, with standard output captured and standard input and error
// inherited. Null when it cannot be started.
std::unique_ptr<RunningProgram> startCaptured(const ProgramCall& call);

// Starts the program in the same console and waits until it has ended. False when it could
// not be started at all.
bool runAndWait(const ProgramCall& call);

// The outside tool `name` ("zx7", "pasmo"): baseDir's tools folder first, then beside the
// running program, then the search path. `baseDir` ends in the path separator.
std::string findTool(const std::string& baseDir, const std::string& name);

// Opens a finished file with the program the desktop associates with it, in `workingDir`,
// and waits for that to finish. Quietly does nothing where there is no desktop to show it.
void openWithAssociatedProgram(const std::string& fullPath, const std::string& workingDir);

}  // namespace platform
