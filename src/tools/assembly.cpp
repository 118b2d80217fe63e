#include "tools/assembly.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "tape/game_memory.h"
#include "tools/tool_runner.h"
#include "zx7/zx7.h"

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

// The player on its own, assembled for `playerOrg` and packed beside its source.
void packPlayer(BuildState& state, const std::string& assembler, int playerOrg) {
  const std::string source = state.inAsm(ownFiles::playerSource);
  if (!platform::pathExists(source)) return;
  const std::string code = state.inBase(ownFiles::playerCode);
  clearForTool(state, code, pathFromAsm(ownFiles::playerCode));
  runTool(state, assembler,
          {"--err", "--equ", "PLAYERORG=" + std::to_string(playerOrg), source, code});
  const auto bytes = platform::readWholeFile(code);
  if (!bytes || bytes->empty())
    fatalExit(state, "ERROR!! Could not read " + pathFromAsm(ownFiles::playerCode) +
                         ", maybe it didnt compile?");
  const std::vector<std::uint8_t> packed = zx7::compress(*bytes);
  const std::string target = state.inAsm(ownFiles::packedPlayer);
  const std::string shownAs = "asm" + std::string(1, platform::pathSeparator()) + ownFiles::packedPlayer;
  removeOwnFile(state, target, shownAs);
  auto file = createOwnFile(state, target, shownAs);
  if (!file) fatalExit(state, "ERROR!! Could not save " + shownAs);
  const bool written = file->write(packed.data(), packed.size());
  if (!file->close() || !written) fatalExit(state, "ERROR!! Could not write " + shownAs);
}

// Code the player sources assemble for the music's bank (BANKCODESTART up to BANKCODEEND)
// lies in pasmo's output at its own address, far above the rest: it moves to BANKCODEIMAGE,
// where the rest ends and the start-up copies it from, so that the block carries no gap. So
// does an image loader assembled for the run it runs from (LASTLOADSTART, or LOADERCARRY, to
// LASTLOADEND), to LOADERIMAGE, and a stub assembled for MUSICCODE that travels in the block
// at MUSICLOADAT, to stubpark. Pasmo's output starts at the lowest address assembled.
void moveBankCode(BuildState& state, const std::string& code) {
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  const auto symbol = [&](const char* name) {
    const auto found = symbols.find(name);
    return found == symbols.end() ? -1 : found->second;
  };
  const int origin = symbol("MUSICCODE"), start = symbol("BANKCODESTART"),
            end = symbol("BANKCODEEND"), image = symbol("BANKCODEIMAGE");
  if (origin < 0 || end < 0 || image < origin || start < image || end < start) return;
  // The block carries the range from LOADERCARRY on, where the sources say so.
  const int loaderStart = symbol("LASTLOADSTART"), loaderImage = symbol("LOADERIMAGE"),
            loaderFirst = symbol("LOADERCARRY") >= 0 ? symbol("LOADERCARRY") : loaderStart,
            loaderLast = symbol("LASTLOADEND");
  const bool loaderMoves = loaderImage >= origin && loaderFirst >= 0 && loaderLast >= loaderFirst;
  const int loaderBytes = loaderMoves ? loaderLast + 1 - loaderFirst : 0;
  const int base = loaderMoves ? std::min(origin, loaderStart) : origin;
  const std::string shownAs = pathFromAsm(ownFiles::code);
  const auto bytes = platform::readWholeFile(code);
  if (!bytes || static_cast<int>(bytes->size()) < end - base)
    fatalExit(state, "ERROR!! " + shownAs + " does not reach BANKCODEEND, the end of the bank's code");
  const auto from = [&](int first, int last) {  // the bytes assembled for first up to last
    return std::vector<std::uint8_t>(bytes->begin() + (first - base), bytes->begin() + (last - base));
  };
  std::vector<std::uint8_t> moved;
  const auto append = [&moved](const std::vector<std::uint8_t>& part) {
    moved.insert(moved.end(), part.begin(), part.end());
  };
  const int loadAt = symbol("MUSICLOADAT"), park = symbol("STUBPARK"),
            residentEnd = symbol("RESIDENTEND");
  if (loadAt > origin && park >= loadAt && residentEnd > origin && image >= park + residentEnd - origin) {
    // A stub assembled for a gap the loader keeps while the tape loads: the block starts at
    // MUSICLOADAT and carries the stub parked at stubpark.
    append(from(loadAt, park));
    append(from(origin, residentEnd));
    append(from(park + (residentEnd - origin), image));
  } else if (loaderMoves) {
    append(from(origin, loaderImage));
    append(from(loaderFirst, loaderLast + 1));
    append(from(loaderImage + loaderBytes, image));
  } else {
    append(from(origin, image));
  }
  append(from(start, end));
  removeOwnFile(state, code, shownAs);
  auto file = createOwnFile(state, code, shownAs);
  if (!file) fatalExit(state, "ERROR!! Could not save " + shownAs);
  const bool written = file->write(moved.data(), moved.size());
  if (!file->close() || !written) fatalExit(state, "ERROR!! Could not write " + shownAs);
}

}  // namespace

void assemblePlayer(BuildState& state, AssemblyReport report, int playerOrg) {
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

  packPlayer(state, assembler, playerOrg);

  // The tape with its own loader is never read: earlier releases assembled it, and users'
  // player sources may rely on being assembled with --tapbas first.
  runTool(state, assembler, {"--err", "--tapbas", source, tape});

  std::vector<std::string> arguments = {"--err"};
  if (state.verbose) arguments.push_back("-v");
  // The symbol table tells which memory the music keeps (the KEEP equates, MUSICSTART).
  arguments.insert(arguments.end(), {source, code, symbols});
  runTool(state, assembler, arguments);
  moveBankCode(state, code);

  if (!quiet) state.console->printLine("Done");
}
