#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exhaustive_parse.h"
#include "test_data.h"
#include "zx7/optimal_parse.h"
#include "zx7/zx7.h"

namespace {

using zx7test::Random;

// A random block followed by copies of it at `distance`, each copy with a few changed bytes,
// so that the best match sits exactly at a distance-class or window edge.
std::vector<std::uint8_t> repeatedAt(std::size_t distance, std::size_t size, std::uint64_t seed,
                                     std::uint32_t alphabet) {
  Random random(seed);
  std::vector<std::uint8_t> bytes;
  for (std::size_t n = 0; n < size; ++n) {
    if (n < distance || random.below(40) == 0) {
      bytes.push_back(static_cast<std::uint8_t>(random.below(alphabet)));
    } else {
      bytes.push_back(bytes[n - distance]);
    }
  }
  return bytes;
}

// Short runs of equal bytes and short phrases repeated at random distances.
std::vector<std::uint8_t> runsAndPhrases(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    const std::uint32_t kind = random.below(3);
    const std::size_t length = 1 + random.below(40);
    if (kind == 0 || bytes.empty()) {
      bytes.insert(bytes.end(), length, static_cast<std::uint8_t>(random.below(4)));
    } else if (kind == 1) {
      const std::size_t distance = 1 + random.below(static_cast<std::uint32_t>(bytes.size()));
      for (std::size_t n = 0; n < length; ++n) bytes.push_back(bytes[bytes.size() - distance]);
    } else {
      for (std::size_t n = 0; n < length; ++n) {
        bytes.push_back(static_cast<std::uint8_t>(random.below(256)));
      }
    }
  }
  bytes.resize(size);
  return bytes;
}

void expectOptimal(const std::vector<std::uint8_t>& input) {
  const std::uint64_t expectedBits = zx7test::exhaustiveOptimalBits(input);
  EXPECT_EQ(zx7::parseOptimal(input).bits, expectedBits);
  const std::vector<std::uint8_t> stream = zx7::compress(input);
  EXPECT_EQ(stream.size(), (expectedBits + 7) / 8);
  const zx7::UnpackResult unpacked = zx7::decompress(stream);
  EXPECT_EQ(unpacked.error, zx7::UnpackError::none);
  EXPECT_TRUE(unpacked.bytes == input);
}

TEST(Optimality, SmallRandomInputsOverSmallAlphabets) {
  Random sizes(1);
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    const std::uint32_t alphabet = std::vector<std::uint32_t>{1, 2, 3, 4, 16, 256}[seed % 6];
    const std::size_t size = 1 + sizes.below(seed < 100 ? 8 : 300);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", size " + std::to_string(size));
    expectOptimal(zx7test::randomBytes(size, seed, alphabet));
  }
}

TEST(Optimality, RepeatsAtDistanceClassEdges) {
  for (std::size_t distance : {1, 2, 127, 128, 129, 130, 2175, 2176, 2177}) {
    for (std::uint32_t alphabet : {2u, 256u}) {
      const std::size_t size = std::min<std::size_t>(5000, distance + 600);
      SCOPED_TRACE("distance " + std::to_string(distance) + ", alphabet " +
                   std::to_string(alphabet));
      expectOptimal(repeatedAt(distance, size, distance * 7 + alphabet, alphabet));
    }
  }
}

TEST(Optimality, RunsAndPhrasesUpToFiveKilobytes) {
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    const std::size_t size = std::vector<std::size_t>{500, 1000, 2000, 3000, 4000, 5000}[seed];
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectOptimal(runsAndPhrases(size, seed));
  }
}

TEST(Optimality, MusicLikeData) {
  for (std::uint64_t seed = 0; seed < 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectOptimal(zx7test::musicLike(5000, seed));
  }
}

// Every song of at most 5 KB in `folder`; none when the folder is absent.
std::vector<std::filesystem::path> smallSongs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> songs;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return songs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".pt3" && entry.file_size() <= 5200) {
      songs.push_back(entry.path());
    }
  }
  return songs;
}

TEST(Optimality, SongsWhenPresent) {
  std::vector<std::filesystem::path> songs = smallSongs(CADENZOR_REALWORLD_DIR "/pt3");
  const auto examples = smallSongs(ZX7_SOURCE_DIR "/examples/demo/bin");
  songs.insert(songs.end(), examples.begin(), examples.end());
  if (songs.empty()) GTEST_SKIP() << "no songs to read";
  for (const auto& song : songs) {
    std::ifstream in(song, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(song.string());
    expectOptimal(bytes);
  }
}

// 199,999 bytes follow the first one. No match is longer than 65,536, so at least four
// matches are needed: three of 65,536 (1 + 8 + 31 bits each) leave 3,391 for a fourth
// (1 + 8 + 23 bits, as 3,390 has 12 significant bits). With the first byte and the end
// marker that is 8 + 120 + 32 + 18 = 178 bits, 23 bytes. Any other split into four has a
// fourth match of at least 3,391 bytes, and each extra step costs more than it saves.
TEST(Optimality, RunLongerThanTheLongestMatch) {
  const std::vector<std::uint8_t> input(200000, 0x55);
  EXPECT_EQ(zx7::parseOptimal(input).bits, 178u);
  const std::vector<std::uint8_t> stream = zx7::compress(input);
  EXPECT_EQ(stream.size(), 23u);
  EXPECT_TRUE(zx7::decompress(stream).bytes == input);
}

}  // namespace
