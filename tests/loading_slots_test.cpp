// Data blocks with slots for the music: what a loader that counts units the same way reads
// back, where the slots fall, and that the block stays a standard one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/random_bytes.h"
#include "support/tap_bytes.h"
#include "tape/loading_slots.h"
#include "tape/tap_walk.h"

namespace {

struct Heard {
  Bytes bytes;                           // flag, data and check byte, slots taken out
  std::vector<std::uint64_t> slotStarts;  // T-states from the flag's first bit
  std::size_t bitsUsed = 0;
};

// Reads a block's bits as the music code's loader does: it counts units, and where the
// count reaches the span it expects `ones` 1 bits and a 0 bit. Nothing when a slot is not
// where it should be.
std::optional<Heard> hear(const Bytes& block, int ones, std::size_t logicalBytes) {
  Heard heard;
  std::size_t at = 0;
  std::uint64_t time = 0;
  auto next = [&]() -> std::optional<bool> {
    if (at >= block.size() * 8) return std::nullopt;
    const bool one = (block[at / 8] >> (7 - at % 8)) & 1;
    ++at;
    time += one ? 2 * slots::unitTStates : slots::unitTStates;
    return one;
  };
  int count = 0;
  std::uint8_t current = 0;
  int filled = 0;
  while (heard.bytes.size() < logicalBytes) {
    const auto bit = next();
    if (!bit) return std::nullopt;
    current = static_cast<std::uint8_t>((current << 1) | *bit);
    count += *bit ? 2 * slots::unitParts : slots::unitParts;
    if (count >= slots::span(ones)) {
      count -= slots::span(ones);
      heard.slotStarts.push_back(time);
      for (int k = 0; k < ones; ++k)
        if (next() != std::optional<bool>(true)) return std::nullopt;
      if (next() != std::optional<bool>(false)) return std::nullopt;
    }
    if (++filled == 8) {
      heard.bytes.push_back(current);
      filled = 0;
    }
  }
  heard.bitsUsed = at;
  return heard;
}

TEST(LoadingSlots, ALoaderCountingUnitsReadsFlagDataAndCheckBack) {
  struct Case {
    std::size_t size;
    int ones;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {2, 2}, {300, 3}, {8192, 4}, {6912, 8}, {5000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.ones << " ones");
    const Bytes data = randomBytes(c.size, static_cast<unsigned>(c.size) + 1);
    const Bytes block = slots::slottedBlock(0xFF, data, c.ones);
    const auto heard = hear(block, c.ones, data.size() + 2);
    ASSERT_TRUE(heard);
    std::uint8_t check = 0xFF;
    for (std::uint8_t byte : data) check ^= byte;
    EXPECT_EQ(heard->bytes, Bytes{0xFF} + data + Bytes{check});
    // What follows the check byte is at most 7 zero bits and the block's checksum.
    EXPECT_GE(block.size() * 8, heard->bitsUsed + 8);
    EXPECT_LT(block.size() * 8, heard->bitsUsed + 16);
    for (std::size_t bit = heard->bitsUsed; bit < block.size() * 8 - 8; ++bit)
      EXPECT_EQ((block[bit / 8] >> (7 - bit % 8)) & 1, 0) << bit;
  }
}

// What the built-in Spectrum hands the music code's loader when it plays a finished tape: the
// flag, the data and the check byte; less where a slot is broken or the bits run out, so
// that the load fails there as the loader's would.
TEST(LoadingSlots, TheBlocksBytesComeBackWithoutTheSlots) {
  for (int ones : {2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << ones << " ones");
    const Bytes data = randomBytes(3000, static_cast<unsigned>(ones));
    const Bytes block = slots::slottedBlock(0xFF, data, ones);
    std::uint8_t check = 0xFF;
    for (std::uint8_t byte : data) check ^= byte;
    const Bytes whole = Bytes{0xFF} + data + Bytes{check};
    EXPECT_EQ(slots::unslottedBlock(block, ones, data.size()), whole);
    EXPECT_EQ(slots::unslottedBlock(block, ones, 100), Bytes(whole.begin(), whole.begin() + 102));

    const auto prefixOfWhole = [&](const Bytes& read) {
      EXPECT_LT(read.size(), whole.size());
      EXPECT_EQ(read, Bytes(whole.begin(),
                            whole.begin() + static_cast<std::ptrdiff_t>(read.size())));
    };
    const Bytes cut(block.begin(), block.begin() + 500);
    prefixOfWhole(slots::unslottedBlock(cut, ones, data.size()));
    // The first slot's 0 bit made a 1.
    const auto heard = hear(block, ones, whole.size());
    ASSERT_TRUE(heard);
    std::size_t bits = 0;
    for (std::uint64_t time = 0; time < heard->slotStarts.front(); ++bits)
      time += (block[bits / 8] >> (7 - bits % 8)) & 1 ? 2 * slots::unitTStates : slots::unitTStates;
    const std::size_t slotZero = bits + static_cast<std::size_t>(ones);
    Bytes broken = block;
    broken[slotZero / 8] |= static_cast<std::uint8_t>(0x80 >> (slotZero % 8));
    const Bytes read = slots::unslottedBlock(broken, ones, data.size());
    prefixOfWhole(read);
    EXPECT_LE(read.size() * 8, slotZero);
  }
}

TEST(LoadingSlots, TheBlockIsAStandardDataBlock) {
  for (std::uint8_t flag : {0xFF, 0x42}) {
    const Bytes data = randomBytes(1000, flag);
    const Bytes block = slots::slottedBlock(flag, data, 4);
    EXPECT_EQ(block.front(), flag) << "no slot falls inside the flag";
    const tap::TapeWalk walk = tap::walkTape(tapBlock(flag, Bytes(block.begin() + 1, block.end() - 1)));
    ASSERT_EQ(walk.blocks.size(), 1u);
    EXPECT_TRUE(walk.blocks[0].checksumPasses);
    std::uint8_t sum = 0;
    for (std::uint8_t byte : block) sum ^= byte;
    EXPECT_EQ(sum, 0) << "the last byte is the XOR of all before it";
  }
}

TEST(LoadingSlots, SlotsComeEveryFrameOnAverageWhateverTheData) {
  // All zeros, all ones and mixed data: the gaps vary with the bits, the average does not.
  const Bytes samples[] = {Bytes(8192, 0x00), Bytes(8192, 0xFF), randomBytes(8192, 7)};
  for (int ones : {2, 4, 8}) {
    for (const Bytes& data : samples) {
      const Bytes block = slots::slottedBlock(0xFF, data, ones);
      const auto heard = hear(block, ones, data.size() + 2);
      ASSERT_TRUE(heard);
      const std::vector<std::uint64_t>& starts = heard->slotStarts;
      ASSERT_GT(starts.size(), 100u);
      const double average =
          static_cast<double>(starts.back() - starts.front()) / static_cast<double>(starts.size() - 1);
      EXPECT_NEAR(average, slots::frameTStates, 3.0) << ones << " ones";
      const std::uint64_t slot = static_cast<std::uint64_t>(2 * ones + 1) * slots::unitTStates;
      for (std::size_t i = 1; i < starts.size(); ++i) {
        // A gap is the span's data and the slot, give or take the last bit's extra unit.
        const std::uint64_t gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap + 2 * slots::unitTStates, slots::frameTStates) << i;
        EXPECT_LE(gap, slots::frameTStates + 2 * slots::unitTStates) << i;
        EXPECT_GT(gap, slot);
      }
      // The first slot comes a frame's data after the flag's first bit.
      EXPECT_LE(starts.front(), static_cast<std::uint64_t>(slots::span(ones) / slots::unitParts + 2) *
                                    slots::unitTStates);
    }
  }
}

