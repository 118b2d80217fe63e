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
  // A tape block is a two-byte length, a flag byte, the data and a checksum. The header takes 2 +
  // 19 = 21 bytes and the screen 2 + 1 + 6912 + 1 = 6916, together 6937.
  JoinState j;
  Bytes screen(6912);
  // The checksum is the XOR of the flag byte and the data, so it starts at the data block's flag,
  // 0xFF.
  std::uint8_t sum = 0xFF;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    // A changing pattern shows a shifted or swapped byte, which a screen of one repeated value
    // would hide.
    screen[i] = static_cast<std::uint8_t>(i * 7 + 3);
    sum ^= screen[i];
  }
  j.work.write("screen.scr", screen);
  const std::optional<Bytes> tape = makeScreenTape(j.state);
  // Numbers are stored low byte first: 0x00, 0x1B is the length 6912, 0x00, 0x40 the load address
  // 16384, and 0x02, 0x1B the 6914 bytes of the second block, which are the data with its flag and
  // checksum.
  const Bytes expected =
      Bytes{0x13, 0x00, 0x00, 0x03, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x20,
            0x20, 0x20, 0x00, 0x1B, 0x00, 0x40, 0x00, 0x00, 0x54, 0x02, 0x1B, 0xFF} +
      screen + Bytes{sum};
  EXPECT_EQ(tape, expected);
  EXPECT_EQ(bytesOf(j.work.read("screen.tap")), expected);
  EXPECT_EQ(expected.size(), 6937u);
  EXPECT_EQ(j.console.transcript(), "");
}

// Having no screen is a normal case: the result is empty, no tape file appears and nothing is
// printed, whether the file is absent or has no bytes.
TEST(ScreenTape, MissingOrEmptyScreenIsNoScreen) {
  for (bool empty : {false, true}) {
    JoinState j;
    if (empty) j.work.write("screen.scr", "");
    EXPECT_FALSE(makeScreenTape(j.state).has_value());
    EXPECT_FALSE(j.work.exists("screen.tap"));
    EXPECT_EQ(j.console.transcript(), "");
  }
}

TEST(ScreenTape, TapeThatCannotBeWrittenEndsTheRun) {
  JoinState j;
  j.work.write("screen.scr", std::string(6912, '\x22'));
  // A folder of the tape's name, with something in it, cannot be opened as a file for writing, so
  // the save fails whatever the user's rights are.
  j.work.makeFolder("screen.tap/inside");
  EXPECT_THROW(makeScreenTape(j.state), RunEnded);
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not create " + fromAsm("screen.tap")));
}

// Without a symbol file the block loads at 25500, which is 0x639C and so 0x9C, 0x63 in the header.
// The last checksum is 0xFF because 1, 2 and 3 cancel out under XOR.
TEST(CodeTape, MusicCodeBecomesATapeAt25500) {
  JoinState j;
  j.work.write("cadenzor.bin", "\x01\x02\x03");
  const Bytes tape = makeCodeTape(j.state);
  EXPECT_EQ(
      tape,
      (Bytes{0x13, 0x00, 0x00, 0x03, 0x54, 0x65, 0x73, 0x74, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
             0x03, 0x00, 0x9C, 0x63, 0x00, 0x00, 0xC9, 0x05, 0x00, 0xFF, 0x01, 0x02, 0x03, 0xFF}));
  EXPECT_EQ(bytesOf(j.work.read("cadenzor.tap")), tape);
  EXPECT_EQ(j.console.transcript(), "Joining tape data \t: Done\n");
}

// The header says where the block loads: MUSICCODE, or MUSICLOADAT where the stub travels
// parked in the block to a gap under the BASIC loader.
TEST(CodeTape, TheHeaderSaysWhereTheBlockLoads) {
  const struct {
    const char* symbols;
    int address;
  } cases[] = {
      {"", 25500},
      {"MUSICCODE\tEQU 07530H\n", 30000},
      {"MUSICCODE\tEQU 05D49H\nMUSICLOADAT\tEQU 05E88H\n", 24200},
  };
  // The third case has both symbols, and MUSICLOADAT wins: 05E88H is 24200, while MUSICCODE alone
  // would give 05D49H, 23881.
  for (const auto& c : cases) {
    JoinState j;
    j.work.write("cadenzor.bin", "\x01\x02\x03");
    // The empty text stands for a build without cadenzor.sym, not for an empty file.
    if (*c.symbols) j.work.write("cadenzor.sym", c.symbols);
    const Bytes tape = makeCodeTape(j.state);
    // Stops before bytes 16 and 17 are read from a tape too short to have them.
    ASSERT_GE(tape.size(), 18u) << c.symbols;
    // The load address follows the length field (2), the flag (1), the type (1), the name (10) and
    // the data length (2), hence offset 16.
    EXPECT_EQ(tape[16] | (tape[17] << 8), c.address) << c.symbols;
  }
}

