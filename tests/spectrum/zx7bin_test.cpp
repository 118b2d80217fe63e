// zx7bin, the example's Z80 unpacker, on a bare Z80: everything our zx7 compressor
// writes must come back byte for byte, up to the format's longest match and farthest
// distance.
#include <gtest/gtest.h>

#include <string>

#include "stream_machine.h"
#include "support/random_bytes.h"
#include "support/read_file.h"
#include "support/spectrum_addresses.h"
#include "tape/basic_loader.h"
#include "z80_machine.h"
#include "zx7/zx7.h"
#include "zx7_stream_facts.h"

namespace spectrum {
namespace {

constexpr uint16_t codeAddress = 32768;
constexpr uint16_t streamAddress = 33024;

std::vector<uint8_t> zx7binCode() { return readFileBytes(ZX7BIN_BIN); }

std::vector<uint8_t> repeated(const std::vector<uint8_t>& block, size_t count) {
  std::vector<uint8_t> bytes;
  while (bytes.size() < count) bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.resize(count);
  return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// Text, runs and repeats at every distance class and length bucket, as songs have.
std::vector<uint8_t> structuredBytes() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "C-4 D#4 G-4 ... sample " + std::to_string(i % 7) + " | ";
  return concat({std::vector<uint8_t>(text.begin(), text.end()), std::vector<uint8_t>(300, 0),
                 repeated(randomBytes(3, 1), 50), repeated(randomBytes(128, 2), 384),
                 repeated(randomBytes(129, 3), 387), repeated(randomBytes(1000, 4), 2600),
                 std::vector<uint8_t>(257, 0xFF), randomBytes(500, 5)});
}

struct FlatCase {
  const char* name;
  std::vector<uint8_t> input;
  uint16_t destination;
  size_t longestAtLeast;
  size_t farthestAtLeast;
};

TEST(Zx7bin, UnpacksInPlaceOnTheSpectrumsMemory) {
  const std::vector<FlatCase> cases = {
      {"one byte", {0x42}, layout::musicStart, 0, 0},
      {"random, the whole song area", randomBytes(65536 - layout::musicStart, 7),
       layout::musicStart, 0, 0},
      {"structured", structuredBytes(), layout::musicStart, 257, 1000},
      {"distance 128, the farthest one-byte offset", repeated(randomBytes(128, 8), 1024),
       layout::musicStart, 896, 128},
      {"distance 129, the nearest two-part offset", repeated(randomBytes(129, 9), 1032),
       layout::musicStart, 903, 129},
      {"distance 2176, the farthest", repeated(randomBytes(2176, 10), 2176 * 5), layout::musicStart,
       2176 * 4, 2176},
      {"a run to the top of memory", std::vector<uint8_t>(14225, 0x5A), layout::musicStart, 14224,
       1},
  };
  const std::vector<uint8_t> code = zx7binCode();
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = zx7::compress(c.input);
    const Zx7StreamFacts facts = readZx7StreamFacts(stream);
    ASSERT_EQ(facts.outputSize, c.input.size());
    EXPECT_GE(facts.longestMatch, c.longestAtLeast);
    EXPECT_GE(facts.farthestDistance, c.farthestAtLeast);
    ASSERT_LT(streamAddress + stream.size(), 51310u);

    z80test::Machine machine;
    machine.memory().fill(0xE5);
    machine.load(codeAddress, code);
    machine.load(streamAddress, stream);
    machine.setReg(z80test::Reg::SP, 32760);
    machine.setReg(z80test::Reg::HL, streamAddress);
    machine.setReg(z80test::Reg::DE, c.destination);
    machine.call(codeAddress, 20'000'000);

    for (size_t i = 0; i < c.input.size(); ++i) {
      const uint16_t address = static_cast<uint16_t>(c.destination + i);
      ASSERT_EQ(machine.memory()[address], c.input[i]) << "output byte " << i;
    }
    EXPECT_EQ(machine.reg(z80test::Reg::DE), static_cast<uint16_t>(c.destination + c.input.size()));
    if (c.destination + c.input.size() < 65536) {
      EXPECT_EQ(machine.memory()[c.destination + c.input.size()], 0xE5) << "wrote past the output";
    }
    EXPECT_EQ(machine.memory()[c.destination - 1], 0xE5) << "wrote before the output";
  }
}

// A game image's part is loaded so that its stream ends inside the part's own output and is
// unpacked over itself: at the offset the compressor gives, zx7bin rebuilds the part, and one
// byte lower it overwrites bytes it has still to read.
TEST(Zx7bin, UnpacksOverItsOwnStreamFromTheInPlaceOffset) {
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"random", randomBytes(3000, 21)},
      {"structured", structuredBytes()},
      {"zeros then random", concat({std::vector<uint8_t>(5000, 0), randomBytes(700, 22)})},
      {"random then zeros", concat({randomBytes(700, 23), std::vector<uint8_t>(5000, 0)})},
  };
  const std::vector<uint8_t> code = zx7binCode();
  constexpr uint16_t destination = 34000;
  const auto unpackAt = [&](const std::vector<uint8_t>& stream, size_t offset) {
    z80test::Machine machine;
    machine.memory().fill(0xE5);
    machine.load(codeAddress, code);
    machine.load(static_cast<uint16_t>(destination + offset), stream);
    machine.setReg(z80test::Reg::SP, 32760);
    machine.setReg(z80test::Reg::HL, static_cast<uint16_t>(destination + offset));
    machine.setReg(z80test::Reg::DE, destination);
    machine.call(codeAddress, 20'000'000);
    return std::vector<uint8_t>(machine.memory().begin() + destination,
                                machine.memory().begin() + destination + 20000);
  };
  int tight = 0;
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> stream = zx7::compress(input);
    const size_t offset = zx7::inPlaceOffset(stream);
    std::vector<uint8_t> unpacked = unpackAt(stream, offset);
    unpacked.resize(input.size());
    EXPECT_TRUE(unpacked == input);
    if (offset == 0) continue;
    std::vector<uint8_t> lower;
    try {
      lower = unpackAt(stream, offset - 1);
    } catch (const std::runtime_error&) {  // a stream read after it was overwritten may never end
    }
    lower.resize(input.size());
    // An overwritten byte may happen to hold what was there: not every case shows it.
    if (lower != input) ++tight;
  }
  EXPECT_GT(tight, 0);
}

