#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_end.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/basic_loader.h"

namespace {

// The loader's header name bytes (offsets 4 to 13) on the saved loader tape.
std::string headerName(const WorkFolder& work) { return work.read("TEVCode.tap").substr(4, 10); }

TEST(BasicLoader, StatementTextsFromTheTable) {
  WorkFolder work;
  LoaderState l(work);
  EXPECT_EQ(l.state.setupStatement, "\xE7\xB0\"0\":\xDA\xB0\"0\":\xD9\xB0\"7\":\xFD\xB0\"25499\"");
  EXPECT_EQ(l.state.pokeStatement,
            "\xF4\x32\x33\x37\x33\x39\x0E\xD3\xD3\xBB\x5C\xD3,111\x0E\xD3\xD3\x6F\xD3\xD3");
  EXPECT_EQ(l.state.loadCodeStatement, "\xEF\"\"\xAF");
  EXPECT_EQ(l.state.startMusicStatement, "\xF9\xC0\xB0\"25500\"");
}

TEST(BasicLoader, LineTurnsEvery0xD3IntoZero) {
  WorkFolder work;
  LoaderState l(work);
  EXPECT_EQ(appendBasicLine(l.state, 300, "A\xD3Z"), 8);
  EXPECT_EQ(appendBasicLine(l.state, 1, ""), 13);
  EXPECT_EQ(l.program(), (Bytes{0x01, 0x2C, 0x04, 0x00, 'A', 0x00, 'Z', 0x0D,  //
                                0x00, 0x01, 0x01, 0x00, 0x0D}));
}

TEST(BasicLoader, ExampleProgramWithAnEmptyTitle) {
  WorkFolder work;
  LoaderState l(work);
  l.state.titleText = "";
  buildLoader(l.state);
  // clang-format off
  const Bytes expected = {
      0x00, 0x0A, 0x02, 0x00, 0xEA, 0x0D,
      0x00, 0x14, 0x1C, 0x00, 0xE7, 0xB0, 0x22, 0x30, 0x22, 0x3A, 0xDA, 0xB0, 0x22, 0x30, 0x22,
      0x3A, 0xD9, 0xB0, 0x22, 0x37, 0x22, 0x3A, 0xFD, 0xB0, 0x22, 0x32, 0x35, 0x34, 0x39, 0x39,
      0x22, 0x0D,
      0x00, 0x1E, 0x17, 0x00, 0xF4, 0x32, 0x33, 0x37, 0x33, 0x39, 0x0E, 0x00, 0x00, 0xBB, 0x5C,
      0x00, 0x2C, 0x31, 0x31, 0x31, 0x0E, 0x00, 0x00, 0x6F, 0x00, 0x00, 0x0D,
      0x00, 0x28, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D,
      0x00, 0x32, 0x0B, 0x00, 0xF9, 0xC0, 0xB0, 0x22, 0x32, 0x35, 0x35, 0x30, 0x30, 0x22, 0x0D,
      0x00, 0x3C, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D,
      0x00, 0x46, 0x0C, 0x00, 0xF9, 0xC0, 0xB0, 0x22, 0x32, 0x35, 0x35, 0x30, 0x39, 0x22, 0x3A,
      0x0D};
  // clang-format on
  EXPECT_EQ(l.program(), expected);
  EXPECT_EQ(l.console.transcript(), "Creating Loader\t\t: Done\n");
  // No game tape: the name is ten spaces.
  const std::string tape = work.read("TEVCode.tap");
  ASSERT_EQ(tape.size(), expected.size() + 25);
  EXPECT_EQ(bytesOf(tape.substr(24, expected.size())), expected);
  EXPECT_EQ(headerName(work), std::string(10, ' '));
  EXPECT_EQ(l.state.tapeLength, static_cast<int>(expected.size()) + 2);
}

// The tokenised lines of a loader with an empty title.
const Bytes remLine = {0x00, 0x0A, 0x02, 0x00, 0xEA, 0x0D};
// clang-format off
const Bytes setupLine = {
    0x00, 0x14, 0x1C, 0x00, 0xE7, 0xB0, 0x22, 0x30, 0x22, 0x3A, 0xDA, 0xB0, 0x22, 0x30, 0x22,
    0x3A, 0xD9, 0xB0, 0x22, 0x37, 0x22, 0x3A, 0xFD, 0xB0, 0x22, 0x32, 0x35, 0x34, 0x39, 0x39,
    0x22, 0x0D};
const Bytes pokeLine = {
    0x00, 0x1E, 0x17, 0x00, 0xF4, 0x32, 0x33, 0x37, 0x33, 0x39, 0x0E, 0x00, 0x00, 0xBB, 0x5C,
    0x00, 0x2C, 0x31, 0x31, 0x31, 0x0E, 0x00, 0x00, 0x6F, 0x00, 0x00, 0x0D};
// clang-format on
Bytes loadLine(std::uint8_t number) {
  return {0x00, number, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D};
}
Bytes startMusicLine(std::uint8_t number) {
  return {0x00, number, 0x0B, 0x00, 0xF9, 0xC0, 0xB0, 0x22,
          0x32, 0x35,   0x35, 0x30, 0x30, 0x22, 0x0D};
}
Bytes startGameLine(std::uint8_t number) {
  return {0x00, number, 0x0C, 0x00, 0xF9, 0xC0, 0xB0, 0x22,
          0x32, 0x35,   0x35, 0x30, 0x39, 0x22, 0x3A, 0x0D};
}

TEST(BasicLoader, VariantBytes) {
  struct Case {
    int screenPresent;
    int basicMode;
    Bytes program;
  };
  const Bytes common = remLine + setupLine + pokeLine + loadLine(40);
  const Case cases[] = {
      {0, 0, common + startMusicLine(50) + loadLine(60) + startGameLine(70)},
      {1, 0, common + loadLine(50) + startMusicLine(60) + loadLine(70) + startGameLine(80)},
      {0, 1, common + startMusicLine(50)},
      {1, 1, common + loadLine(50) + startMusicLine(60)},
  };
  for (const Case& c : cases) {
    WorkFolder work;
    LoaderState l(work);
    l.state.titleText = "";
    l.state.screenPresent = c.screenPresent;
    l.state.basicMode = c.basicMode;
    buildLoader(l.state);
    EXPECT_EQ(l.program(), c.program) << c.screenPresent << c.basicMode;
    EXPECT_EQ(bytesOf(work.read("TEVCode.tap").substr(24, c.program.size())), c.program);
  }
}

TEST(BasicLoader, FourVariantLengths) {
  struct Case {
    int screenPresent;
    int basicMode;
    int programLength;  // with the 28 characters of the title
    std::size_t tapeSize;
  };
  const Case cases[] = {{0, 0, 142, 167}, {1, 0, 151, 176}, {0, 1, 117, 142}, {1, 1, 126, 151}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenPresent) + std::to_string(c.basicMode));
    WorkFolder work;
    LoaderState l(work);
    l.state.screenPresent = c.screenPresent;
    l.state.basicMode = c.basicMode;
    buildLoader(l.state);
    EXPECT_EQ(l.state.basicLength, c.programLength);
    EXPECT_EQ(work.read("TEVCode.tap").size(), c.tapeSize);
  }
}

