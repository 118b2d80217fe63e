#pragma once

// Deterministic inputs for the zx7 tests and benchmarks, the same on every platform.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zx7test {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint32_t below(std::uint32_t limit) { return static_cast<std::uint32_t>(next() % limit); }

 private:
  std::uint64_t state_;
};

inline std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint64_t seed,
                                             std::uint32_t alphabet = 256) {
  Random random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random.below(alphabet));
  return bytes;
}

inline void appendText(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width) {
  for (std::size_t n = 0; n < width; ++n) {
    out.push_back(static_cast<std::uint8_t>(n < text.size() ? text[n] : ' '));
  }
}

inline void appendWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Bytes shaped like a tracker module: a text header and offset tables, samples whose lines
// change slowly, and three-channel patterns of rows in which notes, rests and effect bytes
// repeat with small variations, the way songs repeat bars. Cut or extended to `size`.
inline std::vector<std::uint8_t> musicLike(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> out;
  appendText(out, "ProTracker 3.5 compilation of ", 30);
  appendText(out, "Synthetic tune", 32);
  appendText(out, " by ", 4);
  appendText(out, "zx7 tests", 32);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(random.below(4)));
  out.push_back(static_cast<std::uint8_t>(3 + random.below(4)));
  for (int n = 0; n < 16 * 2 + 16 * 2 + 6; ++n) appendWord(out, 0x200 + 0x40 * random.below(64));
  for (int n = 0; n < 40; ++n) out.push_back(static_cast<std::uint8_t>(3 * random.below(12)));
  out.push_back(0xFF);

  for (int sample = 0; sample < 16; ++sample) {
    const std::uint32_t lines = 4 + random.below(28);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(lines));
    std::uint32_t volume = 15;
    for (std::uint32_t line = 0; line < lines; ++line) {
      out.push_back(static_cast<std::uint8_t>(0x80 | (sample & 1) << 6));
      out.push_back(static_cast<std::uint8_t>(volume | 0x10));
      appendWord(out, random.below(3));
      if (volume > 0 && random.below(3) == 0) --volume;
    }
  }

  static constexpr std::uint8_t scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
  // A tune keeps a handful of bars in play and now and then brings in a new one.
  constexpr std::size_t barsInPlay = 8;
  std::vector<std::vector<std::uint8_t>> bars;
  while (out.size() < size) {
    if (bars.size() < barsInPlay || random.below(8) == 0) {
      std::vector<std::uint8_t> bar;
      const std::uint32_t root = 0x50 + 12 * random.below(4);
      for (int row = 0; row < 16; ++row) {
        switch (random.below(5)) {
          case 0:
            bar.push_back(0xD0);  // an empty row
            break;
          case 1:
            bar.push_back(static_cast<std::uint8_t>(0xF0 + random.below(16)));  // sample
            [[fallthrough]];
          default:
            bar.push_back(static_cast<std::uint8_t>(root + scale[random.below(8)]));
        }
      }
      if (bars.size() < barsInPlay) {
        bars.push_back(bar);
      } else {
        bars[random.below(barsInPlay)] = bar;
      }
    }
    std::vector<std::uint8_t> bar = bars[random.below(static_cast<std::uint32_t>(bars.size()))];
    if (random.below(4) == 0) bar[random.below(static_cast<std::uint32_t>(bar.size()))] ^= 1;
    out.insert(out.end(), bar.begin(), bar.end());
    if (random.below(8) == 0) out.push_back(0x00);  // end of a channel
  }
  out.resize(size);
  return out;
}

}  // namespace zx7test