// The finished tape's loading screen travels packed in a block of the loader's own, which
// begins with its own unpacker (no CALL in it, the bit reader written out): called where it
// loads, it gives back every screen zx7bin would, and writes nothing outside the screen.
TEST(Zx7bin, TheLoadersScreenBlockUnpacksTheSame) {
  constexpr int screenBytes = 6912;
  std::vector<uint8_t> stripes(screenBytes);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 512 < 256 ? 0xAA : 0x47;
  std::vector<uint8_t> structured = structuredBytes();
  structured.resize(screenBytes);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"blank", std::vector<uint8_t>(screenBytes, 0)},
      {"stripes", stripes},
      {"structured", structured},
      {"random", randomBytes(screenBytes, 31)},
      {"without colours", randomBytes(6144, 32)},
  };
  for (const auto& [name, screen] : cases) {
    for (const uint16_t at : {uint16_t{25500}, uint16_t{24200}}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(at));
      const std::vector<uint8_t> block = unpackingBlock(zx7::compress(screen), at, 16384);
      z80test::Machine machine;
      machine.memory().fill(0xE5);
      machine.load(at, block);
      machine.setReg(z80test::Reg::SP, 24000);
      machine.call(at, 20'000'000);
      EXPECT_TRUE(std::equal(screen.begin(), screen.end(), machine.memory().begin() + 16384));
      EXPECT_EQ(machine.memory()[16383], 0xE5) << "wrote before the screen";
      EXPECT_EQ(machine.memory()[16384 + screen.size()], 0xE5) << "wrote past the screen";
      EXPECT_TRUE(std::equal(block.begin(), block.end(), machine.memory().begin() + at))
          << "wrote over its own block";
    }
  }
}

struct StreamCase {
  const char* name;
  std::vector<uint8_t> input;
  size_t longest;
  size_t farthest;
};

TEST(Zx7bin, UnpacksOutputsLongerThanTheAddressSpace) {
  const std::vector<StreamCase> cases = {
      {"a match of 65,536 bytes", std::vector<uint8_t>(65537, 0x3C), 65536, 1},
      {"65,536 bytes at distance 2,176", repeated(randomBytes(2176, 12), 2176 + 65536), 65536,
       2176},
      {"a match of 65,536 bytes between literals",
       concat({randomBytes(300, 13), std::vector<uint8_t>(65537, 0), randomBytes(300, 14)}), 65536,
       1},
  };
  StreamMachine machine(codeAddress, zx7binCode());
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = zx7::compress(c.input);
    const Zx7StreamFacts facts = readZx7StreamFacts(stream);
    ASSERT_EQ(facts.outputSize, c.input.size());
    EXPECT_EQ(facts.longestMatch, c.longest);
    EXPECT_GE(facts.farthestDistance, c.farthest);

    const StreamMachine::Result result = machine.unpack(stream, streamAddress, 16384, 50'000'000);
    EXPECT_TRUE(result.writesInOrder);
    ASSERT_EQ(result.output.size(), c.input.size());
    EXPECT_TRUE(result.output == c.input);
  }
}

}  // namespace
}  // namespace spectrum
