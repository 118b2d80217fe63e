#include "tape/tape_join.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "platform/system.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/basic_loader.h"

namespace {

namespace fs = std::filesystem;

// ---- screen and music-code tapes -------------------------------------------------------

TEST(ScreenTape, SixKilobyteScreenGivesA6937ByteTape) {
  JoinState j;
  Bytes screen(6912);
  std::uint8_t sum = 0xFF;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    screen[i] = static_cast<std::uint8_t>(i * 7 + 3);
    sum ^= screen[i];
  }
  j.work.write("screen.scr", screen);
  makeScreenTape(j.state);
  const Bytes expected =
      Bytes{0x13, 0x00, 0x00, 0x03, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x20,
            0x20, 0x20, 0x00, 0x1B, 0x00, 0x40, 0x00, 0x00, 0x54, 0x02, 0x1B, 0xFF} +
      screen + Bytes{sum};
  EXPECT_EQ(bytesOf(j.work.read("screen.tap")), expected);
  EXPECT_EQ(expected.size(), 6937u);
  EXPECT_EQ(j.state.screenPresent, 1);
  EXPECT_EQ(j.state.tapeLength, 6936);
  EXPECT_EQ(j.console.transcript(), "");
}

TEST(ScreenTape, MissingOrEmptyScreenIsNoScreen) {
  for (bool empty : {false, true}) {
    JoinState j;
    if (empty) j.work.write("screen.scr", "");
    makeScreenTape(j.state);
    EXPECT_EQ(j.state.screenPresent, 0);
    EXPECT_FALSE(j.work.exists("screen.tap"));
    EXPECT_EQ(j.console.transcript(), "");
  }
}

TEST(ScreenTape, LargestBlockFitsAndOneByteMoreEndsTheRun) {
  JoinState j;
  j.work.write("screen.scr", std::string(65512, '\x11'));
  makeScreenTape(j.state);
  EXPECT_EQ(j.work.read("screen.tap").size(), 65537u);

  JoinState k;
  k.work.write("screen.scr", std::string(65513, '\x11'));
  EXPECT_THROW(makeScreenTape(k.state), RunEnded);
  EXPECT_EQ(k.console.transcript(),
            fatal("ERROR!! screen.scr is too big for one tape block (max 65512 bytes)"));
  EXPECT_FALSE(k.work.exists("screen.tap"));
}

TEST(ScreenTape, TapeThatCannotBeWrittenEndsTheRun) {
  JoinState j;
  j.work.write("screen.scr", std::string(6912, '\x22'));
  j.work.makeFolder("screen.tap/inside");
  EXPECT_THROW(makeScreenTape(j.state), RunEnded);
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not create " + fromAsm("screen.tap")));
}

TEST(CodeTape, MusicCodeBecomesATapeAt25500) {
  JoinState j;
  j.work.write("cadenzor.bin", "\x01\x02\x03");
  makeCodeTape(j.state);
  EXPECT_EQ(
      bytesOf(j.work.read("cadenzor.tap")),
      (Bytes{0x13, 0x00, 0x00, 0x03, 0x54, 0x65, 0x73, 0x74, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
             0x03, 0x00, 0x9C, 0x63, 0x00, 0x00, 0xC9, 0x05, 0x00, 0xFF, 0x01, 0x02, 0x03, 0xFF}));
  EXPECT_EQ(j.console.transcript(), "Joining tape data \t: Done\n");
}

TEST(CodeTape, FailuresEndTheRun) {
  struct Case {
    const char* title;
    std::optional<std::string> code;
    bool tapeIsFolder;
    std::string message;
  };
  const std::string notCompiled = "ERROR!! Could not read cadenzor.bin, maybe it didnt compile?";
  const Case cases[] = {
      {"missing", std::nullopt, false, notCompiled},
      {"empty", "", false, notCompiled},
      {"too big", std::string(65513, '\x01'), false,
       "ERROR!! cadenzor.bin is too big for one tape block (max 65512 bytes)"},
      {"not creatable", "\x01", true, "ERROR!! Could not create " + fromAsm("cadenzor.tap")},
  };
  for (const Case& c : cases) {
    JoinState j;
    if (c.code) j.work.write("cadenzor.bin", *c.code);
    if (c.tapeIsFolder) j.work.makeFolder("cadenzor.tap/inside");
    EXPECT_THROW(makeCodeTape(j.state), RunEnded) << c.title;
    EXPECT_EQ(j.console.transcript(), "Joining tape data \t: " + fatal(c.message)) << c.title;
  }
}

// ---- the game tape -------------------------------------------------------------------

TEST(GameTape, OwnLoaderLength) {
  struct Case {
    const char* title;
    Bytes tape;
    std::size_t length;
  };
  const Bytes code = codeBlocks("GAME", Bytes(5, 0xAA));
  Bytes notFlagged = programBlocks("GAME", 53);
  notFlagged[23] = 0x42;
  const Bytes longer = programBlocks("GAME", 53);
  const Bytes cutShort(longer.begin(), longer.begin() + 60);
  const Case cases[] = {
      {"classic 47-byte program", programBlocks("GAME", 47) + code, 72},
      {"longer program", programBlocks("GAME", 53) + code, 78},
      {"program of 71 bytes", programBlocks("GAME", 71), 96},
      {"starts with CODE", code + code, 72},
      {"second block is no data block", notFlagged, 72},
      {"header only", tapBlock(0x00, headerPayload(0, "GAME", 47)), 72},
      {"empty", {}, 72},
      {"program cut short", cutShort, 78},
  };
  for (const Case& c : cases) EXPECT_EQ(gameLoaderLength(c.tape), c.length) << c.title;
}

