/*
 * Calls the driver's functions inside the test process with a recording console in place of a real
 * one. Its transcript holds colour changes as {n} and pauses as <pause ms> among the text, so one
 * comparison checks wording, colours and order together.
 */
#include <gtest/gtest.h>

#include "core/run_end.h"
#include "driver/run.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

const std::string banner =
    "{15}" + titleLine + "\n{14}https://cadenzor.example.org/download\n"
    "https://groups.example.org/cadenzor-users\n\n{10}";

TEST(Driver, MissingAsmFolderEndsBeforeAnyStage) {
  WorkFolder work(false);
  // runBuild is given no path, so the test has to stand in the work folder.
  CurrentDirectory inside(work.path());
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  EXPECT_EQ(runBuild(state), 1);
  EXPECT_EQ(console.transcript(), banner + "{12}ERROR!! Could not find asm folder in " +
                                      work.path() + "\n{7}<pause 2000>");
}

TEST(Driver, FatalExitIsRedThenGreyWithTwoSecondPause) {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  EXPECT_THROW(fatalExit(state, "boom"), RunEnded);
  EXPECT_EQ(console.transcript(), "{12}boom\n{7}<pause 2000>");
  EXPECT_TRUE(state.errorReported);
}

TEST(Driver, ErrorLineGoesOnButMarksTheRun) {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  errorLine(state, "careful");
  // Unlike fatalExit, there is no pause and no exception here.
  EXPECT_EQ(console.transcript(), "{12}careful\n{7}");
  EXPECT_TRUE(state.errorReported);
}

TEST(Driver, ColourAttributesMapToAnsiCodesByTheirBits) {
  // Attribute bits 1, 2 and 4 are blue, green and red, while ANSI counts red 1, green 2, blue 4;
  // bit 8 moves the base from 30 to 90. So 12 = 8 + 4 gives 90 + 1 = 91. 7 is the exception: it
  // resets with 0 instead of 37.
  const std::pair<int, int> table[] = {{9, 94},  {10, 92}, {11, 96}, {12, 91}, {14, 93},
                                       {15, 97}, {7, 0},   {1, 34},  {4, 31},  {8, 90}};
  for (auto [attribute, code] : table) {
    EXPECT_EQ(platform::ansiCodeForAttribute(attribute), code) << attribute;
  }
}

}  // namespace
