/*
 * Runs the two closing steps of a build, the cleanup and the farewell, against a work folder and a
 * console that records its output. FinishState ties both to a BuildState; a test fills the folder
 * if it needs files, calls one step, then compares the transcript and looks at what is left on
 * disk. The kept names stand beside the intermediates so that a cleanup that removes too much
 * fails as well as one that removes too little.
 */
#include "driver/finish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/intermediate_files.h"
#include "support/recording_console.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const kept[] = {
    "asm/cadenzor.asm", "bin/music01.pt3", "bin/music01.pt3.zx7",
    "game.tap",         "screen.scr",      "out_GAME.tap",
};

// "Cleaning up...." completed by "...done!": seven dots in a row.
const std::string cleanUpLine = "{14}Cleaning up.......done!\n";

struct FinishState {
  FinishState() { state.baseDir = work.path(); }
  WorkFolder work;
  RecordingConsole console;
  // startUp takes the console, and members are built in declaration order, so console must stay
  // declared above state.
  BuildState state = BuildState::startUp(console);

  void writeAll() const {
    for (const char* name : intermediateFiles) work.write(name, "x");
    for (const char* name : kept) work.write(name, "x");
  }
};

// A name written with "/" as the run itself builds it, with the platform's separator.
std::string nativeName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = platform::pathSeparator();
  }
  return name;
}

TEST(CleanUp, EveryIntermediateInOrder) {
  FinishState f;
  std::vector<std::string> expected;
  for (const char* name : intermediateFiles) expected.push_back(f.work.file(nativeName(name)));
  EXPECT_EQ(cleanUpList(f.state), expected);
}

TEST(CleanUp, RemovesTheIntermediatesOnly) {
  FinishState f;
  f.writeAll();
  // Leaves the file read-only, which on Windows makes a plain delete fail; the loop below still
  // expects it gone.
  fs::permissions(f.work.file("TEVCode.tap"), fs::perms::owner_read);
  cleanUp(f.state);
  EXPECT_EQ(f.console.transcript(), cleanUpLine);
  for (const char* name : intermediateFiles) EXPECT_FALSE(f.work.exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(f.work.exists(name)) << name;
}

TEST(CleanUp, NothingToRemoveStillReports) {
  FinishState f;
  cleanUp(f.state);
  EXPECT_EQ(f.console.transcript(), cleanUpLine);
}

TEST(CleanUp, NoCleanupKeepsEverythingQuietly) {
  FinishState f;
  f.writeAll();
  // The flag silences the progress line too, not just the removal.
  f.state.noCleanup = 1;
  cleanUp(f.state);
  EXPECT_EQ(f.console.transcript(), "");
  for (const char* name : intermediateFiles) EXPECT_TRUE(f.work.exists(name)) << name;
}

TEST(SignOff, FarewellLinesAndPause) {
  FinishState f;
  signOff(f.state);
  EXPECT_EQ(f.console.transcript(), "{12}\nKTHNXBAI!\n{9}17/09/17 03:09am vrell\n<pause 2000>{7}");
  EXPECT_FALSE(f.state.errorReported);
}

}  // namespace