TEST(GameTape, NameFromTheFirstHeader) {
  struct Case {
    std::string bytes;
    std::string name;
  };
  const std::string header("\x13\x00\x00\x00", 4);
  const Case cases[] = {
      {header + "GAME      ", "GAME"},
      {header + "  GAME    ", "GAME"},
      {header + "A B       ", "A B"},
      {header + std::string("GA\0ME     ", 10), "GA"},
      {header + "          ", ""},
      {header + "\xE9t\xE9       ", "\xC3\xA9t\xC3\xA9"},  // Latin-1
      {header + "ABCDEFGHIJKL", "ABCDEFGHIJ"},
      {"xxxxGAM", "GAM"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gameTapeName(bytesOf(c.bytes)), c.name) << c.bytes;
}

TEST(GameTape, PlainFileNames) {
  EXPECT_TRUE(isPlainFileName("out_GAME.tap"));
  EXPECT_TRUE(isPlainFileName("out_A B&'\"$x.tap"));
  for (const char* name : {"out_a/b.tap", "out_a\\b.tap", "out_c:.tap", "out_/.tap"}) {
    EXPECT_FALSE(isPlainFileName(name)) << name;
  }
}

// ---- the join ------------------------------------------------------------------------

TEST(JoinTapes, PartsInTheirOrder) {
  const Bytes gameCode = codeBlocks("GAME", Bytes(5, 0xAA));
  const Bytes classic = programBlocks("GAME", 47) + gameCode;
  const Bytes codeFirst = codeBlocks("FIRST", Bytes(100, 0xBB));
  const std::string tooShort =
      "{12}ERROR!! Game tape is too short: " + fromAsm("game.tap") + "\n{7}";
  struct Case {
    const char* title;
    int screenPresent;
    bool screenTape;
    int basicMode;
    std::optional<Bytes> game;
    std::string gamePart;
    std::string transcript;
    std::string finishedTapeName;
  };
  const Case cases[] = {
      {"game with its classic loader", 0, true, 0, classic, textOf(gameCode), "", "out_GAME.tap"},
      {"with a screen", 1, true, 0, classic, textOf(gameCode), "", "out_GAME.tap"},
      {"screen tape gone", 1, false, 0, classic, textOf(gameCode), "", "out_GAME.tap"},
      {"longer loader", 0, true, 0, programBlocks("GAME", 53) + gameCode, textOf(gameCode), "",
       "out_GAME.tap"},
      {"72 bytes", 0, true, 0, programBlocks("GAME", 47), "", "", "out_GAME.tap"},
      {"starts with CODE", 0, true, 0, codeFirst,
       textOf(Bytes(codeFirst.begin() + 72, codeFirst.end())), "", "out_FIRST.tap"},
      {"too short", 0, true, 0, Bytes(codeFirst.begin(), codeFirst.begin() + 71), "", tooShort,
       "out_FIRST.tap"},
      {"loader cut short", 0, true, 0, Bytes(classic.begin(), classic.begin() + 60), "", tooShort,
       "out_GAME.tap"},
      {"missing game", 0, true, 0, std::nullopt, "",
       "{12}ERROR!! Could not find " + fromAsm("game.tap") + "?\n{7}", "out_finished.tap"},
      {"basic mode", 1, true, 1, classic, "", "", "out_finished.tap"},
      {"basic mode, no game", 0, true, 1, std::nullopt, "", "", "out_finished.tap"},
  };
  for (const Case& c : cases) {
    JoinState j;
    j.writeOwnTapes();
    if (!c.screenTape) fs::remove(j.work.file("screen.tap"));
    if (c.game) j.work.write("game.tap", *c.game);
    j.state.screenPresent = c.screenPresent;
    j.state.basicMode = c.basicMode;
    joinTapes(j.state);
    const bool withScreen = c.screenPresent == 1 && c.screenTape;
    EXPECT_EQ(j.state.finishedTapeName, c.finishedTapeName) << c.title;
    EXPECT_EQ(
        j.work.read(c.finishedTapeName),
        std::string("<loader>") + (withScreen ? "<screen>" : "") + "<music code>" + c.gamePart)
        << c.title;
    EXPECT_EQ(j.console.transcript(), c.transcript) << c.title;
    EXPECT_EQ(j.state.errorReported, !c.transcript.empty()) << c.title;
    EXPECT_FALSE(j.work.exists(c.finishedTapeName + ".tmp")) << c.title;
  }
}

TEST(JoinTapes, GameTapeFromTheOptionsPath) {
  JoinState j;
  j.writeOwnTapes();
  j.work.write("tapes/other.tap", programBlocks("OTHER", 47) + Bytes{'!'});
  j.state.gameTapePath = "../tapes/other.tap";
  joinTapes(j.state);
  EXPECT_EQ(j.work.read("out_OTHER.tap"), "<loader><music code>!");
}

TEST(JoinTapes, MissingOwnTapesAreErrorLines) {
  JoinState j;
  j.work.write("cadenzor.tap", "<music code>");
  j.work.write("game.tap", programBlocks("GAME", 47));
  joinTapes(j.state);
  EXPECT_EQ(j.console.transcript(),
            "{12}ERROR!! Could not find TEVCode.tap, maybe it didnt compile?\n{7}");
  EXPECT_EQ(j.state.finishedTapeName, "out_finished.tap");
  EXPECT_TRUE(j.state.errorReported);

  JoinState k;
  k.work.write("TEVCode.tap", "<loader>");
  k.work.write("game.tap", programBlocks("GAME", 47));
  joinTapes(k.state);
  EXPECT_EQ(k.console.transcript(),
            "{12}!! ERROR - Could not find cadenzor.tap, maybe it didnt compile?\n{7}");
  // Named from the game tape all the same, but never written.
  EXPECT_EQ(k.state.finishedTapeName, "out_GAME.tap");
  EXPECT_EQ(k.filesInBase(), (std::set<std::string>{"TEVCode.tap", "asm", "game.tap"}));
}

TEST(JoinTapes, FileNamesFromTheGamesName) {
  struct Case {
    std::string name;
    std::string fileName;
  };
  const Case cases[] = {
      {"          ", "out_.tap"},
      {"  GAME    ", "out_GAME.tap"},
      {std::string("GA\0ME     ", 10), "out_GA.tap"},
      {"\xE9t\xE9 & $'", "out_\xC3\xA9t\xC3\xA9 & $'.tap"},
  };
  for (const Case& c : cases) {
    JoinState j;
    j.writeOwnTapes();
    j.work.write("game.tap", programBlocks(c.name, 47));
    joinTapes(j.state);
    EXPECT_EQ(j.state.finishedTapeName, c.fileName);
    EXPECT_EQ(j.work.read(c.fileName), "<loader><music code>") << c.fileName;
  }
}

// A double quote may stand in a POSIX file name; Windows refuses it in every file name, so
// there the finished tape cannot be created and nothing is left behind.
TEST(JoinTapes, DoubleQuoteInTheGamesName) {
  JoinState j;
  j.writeOwnTapes();
  j.work.write("game.tap", programBlocks("\xE9t\xE9 & $'\"", 47));
  if (platform::usesWindowsConventions()) {
    EXPECT_THROW(joinTapes(j.state), RunEnded);
    EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not create Finished.tap"));
    EXPECT_EQ(j.filesInBase(), (std::set<std::string>{"TEVCode.tap", "asm", "cadenzor.tap",
                                                      "game.tap", "screen.tap"}));
  } else {
    joinTapes(j.state);
    EXPECT_EQ(j.state.finishedTapeName, "out_\xC3\xA9t\xC3\xA9 & $'\".tap");
    EXPECT_EQ(j.work.read("out_\xC3\xA9t\xC3\xA9 & $'\".tap"), "<loader><music code>");
    EXPECT_EQ(j.console.transcript(), "");
  }
}

TEST(JoinTapes, NameThatWouldLeaveTheWorkingFolderEndsTheRun) {
  for (const char* name : {"x/../../y", "a\\b", "c:d", "/"}) {
    JoinState j;
    j.writeOwnTapes();
    j.work.makeFolder("out_x");
    j.work.write("game.tap", programBlocks(name, 47));
    EXPECT_THROW(joinTapes(j.state), RunEnded) << name;
    EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not create Finished.tap")) << name;
    EXPECT_EQ(j.filesInBase(), (std::set<std::string>{"TEVCode.tap", "asm", "cadenzor.tap",
                                                      "game.tap", "out_x", "screen.tap"}))
        << name;
    EXPECT_TRUE(fs::is_empty(j.work.file("out_x")));
    EXPECT_FALSE(fs::exists(fs::path(j.work.path()).parent_path().parent_path() / "y.tap"));
  }
}

TEST(JoinTapes, OlderLongerFinishedTapeIsReplacedWhole) {
  JoinState j;
  j.writeOwnTapes();
  j.work.write("game.tap", programBlocks("GAME", 47));
  j.work.write("out_GAME.tap", std::string(1000, 'o'));
  joinTapes(j.state);
  EXPECT_EQ(j.work.read("out_GAME.tap"), "<loader><music code>");
}

TEST(JoinTapes, FailedRenameEndsTheRun) {
  JoinState j;
  j.writeOwnTapes();
  j.work.write("game.tap", programBlocks("GAME", 47));
  j.work.write("out_GAME.tap/keep", "x");  // a folder in the way
  EXPECT_THROW(joinTapes(j.state), RunEnded);
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not create Finished.tap"));
  EXPECT_EQ(j.work.read("out_GAME.tap/keep"), "x");
  EXPECT_FALSE(j.work.exists("out_GAME.tap.tmp"));
}

}  // namespace
