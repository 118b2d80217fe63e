#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_command.h"

namespace spectrum {

struct PipelineRun {
  std::filesystem::path folder;
  CommandResult game;  // pasmo --tapbas building game.tap
  CommandResult cadenzor;
  std::filesystem::path finishedTape;  // empty unless exactly one out_*.tap was written
  std::string problem;                 // why the run is no good, empty when it is
};

// Makes a fresh working folder `name` as a user would: the example's asm/ and game/
// sources and screen.scr, the songs as bin/music01.pt3 and on, tools/pasmo and
// tools/zx7 from this build; builds game.tap with pasmo --tapbas and runs cadenzor
// (with /b when basicMode, and `options`) in it. A `game` source, when given, replaces
// game/game.asm. `roms`: the 48K and 128K ROMs in tools/ too.
PipelineRun runExamplePipeline(const std::string& name,
                               const std::vector<std::vector<uint8_t>>& songs, bool basicMode,
                               const std::filesystem::path& game = {},
                               const std::vector<std::string>& options = {}, bool roms = false);

// The finished tapes (out_*.tap) in a working folder.
std::vector<std::filesystem::path> finishedTapes(const std::filesystem::path& folder);

// The value of "NAME equ VALUE" in an assembler file (decimal, or hexadecimal ending in
// h); throws std::runtime_error when the file or the name is missing.
uint16_t readEquate(const std::filesystem::path& file, const std::string& name);

// The ranges of a cadenzor report's "Music keeps" line (a game image's), first and last.
std::vector<std::pair<int, int>> keptRanges(const std::string& report);

}  // namespace spectrum
