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

// How a started program ended.
struct ProgramEnd {
  enum class How {
    exited,   // `code` is its exit code
    killed,   // `code` is the signal that ended it (POSIX)
    unknown,  // its status could not be learnt
  };
  How how = How::unknown;
  int code = 0;
  bool succeeded() const { return how == How::exited && code == 0; }
};

// Output lines longer than this come in pieces of this size.
inline constexpr std::size_t maxLinePiece = 65536;

// A started program whose standard output comes through a pipe.
class RunningProgram {
 public:
  virtual ~RunningProgram() = default;
  // The next output line without its LF and with every CR removed, or the next piece of a
  // line longer than maxLinePiece bytes. Waits (without spinning) for a whole line; a last
  // line without LF is returned once the program has ended. Once the program has ended and
  // what was pending is read, returns nothing, even when a grandchild still holds the pipe
  // open.
  virtual std::optional<std::string> nextLine() = 0;
  // False when what nextLine gave last was a piece that the rest of its line follows.
  virtual bool lineComplete() const = 0;
  // Once nextLine has given nothing: how the program ended.
  virtual ProgramEnd end() = 0;
};

// Starts the program hidden, with standard output captured and standard input and error
// inherited (on POSIX a terminal as standard input is not: the tool runs in a process group
// of its own, which may not read it, and gets an empty input). Null when it cannot be
// started. Until it has ended, the termination handler ends it (and, on POSIX, whatever it
// started) before the process ends.
std::unique_ptr<RunningProgram> startCaptured(const ProgramCall& call);

// Starts the program in the same console and waits until it has ended. False when it could
// not be started at all.
bool runAndWait(const ProgramCall& call);

struct ToolLookup {
  std::string path;      // empty when the tool is nowhere
  std::string lookedIn;  // where it was looked for, for the message that says so
};

// The outside tool `name` ("zx7", "pasmo"). POSIX: baseDir's tools folder first, then beside
// the running program, then the search path; Windows: baseDir's tools folder. `baseDir` ends
// in the path separator.
ToolLookup findTool(const std::string& baseDir, const std::string& name);

// Opens a finished file with the program the desktop associates with it, in `workingDir`,
// and waits for that to finish. Quietly does nothing where there is no desktop to show it.
void openWithAssociatedProgram(const std::string& fullPath, const std::string& workingDir);

}  // namespace platform
