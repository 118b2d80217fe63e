#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/contract_player.h"
#include "support/intermediate_files.h"
#include "support/run_command.h"
#include "support/tape_fixtures.h"
#include "support/text_search.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

namespace fs = std::filesystem;

// Pasmo's own loader starts it with RANDOMIZE USR 32768.
const char* const gameSource = "\torg 32768\nstart:\tld a,1\n\tret\n\tend start\n";

struct Project {
  Project() {
    writeContractInputs(work, "");
    work.write("game/game.asm", gameSource);
    work.makeFolder("tools");
    fs::copy_file(CADENZOR_BUILD_DIR "/zx7", work.file("tools/zx7"));
    // The game tape as pasmo makes it with its own loader, and its code blocks alone (pasmo
    // names them after the output path, so both are written as "../game.tap").
    work.makeFolder("game/plain");
    const std::string game = shellQuote(work.file("game"));
    const CommandResult made = runCommand("cd " + game +
                                          " && pasmo --tapbas game.asm ../game.tap && "
                                          "cd plain && pasmo --tap ../game.asm ../game.tap");
    EXPECT_EQ(made.exitCode, 0) << made.output;
  }

  CommandResult run(const std::string& environment, const std::string& arguments) const {
    return runCommand("cd " + shellQuote(work.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                      environment + " " + shellQuote(CADENZOR_BINARY) + " " + arguments + " 2>&1");
  }

  std::string sizeOf(const std::string& name) const {
    return std::to_string(fs::file_size(work.file(name)));
  }

  WorkFolder work;
};

TEST(EndToEnd, FromAWorkingFolderToTheFinishedTape) {
  Project project;
  const CommandResult result = project.run("", "");
  EXPECT_EQ(result.exitCode, 0) << result.output;

  EXPECT_EQ(project.sizeOf("bin/music01.pt3.zx7"), "7");
  EXPECT_EQ(project.sizeOf("bin/music02.pt3.zx7"), "11");
  const std::string finished = project.work.read("out_loader.tap");
  const std::string listing =
      runCommand("tzxlist " + shellQuote(project.work.file("out_loader.tap"))).output;
  // tzxlist's block durations add up to 112.86 s: 1:53.
  EXPECT_NEAR(tzxlistSeconds(listing), 112.86, 0.05) << listing;
  EXPECT_EQ(result.output,
            titleLine + "\nhttps://cadenzor.example.org/download\n"
            "https://groups.example.org/cadenzor-users\n\n"
            "Variable to use \t: m\n"
            "Looking for PT3 files\t: \n\n"
            "1 > \t[PT3] music01.pt3 (Size: 300 Bytes )\n"
            "2 > \t[PT3] music02.pt3 (Size: 204 Bytes )\n\n"
            "Total songs found\t: 2\nTotal size \t\t: 504 Bytes\nMem Free\t\t: 13721 Bytes\n"
            "Mem area\t\t: 51310 - 51814\n"
            "Generating asm \t\t: OK !! - Saved musicsizes.asm\n"
            "Game block 1\t\t: CODE \"../game.ta\" 32768, 3 bytes\n"
            "Game starts at\t\t: 32768\n"
            "Generating asm \t\t: OK !! - Saved musicdepacks.asm\n"
            "Generating asm \t\t: OK !! - Saved musicplayback.asm\n"
            "Generating asm \t\t: OK !! - Saved irinclude.asm\n"
            "Generating asm \t\t: OK !! - Saved music.asm\n"
            "Generating asm \t\t: OK !! - Saved gamestart.asm\n"
            "Compressing \t\t: music01.pt3\tCompressed Size     \t: 7 bytes (~ 0kb)\n"
            "Compressing \t\t: music02.pt3\tCompressed Size     \t: 11 bytes (~ 0kb)\n"
            "Total compressed size   : 18 bytes\n"
            "Assembling code\t\t: Done\n"
            "Creating Loader\t\t: Done\n"
            "Joining tape data \t: Done\n"
            "Tape length\t\t: " +
                std::to_string(finished.size()) + " bytes, 1:53 to load\n" +
                ownTapeLine(project.work.read("game.tap").size(), "0:19") +
            "Cleaning up.......done!\n"
            "\nTrying to launch...\n"
            "Finished tape\t\t: out_loader.tap\n"
            "\nKTHNXBAI!\n17/09/17 03:09am vrell\n");

  for (const char* name : intermediateFiles) EXPECT_FALSE(project.work.exists(name)) << name;
  for (const char* name :
       {"bin/music01.pt3.zx7", "bin/music02.pt3.zx7", "game.tap", "screen.scr"}) {
    EXPECT_TRUE(project.work.exists(name)) << name;
  }

  // Loader, screen, music code, then the game's own data block exactly, without its header
  // (too short to pack).
  const std::string gameCode = project.work.read("game/game.tap");
  EXPECT_EQ(gameCode.size(), 28u);
  const std::string gameData = gameCode.substr(2 + 19);
  EXPECT_EQ(finished.substr(finished.size() - gameData.size()), gameData);
  // The loader 291 bytes (header and data), the packed screen 127, the music code 23,657,
  // the game's data 7.
  EXPECT_EQ(finished.size(), 24082u);

  EXPECT_EQ(countOccurrences(listing, "--= Block #"), 5u) << listing;
  EXPECT_EQ(countOccurrences(listing, "(PASS)"), 5u) << listing;
  EXPECT_EQ(countOccurrences(listing, "Program: \"loader    \" LINE 0"), 1u) << listing;
  EXPECT_EQ(countOccurrences(listing, "Bytes: "), 0u) << listing;
  EXPECT_EQ(countOccurrences(listing, "Datablock length: 23653"), 1u) << listing;
  // The loader's own code in line 80 loads the blocks: 213 bytes into the program the
  // screen and the music code, 249 the game.
  const std::string basic =
      runCommand("listbasic " + shellQuote(project.work.file("out_loader.tap"))).output;
  const std::string lines =
      "   10 REM " + titleLine + "\n"
      "   20 BORDER VAL \"0\": PAPER VAL \"0\": INK VAL \"7\": CLEAR VAL \"25499\"\n"
      "   30 POKE 23739,111\n"
      "   40 RANDOMIZE USR (PEEK VAL \"23635\"+VAL \"256\"*PEEK VAL \"23636\"+VAL \"213\")\n"
      "   50 RANDOMIZE USR VAL \"25500\"\n"
      "   60 RANDOMIZE USR (PEEK VAL \"23635\"+VAL \"256\"*PEEK VAL \"23636\"+VAL \"249\")\n"
      "   70 RANDOMIZE USR VAL \"25509\":\n"
      "   80 REM ";
  EXPECT_EQ(basic.substr(0, lines.size()), lines);
  EXPECT_EQ(countOccurrences(basic, "\n"), 8u) << basic;
}

TEST(EndToEnd, NoCleanupKeepsTheIntermediatesAndTheDesktopOpensTheTape) {
  Project project;
  WorkFolder desktop(false);
  desktop.write("bin/xdg-open", "#!/bin/sh\n{ pwd; echo \"$#\"; printf '[%s]\\n' \"$@\"; } > " +
                                    shellQuote(desktop.file("record")) + "\n");
  fs::permissions(desktop.file("bin/xdg-open"), fs::perms::owner_all);
  const CommandResult result =
      project.run("DISPLAY=:99 PATH=" + shellQuote(desktop.file("bin")) + ":\"$PATH\"", "/nc");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("Cleaning up"), std::string::npos) << result.output;
  const std::string tail =
      "Joining tape data \t: Done\n" +
      tapeLengthLine(project.work.read("out_loader.tap").size(), "1:53") +
      ownTapeLine(project.work.read("game.tap").size(), "0:19") +
      "\nTrying to launch...\nFinished tape\t\t: out_loader.tap\n\nKTHNXBAI!\n17/09/17 03:09am "
      "vrell\n";
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);

  // This project's player sources hold no pt3player.asm, so the player is not assembled alone.
  for (const char* name : intermediateFiles)
    EXPECT_EQ(project.work.exists(name), std::string(name) != "pt3player.bin") << name;
  // The loader, the screen packed, then the music code's and the game's data blocks, their
  // headers left off.
  const std::string finished = project.work.read("out_loader.tap");
  const std::string loader = project.work.read("TEVCode.tap");
  const std::string codeAndGame = project.work.read("cadenzor.tap").substr(2 + 19) +
                                  project.work.read("game/game.tap").substr(2 + 19);
  ASSERT_GT(finished.size(), loader.size() + codeAndGame.size());
  EXPECT_EQ(finished.substr(0, loader.size()), loader);
  EXPECT_EQ(finished.substr(finished.size() - codeAndGame.size()), codeAndGame);

  const std::string base = project.work.path();
  EXPECT_EQ(desktop.read("record"),
            base.substr(0, base.size() - 1) + "\n1\n[" + base + "out_loader.tap]\n");
}

}  // namespace

// The finished tape is joined from what the stages made in memory: the intermediate tapes
// are written (for /nc and the clean-up) and never opened again for reading.
TEST(EndToEnd, NoIntermediateTapeIsReadBack) {
  Project project;
  const std::string trace = project.work.file("trace.txt");
  // A sanitizer build's leak check cannot work under a tracer and would fail the run: it is
  // turned off for the traced programs, the other checks stay.
  const CommandResult result = project.run(
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -e "
      "trace=open,openat,openat2 -o " + shellQuote(trace),
      "/nc");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::istringstream calls(project.work.read("trace.txt"));
  std::map<std::string, int> writes;
  for (std::string line; std::getline(calls, line);) {
    for (const char* tape : {"TEVCode.tap", "screen.tap", "cadenzor.tap", "cadenzorbas.tap"}) {
      if (line.find("/" + std::string(tape) + "\"") == std::string::npos) continue;
      EXPECT_NE(line.find("O_WRONLY"), std::string::npos) << line;
      ++writes[tape];
    }
  }
  // Each is written: the three of the run's own, and the one pasmo makes.
  EXPECT_EQ(writes.size(), 4u);
}
