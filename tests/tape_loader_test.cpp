#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/basic_loader.h"
#include "tape/tap_blocks.h"

namespace {

// The loader's header name bytes (offsets 4 to 13) on the saved loader tape.
std::string headerName(const WorkFolder& work) { return work.read("TEVCode.tap").substr(4, 10); }

TEST(BasicLoader, StatementsWithTheAddressesOfTheMemoryMap) {
  const LoaderStatements statements = loaderStatements(25500);
  EXPECT_EQ(statements.setup, "\xE7\xB0\"0\":\xDA\xB0\"0\":\xD9\xB0\"7\":\xFD\xB0\"25499\"");
  // The numbers of POKE in their hidden five-byte form too, as BASIC stores them.
  EXPECT_EQ(bytesOf(statements.poke),
            (Bytes{0xF4, '2', '3', '7', '3', '9', 0x0E, 0x00, 0x00, 0xBB, 0x5C, 0x00, ',', '1',
                   '1', '1', 0x0E, 0x00, 0x00, 0x6F, 0x00, 0x00}));
  EXPECT_EQ(statements.loadCode, "\xEF\"\"\xAF");
  EXPECT_EQ(statements.startMusic, "\xF9\xC0\xB0\"25500\"");
  EXPECT_EQ(statements.startGame, "\xF9\xC0\xB0\"25509\":");
}

TEST(BasicLoader, LineTurnsEvery0xD3IntoZero) {
  EXPECT_EQ(basicLine(300, "A\xD3Z"), (Bytes{0x01, 0x2C, 0x04, 0x00, 'A', 0x00, 'Z', 0x0D}));
  EXPECT_EQ(basicLine(1, ""), (Bytes{0x00, 0x01, 0x01, 0x00, 0x0D}));
}

TEST(BasicLoader, ExampleProgramWithAnEmptyTitle) {
  WorkFolder work;
  LoaderState l(work);
  l.shape.title = "";
  l.build();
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
  // No game name: the name is ten spaces. The file holds what the join is given.
  EXPECT_EQ(bytesOf(work.read("TEVCode.tap")), l.tape);
  ASSERT_EQ(l.tape.size(), expected.size() + 25);
  EXPECT_EQ(headerName(work), std::string(10, ' '));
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
    bool screen;
    bool loadsGame;
    Bytes program;
  };
  const Bytes common = remLine + setupLine + pokeLine + loadLine(40);
  const Case cases[] = {
      {false, true, common + startMusicLine(50) + loadLine(60) + startGameLine(70)},
      {true, true, common + loadLine(50) + startMusicLine(60) + loadLine(70) + startGameLine(80)},
      {false, false, common + startMusicLine(50)},
      {true, false, common + loadLine(50) + startMusicLine(60)},
  };
  for (const Case& c : cases) {
    WorkFolder work;
    LoaderState l(work);
    l.shape = {"", c.screen, c.loadsGame};
    EXPECT_EQ(l.build(), c.program) << c.screen << c.loadsGame;
    EXPECT_EQ(bytesOf(work.read("TEVCode.tap")), l.tape);
  }
}

TEST(BasicLoader, FourVariantLengths) {
  struct Case {
    bool screen;
    bool loadsGame;
    int programLength;  // with the 28 characters of the title
    std::size_t tapeSize;
  };
  const Case cases[] = {{false, true, 142, 167},
                        {true, true, 151, 176},
                        {false, false, 117, 142},
                        {true, false, 126, 151}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen) + std::to_string(c.loadsGame));
    WorkFolder work;
    LoaderState l(work);
    l.shape.screen = c.screen;
    l.shape.loadsGame = c.loadsGame;
    EXPECT_EQ(l.build().size(), static_cast<std::size_t>(c.programLength));
    // What the memory check measures is what is built.
    EXPECT_EQ(loaderProgramLength(l.shape), c.programLength);
    EXPECT_EQ(work.read("TEVCode.tap").size(), c.tapeSize);
  }
}

