/*
 * Checks, byte by byte, the TAP data that the tap functions build. The cases cover the parts, such
 * as the name field, the data checksum and the header images, as well as whole tapes, and end with
 * a tape file that cannot be created. A whole tape here is a 21-byte header block (2 length bytes,
 * flag, 17 payload bytes, checksum) and then the data block, which is why several cases slice at
 * offset 21.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_end.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/tap_blocks.h"

namespace {

TEST(TapBlocks, NameFieldCutsAndFillsByCharacters) {
  struct Case {
    std::string name;
    Bytes field;
  };
  const Case cases[] = {
      {"Test", {0x54, 0x65, 0x73, 0x74, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
      {"", Bytes(10, 0x20)},
      {"ABCDEFGHIJKL", bytesOf("ABCDEFGHIJ")},
      {"ABCDEFGHIJ", bytesOf("ABCDEFGHIJ")},
      // Characters above 255 give the low 8 bits of their codes: U+0141, U+20AC, U+1F600.
      {"\xC5\x81\xE2\x82\xAC\xF0\x9F\x98\x80",
       {0x41, 0xAC, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
      {"\xC3\xA9t\xC3\xA9", {0xE9, 0x74, 0xE9, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       Bytes(10, 0xE9)},
  };
  for (const Case& c : cases) {
    const auto field = tap::nameField(c.name);
    EXPECT_EQ(Bytes(field.begin(), field.end()), c.field) << c.name;
  }
}

TEST(TapBlocks, DataChecksumStartsFromTheFlag) {
  // With no data the sum is the flag FF itself.
  EXPECT_EQ(tap::dataChecksum({}), 0xFF);
  const Bytes data = {0x01, 0x02, 0xF0};
  EXPECT_EQ(tap::dataChecksum(data), 0xFF ^ 0x01 ^ 0x02 ^ 0xF0);
}

TEST(TapBlocks, CodeTapeOfAScreen) {
  const Bytes tape = tap::codeTape("screen", Bytes(6912, 0x00), 16384);
  // The header block takes 21 bytes, the data block 2 + 1 + 6912 + 1 = 6916, together 6937.
  ASSERT_EQ(tape.size(), 6937u);
  // The header gives the data length as 1B00h = 6912 and the start as 4000h = 16384. The data
  // block's own length is 1B02h = 6914, as it counts the flag and checksum too.
  EXPECT_EQ(Bytes(tape.begin(), tape.begin() + 24),
            (Bytes{0x13, 0x00, 0x00, 0x03, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x20,
                   0x20, 0x20, 0x00, 0x1B, 0x00, 0x40, 0x00, 0x00, 0x54, 0x02, 0x1B, 0xFF}));
}

TEST(TapBlocks, ProgramTapeOfAHundredBytes) {
  Bytes program;
  // The sum starts at the data block's flag, which the checksum covers although the program does
  // not contain it.
  std::uint8_t sum = 0xFF;
  for (int i = 1; i <= 100; ++i) {
    program.push_back(static_cast<std::uint8_t>(i));
    sum ^= static_cast<std::uint8_t>(i);
  }
  // The header says line 0 and no variables; the template's bytes 21-22 never reach the tape.
  const Bytes expected = Bytes{0x13, 0x00, 0x00, 0x00, 0x47, 0x41, 0x4D, 0x45, 0x20, 0x20, 0x20,
                               0x20, 0x20, 0x20, 0x64, 0x00, 0x00, 0x00, 0x64, 0x00, 0x0E, 0x66,
                               0x00, 0xFF} +
                         program + Bytes{sum};
  EXPECT_EQ(tap::programTape("GAME", program), expected);
}

TEST(TapBlocks, HeaderImagesStartFromTheirTemplates) {
  // Only the length, the flag, the type and CODE's parameter 2 come from the templates.
  const tap::HeaderImage program = tap::programHeaderImage("", 0);
  EXPECT_EQ(Bytes(program.begin(), program.end()),
            (Bytes{0x13, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                   0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}));
  // The ten spaces cancel out in the XOR, so the checksum in byte 20 is 03, the type alone. Bytes
  // 21-22 hold the data block's length, 0 + 2.
  const tap::HeaderImage code = tap::codeHeaderImage("", 0, 0);
  EXPECT_EQ(Bytes(code.begin(), code.end()),
            (Bytes{0x13, 0x00, 0x00, 0x03, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                   0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02, 0x00}));
}

TEST(TapBlocks, SixteenBitFieldsWrap) {
  // Only 0102h is left of the length, stored low byte first in bytes 14-15 and again in 18-19.
  const tap::HeaderImage program = tap::programHeaderImage("", 65536 + 0x0102);
  EXPECT_EQ(program[14], 0x02);
  EXPECT_EQ(program[15], 0x01);
  EXPECT_EQ(program[18], 0x02);
  EXPECT_EQ(program[19], 0x01);
  const tap::HeaderImage code = tap::codeHeaderImage("", 65534, 65536 + 0x0304);
  EXPECT_EQ(code[16], 0x04);
  EXPECT_EQ(code[17], 0x03);
  EXPECT_EQ(code[21], 0x00);  // 65534 + 2 wraps to 0
  EXPECT_EQ(code[22], 0x00);
}

TEST(TapBlocks, DataBlockRule) {
  const Bytes tape = tap::codeTape("x", Bytes{0x10, 0x20, 0x30}, 0);
  EXPECT_EQ(Bytes(tape.begin() + 21, tape.end()),
            (Bytes{0x05, 0x00, 0xFF, 0x10, 0x20, 0x30, 0xFF ^ 0x10 ^ 0x20 ^ 0x30}));
  // An empty block still has its flag and checksum.
  const Bytes empty = tap::programTape("", {});
  EXPECT_EQ(Bytes(empty.begin() + 21, empty.end()), (Bytes{0x02, 0x00, 0xFF, 0xFF}));
}

TEST(TapBlocks, TapeFileThatCannotBeCreatedEndsTheRun) {
  WorkFolder work;
  // A plain file cannot serve as a folder, so the creation below fails whatever rights the test
  // runs with.
  work.write("afile", "x");
  TapState t;
  t.state.baseDir = work.file("afile/");  // a folder whose parent is a file
  // The run ends by an exception, so the console and the state can still be examined afterwards.
  EXPECT_THROW(writeTapeFile(t.state, "../TEVCode.tap", tap::programTape("", {})), RunEnded);
  EXPECT_EQ(t.console.transcript(), "{12}ERROR!! Could not create ../TEVCode.tap\n{7}<pause 2000>");
  EXPECT_TRUE(t.state.errorReported);
}

}  // namespace
