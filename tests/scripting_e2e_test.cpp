// The built cadenzor as a script, make or a person at a terminal meets it: the finished tape
// where -o puts it, paths from the working folder, no pauses where no one reads the console,
// and colours only on a terminal without NO_COLOR.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/contract_player.h"
#include "support/run_command.h"
#include "support/tape_fixtures.h"
#include "support/work_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string signOff = "\nKTHNXBAI!\n17/09/17 03:09am vrell\n";

// A working folder that builds: the contract player, two songs, a screen, our zx7 and a game
// tape of one CODE block named GAME (so the default finished tape is out_GAME.tap).
struct Folder {
  Folder() {
    writeContractInputs(work, "");
    work.write("game.tap", codeBlocks("GAME", Bytes{0xC9}));
    work.makeFolder("tools");
    fs::copy_file(CADENZOR_BUILD_DIR "/zx7", work.file("tools/zx7"));
  }

  // Runs cadenzor with standard output and error into a pipe, with no desktop to open a tape.
  CommandResult run(const std::string& arguments) const {
    return runCommand("cd " + shellQuote(work.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                      shellQuote(CADENZOR_BINARY) + " " + arguments + " 2>&1");
  }

  WorkFolder work;
};

std::vector<std::string> finishedTapes(const WorkFolder& work, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work.file(folder))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tap") && name != "game.tap") names.push_back(name);
  }
  return names;
}

TEST(Output, OIntoASubfolderNamesTheTapeInTheReportAndMakesNoOther) {
  for (const char* form : {"-o made/new.tap", "--output=made/new.tap", "--output made/new.tap"}) {
    SCOPED_TRACE(form);
    Folder f;
    f.work.makeFolder("made");
    const CommandResult result = f.run(std::string("--no-launch ") + form);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(f.work.exists("made/new.tap"));
    EXPECT_TRUE(result.output.ends_with("Cleaning up.......done!\nFinished tape\t\t: made/new.tap\n" +
                                        signOff))
        << result.output;
    EXPECT_EQ(result.output.find("Trying to launch"), std::string::npos);
    EXPECT_EQ(finishedTapes(f.work, ""), std::vector<std::string>{});
    EXPECT_EQ(finishedTapes(f.work, "made"), std::vector<std::string>{"new.tap"});
  }
}

TEST(Output, TheDefaultTapeIsNamedInTheReportToo) {
  Folder f;
  const CommandResult result = f.run("--no-launch");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(f.work.exists("out_GAME.tap"));
  EXPECT_TRUE(result.output.ends_with("done!\nFinished tape\t\t: out_GAME.tap\n" + signOff))
      << result.output;
}

