// What the run reads and writes when the working folder holds something odd: FIFOs, links,
// files too large, and a second run. POSIX only (FIFOs, symbolic links without rights).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/file_checks.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"
#include "tape/tap_blocks.h"
#include "tape/tape_join.h"

namespace {

namespace fs = std::filesystem;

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
  for (const Case& c : cases) {
    JoinState j;
    const std::string special = c.special != nullptr ? c.special : "";
    if (special == "folder") j.work.makeFolder("screen.scr");
    if (special == "fifo") ASSERT_EQ(::mkfifo(j.work.file("screen.scr").c_str(), 0644), 0);
    if (special == "link to a folder") fs::create_directory_symlink(j.work.file("asm"), j.work.file("screen.scr"));
    if (special.empty()) j.work.write("screen.scr", std::string(c.size, '\x11'));
    if (c.message.empty()) {
      makeScreenTape(j.state);
      EXPECT_EQ(j.work.read("screen.tap").size(), c.size + 25) << c.title;
      EXPECT_EQ(j.state.screenPresent, 1) << c.title;
    } else {
      EXPECT_THROW(makeScreenTape(j.state), RunEnded) << c.title;
      EXPECT_EQ(j.console.transcript(), fatal(c.message)) << c.title;
      EXPECT_FALSE(j.work.exists("screen.tap")) << c.title;
    }
  }
}

}  // namespace
