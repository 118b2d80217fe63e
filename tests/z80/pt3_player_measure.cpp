// Reports the Z80 PT3 player's size and its slowest frame over the sample songs.
#include "pt3_z80_run.h"
#include "realworld_songs.h"

#include <algorithm>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
        const auto& binary = z80test::pt3PlayerBinary();
        std::printf("player size: %zu bytes (49152-%zu; room up to %u)\n", binary.size(),
                    49152 + binary.size() - 1, unsigned{z80test::kPlayerLast});
        uint64_t worst = 0;
        std::string worstSong;
        for (const auto& song : z80test::loadRealSongs()) {
            auto run = z80test::runPt3OnZ80(song.module, frames);
            uint64_t slowest = *std::max_element(run.frameTstates.begin(), run.frameTstates.end());
            std::printf("%-28s init %6llu T, slowest frame %5llu T\n", song.name.c_str(),
                        static_cast<unsigned long long>(run.initTstates),
                        static_cast<unsigned long long>(slowest));
            if (slowest > worst) {
                worst = slowest;
                worstSong = song.name;
            }
        }
        std::printf("slowest frame over all songs: %llu T-states (%s)\n",
                    static_cast<unsigned long long>(worst), worstSong.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pt3_player_measure: %s\n", error.what());
        return 1;
    }
    return 0;
}