// Where -o cannot go, the run ends with a message and makes no tape anywhere.
TEST(Output, ABadOutputPathEndsTheRunWithoutATape) {
  struct Case {
    const char* title;
    std::string setUp;  // shell commands in the working folder
    std::string arguments;
    std::string message;
    std::string kept = "game.tap";  // stays as it was
  };
  const auto readOrMade = [](const std::string& path) {
    return "ERROR!! " + path + " is a file the run reads or makes: the finished tape must go "
           "elsewhere";
  };
  const Case cases[] = {
      {"missing folder", "", "-o nowhere/new.tap", "ERROR!! Could not find the folder of nowhere/new.tap"},
      {"a folder", "mkdir made", "-o made", "ERROR!! made is a folder, not a tape"},
      {"the game tape", "", "--output=game.tap",
       "ERROR!! game.tap is a file the run reads or makes: the finished tape must go elsewhere"},
      {"an intermediate tape", "", "-o ./cadenzor.tap",
       "ERROR!! ./cadenzor.tap is a file the run reads or makes: the finished tape must go "
       "elsewhere"},
      {"a link", "ln -s precious new.tap", "-o new.tap",
       "ERROR!! new.tap is a link, and cadenzor never writes through one"},
      {"the player's source", "", "-o asm/cadenzor.asm", readOrMade("asm/cadenzor.asm"),
       "asm/cadenzor.asm"},
      {"another player source", "echo '; more' > asm/more.asm", "-o asm/more.asm",
       readOrMade("asm/more.asm"), "asm/more.asm"},
      {"a song", "", "-o bin/music02.pt3", readOrMade("bin/music02.pt3"), "bin/music02.pt3"},
      {"a compressed song", "", "-o bin/music01.pt3.zx7", readOrMade("bin/music01.pt3.zx7")},
      {"the packed player", "echo packed > asm/pt3player.zx7", "-o asm/pt3player.zx7",
       readOrMade("asm/pt3player.zx7"), "asm/pt3player.zx7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Folder f;
    f.work.write("precious", "kept");
    if (!c.setUp.empty()) {
      ASSERT_EQ(runCommand("cd " + shellQuote(f.work.path()) + " && " + c.setUp).exitCode, 0);
    }
    const std::string kept = f.work.read(c.kept);
    const CommandResult result =
        runCommand("cd " + shellQuote(f.work.path()) + " && " + shellQuote(CADENZOR_BINARY) +
                   " --no-launch " + c.arguments + " 2>&1");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(c.message + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Finished tape"), std::string::npos);
    EXPECT_EQ(f.work.read(c.kept), kept);
    EXPECT_EQ(f.work.read("precious"), "kept");
    EXPECT_FALSE(f.work.exists("out_GAME.tap"));
  }
}

// Renamed over a FIFO or a device (-o /dev/null, as root), the finished tape would replace
// it: the run ends instead, at -o's path as at the default name, and the FIFO stays.
TEST(Output, AFifoAtTheFinishedTapesPathStays) {
  for (const char* arguments : {"-o made.tap", ""}) {
    SCOPED_TRACE(arguments);
    Folder f;
    const std::string name = *arguments != '\0' ? "made.tap" : "out_GAME.tap";
    ASSERT_EQ(runCommand("mkfifo " + shellQuote(f.work.file(name))).exitCode, 0);
    const CommandResult result = f.run(std::string("--no-launch ") + arguments);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::string shownAs = *arguments != '\0' ? name : "../" + name;
    EXPECT_NE(result.output.find("ERROR!! " + shownAs +
                                 " is not a regular file: the finished tape replaces nothing "
                                 "else\n"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(f.work.file(name))));
    EXPECT_FALSE(fs::exists(f.work.file(name + ".tmp")));
  }
}

// A bare tape name is tried from the asm folder as always, then from the working folder.
TEST(Paths, ATapeNamedFromTheWorkingFolderIsFound) {
  Folder f;
  fs::rename(f.work.file("game.tap"), f.work.file("mygame.tap"));
  const CommandResult result = runCommand("cd " + shellQuote(f.work.path()) + " && " +
                                          shellQuote(CADENZOR_BINARY) + " mygame.tap --no-launch");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(f.work.exists("out_GAME.tap"));

  const CommandResult missing = runCommand("cd " + shellQuote(f.work.path()) + " && " +
                                           shellQuote(CADENZOR_BINARY) + " other.tap 2>&1");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("ERROR!! Could not find other.tap? Tried " +
                                f.work.file("asm/other.tap") + " and " +
                                f.work.file("other.tap") + "\n"),
            std::string::npos)
      << missing.output;
}

// In a pipe no one reads the console as it goes: a failed run does not wait before it ends
// (it used to wait 2 s, 6 s after the budget error), and is over in well under a second. A
// pause would make these runs take at least 2 s, however fast the machine.
TEST(Pauses, NoneWhenTheOutputIsAPipe) {
  struct Case {
    const char* title;
    std::string setUp;
    std::string message;
  };
  const Case cases[] = {
      {"no asm folder", "rm -r asm", "ERROR!! Could not find asm folder in "},
      {"songs over the budget", "head -c 14300 /dev/zero > bin/music02.pt3",
       " ERROR !! - Quitting! "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Folder f;
    ASSERT_EQ(runCommand("cd " + shellQuote(f.work.path()) + " && " + c.setUp).exitCode, 0);
    const Clock::time_point start = Clock::now();
    const CommandResult result = f.run("");
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_LT(elapsed, 1000);
  }
}

// What a program run on a terminal of its own printed there, and how it ended.
struct TerminalRun {
  std::string output;
  int exitCode = -1;
  long milliseconds = 0;
};

// Runs argv in `directory` on a new pseudo-terminal, with the environment of this process
// less DISPLAY and WAYLAND_DISPLAY, and NO_COLOR set to `noColour` or unset.
TerminalRun runOnTerminal(const std::vector<std::string>& argv, const std::string& directory,
                          const std::optional<std::string>& noColour) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.starts_with("NO_COLOR=") || text.starts_with("DISPLAY=") ||
        text.starts_with("WAYLAND_DISPLAY=")) {
      continue;
    }
    environment.push_back(text);
  }
  if (noColour) environment.push_back("NO_COLOR=" + *noColour);
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = argv;
  std::vector<char*> args;
  for (std::string& text : arguments) args.push_back(text.data());
  args.push_back(nullptr);

  TerminalRun run;
  const Clock::time_point start = Clock::now();
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program and everything it started have closed the terminal
    }
  }
  ::close(terminal);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.milliseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(Colours, OnATerminalUnlessNoColorIsSet) {
  Folder f;
  struct Case {
    const char* title;
    std::optional<std::string> noColour;
    bool coloured;
  };
  const Case cases[] = {
      {"no NO_COLOR", std::nullopt, true},
      {"NO_COLOR=1", "1", false},
      {"NO_COLOR empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const TerminalRun run = runOnTerminal({CADENZOR_BINARY, "build"}, f.work.path(), c.noColour);
    EXPECT_EQ(run.exitCode, 1);
    const std::string message = "ERROR!! Unknown parameter build (see cadenzor --help)\r\n";
    // Light red, the message, then grey (the reset).
    EXPECT_EQ(run.output, c.coloured ? "\x1b[91m" + message + "\x1b[0m" : message);
  }
}

// Someone reads a terminal: there the failed run still waits before it ends.
TEST(Pauses, StillOnATerminal) {
  Folder f;
  fs::remove_all(f.work.file("asm"));
  const TerminalRun run = runOnTerminal({CADENZOR_BINARY}, f.work.path(), std::nullopt);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("\x1b[91mERROR!! Could not find asm folder in "), std::string::npos)
      << run.output;
  EXPECT_GE(run.milliseconds, 2000);
}

}  // namespace
