/*
 * Feeds hand-written hex streams to zx7::decompress and checks the bytes, the error kind and the
 * offset it reports. Valid streams go through DecoderGolden, which also packs the expected output
 * again as a size check, and broken ones through DecoderRejects. Both turn text into bytes with
 * the same two helpers, and the plain tests at the end cover the output limit and the error texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zx7/zx7.h"

namespace {

// Steps three characters per byte, so pairs need exactly one separator between them. The last pair
// needs none, and an empty string gives an empty vector.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t n = 0; n + 1 < hex.size(); n += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(n, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct Golden {
  // Becomes part of the test's name, so it must be unique in its suite and hold only letters and
  // digits.
  const char* name;
  std::string stream;
  std::string unpacked;
};

class DecoderGolden : public testing::TestWithParam<Golden> {};

TEST_P(DecoderGolden, UnpacksToTheExpectedBytesAndPacksNoLonger) {
  const Golden& golden = GetParam();
  const std::vector<std::uint8_t> stream = fromHex(golden.stream);
  const zx7::UnpackResult result = zx7::decompress(stream);
  EXPECT_EQ(result.error, zx7::UnpackError::none);
  EXPECT_EQ(result.bytes, bytesOf(golden.unpacked));
  // An upper bound, not equality: the packer may choose another stream as long as it is no larger.
  EXPECT_LE(zx7::compress(bytesOf(golden.unpacked)).size(), stream.size());
}

// In FirstLongDistance, 129 bytes are out when distance byte 80 and four zero bits give distance
// 129, one past the short range, so the copy starts at the leading A. LongestDistance does the
// same with ff and four one bits: 2176.
INSTANTIATE_TEST_SUITE_P(
    Hex, DecoderGolden,
    testing::Values(Golden{"OneByte", "41 80 00 40", "A"},
                    Golden{"Hello", "68 04 65 6c 6c 6f 20 22 05 77 04 6f 72 6c 64 0a 00 02",
                           "hello hello hello hello world\n"},
                    Golden{"FirstLongDistance", "41 40 42 fd 00 41 80 00 00 80",
                           std::string("A").append(128, 'B').append("ABB")},
                    Golden{"LongestDistance", "41 40 42 04 3e df 00 ff c0 00 20",
                           std::string("A").append(2175, 'B').append("ABBB")},
                    Golden{"LongestMatch", "5a 80 00 ff ff 00 80 00 40", std::string(65537, 'Z')}),
    [](const testing::TestParamInfo<Golden>& info) { return info.param.name; });

struct BadStream {
  const char* name;
  std::string stream;
  zx7::UnpackError error;
  // For truncated it equals the stream's length; for the other errors here it is the index of the
  // offending byte.
  std::size_t offset;
  // Output decoded ahead of the fault stays in the result.
  std::string unpackedBefore;
};

class DecoderRejects : public testing::TestWithParam<BadStream> {};

TEST_P(DecoderRejects, NamesTheFault) {
  const BadStream& bad = GetParam();
  const zx7::UnpackResult result = zx7::decompress(fromHex(bad.stream));
  EXPECT_EQ(result.error, bad.error);
  EXPECT_EQ(result.errorOffset, bad.offset);
  EXPECT_EQ(result.bytes, bytesOf(bad.unpackedBefore));
}

// LongDistanceTooFar has written 10 bytes when its second match asks for distance 129; the offset
// 5 is that match's distance byte.
INSTANTIATE_TEST_SUITE_P(
    Hex, DecoderRejects,
    testing::Values(
        BadStream{"Empty", "", zx7::UnpackError::truncated, 0, ""},
        BadStream{"NoFlags", "41", zx7::UnpackError::truncated, 1, "A"},
        BadStream{"EndMarkerCut", "41 80 00", zx7::UnpackError::truncated, 3, "A"},
        BadStream{"LiteralMissing", "41 00", zx7::UnpackError::truncated, 2, "A"},
        BadStream{"DistanceMissing", "41 c0", zx7::UnpackError::truncated, 2, "A"},
        BadStream{"ByteAfterEnd", "41 80 00 40 00", zx7::UnpackError::bytesAfterEnd, 4, "A"},
        BadStream{"DistanceTwoAfterOneByte", "41 c0 01", zx7::UnpackError::distanceBeforeStart, 2,
                  "A"},
        BadStream{"LongDistanceTooFar", "41 4f 42 00 80 80", zx7::UnpackError::distanceBeforeStart,
                  5, std::string("A").append(9, 'B')}),
    [](const testing::TestParamInfo<BadStream>& info) { return info.param.name; });

// The limit holds to the byte: the longest match (65,537 bytes in all) fits a limit of
// exactly that and stops one byte below it, before anything of the match is written.
TEST(Decoder, StopsAtTheOutputLimit) {
  const std::vector<std::uint8_t> stream = fromHex("5a 80 00 ff ff 00 80 00 40");
  EXPECT_EQ(zx7::decompress(stream, 65537).error, zx7::UnpackError::none);
  const zx7::UnpackResult cut = zx7::decompress(stream, 65536);
  EXPECT_EQ(cut.error, zx7::UnpackError::outputTooLarge);
  EXPECT_EQ(cut.bytes, bytesOf("Z"));
  EXPECT_EQ(cut.errorOffset, 6u);  // just after the match's distance byte
  // With a limit of 0 even the first literal is too much.
  EXPECT_EQ(zx7::decompress(fromHex("41 80 00 40"), 0).error, zx7::UnpackError::outputTooLarge);
}

TEST(Decoder, DescribesEveryError) {
  // The command tests expect the first three texts word for word within the tool's messages.
  EXPECT_EQ(zx7::describe(zx7::UnpackError::truncated), "truncated stream");
  EXPECT_EQ(zx7::describe(zx7::UnpackError::bytesAfterEnd), "bytes after the end marker");
  EXPECT_EQ(zx7::describe(zx7::UnpackError::distanceBeforeStart),
            "match distance before the start of the output");
  EXPECT_EQ(zx7::describe(zx7::UnpackError::outputTooLarge), "it unpacks to more than the limit");
}

}  // namespace
