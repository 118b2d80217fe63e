#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace z80test {

struct NamedSong {
  std::string name;
  std::vector<uint8_t> module;
};

// Every PT3 module the player's figures are taken over: the real songs of the sample
// folder (when it is there), the song generator's test modules and the example's songs.
std::vector<NamedSong> songsAtHand();

}  // namespace z80test
