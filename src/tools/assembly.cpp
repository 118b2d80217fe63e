#include "tools/assembly.h"

#include <string>
#include <vector>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "tools/tool_runner.h"

namespace {

// Pasmo would wait for ever on a FIFO among the player's sources and read a device without
// end: every source there must be a regular file before it runs.
void checkPlayerSources(BuildState& state) {
  const std::string folder = state.inAsm("");
  for (const platform::DirectoryEntry& entry : platform::listDirectory(folder, ".asm")) {
    const platform::ReadFailure failure = platform::checkRegularFile(folder + entry.name);
    if (failure == platform::ReadFailure::notRegular) {
      const std::string shownAs = "asm" + std::string(1, platform::pathSeparator()) + entry.name;
      fatalExit(state, readFailureMessage(failure, shownAs, 0));
    }
  }
}

}  // namespace

void assemblePlayer(BuildState& state, AssemblyReport report) {
  const std::string assembler = requireTool(state, "pasmo");
  checkPlayerSources(state);
  const bool quiet = report == AssemblyReport::quiet;
  if (!quiet) state.console->printText("Assembling code\t\t: ");
  const std::string source = state.inAsm("cadenzor.asm");
  const std::string tape = state.inBase(ownFiles::assembledTape);
  const std::string code = state.inBase(ownFiles::code);
  const std::string symbols = state.inBase(ownFiles::symbolTable);

  // Products of an earlier run kept with "/nc" would otherwise hide a failed assembly: the
  // tape stage would wrap the old code without a word.
  for (const char* product : {ownFiles::code, ownFiles::assembledTape, ownFiles::symbolTable}) {
    clearForTool(state, state.inBase(product), pathFromAsm(product));
  }

  // The tape with its own loader is never read: earlier releases assembled it, and users'
  // player sources may rely on being assembled with --tapbas first.
  runTool(state, assembler, {"--err", "--tapbas", source, tape});

  std::vector<std::string> arguments = {"--err"};
  if (state.verbose) arguments.push_back("-v");
  // The symbol table tells which memory the music keeps (the KEEP equates, MUSICSTART).
  arguments.insert(arguments.end(), {source, code, symbols});
  runTool(state, assembler, arguments);

  if (!quiet) state.console->printLine("Done");
}
