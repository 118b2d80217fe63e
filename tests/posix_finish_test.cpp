// The launch of the finished tape through a fake xdg-open on PATH: these cases set
// environment variables and start a shell script, so they run on POSIX only (the Windows
// launch is checked by the end-to-end runs under wine).
#include "driver/finish.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/recording_console.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;

struct FinishState {
  FinishState() { state.baseDir = work.path(); }
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
};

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