TEST(LoadingSlots, SlotSizeFollowsThePlayersWorstFrame) {
  EXPECT_EQ(slots::span(4), 8159);
  // Four ones: 7 pulses of 1,710 T on a fast tape with short pulses, less the loader's share.
  EXPECT_EQ(slots::slotBudgetTStates(4), 7 * 1547 - slots::loaderCallTStates);
  EXPECT_EQ(slots::onesFor(4000), 2);
  EXPECT_EQ(slots::onesFor(10000), 4);
  EXPECT_EQ(slots::onesFor(slots::slotBudgetTStates(4)), 4);
  EXPECT_EQ(slots::onesFor(slots::slotBudgetTStates(4) + 1), 5);
  EXPECT_EQ(slots::onesFor(slots::slotBudgetTStates(slots::mostOnes)), slots::mostOnes);
  EXPECT_EQ(slots::onesFor(slots::slotBudgetTStates(slots::mostOnes) + 1), 0);
  EXPECT_THROW(slots::slottedBlock(0xFF, {}, slots::mostOnes + 1), std::invalid_argument);
  EXPECT_THROW(slots::slottedBlock(0xFF, {}, slots::fewestOnes - 1), std::invalid_argument);
}

TEST(LoadingSlots, FourOnesAddAboutAQuarterToTheDataTime) {
  const Bytes data = randomBytes(8192, 3);
  const Bytes plain = tapBlock(0xFF, data);
  const Bytes block = slots::slottedBlock(0xFF, data, 4);
  const Bytes slotted = tapBlock(0xFF, Bytes(block.begin() + 1, block.end() - 1));
  // The pilot, syncs and pause are the same for both: compare the bits alone.
  const std::uint64_t fixed = tap::loadingTStates(tapBlock(0xFF, {}));
  auto bitsTime = [&](const Bytes& tape) {
    return static_cast<double>(tap::loadingTStates(tape) - fixed);
  };
  const double added = bitsTime(slotted) / bitsTime(plain) - 1.0;
  EXPECT_GT(added, 0.25);
  EXPECT_LT(added, 0.30);
}

}  // namespace
