/*
 * Runs the song search and the writing of musicsizes.asm on throwaway work folders and compares
 * the whole console transcript, the file written and the way the run ended. Each test fills bin
 * with files of chosen sizes and names, then builds a SongRun, whose constructor does all the
 * work. The transcript holds marks such as {10} and <pause 2000> along with the text, so a change
 * to those fails a test as surely as a change of wording. Some expectations depend on the
 * platform's rules for file names and separators.
 */
#include "inputs/songs.h"

#include <gtest/gtest.h>

#include "asmgen/input_includes.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "support/release.h"

namespace {

const std::string heading = "Looking for PT3 files\t: \n\n{14}";

// Performs one run on construction and keeps what the tests look at afterwards. The files in the
// work folder must therefore be in place before it is built.
struct SongRun {
  // Must stay ahead of state, whose initialiser uses it: members are initialised in the order they
  // are declared.
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  std::size_t result = 0;  // songs found
  bool ended = false;

  explicit SongRun(const WorkFolder& work) {
    state.baseDir = work.path();
    try {
      const std::vector<std::int64_t> sizes = findSongs(state);
      // Stored before the second step, so the count is kept even if that step ends the run. It
      // stays 0 when findSongs itself throws.
      result = sizes.size();
      writeMusicSizesAsm(state, sizes);
    } catch (const RunEnded&) {
      // An ended run is a result to check, not a failure, so the exception stops here. Other
      // exceptions go on to the test.
      ended = true;
    }
  }
};

// Content of exactly `size` bytes, which must not be negative, since the cast would turn that into
// a huge length.
std::string songFile(int size) { return std::string(static_cast<std::size_t>(size), 'x'); }

TEST(Songs, TwoSongsAreListedSummedAndWritten) {
  WorkFolder work;
  work.write("bin/music02.pt3", songFile(3000));
  // Written before music01.pt3, so the listing below shows the order of the names and not of
  // creation.
  work.write("bin/music01.pt3", songFile(2000));
  work.write("bin/readme.txt", "not a song");
  SongRun run(work);
  ASSERT_FALSE(run.ended);
  EXPECT_EQ(run.result, 2u);
  // The memory area starts at 51310 and the total is added to it: 51310 + 5000 = 56310. What is
  // free is counted up to 65535, so 65535 - 56310 = 9225.
  EXPECT_EQ(run.console.transcript(), heading +
                                          "1 > \t[PT3] music01.pt3 (Size: 2000 Bytes )\n"
                                          "2 > \t[PT3] music02.pt3 (Size: 3000 Bytes )\n"
                                          "\n"
                                          "{10}Total songs found\t: 2\n"
                                          "Total size \t\t: 5000 Bytes\n"
                                          "Mem Free\t\t: 9225 Bytes\n"
                                          "Mem area\t\t: 51310 - 56310\n"
                                          "Generating asm \t\t: OK !! - Saved musicsizes.asm\n");
  // The title line ends in \r\n but the MUSLEN lines in \n alone, and the comparison holds the
  // file to that mix.
  EXPECT_EQ(work.read("asm/musicsizes.asm"),
            ";" + titleLine + "\r\nMUSLEN1\tequ 2000\nMUSLEN2\tequ 3000\n");
  EXPECT_FALSE(run.state.errorReported);
}

// 65535 - 51310 = 14225, so this size leaves 0 bytes free and must still pass.
TEST(Songs, ExactBudgetPasses) {
  WorkFolder work;
  work.write("bin/music01.pt3", songFile(14225));
  SongRun run(work);
  ASSERT_FALSE(run.ended);
  EXPECT_NE(run.console.transcript().find("Mem Free\t\t: 0 Bytes\nMem area\t\t: 51310 - 65535\n"),
            std::string::npos);
}

TEST(Songs, OverBudgetFailsWithGreenLinesAndLongPause) {
  struct Case {
    int size;
    const char* figures;  // from the size line to the memory area
  };
  // 14226 is the smallest size that fails, one byte past the budget. Free memory is then printed
  // as a negative number, and the end of the area goes past 65535 without wrapping.
  const Case cases[] = {
      {14226,
       "Total size \t\t: 14226 Bytes\nMem Free\t\t: -1 Bytes\nMem area\t\t: 51310 - 65536\n"},
      {20000,
       "Total size \t\t: 20000 Bytes\nMem Free\t\t: -5775 Bytes\nMem area\t\t: 51310 - "
       "71310\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    WorkFolder work;
    work.write("bin/music01.pt3", songFile(c.size));
    SongRun run(work);
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(run.state.errorReported);
    // The size lines come out before the error, so the user still sees the figures. The 4000 pause
    // belongs to this error, and the 2000 one also ends the other failed runs.
    EXPECT_EQ(run.console.transcript(),
              heading + "1 > \t[PT3] music01.pt3 (Size: " + std::to_string(c.size) +
                  " Bytes )\n\n{10}Total songs found\t: 1\n" + c.figures +
                  " ERROR !! - Size exceeds top of ram!! - This wont work!\n"
                  " ERROR !! - Max size of all tracks is 14,224 bytes!\n"
                  " ERROR !! - Quitting! \n<pause 4000>{7}<pause 2000>");
    EXPECT_FALSE(work.exists("asm/musicsizes.asm"));
  }
}

// The folder's name sorts between the two songs and matches *.pt3, so it gets a line, but the
// counter stays at 1 and music02.pt3 is still number 2. An empty song counts like any other and
// gets a MUSLEN of 0.
TEST(Songs, FolderNamedLikeASongIsListedButNotCounted) {
  WorkFolder work;
  work.write("bin/music01.pt3", songFile(10));
  work.makeFolder("bin/music01x.pt3");
  work.write("bin/music02.pt3", songFile(0));
  SongRun run(work);
  EXPECT_EQ(run.result, 2u);
  const std::string listing = heading +
                              "1 > \t[PT3] music01.pt3 (Size: 10 Bytes )\n"
                              "1 > \t[Directory] music01x.pt3\n"
                              "2 > \t[PT3] music02.pt3 (Size: 0 Bytes )\n\n{10}";
  // Only the listing is compared; if the transcript is shorter, substr returns what there is and
  // the check fails normally.
  EXPECT_EQ(run.console.transcript().substr(0, listing.size()), listing);
  EXPECT_EQ(work.read("asm/musicsizes.asm"),
            ";" + titleLine + "\r\nMUSLEN1\tequ 10\nMUSLEN2\tequ 0\n");
}

// "*.pt3" matches as the platform's own file names do: exactly on POSIX, in any case on
// Windows.
TEST(Songs, NamesAreMatchedAsThePlatformMatchesThem) {
  WorkFolder work;
  work.write("bin/MUSIC01.PT3", songFile(10));
  SongRun run(work);
  if (platform::usesWindowsConventions()) {
    ASSERT_FALSE(run.ended);
    EXPECT_EQ(run.result, 1u);
    EXPECT_TRUE(run.console.transcript().starts_with(
        heading + "1 > \t[PT3] MUSIC01.PT3 (Size: 10 Bytes )\n\n{10}Total songs found\t: 1\n"))
        << run.console.transcript();
  } else {
    // Here the capital extension does not match, so the folder counts as having no songs and the
    // message is the one for an empty bin.
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(
        run.console.transcript(),
        heading + "\n{12}ERROR!! Could not find any pt3 files in bin folder!\n{7}<pause 2000>");
  }
}

// On Windows the numbering reads names in any case, so the songs go in the order of their
// numbers whatever the case of each name; elsewhere a name in capitals is no song's.
TEST(Songs, SongsInMixedCaseGoInTheOrderOfTheirNumbers) {
  WorkFolder work;
  work.write("bin/music01.pt3", songFile(10));
  work.write("bin/Music02.pt3", songFile(20));
  SongRun run(work);
  if (platform::usesWindowsConventions()) {
    ASSERT_FALSE(run.ended) << run.console.transcript();
    EXPECT_TRUE(run.console.transcript().starts_with(
        heading + "1 > \t[PT3] music01.pt3 (Size: 10 Bytes )\n"
                  "2 > \t[PT3] Music02.pt3 (Size: 20 Bytes )\n"))
        << run.console.transcript();
    EXPECT_EQ(work.read("asm/musicsizes.asm"),
              ";" + titleLine + "\r\nMUSLEN1\tequ 10\nMUSLEN2\tequ 20\n");
  } else {
    EXPECT_TRUE(run.ended);
    // The extension does match this time, so the file is taken as a song and then refused for its
    // capital M, where MUSIC01.PT3 was simply passed over.
    EXPECT_NE(run.console.transcript().find("ERROR!! bin/Music02.pt3 is not named musicNN.pt3"),
              std::string::npos)
        << run.console.transcript();
  }
}

// A missing bin folder must look the same to the user as an empty one, with the same message and
// no separate error.
TEST(Songs, EmptyOrMissingBinFolderEndsTheRun) {
  for (bool makeBin : {true, false}) {
    WorkFolder work;
    if (makeBin) work.makeFolder("bin");
    SongRun run(work);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(
        run.console.transcript(),
        heading + "\n{12}ERROR!! Could not find any pt3 files in bin folder!\n{7}<pause 2000>");
  }
}

// The later stages read song n from bin/musicNN.pt3, so the listing stops at the first song
// that is not there under its name.
TEST(Songs, ASongNotNamedByItsNumberEndsTheRunWhereItIsListed) {
  // The messages show the path with the platform's own separator, so the expected text is built
  // from it.
  const std::string bin = std::string("bin") + platform::pathSeparator();
  const std::string rule =
      ": the songs are music01.pt3, music02.pt3 and so on, numbered without gaps";
  struct Case {
    const char* title;
    std::vector<std::string> songs;
    std::string listedBefore;  // the listing lines before the error
    std::string message;
  };
  const std::string first = "1 > \t[PT3] music01.pt3 (Size: 1 Bytes )\n";
  // A gap is reported by the name that should have come next, music02.pt3, not by the music03.pt3
  // that was found. A badly formed name is reported as it stands, and 00 counts as badly formed
  // because numbering starts at 01. Songs already accepted keep their lines; with intro.pt3, which
  // sorts first, nothing is listed before the error.
  const Case cases[] = {
      {"another name", {"music01.pt3", "song.pt3"}, first, bin + "song.pt3 is not named musicNN.pt3"},
      {"a gap", {"music01.pt3", "music03.pt3"}, first, bin + "music02.pt3 is missing"},
      {"no first song", {"music02.pt3"}, "", bin + "music01.pt3 is missing"},
      {"one digit", {"music1.pt3"}, "", bin + "music1.pt3 is not named musicNN.pt3"},
      {"number 00", {"music00.pt3", "music01.pt3"}, "", bin + "music00.pt3 is not named musicNN.pt3"},
      {"a name before the songs", {"intro.pt3", "music01.pt3"}, "",
       bin + "intro.pt3 is not named musicNN.pt3"},
  };
  for (const Case& c : cases) {
    WorkFolder work;
    for (const std::string& song : c.songs) work.write("bin/" + song, "x");
    SongRun run(work);
    EXPECT_TRUE(run.ended) << c.title;
    EXPECT_EQ(run.console.transcript(),
              heading + c.listedBefore + "{12}ERROR!! " + c.message + rule + "\n{7}<pause 2000>")
        << c.title;
    // The run ends during the listing, so no sizes file may be left behind, not even one for the
    // songs accepted so far.
    EXPECT_FALSE(work.exists("asm/musicsizes.asm")) << c.title;
  }
}

TEST(Songs, AHundredthSongEndsTheRun) {
  WorkFolder work;
  // Fills all the two-digit numbers, so the only name out of line is the one with three digits.
  for (int n = 1; n <= 99; ++n) work.write("bin/music" + twoDigit(n) + ".pt3", "x");
  // It sorts between music10.pt3 and music11.pt3, because '.' comes before '0' and '0' before '1'.
  // The run thus ends after ten listed songs, although 99 good ones are there.
  work.write("bin/music100.pt3", "x");
  SongRun run(work);
  EXPECT_TRUE(run.ended);
  // Listed by name, it comes right after music10.pt3.
  EXPECT_TRUE(run.console.transcript().ends_with(
      "10 > \t[PT3] music10.pt3 (Size: 1 Bytes )\n{12}ERROR!! " + std::string("bin") +
      platform::pathSeparator() +
      "music100.pt3 is not named musicNN.pt3: the songs are music01.pt3, music02.pt3 and so "
      "on, numbered without gaps\n{7}<pause 2000>"))
      << run.console.transcript();
}

// Unlike the other errors here, this one sets errorReported without ending the run. "Error!"
// stands where the OK line would be, and the song count is still delivered.
TEST(Songs, SizesFileThatCannotBeCreatedPrintsErrorAndGoesOn) {
  // The test relies on this folder being one where asm/musicsizes.asm cannot be created.
  WorkFolder work(false);
  work.write("bin/music01.pt3", songFile(5));
  SongRun run(work);
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(run.result, 1u);
  EXPECT_TRUE(run.console.transcript().ends_with("Mem area\t\t: 51310 - 51315\nError!\n"));
  EXPECT_TRUE(run.state.errorReported);
}

}  // namespace