TEST(CodeTape, FailuresEndTheRun) {
  struct Case {
    const char* title;
    // nullopt leaves cadenzor.bin out altogether, while an empty string writes a file of no bytes;
    // both must give the same message.
    std::optional<std::string> code;
    bool tapeIsFolder;
    std::string message;
  };
  const std::string notCompiled = "ERROR!! Could not read cadenzor.bin, maybe it didnt compile?";
  // The size case is one byte over the limit, 65513 against 65512, so a comparison that is off by
  // one would show.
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
    // The heading is printed before the work starts, so a failure first closes that line; "Done"
    // must not follow it.
    EXPECT_EQ(j.console.transcript(), "Joining tape data \t: \n" + fatal(c.message)) << c.title;
  }
}

// ---- the game tape -------------------------------------------------------------------

TEST(GameTape, NameFromTheFirstHeader) {
  struct Case {
    std::string bytes;
    std::string name;
    std::string fileName;
  };
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  const std::string header("\x13\x00\x00\x00", 4);
  // The name is the ten bytes from offset 4, cut at a zero or a line end and stripped of outer
  // spaces. A tape shorter than that gives what it has, and the four bytes before the name are not
  // checked. Control characters stay in the name and become "_" only in the file name, one for
  // each: 0x1B gives one and the pair 0x01, 0x7F gives two.
  const Case cases[] = {
      {header + "GAME      ", "GAME", "out_GAME.tap"},
      {header + "  GAME    ", "GAME", "out_GAME.tap"},
      {header + "A B       ", "A B", "out_A B.tap"},
      {header + std::string("GA\0ME     ", 10), "GA", "out_GA.tap"},
      {header + "          ", "", "out_.tap"},
      {header + "\xC3\xA9t\xC3\xA9    ", "\xC3\xA9t\xC3\xA9", "out_\xC3\xA9t\xC3\xA9.tap"},
      // Not UTF-8; Windows takes no "?" in a file name.
      {header + "\xE9t\xE9       ", "?t?",
       platform::usesWindowsConventions() ? "out__t_.tap" : "out_?t?.tap"},
      {header + "A\x1B[2J\x01\x7F" "B  ", "A\x1B[2J\x01\x7F" "B", "out_A_[2J__B.tap"},
      {header + "AB\rCD     ", "AB", "out_AB.tap"},  // a line end ends the name
      {header + "ABCDEFGHIJKL", "ABCDEFGHIJ", "out_ABCDEFGHIJ.tap"},
      {"xxxxGAM", "GAM", "out_GAM.tap"},
      {"", "", "out_.tap"},
  };
  for (const Case& c : cases) {
    const std::string name = gameNameOf(bytesOf(c.bytes));
    EXPECT_EQ(name, c.name) << c.bytes;
    EXPECT_EQ(finishedTapeName(name), c.fileName) << c.bytes;
  }
}

TEST(GameTape, PlainFileNames) {
  EXPECT_TRUE(isPlainFileName("out_GAME.tap"));
  EXPECT_TRUE(isPlainFileName("out_A B&'$x.tap"));
  // A slash separates folders on both kinds of system, so it is refused everywhere.
  for (const char* name : {"out_a/b.tap", "out_/.tap"}) EXPECT_FALSE(isPlainFileName(name)) << name;
  // Windows takes these for a path or a device; a POSIX file name holds them.
  for (const char* name : {"out_a\\b.tap", "out_c:.tap", "out_\"?*.tap"}) {
    EXPECT_EQ(isPlainFileName(name), !platform::usesWindowsConventions()) << name;
  }
}

// ---- the join ------------------------------------------------------------------------

