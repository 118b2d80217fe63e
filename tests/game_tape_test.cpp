/*
 * Checks how a game's .tap tape is read and what is then built from it: the walk over its raw
 * blocks, the reading of the game's own BASIC loader, the choice of blocks to load, and the loader
 * lines, gamestart.asm and loading time that follow. Tapes are put together byte by byte, written
 * to a test's work folder as game.tap where a whole read is wanted, and judged by the console
 * transcript and the GameTape returned. A read has three outcomes: blocks with a report, no blocks
 * but a runReason with an empty transcript, or a RunEnded exception after a fatal message. Tape
 * block numbers start at 1 and count headers and data blocks separately, so a loader takes blocks
 * 1 and 2 and the first code header after it is block 3.
 */
#include "tape/game_tape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asmgen/input_includes.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "support/tape_fixtures.h"
#include "tape/basic_loader.h"
#include "tape/game_loader.h"
#include "tape/tap_walk.h"
#include "tape/tape_join.h"

namespace {

// A BASIC line: number (high byte first), length, text, 0x0D.
Bytes basicLine(int number, const Bytes& text) {
  // The length counts the closing 0x0D too, but not the four bytes of number and length in front
  // of it.
  const std::size_t length = text.size() + 1;
  Bytes line = {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number & 0xFF),
                static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
  return line + text + Bytes{0x0D};
}

// The game's own loader: a PROGRAM header and its data block holding `program`, and after
// it `variables`.
Bytes loaderBlocks(const Bytes& program, const Bytes& variables = {}) {
  // The header's length covers the program and the variables together, as both lie in the one data
  // block. The program's own length goes in separately below, and a reader needs it to tell where
  // the lines stop.
  Bytes header = headerPayload(0, "loader", program.size() + variables.size());
  header[15] = static_cast<std::uint8_t>(program.size() & 0xFF);  // where the variables start
  header[16] = static_cast<std::uint8_t>(program.size() >> 8);
  return tapBlock(0x00, header) + tapBlock(0xFF, program + variables);
}

// CLEAR 31999: LOAD "" CODE: RANDOMIZE USR 32000, written the way BASIC itself stores it.
const Bytes usr32000 = bytesOf(
                           "\xC0"
                           "32000\x0E") +
                       Bytes{0x00, 0x00, 0x00, 0x7D, 0x00};
// The five bytes after 0x0E hold the number as a small integer, low byte first: 00 7D is 0x7D00,
// or 32000. This program loads one block before its start, so a second code block on the tape is
// beyond what it loads itself.
const Bytes oneLoadThenStart = basicLine(10, bytesOf("\xEF\"\"\xAF:\xF9") + usr32000);
const Bytes twoLoadsThenStart =
    basicLine(10, bytesOf("\xEF\"\"\xAA:\xEF\"\"\xAF")) + basicLine(20, bytesOf("\xF9") + usr32000);

// An empty damage text means the tape is sound, and that includes a tape of no bytes at all.
// Lengths are read low byte first: 10 00 announces 16 bytes where only FF 01 follow. In the header
// case 16 bytes of payload plus flag and checksum make 18, one short of a header.
TEST(GameTapeWalk, DamagedTapesNameTheBlockAndWhatIsWrong) {
  struct Case {
    const char* title;
    Bytes tape;
    std::string damage;
  };
  // This makes two blocks: a header of 2 + 19 bytes, then a data block whose length field says 7,
  // for the flag, 5 bytes and the checksum. Bytes added after them therefore belong to block 3.
  const Bytes code = codeBlocks("GAME", Bytes(5, 0xAA));
  const Case cases[] = {
      {"sound", code, ""},
      {"empty", {}, ""},
      {"length runs past the end", code + Bytes{0x10, 0x00, 0xFF, 0x01},
       "block 3 says 16 bytes, but only 2 are left in the file"},
      {"one byte left over", code + Bytes{0x05}, "block 3: the file ends inside its length"},
      {"block of one byte", code + Bytes{0x01, 0x00, 0xFF},
       "block 3 is 1 bytes long, too short for a flag and a checksum"},
      {"block of no bytes", Bytes{0x00, 0x00} + code,
       "block 1 is 0 bytes long, too short for a flag and a checksum"},
      {"header of 18 bytes", tapBlock(0x00, Bytes(16, 0x03)),
       "block 1 is a header of 18 bytes, not 19"},
  };
  // Only the damage text is compared here; the contents of the blocks are checked once below, on
  // the sound tape.
  for (const Case& c : cases) {
    const tap::TapeWalk walk = tap::walkTape(c.tape);
    EXPECT_EQ(walk.damage, c.damage) << c.title;
  }
  const tap::TapeWalk walk = tap::walkTape(code);
  ASSERT_EQ(walk.blocks.size(), 2u);
  // An offset points at the block's length field: the header takes 2 + 19 bytes, so the second
  // block begins at 21. The length of 7 leaves out the two bytes of the length field itself.
  EXPECT_EQ(walk.blocks[1].offset, 21u);
  EXPECT_EQ(walk.blocks[1].length, 7u);
  EXPECT_EQ(walk.blocks[1].flag, 0xFF);
  EXPECT_TRUE(walk.blocks[1].checksumPasses);
  Bytes badSum = code;
  // The last byte of the tape is the checksum of the data block. Changing one bit of it leaves all
  // lengths right, so the walk still yields the block and only checksumPasses turns false.
  badSum.back() ^= 0x01;
  EXPECT_FALSE(tap::walkTape(badSum).blocks[1].checksumPasses);
}

// A start is accepted only when the whole argument of USR is one written-out number, plain, in VAL
// quotes or in hidden form. Anything joined to it, such as +1 or * 128, gives no start, since
// taking the first number alone would name a wrong address. A USR inside a string or after REM is
// passed over.
TEST(GameLoader, TheStartAfterTheFirstUsrInEachForm) {
  struct Case {
    const char* title;
    Bytes program;
    // This is kept apart from the start: true with no start means that a USR is there but its
    // address cannot be read, while false means the program has no USR to run. The report words
    // the two differently.
    bool callsUsr;
    std::optional<int> start;
    // Loads of code and of SCREEN$ count, up to the USR; LOAD of a named program does not.
    int loads;
  };
  // In the hidden form 00 00 00 80 00 the value is 0x8000, or 32768, and it wins over the digit 1
  // in front of it. The floating form 90 1C 40 00 00 has exponent 0x90 - 0x80 = 16 and, with its
  // top bit put back, the mantissa 9C40, which gives 40000. The line that is cut short claims 32
  // bytes but has 3, and the start 7 is still found.
  const Case cases[] = {
      {"digits and hidden form", oneLoadThenStart, true, 32000, 1},
      {"digits alone", basicLine(10, bytesOf("\xF9\xC0 25124")), true, 25124, 0},
      {"VAL \"digits\"", basicLine(10, bytesOf("\xEF\"\"\xAF:\xF9\xC0\xB0\"16384\"")), true, 16384,
       1},
      // BASIC runs the hidden form, whatever the digits say.
      {"hidden form differs",
       basicLine(10, bytesOf("\xF9\xC0"
                             "1\x0E") +
                         Bytes{0, 0, 0x00, 0x80, 0}),
       true, 32768, 0},
      {"hidden form of a floating number",
       basicLine(10, bytesOf("\xF9\xC0"
                             "40000\x0E") +
                         Bytes{0x90, 0x1C, 0x40, 0x00, 0x00}),
       true, 40000, 0},
      {"screen and code, then the start on the next line", twoLoadsThenStart, true, 32000, 2},
      {"no USR", basicLine(10, bytesOf("\xEF\"\"\xAF")), false, std::nullopt, 1},
      {"USR of a variable", basicLine(10, bytesOf("\xF9\xC0 a")), true, std::nullopt, 0},
      {"USR VAL of a sum", basicLine(10, bytesOf("\xF9\xC0\xB0\"1+2\"")), true, std::nullopt, 0},
      // An expression after the number: BASIC works the address out, the reader does not.
      {"USR of a sum",
       basicLine(10, bytesOf("\xF9\xC0"
                             "32768\x0E") +
                         Bytes{0, 0, 0x00, 0x80, 0} + bytesOf("+1\x0E") + Bytes{0, 0, 1, 0, 0}),
       true, std::nullopt, 0},
      {"USR of a product", basicLine(10, bytesOf("\xF9\xC0 256 * 128")), true, std::nullopt, 0},
      {"USR of a PEEK", basicLine(10, bytesOf("\xF9\xC0\xBE 23635")), true, std::nullopt, 0},
      {"USR of a number and a variable", basicLine(10, bytesOf("\xF9\xC0 32768 a")), true,
       std::nullopt, 0},
      {"USR of a bracket", basicLine(10, bytesOf("\xF9\xC0(32768)")), true, std::nullopt, 0},
      {"USR VAL and more", basicLine(10, bytesOf("\xF9\xC0\xB0\"32768\"-1")), true,
       std::nullopt, 0},
      {"USR and the next statement",
       basicLine(10, bytesOf("\xF9\xC0"
                             "32768\x0E") +
                         Bytes{0, 0, 0x00, 0x80, 0} + bytesOf(" :\xE1")),
       true, 32768, 0},
      {"USR in brackets", basicLine(10, bytesOf("\xF9(\xC0 32768)")), true, 32768, 0},
      {"USR in a string and a REM first",
       basicLine(5, bytesOf("\xF5\"\xC0 1\"")) + basicLine(6, bytesOf("\xEA\xC0 2")) +
           basicLine(10, bytesOf("\xF9\xC0 3")),
       true, 3, 0},
      {"LOAD of a program is no block of code", basicLine(10, bytesOf("\xEF\"x\":\xF9\xC0 9")),
       true, 9, 0},
      {"cut short", Bytes{0x00, 0x0A, 0x20, 0x00, 0xF9, 0xC0, '7'}, true, 7, 0},
      {"empty", {}, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const GameLoaderFacts facts = readGameLoader(c.program);
    EXPECT_EQ(facts.callsUsr, c.callsUsr) << c.title;
    EXPECT_EQ(facts.start, c.start) << c.title;
    EXPECT_EQ(facts.loadsBeforeUsr, c.loads) << c.title;
  }
}

struct GameTapeRun {
  explicit GameTapeRun(const Bytes& tape, bool screenScr = false) : screenScr(screenScr) {
    j.work.write("game.tap", tape);
  }
  // The transcript, and whether the run ended.
  std::string read() {
    try {
      // When the read throws, this assignment never happens and j.game keeps its initial value;
      // what was printed before the throw is still in the transcript.
      j.game = readGameTape(j.state, screenScr);
    } catch (const RunEnded&) {
      ended = true;
    }
    return j.console.transcript();
  }
  JoinState j;
  bool screenScr;
  bool ended = false;
};

// The report numbers the game's blocks 1, 2 and so on, while tapeBlock is the place of the header
// on the tape. A screen taken as the loading screen is still reported as game block 1 but leaves
// the list of blocks, so only tape block 5 remains there.
TEST(ReadGameTape, BlocksTheLoaderLoadsAndWhereTheGameStarts) {
  const Bytes code = codeBlocks("game", Bytes(100, 0x11), 32000);
  const Bytes more = codeBlocks("more", Bytes(10, 0x22), 40000);
  const Bytes screen = codeBlocks("screen", Bytes(6912, 0x33), 16384);
  const std::string blockOne = "Game block 1\t\t: CODE \"game\" 32000, 100 bytes\n";
  const std::string start = "Game starts at\t\t: 32000\n";
  struct Case {
    const char* title;
    Bytes tape;
    bool screenScr;
    std::string transcript;
    std::vector<int> tapeBlocks;  // of gameBlocks
    // True only when the game's own screen is the one to be used. With screen.scr it is false
    // although the tape holds a screen, because that screen is dropped.
    bool gameScreen;
  };
  const Case cases[] = {
      {"one block", loaderBlocks(oneLoadThenStart) + code, 0, blockOne + start, {3}, false},
      {"two blocks",
       loaderBlocks(basicLine(10, bytesOf("\xEF\"\"\xAF:\xEF\"\"\xAF:\xF9") + usr32000)) + code +
           more,
       0,
       blockOne + "Game block 2\t\t: CODE \"more\" 40000, 10 bytes\n" + start,
       {3, 5},
       false},
      {"the game's screen",
       loaderBlocks(twoLoadsThenStart) + screen + code,
       0,
       "Game block 1\t\t: CODE \"screen\" 16384, 6912 bytes\n"
       "Game block 2\t\t: CODE \"game\" 32000, 100 bytes\n"
       "Loading screen\t\t: the game's own, game block 1\n" +
           start,
       {5},
       true},
      {"screen.scr instead",
       loaderBlocks(twoLoadsThenStart) + screen + code,
       1,
       "Game block 1\t\t: CODE \"screen\" 16384, 6912 bytes\n"
       "Game block 2\t\t: CODE \"game\" 32000, 100 bytes\n"
       "Loading screen\t\t: screen.scr, the game's own (game block 1) is left out\n" +
           start,
       {5},
       false},
      {"a screen that is not first stays",
       loaderBlocks(basicLine(10, bytesOf("\xEF\"\"\xAF:\xEF\"\"\xAF:\xF9") + usr32000)) + code +
           screen,
       0,
       blockOne + "Game block 2\t\t: CODE \"screen\" 16384, 6912 bytes\n" + start,
       {3, 5},
       false},
      {"no loader",
       code,
       0,
       "Game block 1\t\t: CODE \"game\" 32000, 100 bytes\n"
       "{14}Game starts at\t\t: unknown (the game tape has no BASIC loader), GAMESTART is 0\n{10}",
       {1},
       false},
      {"bytes of the variables are no lines",
       loaderBlocks(basicLine(10, bytesOf("\xEF\"\"\xAF")), basicLine(99, bytesOf("\xF9\xC0 99"))) +
           code,
       0,
       blockOne +
           "{14}Game starts at\t\t: unknown (the game's loader starts nothing), GAMESTART is "
           "0\n{10}",
       {3},
       false},
      {"a loader that starts nothing",
       loaderBlocks(basicLine(10, bytesOf("\xEF\"\"\xAF"))) + code,
       0,
       blockOne + "{14}Game starts at\t\t: unknown (the game's loader starts nothing), GAMESTART "
                  "is 0\n{10}",
       {3},
       false},
      {"USR of a variable",
       loaderBlocks(basicLine(10, bytesOf("\xEF\"\"\xAF:\xF9\xC0 a"))) + code,
       0,
       blockOne + "{14}Game starts at\t\t: unknown (the number after USR is not written out), "
                  "GAMESTART is 0\n{10}",
       {3},
       false},
  };
  for (const Case& c : cases) {
    GameTapeRun run(c.tape, c.screenScr);
    EXPECT_EQ(run.read(), c.transcript) << c.title;
    EXPECT_FALSE(run.ended) << c.title;
    std::vector<int> tapeBlocks;
    // The numbers are gathered in the order of the list, so the comparison checks the order of
    // loading as well as the choice of blocks.
    for (const GameBlock& block : run.j.game.blocks) tapeBlocks.push_back(block.tapeBlock);
    EXPECT_EQ(tapeBlocks, c.tapeBlocks) << c.title;
    EXPECT_EQ(run.j.game.screen.has_value(), c.gameScreen) << c.title;
  }
}

// A block's name is read as the game's name is, as UTF-8; no control byte reaches the
// console.
TEST(ReadGameTape, BlockNamesAsTheReportShowsThem) {
  struct Case {
    std::string field;
    std::string shown;
  };
  // A byte that is not valid UTF-8 and a control byte each become one question mark, so the escape
  // sequence in the third case loses its 0x1B and prints as plain text. Leading spaces are dropped
  // and a zero byte ends the name. That last field is built with an explicit length of 5, as a
  // plain literal would already end at the zero.
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE9t\xE9", "?t?"},  // not UTF-8
      {"A\x1B[2J\x7F", "A?[2J?"},
      {"  lead", "lead"},
      {std::string("GA\0ME", 5), "GA"},
  };
  for (const Case& c : cases) {
    GameTapeRun run(codeBlocks(c.field, Bytes(3, 0), 32768));
    EXPECT_EQ(run.read(),
              "Game block 1\t\t: CODE \"" + c.shown +
                  "\" 32768, 3 bytes\n{14}Game starts at\t\t: unknown (the game tape has no "
                  "BASIC loader), GAMESTART is 0\n{10}")
        << c.field;
  }
}

TEST(ReadGameTape, BadChecksumIsANoticeAndTheBlockIsKept) {
  Bytes tape = loaderBlocks(oneLoadThenStart) + codeBlocks("game", Bytes(100, 0x11), 32000);
  // This hits the checksum of the last block. The loader takes blocks 1 and 2 and the code header
  // is block 3, so the notice names block 4.
  tape.back() ^= 0xFF;
  GameTapeRun run(tape);
  EXPECT_EQ(run.read(),
            "{14}Notice: game tape block 4 fails its checksum; it is copied as it is\n{10}"
            "Game block 1\t\t: CODE \"game\" 32000, 100 bytes\nGame starts at\t\t: 32000\n");
  ASSERT_EQ(run.j.game.blocks.size(), 1u);
  // The size of a game block spans header and data as they lie on the tape: 21 bytes, then 2 for
  // the length, 1 flag, 100 of data and 1 checksum.
  EXPECT_EQ(run.j.game.blocks[0].size, 21u + 104u);
  EXPECT_FALSE(run.j.game.blocks[0].checksumPasses);
  EXPECT_FALSE(run.j.state.errorReported);
}

// What LOAD "" CODE cannot serve as it stands is left to the game's own loader, run in the
// built-in Spectrum: the reason is kept, no block and no line of the report.
TEST(ReadGameTape, WhatTheLoaderCannotLoadGoesToTheGamesOwnRun) {
  // Its single load before the start sets the limit for the cases below: one code block is served,
  // and a second one, at tape block 5, must be loaded by the game's own code.
  const Bytes loader = loaderBlocks(oneLoadThenStart);
  const Bytes code = codeBlocks("game", Bytes(100, 0x11), 32000);
  // The header promises 100 bytes and the data block carries 99. Each block is well formed by
  // itself, so the walk finds no damage and only the comparison of the two shows the mismatch.
  Bytes shortData = tapBlock(0x00, headerPayload(3, "game", 100)) + tapBlock(0xFF, Bytes(99, 0));
  const Bytes screenElsewhere = codeBlocks("pic", Bytes(6912, 0), 32768);
  struct Case {
    const char* title;
    Bytes tape;
    std::string reason;
  };
  // The reasons come from matching each load in the BASIC program with the block that follows on
  // the tape. A SCREEN$ meeting a block saved at 32000 or 32768 does not fit, nor does CODE 40000
  // meeting one saved at 50000. A tape with nothing but a screen counts as having no CODE block.
  const Case cases[] = {
      {"headerless block", loader + tapBlock(0xFF, Bytes(50, 1)),
       "tape block 3 is a data block with no header"},
      {"a block with its own flag", loader + code + tapBlock(0x5A, Bytes(50, 1)),
       "tape block 5 is a data block with no header"},
      {"second PROGRAM", loader + programBlocks("menu", 20) + code,
       "tape block 3 is a second BASIC program"},
      {"number array",
       loader + tapBlock(0x00, headerPayload(1, "scores", 10)) + tapBlock(0xFF, Bytes(10, 0)),
       "tape block 3 is a BASIC array"},
      {"character array",
       loader + tapBlock(0x00, headerPayload(2, "names", 10)) + tapBlock(0xFF, Bytes(10, 0)),
       "tape block 3 is a BASIC array"},
      {"code loaded by the game's own code", loader + code + codeBlocks("level", Bytes(9, 0)),
       "tape block 5 is loaded by the game's own code"},
      {"header at the end", loader + tapBlock(0x00, headerPayload(3, "game", 100)),
       "tape block 3 has no data block after it"},
      {"data shorter than its header says", loader + shortData,
       "tape block 3 is followed by a block of another length than its header says"},
      {"no code at all", loader, "the tape holds no CODE block"},
      {"only a screen", loaderBlocks(twoLoadsThenStart) + codeBlocks("s", Bytes(6912, 0), 16384),
       "the tape holds no CODE block"},
      {"SCREEN$ of a block saved at 32768", loaderBlocks(twoLoadsThenStart) + screenElsewhere + code,
       "tape block 3 is loaded as SCREEN$ but saved elsewhere"},
      {"SCREEN$ of the game's code", loaderBlocks(twoLoadsThenStart) + code + codeBlocks("s", Bytes(6912, 0), 16384),
       "tape block 3 is loaded as SCREEN$ but saved elsewhere"},
      {"CODE 40000 of a block saved at 50000",
       loaderBlocks(basicLine(10, bytesOf("\xEF\"\"\xAF 40000:\xF9") + usr32000)) +
           codeBlocks("lev", Bytes(9, 0), 50000),
       "tape block 3 is loaded at an address of BASIC's own"},
  };
  for (const Case& c : cases) {
    GameTapeRun run(c.tape);
    // An empty transcript matters as much as the reason: once one block cannot be served, nothing
    // may be reported for the blocks before it either.
    EXPECT_EQ(run.read(), "") << c.title;
    EXPECT_FALSE(run.ended) << c.title;
    EXPECT_EQ(run.j.game.runReason, c.reason) << c.title;
    EXPECT_TRUE(run.j.game.blocks.empty()) << c.title;
    EXPECT_FALSE(run.j.game.screen) << c.title;
  }
}

// One-byte blocks one after the other from 32768, loaded by our loader alone.
Bytes oneByteBlocks(std::size_t count) {
  Bytes tape;
  for (std::size_t i = 0; i < count; ++i) {
    tape = tape + codeBlocks("b", Bytes{static_cast<std::uint8_t>(i)}, static_cast<int>(32768 + i));
  }
  return tape;
}

// Each block takes a LOAD "" CODE line: the loader takes as many as let its program and
// workspace end below the machine stack, and a tape of more ends the run before any block
// is reported, naming how many it could take.
TEST(ReadGameTape, TheLoaderTakesAsManyBlocksAsFitBelowTheMachineStack) {
  for (const bool screenScr : {false, true}) {
    // 7300 is far beyond the limit and yet keeps the last address, 40067, inside memory, so the
    // error can only be about the room for the loader.
    GameTapeRun many(oneByteBlocks(7300), screenScr);
    const std::string transcript = many.read();
    EXPECT_TRUE(many.ended);
    const std::string prefix =
        "{12}ERROR!! The game tape holds 7300 blocks for the loader to load, and the loader "
        "has room for ";
    // This has to stop the test on failure, since the lines below cut the transcript at the length
    // of the prefix and read a number from there.
    ASSERT_EQ(transcript.rfind(prefix, 0), 0u) << transcript;
    // The limit is taken from the message instead of being written here, because it shifts with
    // the title and with the extra line for screen.scr. The conversion stops at the colon after
    // the number.
    const std::size_t room = std::stoul(transcript.substr(prefix.size()));
    EXPECT_EQ(transcript.substr(prefix.size()),
              std::to_string(room) +
                  ": with more LOAD \"\" CODE lines it would run into the machine stack "
                  "(25244-25499). Join blocks that load one after the other into one.\n{7}"
                  "<pause 2000>");

    const LoaderShape full{many.j.state.titleText, screenScr, true, room};
    // The program starts at 23755 and is given 256 bytes of workspace, which leaves 25244 - 23755
    // - 256 = 1233 bytes for its lines. One more block must break that limit, so the two checks
    // together prove that room is the largest count that fits and not merely a possible one.
    EXPECT_LE(23755 + loaderProgramLength(full) + 256, 25244) << "the program and workspace";
    LoaderShape over = full;
    ++over.gameBlocks;
    EXPECT_GT(23755 + loaderProgramLength(over) + 256, 25244);

    // The computed limit is now tried on real tapes: exactly room blocks are read, and one more
    // ends the run with a message that names the same room.
    GameTapeRun fits(oneByteBlocks(room), screenScr);
    fits.read();
    EXPECT_FALSE(fits.ended);
    EXPECT_EQ(fits.j.game.blocks.size(), room);
    GameTapeRun oneMore(oneByteBlocks(room + 1), screenScr);
    EXPECT_EQ(oneMore.read().rfind("{12}ERROR!! The game tape holds " +
                                       std::to_string(room + 1) +
                                       " blocks for the loader to load, and the loader has room "
                                       "for " + std::to_string(room) + ":",
                                   0),
              0u);
  }
}

// Blocks that no loader can load end the run, the game's own loader's way too.
TEST(ReadGameTape, EmptyBlocksAndBlocksPastTheEndOfMemoryEndTheRun) {
  const Bytes loader = loaderBlocks(oneLoadThenStart);
  // The empty block still has a flag and a checksum, so it passes the walk and is caught only when
  // the blocks are chosen. The other one covers 65527 to 65536, one byte more than memory has.
  const std::pair<Bytes, std::string> cases[] = {
      {loader + codeBlocks("empty", Bytes{}, 32768),
       "ERROR!! Game tape block 3 (CODE \"empty\") holds no bytes: LOAD \"\" CODE cannot load "
       "an empty block. Leave it out of the game tape."},
      {loader + codeBlocks("high", Bytes(10, 0), 65527),
       "ERROR!! Game tape block 3 (CODE \"high\") at 65527, 10 bytes, runs past the end of "
       "memory (65535)."},
  };
  for (const auto& [tape, message] : cases) {
    GameTapeRun run(tape);
    EXPECT_EQ(run.read(), fatal(message));
    EXPECT_TRUE(run.ended);
  }
}

TEST(ReadGameTape, ADamagedTapeEndsTheRunEvenWithImage) {
  // Both values must give the same error, which means the walk over the tape comes before the
  // choice made for --image. The stray bytes announce 0x30, or 48, with a single byte left.
  for (int image : {0, 1}) {
    GameTapeRun run(loaderBlocks(oneLoadThenStart) + Bytes{0x30, 0x00, 0xFF});
    run.j.state.imageWanted = image;
    EXPECT_EQ(run.read(), fatal("ERROR!! Game tape is damaged: block 3 says 48 bytes, but only 1 "
                                "are left in the file"));
    EXPECT_TRUE(run.ended);
  }
}

TEST(ReadGameTape, WithImageNoBlockIsRead) {
  GameTapeRun run(loaderBlocks(oneLoadThenStart) + codeBlocks("game", Bytes(100, 0x11), 32000));
  run.j.state.imageWanted = 1;
  EXPECT_EQ(run.read(), "");
  EXPECT_EQ(run.j.game.runReason, "--image");
  EXPECT_TRUE(run.j.game.blocks.empty());
  // The tape's bytes are kept whole although no block is listed. The sum is the header, the
  // loader's data block with 2 bytes of length and 2 for flag and checksum around the program,
  // then the code header and its data block of 104.
  EXPECT_EQ(run.j.game.bytes.size(), 21u + 2 + oneLoadThenStart.size() + 2 + 21 + 104);
}

TEST(ReadGameTape, AMissingTapeEndsTheRunAndBasicModeReadsNothing) {
  JoinState j;
  EXPECT_THROW(readGameTape(j.state, false), RunEnded);
  // The default names a file in baseDir and is looked for there alone.
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not find " + fromAsm("game.tap") +
                                          "? Tried " + j.work.file("game.tap")));

  JoinState basic;
  // There is no game.tap in this folder either, so a return without an exception shows that BASIC
  // mode does not even look for one.
  basic.state.basicMode = 1;
  const GameTape game = readGameTape(basic.state, false);
  EXPECT_EQ(basic.console.transcript(), "");
  EXPECT_TRUE(game.bytes.empty());
  EXPECT_EQ(game.name, "");
}

