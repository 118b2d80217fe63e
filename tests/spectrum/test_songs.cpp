/*
 * Builds PT3 modules through pt3gen and serializes each to bytes, either from the example's songs
 * or from a one-pattern minimum.
 */
#include "test_songs.h"

#include <string>

#include "example_songs.h"
#include "module_kit.h"
#include "pt3_module.h"

namespace spectrum {

std::vector<std::vector<uint8_t>> generatedSongs(int count) {
  const std::vector<pt3gen::Module> originals = pt3gen::exampleSongs();
  std::vector<std::vector<uint8_t>> songs;
  for (int i = 0; i < count; ++i) {
    // Past the last original the list starts over: with 5 originals, index 5 is the first song
    // again, titled "Variation 6".
    pt3gen::Module song = originals[i % originals.size()];
    if (i >= static_cast<int>(originals.size())) {
      song.title = "Variation " + std::to_string(i + 1);
      // The delay cycles through 3 to 6: index 6 gives 5.
      song.delay = static_cast<uint8_t>(3 + i % 4);
    }
    songs.push_back(pt3gen::serialize(song));
  }
  return songs;
}

std::vector<std::vector<uint8_t>> smallSongs(int count) {
  std::vector<std::vector<uint8_t>> songs;
  for (int i = 0; i < count; ++i) {
    pt3gen::Module song = pt3gen::baseModule("Small " + std::to_string(i + 1), '5', 0, 3);
    song.samples[1] = pt3gen::sampleOf(0, {{.amplitude = 15}});
    pt3gen::ChannelRows a(4), b(4), c(4);
    // The note rises with the index, so the songs differ in their music as well as in their
    // titles.
    a[0] = pt3gen::Row().sample(1).volume(15).note(24 + i);
    song.patterns = {pt3gen::patternOf(a, b, c)};
    song.positions = {0};
    songs.push_back(pt3gen::serialize(song));
  }
  return songs;
}

}  // namespace spectrum
