#include "tools/assembly.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tools/tool_runner.h"

void assemblePlayer(BuildState& state) {
  state.console->printText("Assembling code\t\t: ");
  const std::string assembler = platform::findTool(state.baseDir, "pasmo");
  const std::string source = state.inAsm("cadenzor.asm");
  const std::string tape = state.inBase("cadenzorbas.tap");
  const std::string code = state.inBase("cadenzor.bin");

  // Products of an earlier run kept with "/nc" would otherwise hide a failed assembly: the
  // tape stage would wrap the old code without a word.
  platform::removeFile(code);
  platform::removeFile(tape);

  // The tape with its own loader is never read: earlier releases assembled it, and users'
  // player sources may rely on being assembled with --tapbas first.
  runTool(state, assembler, {"--err", "--tapbas", source, tape});

  std::vector<std::string> arguments = {"--err"};
  if (state.verbose) arguments.push_back("-v");
  arguments.insert(arguments.end(), {source, code});
  runTool(state, assembler, arguments);

  state.console->printLine("Done");
}
