/*
 * Pins down which addresses a game's CODE block may load to without destroying the BASIC loader,
 * the machine stack, the player's KEEP ranges or the unpacked songs. The first tests parse a
 * symbol table into a map and turn its KEEP names into ranges. The others write such a table into
 * a work folder, put a block into a MemoryRun and compare the console's transcript after
 * checkGameMemory. An empty transcript means that the block fits. A refusal ends the run with an
 * exception, which MemoryRun swallows so that the message can be compared whole.
 */
#include "tape/game_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/run_end.h"
#include "support/tape_fixtures.h"
#include "tape/basic_loader.h"

namespace {

// As pasmo writes it: the example's resident code, its player and the songs' start.
const char* const exampleSymbols =
    "KEEP1START\tEQU 0639CH\nKEEP1END\tEQU 06600H\nKEEP2START\tEQU 0C000H\n"
    "KEEP2END\tEQU 0C86DH\nMUSICSTART\tEQU 0C86EH\nmsetup\t\tEQU 063A8H\n";

TEST(SymbolTable, NamesInCapitalsAndPasmosHexadecimal) {
  // Both ways of writing a number give the same int: 0639CH is 25500. The carriage return of a
  // CRLF line is not part of the value, and a line without EQU or with digits that are not
  // hexadecimal is left out without spoiling its neighbours.
  const auto symbols = readSymbolTable(
      "start\t\tEQU 08000H\nKEEP1START\tEQU 0639CH\r\n"
      "PLAIN EQU 25500\njunk line\nBAD\tEQU 0XYZH\n");
  EXPECT_EQ(symbols, (std::map<std::string, int>{
                         {"START", 32768}, {"KEEP1START", 25500}, {"PLAIN", 25500}}));
}

// Ranges found before a problem are still returned, so count and message are checked apart: the
// gap case gives 1 range and a message. The map is sorted, E before S, so KEEP3END is the first
// stray name of its pair and the one the message names.
TEST(SymbolTable, KeepPairs) {
  struct Case {
    const char* title;
    std::map<std::string, int> symbols;
    // An equal START and END, as in the pair 5-5, is a range of one byte and no error.
    std::size_t ranges;
    std::string problem;
  };
  const Case cases[] = {
      {"none", {}, 0, ""},
      {"two", {{"KEEP1START", 1}, {"KEEP1END", 2}, {"KEEP2START", 5}, {"KEEP2END", 5}}, 2, ""},
      // A pair after a gap would be given to the game without a word.
      {"a gap",
       {{"KEEP1START", 1}, {"KEEP1END", 2}, {"KEEP3START", 5}, {"KEEP3END", 6}},
       1,
       "ERROR!! The player declares KEEP3END, but no KEEP2START/KEEP2END: the KEEP pairs "
       "count from 1 without a gap"},
      {"no first pair",
       {{"KEEP2START", 5}},
       0,
       "ERROR!! The player declares KEEP2START, but no KEEP1START/KEEP1END: the KEEP pairs "
       "count from 1 without a gap"},
      {"a number written with a zero",
       {{"KEEP1START", 1}, {"KEEP1END", 2}, {"KEEP02START", 5}, {"KEEP02END", 6}},
       1,
       "ERROR!! The player declares KEEP02END, but no KEEP2START/KEEP2END: the KEEP pairs "
       "count from 1 without a gap"},
      {"names that only begin like a pair",
       {{"KEEP1START", 1}, {"KEEP1END", 2}, {"KEEPSTART", 5}, {"KEEP3STARTX", 6}, {"KEEPER", 7}},
       1,
       ""},
      {"start alone",
       {{"KEEP1START", 1}},
       0,
       "ERROR!! The player declares KEEP1START without KEEP1END"},
      {"end alone",
       {{"KEEP1START", 1}, {"KEEP1END", 1}, {"KEEP2END", 1}},
       1,
       "ERROR!! The player declares KEEP2END without KEEP2START"},
      {"end below start",
       {{"KEEP1START", 9}, {"KEEP1END", 8}},
       0,
       "ERROR!! The player's KEEP1END lies below its KEEP1START (9-8)"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(keepRanges(c.symbols, problem).size(), c.ranges) << c.title;
    EXPECT_EQ(problem, c.problem) << c.title;
  }
}

// One game block, checked against the example's symbol table unless a test replaces or removes
// cadenzor.sym before calling check().
struct MemoryRun {
  explicit MemoryRun(int start, int length) {
    j.work.write("cadenzor.sym", exampleSymbols);
    blocks.push_back(GameBlock{3, "game", start, length, 0, 0});
  }
  std::string check() {
    // Without a title, one block gives a loader of 114 bytes: 23755-23868, its workspace to
    // 24124.
    const int loaderLength = loaderProgramLength({"", false, true, blocks.size()});
    try {
      // 600 + 400 makes the unpacked songs 1000 bytes long: 51310-52309, counted from the
      // example's MUSICSTART of 0C86EH.
      checkGameMemory(j.state, blocks, loaderLength, 600 + 400);
    } catch (const RunEnded&) {
    }
    return j.console.transcript();
  }
  JoinState j;
  std::vector<GameBlock> blocks;
};

// Protected ranges include both their ends, so the byte on a limit is tried as well as the one
// beside it: 24124 is the loader's last byte, and a block from 24125 fits.
TEST(GameMemory, EachProtectedRangeAndJustBesideIt) {
  struct Case {
    int start;
    int length;
    std::string overwritten;  // empty when the block fits
  };
  const Case cases[] = {
      {24125, 25243 - 24125 + 1, ""},
      {24124, 1, "the BASIC loader (23755-24124)"},
      {23000, 800, "the BASIC loader (23755-24124)"},
      {25243, 2, "the machine stack (25244-25499)"},
      {25500, 1, "the music code's KEEP1 range (25500-26112)"},
      {26112, 1, "the music code's KEEP1 range (25500-26112)"},
      {26113, 49151 - 26113 + 1, ""},
      {26113, 49152 - 26113 + 1, "the music code's KEEP2 range (49152-51309)"},
      {51309, 1, "the music code's KEEP2 range (49152-51309)"},
      {52309, 1, "the unpacked songs (51310-52309)"},
      {52310, 65535 - 52310 + 1, ""},
      {16384, 6912, ""},
      // One block over several: the lowest range is named.
      {25124, 28030, "the machine stack (25244-25499)"},
  };
  for (const Case& c : cases) {
    MemoryRun run(c.start, c.length);
    // The last address is start + length - 1: two bytes at 25243 give 25243-25244, and the second
    // of them is the stack's first byte.
    const std::string range =
        std::to_string(c.start) + "-" + std::to_string(c.start + c.length - 1);
    const std::string expected = c.overwritten.empty()
                                     ? ""
                                     : fatal("ERROR!! Game tape block 3 (CODE \"game\" " + range +
                                             ") would overwrite " + c.overwritten);
    EXPECT_EQ(run.check(), expected) << range;
  }
}

// The first block never moves, yet it is refused once two more follow it. With one block the
// loader's area ends at 24124; with three it is 18 bytes longer and ends at 24142, past the
// block's start at 24134.
TEST(GameMemory, TheLoaderGrowsWithTheGameBlocks) {
  MemoryRun run(24134, 10);
  EXPECT_EQ(run.check(), "");
  run.blocks.push_back(GameBlock{5, "more", 30000, 10, 0, 0});
  run.blocks.push_back(GameBlock{7, "last", 30010, 10, 0, 0});
  // Two more LOAD "" CODE lines of 9 bytes each.
  EXPECT_EQ(run.check(), fatal("ERROR!! Game tape block 3 (CODE \"game\" 24134-24143) would "
                               "overwrite the BASIC loader (23755-24142)"));
}

// The contract asks for both: a table without them (one cut short by a full disk, say)
// would leave the music's memory to the game.
TEST(GameMemory, ATableWithoutMusicStartOrKeep1EndsTheRun) {
  const struct {
    const char* table;
    // Null marks the table whose half pair is reported instead: it lacks MUSICSTART too, but
    // KEEP2START without its end is what the message names.
    const char* missing;
  } cases[] = {
      {"", "MUSICSTART and no KEEP1START/KEEP1END"},
      {"MUSICSTART\tEQU 0C86EH\n", "KEEP1START/KEEP1END"},
      {"KEEP1START\tEQU 0639CH\nKEEP1END\tEQU 06600H\nKEEP2START\tEQU 0C000H\n", nullptr},
      {"KEEP1START\tEQU 0639CH\nKEEP1END\tEQU 06600H\n", "MUSICSTART"},
  };
  for (const auto& c : cases) {
    // Address 40000 is clear of the example's protected ranges, so only the table can end the run.
    MemoryRun run(40000, 1);
    run.j.work.write("cadenzor.sym", c.table);
    EXPECT_EQ(run.check(),
              fatal(c.missing ? "ERROR!! The player declares no " + std::string(c.missing) +
                                    " (see the player's contract)"
                              : "ERROR!! The player declares KEEP2START without KEEP2END"))
        << c.table;
  }
}

TEST(GameMemory, TheSymbolTableIsReadUpToAMebibyte) {
  MemoryRun fits(40000, 1);
  std::string table = exampleSymbols;
  // Newlines fill the table to exactly 1048576 bytes without adding a symbol, so the single
  // newline added further down is what crosses the limit.
  table += std::string((std::size_t{1} << 20) - table.size(), '\n');
  fits.j.work.write("cadenzor.sym", table);
  EXPECT_EQ(fits.check(), "");
  MemoryRun over(40000, 1);
  over.j.work.write("cadenzor.sym", table + "\n");
  EXPECT_EQ(over.check(), fatal("ERROR!! " + fromAsm("cadenzor.sym") + " is larger than 1048576 bytes"));
}

// Without a table the KEEP ranges are unknown and 25500 passes, while the stack and the songs stay
// protected.
TEST(GameMemory, WithoutASymbolTableTheFixedRangesAndInBasicModeNothing) {
  MemoryRun run(25500, 1);
  std::filesystem::remove(run.j.work.file("cadenzor.sym"));
  EXPECT_EQ(run.check(), "");
  // The songs are taken to unpack at 51310, where the song budget counts on them.
  MemoryRun songs(51310, 1);
  std::filesystem::remove(songs.j.work.file("cadenzor.sym"));
  EXPECT_EQ(songs.check(), fatal("ERROR!! Game tape block 3 (CODE \"game\" 51310-51310) would "
                                 "overwrite the unpacked songs (51310-52309)"));
  MemoryRun stack(25124, 28030);
  std::filesystem::remove(stack.j.work.file("cadenzor.sym"));
  EXPECT_EQ(stack.check(), fatal("ERROR!! Game tape block 3 (CODE \"game\" 25124-53153) would "
                                 "overwrite the machine stack (25244-25499)"));
  // The table is present here, and 25500 would hit KEEP1; basicMode alone lets the block pass.
  MemoryRun basic(25500, 1);
  basic.j.state.basicMode = 1;
  EXPECT_EQ(basic.check(), "");
  // A table that exists but holds half a pair is not treated like a missing one: the run ends
  // although 30000 is free.
  MemoryRun halfAPair(30000, 1);
  halfAPair.j.work.write("cadenzor.sym", "KEEP1START\tEQU 0639CH\n");
  EXPECT_EQ(halfAPair.check(), fatal("ERROR!! The player declares KEEP1START without KEEP1END"));
}

}  // namespace
