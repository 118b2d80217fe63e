// Reports the Z80 PT3 player's size and its slowest frame over every module at hand (the
// sample songs, the song generator's test modules and the example's songs), then the size
// of the example's music code block on its finished tape.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "example_music_block.h"
#include "pt3_z80_run.h"
#include "songs_at_hand.h"

int main(int argc, char** argv) {
  try {
    // The optional argument is the number of frames to run per module; at the Spectrum's 50 frames
    // a second the default of 3000 is about a minute of music.
    int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    const auto& binary = z80test::pt3PlayerBinary();
    // The printed range includes its last byte, hence the - 1: a player of 2000 bytes would show
    // as 49152-51151.
    std::printf("player: %zu bytes at 49152-%zu (room up to %u)\n", binary.size(),
                49152 + binary.size() - 1, unsigned{layout::playerLast});
    std::printf("player packed for the tape: %ju bytes\n",
                static_cast<uintmax_t>(std::filesystem::file_size(PT3_PLAYER_PACKED)));
    uint64_t worst = 0;
    uint64_t worstInit = 0;
    std::string worstName;
    auto modules = z80test::songsAtHand();
    for (const auto& module : modules) {
      // Each run starts on a fresh machine, so nothing carries over from the song before. A module
      // that does not fit or a call that runs away throws, which ends the whole report with exit
      // code 1.
      auto run = z80test::runPt3OnZ80(module.module, frames);
      uint64_t slowest = *std::max_element(run.frameTstates.begin(), run.frameTstates.end());
      uint64_t total = 0;
      for (uint64_t t : run.frameTstates) total += t;
      std::printf("%-28s slowest frame %5llu T, average %5llu T, start %6llu T\n",
                  module.name.c_str(), static_cast<unsigned long long>(slowest),
                  static_cast<unsigned long long>(total / run.frameTstates.size()),
                  static_cast<unsigned long long>(run.initTstates));
      // The strict comparison keeps the first module when two share the same slowest frame.
      if (slowest > worst) {
        worst = slowest;
        worstName = module.name;
      }
      // The slowest start is tracked apart from the slowest frame, since the two may come from
      // different modules.
      worstInit = std::max(worstInit, run.initTstates);
    }
    std::printf("slowest frame over %zu modules: %llu T-states (%s), of 69888 in a frame\n",
                modules.size(), static_cast<unsigned long long>(worst), worstName.c_str());
    std::printf("slowest start: %llu T-states\n", static_cast<unsigned long long>(worstInit));
    std::printf("example music code block (its 3 songs): %zu bytes\n",
                z80test::exampleMusicBlockBytes());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pt3_player_measure: %s\n", error.what());
    return 1;
  }
  return 0;
}