TEST(BasicLoader, TitleCharacter0xD3IsWrittenAsZero) {
  WorkFolder work;
  LoaderState l(work);
  l.state.titleText = "A\xD3Z";
  buildLoader(l.state);
  EXPECT_EQ(Bytes(l.state.basicBuffer.begin() + 1, l.state.basicBuffer.begin() + 10),
            (Bytes{0x00, 0x0A, 0x05, 0x00, 0xEA, 'A', 0x00, 'Z', 0x0D}));
}

TEST(BasicLoader, NameFromTheGameTapesFirstHeader) {
  struct Case {
    std::string nameBytes;  // from offset 4 of the game tape
    std::string name;
  };
  const Case cases[] = {
      {"  GAME    ", "GAME"},
      {"GAME      ", "GAME"},
      {"          ", ""},
      {"GA\rME     ", "GA"},
      {"GA\nME     ", "GA"},
      {std::string("GA\0ME     ", 10), "GA"},
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJ"},
      {"\xC3\xA9t\xC3\xA9      ", "\xC3\xA9t\xC3\xA9"},
      // Characters of several bytes never take bytes after the ten-byte field.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9XY", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"ABCDEFGHI\xC3\xA9", "ABCDEFGHI?"},
      {"\x80G\xFF-\xC3(\xE2\x82 ", "?G?-?(?"},
      {"\xED\xA0\x80X", "???X"},  // a surrogate is no character
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loaderNameFromGameTape(bytesOf(c.nameBytes)), c.name) << c.nameBytes;
  }
}

TEST(BasicLoader, HeaderNamedAfterTheGame) {
  struct Case {
    std::string nameField;
    std::string headerName;
  };
  const Case cases[] = {
      {"  GAME    ", "GAME      "},
      {std::string("AB\0CD     ", 10), "AB        "},
      // The field's own 10 bytes: the data length after it is not part of the name.
      {"\xC3\xA9t\xC3\xA9     ", "\xE9t\xE9       "},
  };
  for (const Case& c : cases) {
    WorkFolder work;
    LoaderState l(work);
    work.write("game.tap",
               std::string("\x13\x00\x00\x00", 4) + c.nameField + std::string(60, '\x01'));
    buildLoader(l.state);
    EXPECT_EQ(headerName(work), c.headerName);
  }
}

TEST(BasicLoader, GameTapeFromTheOptionsPath) {
  WorkFolder work;
  LoaderState l(work);
  work.write("tapes/other.tap", std::string("\x13\x00\x00\x00OTHER     ", 14));
  l.state.gameTapePath = "../tapes/other.tap";
  buildLoader(l.state);
  EXPECT_EQ(headerName(work), "OTHER     ");
}

TEST(BasicLoader, LoaderTapeThatCannotBeCreatedEndsTheRun) {
  WorkFolder work;
  LoaderState l(work);
  work.makeFolder("TEVCode.tap/inside");
  EXPECT_THROW(buildLoader(l.state), RunEnded);
  EXPECT_EQ(l.console.transcript(), "Creating Loader\t\t: {12}ERROR!! Could not create .." +
                                        std::string(1, platform::pathSeparator()) +
                                        "TEVCode.tap\n{7}<pause 2000>");
}

}  // namespace
