#include "driver/finish.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_console.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const intermediates[] = {
    "asm/music.asm",      "asm/irinclude.asm", "asm/musicdepacks.asm", "asm/musicplayback.asm",
    "asm/musicsizes.asm", "asm/variable.asm",  "cadenzor.tap",         "cadenzor.bin",
    "screen.tap",         "TEVCode.tap",       "cadenzorbas.tap",
};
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
  BuildState state = BuildState::startUp(console);

  void writeAll() const {
    for (const char* name : intermediates) work.write(name, "x");
    for (const char* name : kept) work.write(name, "x");
  }
};

TEST(CleanUp, ElevenIntermediatesInOrder) {
  FinishState f;
  std::vector<std::string> expected;
  for (const char* name : intermediates) expected.push_back(f.work.file(name));
  EXPECT_EQ(cleanUpList(f.state), expected);
}

TEST(CleanUp, RemovesTheIntermediatesOnly) {
  FinishState f;
  f.writeAll();
  fs::permissions(f.work.file("TEVCode.tap"), fs::perms::owner_read);
  cleanUp(f.state);
  EXPECT_EQ(f.console.transcript(), cleanUpLine);
  for (const char* name : intermediates) EXPECT_FALSE(f.work.exists(name)) << name;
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
  f.state.noCleanup = 1;
  cleanUp(f.state);
  EXPECT_EQ(f.console.transcript(), "");
  for (const char* name : intermediates) EXPECT_TRUE(f.work.exists(name)) << name;
}

TEST(SignOff, FarewellLinesAndPause) {
  FinishState f;
  signOff(f.state);
  EXPECT_EQ(f.console.transcript(), "{12}\nKTHNXBAI!\n{9}17/09/17 03:09am vrell\n<pause 2000>{7}");
  EXPECT_FALSE(f.state.errorReported);
}

// Sets (or, given nothing, removes) an environment variable for one test.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// An xdg-open that writes where it ran and each argument, one to a line, to `record`.
void writeFakeOpener(const WorkFolder& tools, const std::string& record) {
  tools.write(
      "bin/xdg-open",
      "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > " +
          shellQuote(record) + "\n");
  fs::permissions(tools.file("bin/xdg-open"), fs::perms::owner_all);
}

TEST(Launch, FinishedTapeGoesToTheOpenerAsOneArgument) {
  FinishState f;
  WorkFolder tools(false);
  writeFakeOpener(tools, tools.file("record"));
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  EnvironmentVariable onPath("PATH", tools.file("bin") + ":" + path);
  EnvironmentVariable display("DISPLAY", ":99");
  EnvironmentVariable wayland("WAYLAND_DISPLAY", std::nullopt);
  f.state.finishedTapeName = "out_A B&'\"$HOME;x.tap";
  launchFinishedTape(f.state);
  EXPECT_EQ(f.console.transcript(), "{11}\nTrying to launch...\n");
  const std::string folder = f.work.path().substr(0, f.work.path().size() - 1);
  EXPECT_EQ(tools.read("record"), folder + "\n1\n[" + f.work.path() + "out_A B&'\"$HOME;x.tap]\n");
}

TEST(Launch, NoDesktopOpensNothing) {
  FinishState f;
  WorkFolder tools(false);
  writeFakeOpener(tools, tools.file("record"));
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  EnvironmentVariable onPath("PATH", tools.file("bin") + ":" + path);
  EnvironmentVariable display("DISPLAY", std::nullopt);
  EnvironmentVariable wayland("WAYLAND_DISPLAY", std::nullopt);
  launchFinishedTape(f.state);
  EXPECT_EQ(f.console.transcript(), "{11}\nTrying to launch...\n");
  EXPECT_FALSE(tools.exists("record"));
}

TEST(Launch, WaylandAloneIsADesktopToo) {
  FinishState f;
  WorkFolder tools(false);
  writeFakeOpener(tools, tools.file("record"));
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  EnvironmentVariable onPath("PATH", tools.file("bin") + ":" + path);
  EnvironmentVariable display("DISPLAY", std::nullopt);
  EnvironmentVariable wayland("WAYLAND_DISPLAY", "wayland-0");
  launchFinishedTape(f.state);
  EXPECT_EQ(tools.read("record"), f.work.path().substr(0, f.work.path().size() - 1) + "\n1\n[" +
                                      f.work.path() + "out_finished.tap]\n");
}

}  // namespace