// A relative path given on the command line that names nothing from the asm folder is taken
// from the working folder.
TEST(ReadGameTape, AGivenPathIsTriedFromTheAsmFolderThenFromTheWorkingFolder) {
  // The two tapes differ in their header name, so the name of the block read tells which folder
  // the tape came from.
  const Bytes inBase = codeBlocks("BASE", Bytes(3, 0x11));
  const Bytes inAsm = codeBlocks("ASM", Bytes(3, 0x22));
  struct Case {
    const char* title;
    std::vector<std::string> files;  // each gets the tape of its folder
    std::string path;
    std::string headerName;  // of the tape read; empty: none is found
  };
  const std::string sub = std::string("games") + platform::pathSeparator() + "my.tap";
  const Case cases[] = {
      {"only in the working folder", {"my.tap"}, "my.tap", "BASE"},
      {"in both: the asm folder's", {"my.tap", "asm/my.tap"}, "my.tap", "ASM"},
      {"in a subfolder of the working folder", {"games/my.tap"}, sub, "BASE"},
      {"in neither", {}, "my.tap", ""},
  };
  for (const Case& c : cases) {
    JoinState j;
    for (const std::string& file : c.files) {
      j.work.write(file, file.starts_with("asm/") ? inAsm : inBase);
    }
    j.state.gameTapePath = c.path;
    // This marks the path as given by the user and so allows the second try in the working folder.
    // The default name gets no such try, as the test above shows.
    j.state.gameTapeGiven = true;
    if (c.headerName.empty()) {
      EXPECT_THROW(readGameTape(j.state, false), RunEnded) << c.title;
      // The message lists the places in the order they were tried, the asm folder first.
      EXPECT_EQ(j.console.transcript(),
                fatal("ERROR!! Could not find " + c.path + "? Tried " +
                      j.work.file("asm" + std::string(1, platform::pathSeparator()) + c.path) + " and " + j.work.file(c.path)))
          << c.title;
      continue;
    }
    const GameTape game = readGameTape(j.state, false);
    ASSERT_EQ(game.blocks.size(), 1u) << c.title;
    EXPECT_EQ(game.blocks[0].name, c.headerName) << c.title;
  }
}