TEST(JoinTapes, PartsInTheirOrder) {
  // The parts differ in name, length and fill byte, so a part that is lost, doubled or out of
  // place changes the result.
  const Bytes gameCode = codeBlocks("GAME", Bytes(5, 0xAA));
  const Bytes moreCode = codeBlocks("MORE", Bytes(7, 0xCC), 40000);
  // A code block of 6912 bytes at 16384 fills the screen memory, which marks it as the game's own
  // screen.
  const Bytes gameScreen = codeBlocks("SCR", Bytes(6912, 0x11), 16384);
  const Bytes classic = programBlocks("GAME", 47) + gameCode;
  const Bytes codeFirst = codeBlocks("FIRST", Bytes(100, 0xBB));
  // screenPart goes between the loader and the music code, gamePart after the music code. The
  // game's own BASIC loader appears in neither, since the new loader replaces it.
  struct Case {
    const char* title;
    bool screenScr;
    int basicMode;
    std::optional<Bytes> game;
    std::string screenPart;
    std::string gamePart;
    std::string finishedTapeName;
  };
  const Case cases[] = {
      {"game with its own loader", false, 0, classic, "", textOf(gameCode), "out_GAME.tap"},
      {"with a screen", true, 0, classic, "<screen>", textOf(gameCode), "out_GAME.tap"},
      {"longer loader", false, 0, programBlocks("GAME", 53) + gameCode, "", textOf(gameCode),
       "out_GAME.tap"},
      {"two code blocks", false, 0, classic + moreCode, "", textOf(gameCode + moreCode),
       "out_GAME.tap"},
      {"no loader", false, 0, codeFirst, "", textOf(codeFirst), "out_FIRST.tap"},
      {"the game's own screen", false, 0, programBlocks("GAME", 47) + gameScreen + gameCode,
       textOf(gameScreen), textOf(gameCode), "out_GAME.tap"},
      {"screen.scr instead of the game's", true, 0,
       programBlocks("GAME", 47) + gameScreen + gameCode, "<screen>", textOf(gameCode),
       "out_GAME.tap"},
      {"game tape not read", false, 0, std::nullopt, "", "", "out_finished.tap"},
      {"basic mode", true, 1, classic, "<screen>", "", "out_finished.tap"},
      {"basic mode, no game", false, 1, std::nullopt, "", "", "out_finished.tap"},
  };
  for (const Case& c : cases) {
    JoinState j;
    // The mode has to be set before the tape is read: in basic mode the read takes only the name
    // and leaves the game's bytes empty.
    j.state.basicMode = c.basicMode;
    // Where there is no game the read is skipped, and the tape gets the fixed name
    // out_finished.tap.
    if (c.game) j.readGame(*c.game, c.screenScr);
    const std::string name = j.join(JoinState::ownTapes(c.screenScr));
    // With a screen, for example, this is "<loader><screen><music code>" and then the game's code
    // blocks.
    const std::string finished = "<loader>" + c.screenPart + "<music code>" + c.gamePart;
    EXPECT_EQ(name, c.finishedTapeName) << c.title;
    EXPECT_EQ(j.work.read(c.finishedTapeName), finished) << c.title;
    // The stand-ins are no tape blocks, so only the game's blocks take time.
    EXPECT_EQ(j.console.transcript().rfind("Tape length\t\t: " + std::to_string(finished.size()) +
                                               " bytes, ",
                                           0),
              0u)
        << c.title;
    EXPECT_FALSE(j.state.errorReported) << c.title;
    // The tape is written under a temporary name and then renamed, so a good run leaves no such
    // file behind.
    EXPECT_FALSE(j.work.exists(c.finishedTapeName + ".tmp")) << c.title;
  }
}

TEST(JoinTapes, GameTapeFromTheOptionsPath) {
  JoinState j;
  // The file lies in the base folder, while the path given below starts with "../" because it is
  // taken from a folder one level down.
  j.work.write("tapes/other.tap", programBlocks("OTHER", 47) + codeBlocks("X", Bytes{'!'}));
  j.state.gameTapePath = "../tapes/other.tap";
  j.work.write("game.tap", "not read: the path is the option's");
  j.readGameAt("../tapes/other.tap");
  j.join(JoinState::ownTapes(false));
  EXPECT_EQ(j.work.read("out_OTHER.tap"), "<loader><music code>" + textOf(codeBlocks("X", Bytes{'!'})));
}

TEST(JoinTapes, AfterAnErrorLineNoTapeIsMade) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("GAME", Bytes{1}));
  j.work.write("out_GAME.tap", "earlier");
  // An error line only prints and marks the state; the run goes on until the join sees the mark
  // and ends it.
  errorLine(j.state, "ERROR!! Could not write asm\\musicsizes.asm");
  EXPECT_THROW(j.join(JoinState::ownTapes()), RunEnded);
  EXPECT_EQ(j.console.transcript(),
            "{12}ERROR!! Could not write asm\\musicsizes.asm\n{7}" +
                fatal("ERROR!! No finished tape was made: see the errors above"));
  EXPECT_EQ(j.work.read("out_GAME.tap"), "earlier");
  // The full list of files shows that no temporary tape was left either.
  EXPECT_EQ(j.filesInBase(), (std::set<std::string>{"asm", "game.tap", "out_GAME.tap"}));
}

