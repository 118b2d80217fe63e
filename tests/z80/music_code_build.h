#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace z80test {

struct MusicCodeBuild {
  bool assembled = false;
  std::string pasmoOutput;
  std::vector<uint8_t> code;           // loaded at 25500
  std::map<std::string, int> symbols;  // pasmo's symbol table as cadenzor reads it: capitals
};

// Assembles the example's cadenzor.asm as cadenzor does, in `folder` (made afresh): a copy
// of examples/demo/asm, the include files cadenzor's own generators write for these songs,
// and the songs packed with zx7 in bin/, with a gamesettings.asm of its own that puts the
// game at gameEntry and its song byte (VARM) at 32041. Throws std::runtime_error when pasmo cannot
// be run or a file cannot be made.
MusicCodeBuild assembleMusicCode(const std::filesystem::path& folder,
                                 const std::vector<std::vector<uint8_t>>& songs, bool basicMode,
                                 int gameEntry = 32768);

// The example's own songs, examples/demo/bin/music01.pt3 on.
std::vector<std::vector<uint8_t>> exampleSongFiles();

}  // namespace z80test
