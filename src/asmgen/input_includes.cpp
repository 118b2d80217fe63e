/*
 * Writes the equates that describe a run's inputs to the assembler: the variable, the song sizes
 * and the game's start. Two of the files go through writeIncludeFile and its fatal errors. The
 * song sizes are written by hand, because that file has other line ends and a failure there must
 * not end the run.
 */
#include "asmgen/input_includes.h"

#include <cstdint>
#include <string>

#include "asmgen/include_writer.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "core/memory_map.h"

void writeVariableAsm(BuildState& state) {
  writeIncludeFile(state, ownFiles::variableAsm,
                   {"VARM\t\tequ \t" + std::to_string(state.varAddress),
                    state.basicMode ? "BASICMODE EQU 1" : "BASICMODE EQU 0"},
                   IncludeReport::none);
  // The letter is the distance from memoryMap::variableA: 0 gives a, 1 gives b. An address outside
  // those 26 gives some other character.
  state.console->printLine(std::string("Variable to use \t: ") +
                           static_cast<char>('a' + (state.varAddress - memoryMap::variableA)));
}

void writeMusicSizesAsm(BuildState& state, const std::vector<std::int64_t>& songSizes) {
  std::string equates;
  for (std::size_t n = 0; n < songSizes.size(); ++n) {
    // Songs count from 1 in the names, and the song destinations add up these same MUSLEN equates.
    equates += "MUSLEN" + std::to_string(n + 1) + "\tequ " + std::to_string(songSizes[n]) + "\n";
  }
  // This one file has LF line ends after its CR LF header line: earlier releases wrote it
  // so, and users' own tools may read it.
  auto file = replaceIncludeFile(state, ownFiles::musicSizesAsm);
  std::uint64_t bodyBytes = 0;
  if (file) {
    const std::string header = ";" + state.titleText + "\r\n";
    file->write(header.data(), header.size());
    // Counted from after the header, so that a file with only its header line does not pass as
    // saved.
    const std::uint64_t before = file->bytesWritten();
    if (file->write(equates.data(), equates.size())) bodyBytes = file->bytesWritten() - before;
  }
  if (bodyBytes > 0) {
    state.console->printLine("Generating asm \t\t: OK !! - Saved musicsizes.asm");
  } else {
    // Uncoloured: earlier releases printed it so, and users' scripts may match it.
    errorLine(state, "Error!", ErrorColour::unchanged);
  }
  if (file && !file->close()) errorLine(state, "ERROR!! Could not write asm\\musicsizes.asm");
}

void writeGameStartAsm(BuildState& state, int gameStart,
                       const std::vector<std::string>& moreLines) {
  // GAMESTART is there even when no game start is known, as 0, so the symbol is defined in each
  // case.
  std::vector<std::string> lines = {"GAMESTART\tequ " +
                                    std::to_string(state.basicMode ? 0 : gameStart)};
  lines.insert(lines.end(), moreLines.begin(), moreLines.end());
  writeIncludeFile(state, ownFiles::gameStartAsm, lines);
}
