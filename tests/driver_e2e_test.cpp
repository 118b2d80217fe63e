/*
 * Runs the built program through the shell to check what needs a real process: its exit code, the
 * exact bytes it prints to a pipe or a terminal, and its end on a closed pipe or a signal. Each
 * test fills a fresh work folder, runs one command line there, then compares the output or looks
 * for the files the run left.
 */
#include <gtest/gtest.h>

#include "support/run_command.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

// Runs the built program in `work` with its output through a pipe (not a terminal).
CommandResult runTool(const WorkFolder& work, const std::string& arguments = "") {
  // The arguments go in unquoted, so the shell splits them into words; error output joins the same
  // captured text.
  return runCommand("cd " + shellQuote(work.path()) + " && " + shellQuote(CADENZOR_BINARY) + " " +
                    arguments + " 2>&1");
}

TEST(DriverEndToEnd, NoSongsGivesPlainTextAndExitCodeOne) {
  WorkFolder work;
  const CommandResult result = runTool(work, "/var:c");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output,
            titleLine + "\nhttps://cadenzor.example.org/download\n"
            "https://groups.example.org/cadenzor-users\n\nVariable to use \t: c\n"
            "Looking for PT3 files\t: \n\n\nERROR!! Could not find any pt3 files in bin folder!\n");
  EXPECT_TRUE(work.exists("asm/variable.asm"));
}

TEST(DriverEndToEnd, TerminalGetsAnsiColours) {
  WorkFolder work(false);
  // script runs the program on a pseudo-terminal, and its -e hands on the program's exit code, so
  // the 1 below is the program's own.
  const CommandResult result = runCommand("cd " + shellQuote(work.path()) +
                                          " && script -qec " + shellQuote(CADENZOR_BINARY) +
                                          " /dev/null");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("\x1b[97m" + titleLine), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("\x1b[91mERROR!! Could not find asm folder in "), std::string::npos);
  EXPECT_NE(result.output.find("\x1b[0m"), std::string::npos);
}

TEST(DriverEndToEnd, ClosedOutputPipeDoesNotKillTheRun) {
  WorkFolder work;
  work.write("bin/music01.pt3", "x");
  work.write("game.tap", codeBlocks("GAME", Bytes{1}));
  // The reader goes away at once; the run still writes all include files.
  const CommandResult result = runCommand("cd " + shellQuote(work.path()) + " && (" +
                                          shellQuote(CADENZOR_BINARY) + " | true); echo done");
  EXPECT_EQ(result.output, "done\n");
  // The pipeline's status is that of true, so these files are the proof that the run went on.
  EXPECT_TRUE(work.exists("asm/music.asm"));
  EXPECT_TRUE(work.exists("asm/irinclude.asm"));
}

}  // namespace

namespace {

TEST(DriverEndToEnd, TerminationSignalEndsWithOneHundredTwentyEightPlusSignal) {
  WorkFolder work;
  work.write("bin/music01.pt3", "x");
  work.write("game.tap", codeBlocks("GAME", Bytes{1}));
  // A compressor that says it has started and then takes its time.
  work.write("tools/zx7", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\nexec sleep 5\n");
  runCommand("chmod +x " + shellQuote(work.file("tools/zx7")));
  // Only the program goes to the background, so $! is its own pid. The loop looks for the marker
  // up to 200 times, 0.05 s apart, about 10 s, so that the signal lands while the compressor runs.
  // wait then gives 128 + 15 = 143.
  const std::string script =
      "cd " + shellQuote(work.path()) + " || exit; " + shellQuote(CADENZOR_BINARY) +
      " >/dev/null 2>&1 & pid=$!; "
      "for i in $(seq 200); do [ -f tools/started ] && break; sleep 0.05; done; "
      "kill -TERM $pid; wait $pid; echo $?";
  const CommandResult result = runCommand(script);
  EXPECT_EQ(result.output, "143\n");
}

}  // namespace
