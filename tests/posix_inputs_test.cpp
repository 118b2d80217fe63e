// What the run reads and writes when the working folder holds something odd: FIFOs, links,
// files too large, and a second run. POSIX only (FIFOs, symbolic links without rights).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/file_checks.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/recording_console.h"
#include "support/run_command.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/tap_blocks.h"
#include "tape/tape_join.h"

namespace {

namespace fs = std::filesystem;

// A code tape adds 25 bytes to its data: 21 for the header block (2 length, 1 flag, 17 header, 1
// checksum) and 4 around the data block (2 length, 1 flag, 1 checksum). A whole screen of 6912
// bytes therefore gives a tape of 6937.
TEST(ScreenTape, UpToAWholeScreenIsWrappedAnythingElseEndsTheRun) {
  struct Case {
    const char* title;
    std::size_t size;     // bytes of a plain screen.scr
    const char* special;  // or: "folder", "fifo", "link to a folder"
    std::string message;  // empty: wrapped into a tape of size + 25 bytes
  };
  const std::string tooLarge =
      "ERROR!! " + fromAsm("screen.scr") + " is larger than a screen (6912 bytes)";
  const std::string notRegular = "ERROR!! " + fromAsm("screen.scr") + " is not a regular file";
  const Case cases[] = {
      {"one byte", 1, nullptr, ""},
      {"bitmap without colours", 6144, nullptr, ""},
      {"whole screen", 6912, nullptr, ""},
      {"one byte more", 6913, nullptr, tooLarge},
      {"far too large", 65513, nullptr, tooLarge},
      {"folder", 0, "folder", notRegular},
      {"fifo", 0, "fifo", notRegular},
      {"link to a folder", 0, "link to a folder", notRegular},
  };
  // A fresh folder for each case, since screen.scr is a file in one case and a folder, FIFO or
  // link in another.
  for (const Case& c : cases) {
    JoinState j;
    const std::string special = c.special != nullptr ? c.special : "";
    if (special == "folder") j.work.makeFolder("screen.scr");
    if (special == "fifo") {
      ASSERT_EQ(::mkfifo(j.work.file("screen.scr").c_str(), 0644), 0);
    }
    // The link leads to the asm folder, so following it still ends at something that is not a
    // regular file.
    if (special == "link to a folder") fs::create_directory_symlink(j.work.file("asm"), j.work.file("screen.scr"));
    if (special.empty()) j.work.write("screen.scr", std::string(c.size, '\x11'));
    if (c.message.empty()) {
      const auto tape = makeScreenTape(j.state);
      ASSERT_TRUE(tape.has_value()) << c.title;
      EXPECT_EQ(tape->size(), c.size + 25) << c.title;
      EXPECT_EQ(j.work.read("screen.tap").size(), c.size + 25) << c.title;
    } else {
      EXPECT_THROW(makeScreenTape(j.state), RunEnded) << c.title;
      EXPECT_EQ(j.console.transcript(), fatal(c.message)) << c.title;
      // A refused screen must leave no tape behind, not even an empty one.
      EXPECT_FALSE(j.work.exists("screen.tap")) << c.title;
    }
  }
}

// Opening a FIFO that has no writer blocks, and /dev/zero never ends, so a reader that opened or
// drained them carelessly would hang this test rather than fail it.
TEST(RegularFiles, OnlyRegularFilesWithinTheLimitAreReadAndNothingWaits) {
  WorkFolder work;
  work.write("five", "12345");
  ASSERT_EQ(::mkfifo(work.file("fifo").c_str(), 0644), 0);
  fs::create_symlink(work.file("five"), work.file("link to five"));
  fs::create_symlink(work.file("none"), work.file("dangling"));
  struct Case {
    std::string path;
    std::size_t limit;
    platform::ReadFailure failure;
  };
  using platform::ReadFailure;
  // The limit is inclusive: five bytes pass with 5 and fail with 4. Links are followed when
  // reading, so a dangling one counts as missing, and so does a path that goes through a plain
  // file (five/x).
  const Case cases[] = {
      {work.file("five"), 5, ReadFailure::none},
      {work.file("link to five"), 5, ReadFailure::none},
      {work.file("five"), 4, ReadFailure::tooLarge},
      {work.file("fifo"), 5, ReadFailure::notRegular},
      {"/dev/zero", 5, ReadFailure::notRegular},
      {work.file("asm"), 5, ReadFailure::notRegular},
      {work.file("none"), 5, ReadFailure::missing},
      {work.file("dangling"), 5, ReadFailure::missing},
      {work.file("five/x"), 5, ReadFailure::missing},
  };
  for (const Case& c : cases) {
    const platform::ReadResult result = platform::readRegularFile(c.path, c.limit);
    EXPECT_EQ(result.failure, c.failure) << c.path;
    EXPECT_EQ(result.bytes.size(), c.failure == ReadFailure::none ? 5u : 0u) << c.path;
  }
  // The readers that return no failure reason must refuse the same things without waiting.
  EXPECT_FALSE(platform::readFileBytes(work.file("fifo"), 0, 4));
  EXPECT_FALSE(platform::readWholeFile("/dev/zero"));
}

// The two symbolic links must be refused and stay links. The hard link is accepted, but it shares
// its data with "outside", so emptying it in place would empty both names; "outside" keeps its
// text only if hard.tap becomes a new file.
TEST(OwnFiles, CreatedNeverThroughALinkAndReplacedNotEmptied) {
  WorkFolder work;
  work.write("outside", "keep");
  fs::create_symlink(work.file("outside"), work.file("link.tap"));
  fs::create_symlink(work.file("nowhere"), work.file("dangling.tap"));
  fs::create_hard_link(work.file("outside"), work.file("hard.tap"));
  for (const char* name : {"link.tap", "dangling.tap"}) {
    EXPECT_FALSE(platform::createFile(work.file(name), platform::CreateMode::createOrTruncate))
        << name;
    EXPECT_TRUE(platform::isLink(work.file(name))) << name;
  }
  // Opening the dangling link for creation would have made its target.
  EXPECT_FALSE(work.exists("nowhere"));
  auto file = platform::createFile(work.file("hard.tap"), platform::CreateMode::createOrTruncate);
  ASSERT_TRUE(file);
  file->write("new", 3);
  file->close();
  EXPECT_EQ(work.read("hard.tap"), "new");
  EXPECT_EQ(work.read("outside"), "keep");

  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  // The path that is opened and the name shown to the user are passed separately; the message
  // carries the second.
  EXPECT_THROW(createOwnFile(state, work.file("link.tap"), "../link.tap"), RunEnded);
  EXPECT_EQ(console.transcript(),
            fatal("ERROR!! ../link.tap is a link, and cadenzor never writes through one"));
}

// A change of mode follows links, so removal code that first made the file writable would show
// here as a changed mode on "outside".
TEST(OwnFiles, ALinkIsRemovedItselfAndItsTargetKeepsItsMode) {
  WorkFolder work;
  work.write("outside", "keep");
  fs::permissions(work.file("outside"), fs::perms::owner_read);
  fs::create_symlink(work.file("outside"), work.file("TEVCode.tap"));
  EXPECT_TRUE(platform::removeFile(work.file("TEVCode.tap")));
  // The target still exists, so this is false only if the link itself is gone.
  EXPECT_FALSE(platform::pathExists(work.file("TEVCode.tap")));
  EXPECT_EQ(work.read("outside"), "keep");
  EXPECT_EQ(fs::status(work.file("outside")).permissions(), fs::perms::owner_read);
}

// The second attempt comes from the same process and must still find the lock busy, so the lock
// has to belong to the opened file and not to the process.
TEST(RunLock, OneHolderAtATimeAndNeverThroughALink) {
  WorkFolder work;
  platform::LockResult first = platform::lockFile(work.file("cadenzor.lock"));
  ASSERT_EQ(first.outcome, platform::LockOutcome::taken);
  EXPECT_EQ(platform::lockFile(work.file("cadenzor.lock")).outcome, platform::LockOutcome::busy);
  // A child process inherits nothing of it and cannot take it either.
  const CommandResult other =
      runCommand("flock -n " + shellQuote(work.file("cadenzor.lock")) + " true; echo $?");
  // With -n flock does not wait: it exits with 1 if the lock is held and does not run true. A 0
  // here would mean the child got the lock.
  EXPECT_EQ(other.output, "1\n");
  // Dropping the lock object releases the lock, after which the same path can be taken again.
  first.lock.reset();
  EXPECT_EQ(platform::lockFile(work.file("cadenzor.lock")).outcome, platform::LockOutcome::taken);

  fs::create_symlink(work.file("elsewhere"), work.file("linked.lock"));
  EXPECT_EQ(platform::lockFile(work.file("linked.lock")).outcome, platform::LockOutcome::isLink);
  // Creating the lock file through the link would have made this target.
  EXPECT_FALSE(work.exists("elsewhere"));
}

// In a child process: the handler removes the temporary file named to it and ends with
// 128 + the signal; a file no longer named stays.
TEST(TerminationHandler, RemovesTheTemporaryFileAndEndsWith128PlusTheSignal) {
  // Both cases name the file first; the second then replaces the name with an empty one, and the
  // file has to survive the signal.
  for (bool named : {true, false}) {
    WorkFolder work;
    work.write("out_GAME.tap.tmp", "partial");
    // The handler ends its process, so it runs in a child and the parent inspects the result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::installTerminationHandler();
      platform::setRemovedOnTermination(work.file("out_GAME.tap.tmp"));
      if (!named) platform::setRemovedOnTermination("");
      ::raise(SIGTERM);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must exit by itself instead of being killed by the signal. SIGTERM is 15, so the
    // status is 128 + 15 = 143; a status of 0 would mean that raise returned and the child went on
    // to _exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_EQ(work.exists("out_GAME.tap.tmp"), !named);
  }
}

}  // namespace