// Every game's name gives a file in the working folder: what this system's file names
// cannot hold becomes "_", and the tape is built.
TEST(JoinTapes, FileNamesFromTheGamesName) {
  struct Case {
    std::string name;
    std::string posixFileName;
    std::string windowsFileName;
  };
  // On Windows the part before the first dot, without its trailing spaces and in either letter
  // case, must not be a device name; it becomes a single "_". So "com1.x" gives "_.x" and "Lpt9 ."
  // gives "_.", while "COM0 CONX" stays as it is.
  const Case cases[] = {
      {"          ", "out_.tap", "out_.tap"},
      {"  GAME    ", "out_GAME.tap", "out_GAME.tap"},
      {std::string("GA\0ME     ", 10), "out_GA.tap", "out_GA.tap"},
      {"\xC3\xA9t\xC3\xA9 & $'", "out_\xC3\xA9t\xC3\xA9 & $'.tap", "out_\xC3\xA9t\xC3\xA9 & $'.tap"},
      {"A\x1B" "B\x7F", "out_A_B_.tap", "out_A_B_.tap"},
      {"x/../../y", "out_x_.._.._y.tap", "out_x_.._.._y.tap"},
      {"/", "out__.tap", "out__.tap"},
      {"a\\b", "out_a\\b.tap", "out_a_b.tap"},
      {"c:d", "out_c:d.tap", "out_c_d.tap"},
      {"*?<>|\"", "out_*?<>|\".tap", "out_______.tap"},
      {"\xC3\xA9t & $'\"", "out_\xC3\xA9t & $'\".tap", "out_\xC3\xA9t & $'_.tap"},
      {std::string(10, '\xFF'), "out_??????????.tap", "out___________.tap"},  // no UTF-8
      {"CON", "out_CON.tap", "out__.tap"},
      {"com1.x", "out_com1.x.tap", "out__.x.tap"},
      {"Lpt9 .", "out_Lpt9 ..tap", "out__..tap"},
      {"NUL", "out_NUL.tap", "out__.tap"},
      {"COM0 CONX", "out_COM0 CONX.tap", "out_COM0 CONX.tap"},
  };
  const Bytes code = codeBlocks("C", Bytes{1});
  for (const Case& c : cases) {
    const std::string& fileName =
        platform::usesWindowsConventions() ? c.windowsFileName : c.posixFileName;
    JoinState j;
    // With this folder in place, a name that kept its slashes, "x/../../y", would be a path that
    // resolves: into out_x, then up and out of the working folder.
    j.work.makeFolder("out_x");
    j.readGame(programBlocks(c.name, 47) + code);
    EXPECT_EQ(j.join(JoinState::ownTapes(false)), fileName) << c.name;
    EXPECT_EQ(j.work.read(fileName), "<loader><music code>" + textOf(code)) << fileName;
    EXPECT_EQ(j.filesInBase(), (std::set<std::string>{"asm", "game.tap", "out_x", fileName}))
        << fileName;
    EXPECT_TRUE(fs::is_empty(j.work.file("out_x"))) << fileName;
    // The working folder's path ends in a slash, so the first parent_path only drops the slash and
    // the second one climbs to the folder above.
    EXPECT_FALSE(fs::exists(fs::path(j.work.path()).parent_path().parent_path() / "y.tap"));
  }
}

TEST(JoinTapes, OlderLongerFinishedTapeIsReplacedWhole) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", Bytes{1}));
  // The old tape is longer than the new one, so writing over it in place would leave a tail of "o"
  // bytes.
  j.work.write("out_GAME.tap", std::string(1000, 'o'));
  j.join(JoinState::ownTapes(false));
  EXPECT_EQ(j.work.read("out_GAME.tap"), "<loader><music code>" + textOf(codeBlocks("C", Bytes{1})));
}

// The temporary tape can be written here and only the final rename fails. The folder in the way
// keeps its content, and the temporary file is removed before the run ends.
TEST(JoinTapes, FailedRenameEndsTheRun) {
  JoinState j;
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", Bytes{1}));
  j.work.write("out_GAME.tap/keep", "x");  // a folder in the way
  EXPECT_THROW(j.join(JoinState::ownTapes(false)), RunEnded);
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not create Finished.tap"));
  EXPECT_EQ(j.work.read("out_GAME.tap/keep"), "x");
  EXPECT_FALSE(j.work.exists("out_GAME.tap.tmp"));
}

}  // namespace
