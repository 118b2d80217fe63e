/*
 * Joins three sources into one list: the songs on disk, the generated test modules, and the
 * example's songs, serialized here and named music01, music02 and so on.
 */
#include "songs_at_hand.h"

#include "example_songs.h"
#include "pt3_module.h"
#include "realworld_songs.h"
#include "test_modules.h"

namespace z80test {

std::vector<NamedSong> songsAtHand() {
  std::vector<NamedSong> songs;
  for (auto& song : loadRealSongs()) songs.push_back({song.name, song.module});
  for (auto& module : pt3gen::testModules()) songs.push_back({module.name, module.bytes});
  int number = 1;
  for (const auto& song : pt3gen::exampleSongs())
    songs.push_back({"music0" + std::to_string(number++), pt3gen::serialize(song)});
  return songs;
}

}  // namespace z80test
