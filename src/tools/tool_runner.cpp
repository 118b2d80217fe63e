#include "tools/tool_runner.h"

#include "platform/process.h"

std::string argumentText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument.starts_with('-') ? argument : "\"" + argument + "\"";
  }
  return text;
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
    // No line end: the tool's first output line continues the echo.
    console.printText(toolPath + " " + call.argumentText);
  }
  // What the tool writes to standard error goes straight to the terminal: let the report
  // text it belongs to come first.
  console.flush();
  const auto running = platform::startCaptured(call);
  if (!running) return;
  while (const auto line = running->nextLine()) {
    if (state.verbose) console.printLine(*line);
  }
}