// ---- the loader and gamestart.asm for what was read --------------------------------------

TEST(GameBlocksInTheLoader, OneLoadCodeLinePerBlockAndTheScreenFirst) {
  struct Case {
    const char* title;
    Bytes tape;
    bool screenScr;
    std::vector<int> lines;
    int length;  // with an empty title
  };
  // It has three loads before the start, enough for the longest tape below. Tapes with fewer
  // blocks than loads are accepted as well.
  const Bytes loader = loaderBlocks(
      basicLine(10, bytesOf("\xEF\"\"\xAF:\xEF\"\"\xAF:\xEF\"\"\xAF:\xF9") + usr32000));
  const Bytes a = codeBlocks("a", Bytes(3, 1), 32768);
  const Bytes b = codeBlocks("b", Bytes(3, 2), 40000);
  const Bytes screen = codeBlocks("s", Bytes(6912, 0), 16384);
  // Each further block or screen adds one line of 9 bytes: 2 for the number, 2 for the length, 4
  // for LOAD "" CODE and the 0x0D. The lengths therefore go 114, 123, 132. A screen costs the same
  // whether it comes from the tape or from screen.scr, and with both present only one is loaded.
  const Case cases[] = {
      {"one block", loader + a, 0, {10, 20, 30, 40, 50, 60, 70}, 114},
      {"one block and screen.scr", loader + a, 1, {10, 20, 30, 40, 50, 60, 70, 80}, 123},
      {"two blocks", loader + a + b, 0, {10, 20, 30, 40, 50, 60, 70, 80}, 123},
      {"three blocks", loader + a + b + b, 0, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 132},
      {"the game's screen and one block",
       loader + screen + a,
       0,
       {10, 20, 30, 40, 50, 60, 70, 80},
       123},
      {"the game's screen left out for screen.scr",
       loader + screen + a,
       1,
       {10, 20, 30, 40, 50, 60, 70, 80},
       123},
  };
  for (const Case& c : cases) {
    GameTapeRun run(c.tape, c.screenScr);
    run.read();
    const GameTape& game = run.j.game;
    // The screen is counted apart from the blocks, because a screen taken from the tape is no
    // longer in game.blocks; adding it to both would give one line too many.
    const LoaderShape shape{"", c.screenScr || game.screen, true, game.blocks.size()};
    std::vector<int> numbers;
    for (const LoaderLine& line : loaderLines(shape)) numbers.push_back(line.number);
    EXPECT_EQ(numbers, c.lines) << c.title;
    // The literal is split after \x22 because a hex escape in C++ swallows every hex digit that
    // follows, and would take in the 25509.
    EXPECT_EQ(loaderLines(shape).back().text,
              "\xF9\xC0\xB0\x22"
              "25509\x22\x3A")
        << c.title;
    EXPECT_EQ(loaderProgramLength(shape), c.length) << c.title;
  }
}

