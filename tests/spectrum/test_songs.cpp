#include "test_songs.h"

#include <string>

#include "example_songs.h"
#include "pt3_module.h"

namespace spectrum {

std::vector<std::vector<uint8_t>> generatedSongs(int count) {
  const std::vector<pt3gen::Module> originals = pt3gen::exampleSongs();
  std::vector<std::vector<uint8_t>> songs;
  for (int i = 0; i < count; ++i) {
    pt3gen::Module song = originals[i % originals.size()];
    if (i >= static_cast<int>(originals.size())) {
      song.title = "Variation " + std::to_string(i + 1);
      song.delay = static_cast<uint8_t>(3 + i % 4);
    }
    songs.push_back(pt3gen::serialize(song));
  }
  return songs;
}

}  // namespace spectrum