TEST(BasicLoader, TitleCharacter0xD3IsWrittenAsZero) {
  WorkFolder work;
  LoaderState l(work);
  l.shape.title = "A\xD3Z";
  const Bytes program = l.build();
  EXPECT_EQ(Bytes(program.begin(), program.begin() + 9),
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
    EXPECT_EQ(tap::headerName(bytesOf(c.nameBytes)), c.name) << c.nameBytes;
  }
}

// The name is read from the game tape once, in basic mode too, and the loader's header
// takes it from there.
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
    for (int basicMode : {0, 1}) {
      JoinState j;
      j.state.basicMode = basicMode;
      j.readGame(programBlocks(c.nameField, 47) + codeBlocks("C", Bytes{1}));
      LoaderState l(j.work);
      l.build(j.game.name);
      EXPECT_EQ(headerName(j.work), c.headerName) << basicMode;
    }
  }
}

TEST(BasicLoader, GameNameFromTheOptionsPathInBasicMode) {
  JoinState j;
  j.state.basicMode = 1;
  j.work.write("game.tap", programBlocks("GAME", 47));
  j.work.write("tapes/other.tap", std::string("\x13\x00\x00\x00OTHER     ", 14));
  j.readGameAt("../tapes/other.tap");
  EXPECT_EQ(j.game.name, "OTHER");
  EXPECT_TRUE(j.game.bytes.empty());
}

// The screen's stream stays in the last line where the whole program ends below the music code
// and below where the start-up writes while the program runs; else it leaves the program first.
TEST(BasicLoader, ScreenStreamStaysInTheProgramOnlyWhereItEndsBelowWhatTheStartUpWrites) {
  LoaderShape shape;
  shape.gameImage = true;
  shape.musicCode = 50000;
  shape.headerless = {{50000, 3000}};
  shape.screenStream = std::vector<std::uint8_t>(2000, 0x55);
  const auto movesOut = [](const LoaderShape& s) {
    const std::vector<LoaderLine> lines = loaderLines(s);
    return lines.size() > 1 && lines[1].number == 15;
  };
  ASSERT_FALSE(movesOut(shape));
  // Where the whole program and its workspace end.
  const int whole = memoryMap::loaderEnd(loaderProgramLength(shape));
  struct Case {
    int programBelow;
    bool movesOut;
  };
  for (const Case c : {Case{0, false}, Case{45000, false}, Case{whole, false}, Case{whole - 1, true},
                       Case{25000, true}}) {
    SCOPED_TRACE(c.programBelow);
    LoaderShape below = shape;
    below.programBelow = c.programBelow;
    EXPECT_EQ(movesOut(below), c.movesOut);
    // What runs fits either way, the stream out of the program where it must.
    EXPECT_TRUE(programFits(below, loaderRunningLength(below)));
  }
  // Below even the program without the stream: it does not fit, and the screen loads as a
  // block of its own.
  LoaderShape tight = shape;
  tight.programBelow = 25000;
  const int running = loaderRunningLength(tight);
  tight.programBelow = memoryMap::loaderEnd(running) - 1;
  EXPECT_FALSE(programFits(tight, loaderRunningLength(tight)));
}

TEST(BasicLoader, LoaderTapeReplacesAnOlderLongerReadOnlyOne) {
  WorkFolder work;
  LoaderState l(work);
  work.write("TEVCode.tap", std::string(500, 'x'));
  std::filesystem::permissions(work.file("TEVCode.tap"), std::filesystem::perms::owner_read);
  l.build("GAME");
  EXPECT_EQ(bytesOf(work.read("TEVCode.tap")), l.tape);
  EXPECT_EQ(l.tape, tap::programTape("GAME", l.program()));
}

TEST(BasicLoader, LoaderTapeThatCannotBeCreatedEndsTheRun) {
  WorkFolder work;
  LoaderState l(work);
  work.makeFolder("TEVCode.tap/inside");
  EXPECT_THROW(l.build(), RunEnded);
  EXPECT_EQ(l.console.transcript(), "Creating Loader\t\t: \n{12}ERROR!! Could not create .." +
                                        std::string(1, platform::pathSeparator()) +
                                        "TEVCode.tap\n{7}<pause 2000>");
}

}  // namespace
