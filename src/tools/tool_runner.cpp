#include "tools/tool_runner.h"

#include "core/run_end.h"
#include "platform/process.h"

namespace {

// What a failed tool printed is shown up to this many lines; a tool gone wild must not fill
// the memory or the console.
constexpr std::size_t keptLines = 1000;

// "pasmo" for ".../tools/pasmo" and "...\tools\pasmo.exe".
std::string toolName(const std::string& toolPath) {
  const std::size_t slash = toolPath.find_last_of("/\\");
  std::string name = slash == std::string::npos ? toolPath : toolPath.substr(slash + 1);
  if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

std::string statusText(const platform::ProgramEnd& end) {
  switch (end.how) {
    case platform::ProgramEnd::How::exited:
      return "failed with exit code " + std::to_string(end.code);
    case platform::ProgramEnd::How::killed:
      return "was killed by signal " + std::to_string(end.code);
    case platform::ProgramEnd::How::unknown:
      break;
  }
  return "ended with an unknown status";
}

}  // namespace

std::string argumentText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument.starts_with('-') ? argument : "\"" + argument + "\"";
  }
  return text;
}

std::string requireTool(BuildState& state, const std::string& name) {
  const platform::ToolLookup lookup = platform::findTool(state.baseDir, name);
  if (lookup.path.empty()) {
    fatalExit(state, "ERROR!! Could not find " + name + ": looked in " + lookup.lookedIn);
  }
  return lookup.path;
}

void runTool(BuildState& state, const std::string& toolPath,
             const std::vector<std::string>& arguments) {
  platform::ProgramCall call;
  call.program = toolPath;
  call.arguments = arguments;
  call.argumentText = argumentText(arguments);

  Console& console = *state.console;
  if (state.verbose) {
    console.printLine("");
    console.printLine(toolPath + " " + call.argumentText);
  }
  // What the tool writes to standard error goes straight to the terminal: let the report
  // text it belongs to come first.
  console.flush();
  const auto running = platform::startCaptured(call);
  if (!running) {
    fatalExit(state, "ERROR!! Could not start " + toolName(toolPath) + ": " + toolPath);
  }

  std::vector<std::string> kept;
  std::size_t dropped = 0;
  while (const auto piece = running->nextLine()) {
    const bool complete = running->lineComplete();
    if (state.verbose) {
      if (complete) {
        console.printLine(*piece);
      } else {
        console.printText(*piece);
      }
    } else if (kept.size() < keptLines) {
      kept.push_back(*piece);
    } else {
      ++dropped;
    }
  }
  const platform::ProgramEnd end = running->end();
  if (end.succeeded()) return;

  // Its own lines say what went wrong (pasmo prints its errors on standard output).
  console.endLine();
  for (const std::string& line : kept) console.printLine(line);
  if (dropped > 0) console.printLine("(" + std::to_string(dropped) + " more lines not shown)");
  fatalExit(state, "ERROR!! " + toolName(toolPath) + " " + statusText(end));
}
