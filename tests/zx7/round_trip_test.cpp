/*
 * Checks that compressing and then decompressing gives back the same bytes, and that compress
 * throws on sizes it can't take. Each named input runs through one parameterized body as its own
 * test case. Generated inputs are deterministic, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "test_data.h"
#include "zx7/zx7.h"

namespace {

struct Sample {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> pattern(std::size_t size, std::size_t period) {
  std::vector<std::uint8_t> bytes(size);
  // The cast wraps at 256, so a period above that also repeats every 256 bytes inside itself.
  for (std::size_t n = 0; n < size; ++n) bytes[n] = static_cast<std::uint8_t>('A' + n % period);
  return bytes;
}

// Little-endian 16-bit counter: bytes 514 and 515 hold word 257 as 1, 1. No word recurs below
// 131072 bytes.
std::vector<std::uint8_t> countingWords(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t n = 0; n < size; ++n)
    bytes[n] = static_cast<std::uint8_t>((n / 2) >> (n % 2 * 8));
  return bytes;
}

class RoundTrip : public testing::TestWithParam<Sample> {};

TEST_P(RoundTrip, UnpacksToTheInput) {
  const std::vector<std::uint8_t>& input = GetParam().bytes;
  const zx7::UnpackResult unpacked = zx7::decompress(zx7::compress(input));
  EXPECT_EQ(unpacked.error, zx7::UnpackError::none);
  EXPECT_TRUE(unpacked.bytes == input);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundTrip,
    testing::Values(Sample{"OneByte", {0x00}}, Sample{"TwoBytes", {0x12, 0x12}},
                    Sample{"ThreeBytes", {1, 2, 1}},
                    Sample{"Random64K", zx7test::randomBytes(65536, 11)},
                    Sample{"RandomFourLetters", zx7test::randomBytes(100000, 12, 4)},
                    Sample{"Zeros", std::vector<std::uint8_t>(300000, 0)},
                    Sample{"Abab", pattern(49152, 2)}, Sample{"Period2176", pattern(30000, 2176)},
                    Sample{"Period2177", pattern(30000, 2177)},
                    Sample{"CountingWords", countingWords(70000)},
                    Sample{"MusicLike", zx7test::musicLike(49152, 5)},
                    Sample{"RandomMegabyte", zx7test::randomBytes(1 << 20, 13)}),
    [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

TEST(Compress, RejectsEmptyAndOversizedInput) {
  EXPECT_THROW(zx7::compress({}), std::invalid_argument);
  // Just one byte over, to catch an off-by-one in the limit check.
  const std::vector<std::uint8_t> tooLarge(zx7::maxInputSize + 1, 0);
  EXPECT_THROW(zx7::compress(tooLarge), std::invalid_argument);
}

}  // namespace
