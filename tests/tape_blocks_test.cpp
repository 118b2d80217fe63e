#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/tap_blocks.h"

namespace {

Bytes entries(const BuildState& state, int from, int to) {
  Bytes out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<std::uint8_t>(state.tapeBuffer[i]));
  return out;
}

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
  EXPECT_EQ(tap::dataChecksum({}), 0xFF);
  const Bytes data = {0x01, 0x02, 0xF0};
  EXPECT_EQ(tap::dataChecksum(data), 0xFF ^ 0x01 ^ 0x02 ^ 0xF0);
}

TEST(TapBlocks, CodeHeaderOfAScreen) {
  TapState t;
  t.state.tapeBuffer[23] = 0x1234;
  EXPECT_EQ(buildCodeHeader(t.state, "screen", 6912, 16384), 6936);
  EXPECT_EQ(entries(t.state, 0, 22),
            (Bytes{0x13, 0x00, 0x00, 0x03, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x20,
                   0x20, 0x20, 0x00, 0x1B, 0x00, 0x40, 0x00, 0x00, 0x54, 0x02, 0x1B}));
  EXPECT_EQ(t.state.tapeBuffer[23], 0x1234);
}

TEST(TapBlocks, ProgramHeaderOfAHundredBytes) {
  TapState t;
  t.state.tapeBuffer[21] = 0x1234;
  EXPECT_EQ(buildProgramHeader(t.state, "GAME", 100), 122);
  EXPECT_EQ(entries(t.state, 0, 20),
            (Bytes{0x13, 0x00, 0x00, 0x00, 0x47, 0x41, 0x4D, 0x45, 0x20, 0x20, 0x20,
                   0x20, 0x20, 0x20, 0x64, 0x00, 0x00, 0x00, 0x64, 0x00, 0x0E}));
  EXPECT_EQ(t.state.tapeBuffer[21], 0x1234);
}

TEST(TapBlocks, HeaderImagesStartFromTheirTemplates) {
  // Only the length, the flag, the type and CODE's parameter 2 come from the templates.
  const tap::HeaderImage program = tap::programHeaderImage("", 0);
  EXPECT_EQ(Bytes(program.begin(), program.end()),
            (Bytes{0x13, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                   0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}));
  const tap::HeaderImage code = tap::codeHeaderImage("", 0, 0);
  EXPECT_EQ(Bytes(code.begin(), code.end()),
            (Bytes{0x13, 0x00, 0x00, 0x03, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                   0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x02, 0x00}));
}

TEST(TapBlocks, SixteenBitFieldsWrap) {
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
  TapState t;
  const Bytes data = {0x10, 0x20, 0x30};
  buildCodeHeader(t.state, "x", 3, 0);
  fillDataBlock(t.state, data);
  EXPECT_EQ(t.state.tapeLength, 27);
  EXPECT_EQ(entries(t.state, 21, 27),
            (Bytes{0x05, 0x00, 0xFF, 0x10, 0x20, 0x30, 0xFF ^ 0x10 ^ 0x20 ^ 0x30}));
}

TEST(TapBlocks, LoaderTapeReplacesAnOlderLongerReadOnlyOne) {
  WorkFolder work;
  TapState t;
  t.state.baseDir = work.path();
  work.write("TEVCode.tap", std::string(500, 'x'));
  std::filesystem::permissions(work.file("TEVCode.tap"), std::filesystem::perms::owner_read);
  for (int i = 1; i <= 100; ++i) t.state.basicBuffer[i] = static_cast<std::uint8_t>(i);
  t.state.tapeLength = 100;
  saveLoaderTape(t.state, "../TEVCode.tap", buildProgramHeader(t.state, "GAME", 100));

  const std::string tape = work.read("TEVCode.tap");
  ASSERT_EQ(tape.size(), 125u);
  std::uint8_t sum = 0xFF;
  Bytes expected = {0x13, 0x00, 0x00, 0x00, 0x47, 0x41, 0x4D, 0x45, 0x20, 0x20, 0x20, 0x20,
                    0x20, 0x20, 0x64, 0x00, 0x00, 0x00, 0x64, 0x00, 0x0E, 0x66, 0x00, 0xFF};
  for (int i = 1; i <= 100; ++i) {
    expected.push_back(static_cast<std::uint8_t>(i));
    sum ^= static_cast<std::uint8_t>(i);
  }
  expected.push_back(sum);
  EXPECT_EQ(bytesOf(tape), expected);
  EXPECT_EQ(t.state.tapeLength, 102);
  EXPECT_EQ(t.console.transcript(), "");
}

TEST(TapBlocks, LoaderTapeThatCannotBeCreatedEndsTheRun) {
  WorkFolder work;
  work.write("afile", "x");
  TapState t;
  t.state.baseDir = work.file("afile/");  // a folder whose parent is a file
  t.state.tapeLength = 0;
  EXPECT_THROW(saveLoaderTape(t.state, "../TEVCode.tap", buildProgramHeader(t.state, "", 0)),
               RunEnded);
  EXPECT_EQ(t.console.transcript(), "{12}ERROR!! Could not create ../TEVCode.tap\n{7}<pause 2000>");
  EXPECT_TRUE(t.state.errorReported);
}

}  // namespace
