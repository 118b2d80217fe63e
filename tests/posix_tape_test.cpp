// Tape cases that need POSIX: a file-size limit that makes a write fail part-way (even for
// root), and Debian's tape tools (tzxlist, listbasic, pasmo) as independent readers and
// writers of what we write.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"
#include "support/run_command.h"
#include "support/tape_fixtures.h"
#include "support/text_search.h"
#include "support/work_folder.h"
#include "support/release.h"
#include "tape/basic_loader.h"
#include "tape/loading_slots.h"
#include "tape/tap_blocks.h"
#include "tape/tape_join.h"

namespace {

// ---- short writes ----------------------------------------------------------------------

TEST(TapBlocks, ShortWriteEndsTheRun) {
  WorkFolder work;
  TapState t;
  t.state.baseDir = work.path();
  // The 6000 data bytes alone pass the limit of 1000, so the write starts and then fails part-way.
  const Bytes tape = tap::codeTape("x", Bytes(6000, 0x55), 0);
  {
    // The limit lives only in this inner scope, so that it cannot disturb the checks after it.
    FileSizeLimit limit(1000);
    EXPECT_THROW(writeTapeFile(t.state, "../x.tap", tape), RunEnded);
  }
  EXPECT_EQ(t.console.transcript(), "{12}ERROR!! Could not write ../x.tap\n{7}<pause 2000>");
}

TEST(ScreenTape, ShortWriteEndsTheRun) {
  JoinState j;
  // Written before the limit is set, because the input is itself larger than 4096 bytes.
  j.work.write("screen.scr", std::string(6912, '\x22'));
  {
    FileSizeLimit limit(4096);
    EXPECT_THROW(makeScreenTape(j.state), RunEnded);
  }
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not write ../screen.tap"));
}

// A failed join must not cost the user the previous result: the old tape keeps its content and the
// temporary file is gone.
TEST(JoinTapes, FailedWriteKeepsTheEarlierFinishedTape) {
  JoinState j;
  OwnTapes own = JoinState::ownTapes();
  own.code = Bytes(30000, 'c');
  // The game's program is named GAME, which is where the name out_GAME.tap comes from.
  j.readGame(programBlocks("GAME", 47) + codeBlocks("C", Bytes{1}));
  j.work.write("out_GAME.tap", "earlier");
  {
    FileSizeLimit limit(8192);
    EXPECT_THROW(j.join(own), RunEnded);
  }
  EXPECT_EQ(j.console.transcript(), fatal("ERROR!! Could not write ../out_GAME.tap"));
  EXPECT_EQ(j.work.read("out_GAME.tap"), "earlier");
  EXPECT_FALSE(j.work.exists("out_GAME.tap.tmp"));
}

// ---- the real tapes, read back by independent tools -------------------------------------

TEST(TapBlocks, LoaderTapePassesAnIndependentReader) {
  WorkFolder work;
  // 10 REM, as the Spectrum stores it.
  work.write("TEVCode.tap", tap::programTape("GAME", Bytes{0x00, 0x0A, 0x02, 0x00, 0xEA, 0x0D}));
  const CommandResult listing = runCommand("tzxlist " + shellQuote(work.file("TEVCode.tap")));
  // Names in a tape header are padded with spaces to ten characters.
  EXPECT_NE(listing.output.find("Program: \"GAME      \" LINE 0"), std::string::npos)
      << listing.output;
  // A program tape is a header block and a data block, numbered from 0, so the listing has a Block
  // #1 and no Block #2.
  EXPECT_NE(listing.output.find("Block #1"), std::string::npos);
  EXPECT_EQ(listing.output.find("Block #2"), std::string::npos);
  EXPECT_EQ(listing.output.find("FAIL"), std::string::npos) << listing.output;
  // The line number is stored high byte first (0x00 0x0A is 10) and the length low byte first
  // (0x02 0x00 is 2), covering the REM token 0xEA and the line end 0x0D.
  EXPECT_EQ(runCommand("listbasic " + shellQuote(work.file("TEVCode.tap"))).output, "   10 REM \n");
}

// Lines of the standard title's loader as an independent reader lists them.
const std::string line10 = "   10 REM " + titleLine + "\n";
// CLEAR 25499 sets the top of BASIC's memory just below 25500, the address the music code is
// loaded at, so BASIC cannot overwrite it.
const char* const line20 =
    "   20 BORDER VAL \"0\": PAPER VAL \"0\": INK VAL \"7\": CLEAR VAL \"25499\"\n";
const char* const line30 = "   30 POKE 23739,111\n";

// A screen adds one LOAD before the music code and moves the later lines up by ten. A game adds
// its own LOAD and a last jump to 25509, nine bytes past the address called first.
TEST(BasicLoader, FourVariantsAsAnIndependentReaderListsThem) {
  struct Case {
    bool screen;
    bool loadsGame;
    std::string listedAfterLine30;
  };
  const Case cases[] = {
      {false, true,
       "   40 LOAD \"\"CODE \n   50 RANDOMIZE USR VAL \"25500\"\n   60 LOAD \"\"CODE \n"
       "   70 RANDOMIZE USR VAL \"25509\":\n"},
      {true, true,
       "   40 LOAD \"\"CODE \n   50 LOAD \"\"CODE \n   60 RANDOMIZE USR VAL \"25500\"\n"
       "   70 LOAD \"\"CODE \n   80 RANDOMIZE USR VAL \"25509\":\n"},
      {false, false, "   40 LOAD \"\"CODE \n   50 RANDOMIZE USR VAL \"25500\"\n"},
      {true, false, "   40 LOAD \"\"CODE \n   50 LOAD \"\"CODE \n   60 RANDOMIZE USR VAL \"25500\"\n"},
  };
  for (const Case& c : cases) {
    WorkFolder work;
    LoaderState l(work);
    l.shape.screen = c.screen;
    l.shape.loadsGame = c.loadsGame;
    l.build();
    EXPECT_EQ(runCommand("listbasic " + shellQuote(work.file("TEVCode.tap"))).output,
              std::string(line10) + line20 + line30 + c.listedAfterLine30);
    const CommandResult blocks = runCommand("tzxlist " + shellQuote(work.file("TEVCode.tap")));
    EXPECT_NE(blocks.output.find("Program: \"          \" LINE 0"), std::string::npos)
        << blocks.output;
    EXPECT_EQ(blocks.output.find("FAIL"), std::string::npos) << blocks.output;
  }
}

std::string tzxlist(const std::string& path) {
  return runCommand("tzxlist " + shellQuote(path)).output;
}

// The game is built twice from one source: with pasmo's BASIC loader as the input, and without it
// as the expected ending. The join has to drop the game's own loader and keep its code blocks byte
// for byte.
TEST(JoinTapes, PasmoGameFollowsTheMusicCodeExactly) {
  JoinState j;
  j.work.write("g.asm", "\torg 32768\n\tld a,1\n\tret\n");
  j.work.makeFolder("plain");
  const std::string folder = shellQuote(j.work.path());
  // Both builds write a file called game.tap, in different folders, because pasmo puts that name
  // in the code header; another name would make the byte comparison below fail.
  ASSERT_EQ(runCommand("cd " + folder +
                       " && pasmo --tapbas g.asm game.tap && cd plain && "
                       "pasmo --tap ../g.asm game.tap")
                .exitCode,
            0);
  j.work.write("cadenzor.bin", std::string(300, '\x77'));
  j.work.write("screen.scr", std::string(6912, '\x44'));
  // The order matters: reading the game needs to know whether there is a screen, and the loader
  // needs the number of game blocks and the game's name.
  std::optional<Bytes> screen = makeScreenTape(j.state);
  j.game = readGameTape(j.state, screen.has_value());
  LoaderShape shape{j.state.titleText, true, true, j.game.blocks.size()};
  const Bytes loader = buildLoader(j.state, shape, j.game.name);
  const Bytes code = makeCodeTape(j.state);
  const std::string finishedTape = j.join({loader, screen, code});
  // The game's code is 3 bytes: two for ld a,1 and one for ret. The tape length 1:13 is the 73
  // seconds that the listing is compared with further down.
  EXPECT_EQ(j.console.transcript(),
            "Game block 1\t\t: CODE \"game.tap\" 32768, 3 bytes\n"
            "{14}Game starts at\t\t: unknown (the game's loader starts nothing), GAMESTART is 0\n"
            "{10}Creating Loader\t\t: Done\n"
            "Joining tape data \t: Done\n" +
                tapeLengthLine(j.work.read("out_loader.tap").size(), "1:13") +
                ownTapeLine(j.work.read("game.tap").size(), "0:18"));
  ASSERT_EQ(finishedTape, "out_loader.tap");

  const std::string finished = j.work.read("out_loader.tap");
  // The order on the finished tape is the order in which the loader asks for the blocks: loader,
  // screen, music code, then the game.
  const std::string ownPart =
      j.work.read("TEVCode.tap") + j.work.read("screen.tap") + j.work.read("cadenzor.tap");
  EXPECT_EQ(finished, ownPart + j.work.read("plain/game.tap"));

  const std::string listing = tzxlist(j.work.file("out_loader.tap"));
  // Four parts (loader, screen, music code, game code) of a header and a data block each make 8
  // blocks, and each must pass its checksum.
  EXPECT_EQ(countOccurrences(listing, "--= Block #"), 8u) << listing;
  EXPECT_EQ(countOccurrences(listing, "(PASS)"), 8u) << listing;
  EXPECT_EQ(countOccurrences(listing, "FAIL"), 0u) << listing;
  EXPECT_EQ(countOccurrences(listing, "Program: \"loader    \" LINE 0"), 1u) << listing;
  EXPECT_EQ(countOccurrences(listing, "Bytes: \"screen    \" SCREEN$  16384, 6912"), 1u) << listing;
  EXPECT_EQ(countOccurrences(listing, "Bytes: \"Test      \" CODE  25500, 300"), 1u) << listing;
  EXPECT_EQ(countOccurrences(listing, "CODE  32768, 3"), 1u) << listing;
  // tzxlist's block durations, pauses included, add up to the loading time we report.
  EXPECT_NEAR(tzxlistSeconds(listing), 73, 0.5) << listing;

  // One LOAD "" CODE for each CODE block after the loader.
  const std::string basic =
      runCommand("listbasic " + shellQuote(j.work.file("out_loader.tap"))).output;
  EXPECT_EQ(countOccurrences(basic, "LOAD \"\"CODE"), 3u) << basic;
  EXPECT_EQ(countOccurrences(listing, "Bytes: "), 3u) << listing;
  // Eight lines, numbered 10 to 80 in steps of ten.
  EXPECT_EQ(countOccurrences(basic, "\n"), 8u) << basic;
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // listing begins.
  EXPECT_EQ(basic.rfind("   10 REM ", 0), 0u) << basic;
  EXPECT_NE(basic.find("\n   80 RANDOMIZE USR VAL \"25509\":\n"), std::string::npos) << basic;
}

TEST(LoadingSlots, TzxlistPassesASlottedBlock) {
  WorkFolder work;
  Bytes data(8192);
  // Without i / 251 the bytes would repeat every 256, which could hide misplaced data. With it
  // byte 0 is 0, while byte 256 is 1792 + 1, stored as 1.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const Bytes block = slots::slottedBlock(0xFF, data, 4);
  // The slotted block already has its flag first and its checksum last. Both are cut off because
  // tapBlock puts its own around the data, and for the same reason the expected length is two less
  // than the block.
  work.write("slots.tap", textOf(tapBlock(0xFF, Bytes(block.begin() + 1, block.end() - 1))));
  const std::string listing = tzxlist(work.file("slots.tap"));
  EXPECT_NE(listing.find("(PASS)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Datablock length: " + std::to_string(block.size() - 2)), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("FAIL"), std::string::npos) << listing;
}

}  // namespace
