// Every generated module and example song is a well-formed PT3 module.
#include <gtest/gtest.h>

#include <string>

#include "example_songs.h"
#include "pt3_interpreter.h"
#include "pt3_layout.h"
#include "support/read_file.h"
#include "test_modules.h"

namespace {

// A bound of 2000 seconds at 50 frames a second, so that a song that does not loop fails the test
// instead of hanging it.
constexpr int maxFramesToLoop = 100000;

// Reads the low byte first. at() throws beyond the end, so a bad pointer fails the test and reads
// nothing outside the vector.
size_t word(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes.at(at) | (bytes.at(at + 1) << 8);
}

// Checks the header, the tables and the position list, then plays the module to check
// that its channels keep in step.
void expectWellFormed(const std::string& name, const std::vector<uint8_t>& bytes) {
  SCOPED_TRACE(name);
  // Must stop the function here, since the signature and header reads below index the vector
  // without a bounds check.
  ASSERT_GT(bytes.size(), pt3::positionListOffset + 1);
  const std::string signature(bytes.begin(), bytes.begin() + 30);
  EXPECT_TRUE(signature.starts_with("ProTracker 3.") ||
              signature == "Vortex Tracker II 1.0 module: ")
      << signature;
  EXPECT_LE(bytes[pt3::noteTableOffset], 3);
  EXPECT_GE(bytes[pt3::delayOffset], 1);

  size_t positions = 0;
  // A list without its end marker runs into the throwing at() and ends the test.
  while (bytes.at(pt3::positionListOffset + positions) != pt3::positionListEnd) {
    ++positions;
  }
  EXPECT_EQ(bytes[0x65], positions);
  EXPECT_LT(bytes[pt3::loopPositionOffset], positions);
  const size_t patternTable = word(bytes, pt3::patternTableOffset);
  for (size_t p = 0; p < positions; ++p) {
    // Position bytes count words, as in the interpreter, and an entry holds one stream pointer for
    // each of the three channels.
    const size_t entry = patternTable + bytes[pt3::positionListOffset + p] * 2;
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_LT(word(bytes, entry + c * 2), bytes.size());
    }
  }
  for (size_t s = 0; s < 32; ++s) {
    const size_t sample = word(bytes, pt3::sampleTableOffset + s * 2);
    ASSERT_LT(sample + 1, bytes.size());
    // A loop start below the length also rules out a length of 0.
    EXPECT_LT(bytes[sample], bytes[sample + 1]) << "sample " << s << " loop";
    // A sample is a loop byte, a length byte and 4 bytes a step, so 3 steps take 14 bytes.
    // Ornaments below use 1 byte a step.
    EXPECT_LE(sample + 2 + bytes[sample + 1] * 4, bytes.size()) << "sample " << s;
  }
  for (size_t o = 0; o < 16; ++o) {
    const size_t ornament = word(bytes, pt3::ornamentTableOffset + o * 2);
    ASSERT_LT(ornament + 1, bytes.size());
    EXPECT_LT(bytes[ornament], bytes[ornament + 1]) << "ornament " << o << " loop";
    EXPECT_LE(ornament + 2 + bytes[ornament + 1], bytes.size()) << "ornament " << o;
  }
  const size_t ornamentZero = word(bytes, pt3::ornamentTableOffset);
  // Ornament 0 must have loop 0, length 1 and a step of 0, which is how the interpreter treats its
  // empty ornament.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ornamentZero, bytes.begin() + ornamentZero + 3),
            (std::vector<uint8_t>{0, 1, 0}));

  pt3::Interpreter interpreter(bytes);
  for (int frame = 0; frame < maxFramesToLoop && !interpreter.hasLooped(); ++frame) {
    interpreter.playFrame();
  }
  EXPECT_TRUE(interpreter.hasLooped());
  // Playing up to the loop means the end of the last position in the list has been checked for
  // alignment too.
  EXPECT_TRUE(interpreter.statistics().channelsAligned);
}

TEST(GeneratedModules, AreWellFormed) {
  for (const pt3gen::GeneratedModule& module : pt3gen::testModules()) {
    expectWellFormed(module.name, module.bytes);
  }
}

TEST(ExampleSongs, AreWellFormedAndSmall) {
  size_t total = 0;
  int number = 1;
  for (const pt3gen::Module& song : pt3gen::exampleSongs()) {
    const std::vector<uint8_t> bytes = pt3gen::serialize(song);
    expectWellFormed("song " + std::to_string(number++), bytes);
    total += bytes.size();
  }
  // The number starts at 1 and goes up after each song, so 4 means three songs.
  EXPECT_EQ(number, 4);
  EXPECT_LT(total, 6000u);
}

TEST(ExampleSongs, CommittedFilesAreTheGeneratorsOutput) {
  const std::vector<pt3gen::Module> songs = pt3gen::exampleSongs();
  for (size_t i = 0; i < songs.size(); ++i) {
    const std::string path =
        std::string(CADENZOR_DEMO_BIN_DIR) + "/music0" + std::to_string(i + 1) + ".pt3";
    const auto committed = readFileIfPresent(path);
    ASSERT_TRUE(committed) << path;
    EXPECT_EQ(*committed, pt3gen::serialize(songs[i]))
        << path << " is stale: rebuild the example_songs target";
  }
}

}  // namespace