// BASIC mode writes 0 even when a start is passed in, so the symbol is defined in each mode and
// the assembly can refer to it. Lines end in CR LF, and the first holds the title behind a
// semicolon.
TEST(GameBlocksInTheLoader, GameStartInclude) {
  struct Case {
    int basicMode;
    int gameStart;
    std::string line;
  };
  for (const Case& c : {Case{0, 32000, "GAMESTART\tequ 32000"}, Case{0, 0, "GAMESTART\tequ 0"},
                        Case{1, 32000, "GAMESTART\tequ 0"}}) {
    JoinState j;
    j.state.basicMode = c.basicMode;
    writeGameStartAsm(j.state, c.gameStart);
    EXPECT_EQ(j.work.read("asm/gamestart.asm"), ";" + j.state.titleText + "\r\n" + c.line + "\r\n");
    EXPECT_EQ(j.console.transcript(), "Generating asm \t\t: OK !! - Saved gamestart.asm\n");
  }
}

// The two length bytes in front of a block are not played, so 19 bytes give 19 * 8 = 152 bits. The
// flag byte decides the pilot: 0x00 gets the long one of a header, 0xFF the shorter one of data.
TEST(TapeLength, LoadingTimeAtTheRomsStandardTimings) {
  // A header of 19 zero bytes: 8063 pilot pulses of 2168 T, the sync, 152 zero bits of
  // 1710 T, and the second of pause: 17480584 + 1402 + 259920 + 3500000 T.
  EXPECT_EQ(tap::loadingTStates(Bytes{0x13, 0x00} + Bytes(19, 0x00)), 21241906u);
  // A data block of FF FF: 3223 pulses, the sync, 16 one bits of 3420 T, the pause.
  EXPECT_EQ(tap::loadingTStates(Bytes{0x02, 0x00, 0xFF, 0xFF}), 6987464u + 1402 + 54720 + 3500000);
  // At 3500000 T to the second the time is rounded to the nearest second, with a half going up: 59
  // seconds and 1749999 T stay 0:59, and one T more carries into the minute as 1:00. Seconds are
  // padded to two digits, minutes are not.
  EXPECT_EQ(loadingTimeText(0), "0:00");
  EXPECT_EQ(loadingTimeText(3'500'000 * 59 + 1'749'999), "0:59");
  EXPECT_EQ(loadingTimeText(3'500'000 * 59 + 1'750'000), "1:00");
  EXPECT_EQ(loadingTimeText(3'500'000ull * 605), "10:05");
}

}  // namespace
