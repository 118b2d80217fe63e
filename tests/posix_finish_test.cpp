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
#include "support/run_command.h"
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

// An xdg-open, first on PATH for the test's length, that writes where it ran and each
// argument, one to a line, to tools/record.
class FakeOpener {
 public:
  FakeOpener()
      : tools_(false), path_("PATH", tools_.file("bin") + ":" + currentPath()) {
    tools_.write(
        "bin/xdg-open",
        "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > " +
            shellQuote(tools_.file("record")) + "\n");
    fs::permissions(tools_.file("bin/xdg-open"), fs::perms::owner_all);
  }
  bool called() const { return tools_.exists("record"); }
  std::string record() const { return tools_.read("record"); }

 private:
  static std::string currentPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }
  WorkFolder tools_;
  EnvironmentVariable path_;
};

TEST(Launch, FinishedTapeGoesToTheOpenerAsOneArgument) {
  FinishState f;
  FakeOpener opener;
  EnvironmentVariable display("DISPLAY", ":99");
  EnvironmentVariable wayland("WAYLAND_DISPLAY", std::nullopt);
  launchFinishedTape(f.state, "out_A B&'\"$HOME;x.tap");
  EXPECT_EQ(f.console.transcript(), "{11}\nTrying to launch...\n");
  const std::string folder = f.work.path().substr(0, f.work.path().size() - 1);
  EXPECT_EQ(opener.record(), folder + "\n1\n[" + f.work.path() + "out_A B&'\"$HOME;x.tap]\n");
}

TEST(Launch, NoDesktopOpensNothing) {
  FinishState f;
  FakeOpener opener;
  EnvironmentVariable display("DISPLAY", std::nullopt);
  EnvironmentVariable wayland("WAYLAND_DISPLAY", std::nullopt);
  launchFinishedTape(f.state, "out_finished.tap");
  EXPECT_EQ(f.console.transcript(), "{11}\nTrying to launch...\n");
  EXPECT_FALSE(opener.called());
}

TEST(Launch, WaylandAloneIsADesktopToo) {
  FinishState f;
  FakeOpener opener;
  EnvironmentVariable display("DISPLAY", std::nullopt);
  EnvironmentVariable wayland("WAYLAND_DISPLAY", "wayland-0");
  launchFinishedTape(f.state, "out_finished.tap");
  EXPECT_EQ(opener.record(), f.work.path().substr(0, f.work.path().size() - 1) + "\n1\n[" +
                                      f.work.path() + "out_finished.tap]\n");
}

}  // namespace
