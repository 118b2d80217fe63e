// Runs of the built program that go wrong on purpose, each in its own working folder: the
// run must end with exit code 1 and a message that says why, leave the finished tape of an
// earlier run byte for byte, open nothing and write nothing outside the working folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/contract_player.h"
#include "support/run_command.h"
#include "support/tap_bytes.h"
#include "support/work_folder.h"
#include "tape/basic_loader.h"
#include "core/memory_map.h"

namespace {

namespace fs = std::filesystem;

const std::string earlierTape = "the finished tape of an earlier run";

// What lies beside the working folder: file names, bytes and modes, links as their targets.
std::map<std::string, std::string> snapshotOutside(const fs::path& parent) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(parent); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    const std::string name = fs::relative(path, parent).string();
    if (name == "work" || name.starts_with("work/") || name == "app" || name.starts_with("app/")) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    const auto status = fs::symlink_status(path);
    std::string entry = std::to_string(static_cast<int>(status.permissions()));
    if (fs::is_symlink(status)) {
      entry += " -> " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(path, std::ios::binary);
      entry += " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    seen[name] = entry;
  }
  return seen;
}

// A parent folder holding the working folder "work" (songs, screen, player, a game tape
// made by pasmo and named "loader", a finished tape of an earlier run), a sentinel and a
// precious file beside it, and a desktop opener that records what it is asked to open.
struct Setting {
  Setting() {
    writeContractInputs(work, "work/");
    work.write("work/out_loader.tap", earlierTape);
    work.write("game/game.asm", "\torg 32768\n\tld a,1\n\tret\n");
    work.write("sentinel", "beside the working folder");
    work.write("precious", "not to be written");
    fs::permissions(work.file("precious"), fs::perms::owner_read | fs::perms::owner_write);
    work.write("desktop/xdg-open", "#!/bin/sh\necho \"$1\" >> " +
                                       shellQuote(work.file("work/opened")) + "\n");
    fs::permissions(work.file("desktop/xdg-open"), fs::perms::owner_all);
    const CommandResult made = runCommand("cd " + shellQuote(work.file("game")) +
                                          " && pasmo --tapbas game.asm ../work/game.tap");
    EXPECT_EQ(made.exitCode, 0) << made.output;
  }

  std::string folder() const { return work.file("work/"); }

  // Runs cadenzor (or `program`) in the working folder with a desktop to open the tape.
  CommandResult run(const std::string& arguments, const std::string& path = "",
                    const std::string& program = CADENZOR_BINARY) const {
    const std::string searchPath =
        path.empty() ? shellQuote(work.file("desktop")) + ":\"$PATH\"" : path;
    // A hung run is cut off rather than holding up the tests.
    return runCommand("cd " + shellQuote(folder()) + " && DISPLAY=:99 PATH=" + searchPath +
                      " \"$(command -v timeout)\" 60 " + shellQuote(program) + " " + arguments +
                      " 2>&1 </dev/null");
  }

  void shell(const std::string& commands) const {
    const CommandResult done = runCommand("cd " + shellQuote(folder()) + " && " + commands);
    EXPECT_EQ(done.exitCode, 0) << commands << "\n" << done.output;
  }

  std::vector<std::string> finishedTapes() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("out_")) names.push_back(name);
    }
    return names;
  }

  WorkFolder work{false};
};

void writeTool(const Setting& setting, const std::string& name, const std::string& body) {
  setting.work.write("work/tools/" + name, "#!/bin/sh\n" + body);
  fs::permissions(setting.work.file("work/tools/" + name), fs::perms::owner_all);
}

struct FailureCase {
  const char* title;
  std::string setUp;      // shell commands in the working folder
  std::string zx7;        // body of a fake tools/zx7, or empty for ours
  std::string pasmo;      // body of a fake tools/pasmo, or empty for Debian's
  std::string arguments;  // for cadenzor
  std::vector<std::string> messages;  // each stands in the output; "<folder>": the folder
};

// The game tape named "loader" as pasmo's is: a BASIC loader of `program` (one that starts
// nothing when empty) and `blocks` one-byte CODE blocks from 32768, the first of `length`.
Bytes gameTapeOf(std::size_t blocks, const Bytes& program = {}, std::size_t firstLength = 1,
                 const std::string& name = "loader") {
  Bytes tape = program.empty() ? programBlocks(name, 47)
                               : tapBlock(0x00, headerPayload(0, name, program.size())) +
                                     tapBlock(0xFF, program);
  for (std::size_t i = 0; i < blocks; ++i) {
    tape = tape + codeBlocks("b", Bytes(i == 0 ? firstLength : 1, 0xC9),
                             static_cast<int>(32768 + i));
  }
  return tape;
}

// "ERROR!! The game tape holds <blocks> blocks ...", with the room a loader has beside
// screen.scr and the run's title.
std::string tooManyBlocks(std::size_t blocks) {
  const std::size_t room =
      maxGameBlocks(LoaderShape{settings::titleText, true, true, 0}, memoryMap::maxLoaderLength);
  return "ERROR!! The game tape holds " + std::to_string(blocks) +
         " blocks for the loader to load, and the loader has room for " + std::to_string(room) +
         ": with more LOAD \"\" CODE lines it would run into the machine stack (25244-25499). "
         "Join blocks that load one after the other into one.";
}

// Runs Debian's pasmo, then `change` on the symbol table it wrote (the last argument).
std::string pasmoThen(const std::string& change) {
  return "/usr/bin/pasmo \"$@\" || exit\nfor a; do last=$a; done\ncase $last in *.sym) " +
         change + " \"$last\";; esac\n";
}

std::string linkError(const std::string& shownAs) {
  return "ERROR!! " + shownAs + " is a link, and cadenzor never writes through one";
}

TEST(FailedRuns, EndWithAReasonAndKeepTheEarlierTape) {
  // Game tapes made here, for a case to put in place of pasmo's.
  const WorkFolder tapes;
  const auto useTape = [&](const std::string& name, const Bytes& tape) {
    tapes.write(name, tape);
    return "cp " + shellQuote(tapes.file(name)) + " game.tap";
  };
  const FailureCase cases[] = {
      {"game tape missing", "rm game.tap", "", "", "", {"ERROR!! Could not find ../game.tap? Tried <folder>game.tap"}},
      {"game tape too short", "head -c 50 game.tap > short && mv short game.tap", "", "", "",
       {"ERROR!! Game tape is damaged: block 2 says 55 bytes, but only 27 are left in the file"}},
      {"game tape is a folder", "rm game.tap && mkdir game.tap", "", "", "",
       {"ERROR!! ../game.tap is not a regular file"}},
      {"game tape is a FIFO", "rm game.tap && mkfifo game.tap", "", "", "",
       {"ERROR!! ../game.tap is not a regular file"}},
      {"game tape without end", "", "", "", "/tap:/dev/zero",
       {"ERROR!! /dev/zero is not a regular file"}},
      {"game tape over a mebibyte", "head -c 1048577 /dev/zero >> game.tap", "", "", "",
       {"ERROR!! ../game.tap is larger than 1048576 bytes"}},
      // An error that is reported and passed over: the later stages still run, up to the
      // assembler, which is not started over a source that is no file.
      {"an include file that cannot be written", "mkdir -p asm/musicsizes.asm/x", "",
       "for a; do case $a in *.bin|*.tap) printf 'code' > \"$a\";; esac; done\n", "",
       {"\nError!", "Total compressed size   : 18 bytes",
        "ERROR!! asm/musicsizes.asm is not a regular file"}},
      {"link as the screen tape", "ln -s ../precious screen.tap", "", "", "",
       {linkError("../screen.tap")}},
      {"link as the loader tape", "ln -s ../precious TEVCode.tap", "", "", "",
       {linkError("../TEVCode.tap")}},
      {"link as the code", "ln -s ../precious cadenzor.bin", "", "", "",
       {linkError("../cadenzor.bin")}},
      {"dangling link as an include file", "ln -s ../../nowhere asm/music.asm", "", "", "",
       {linkError("asm/music.asm")}},
      {"link as the lock file", "ln -s ../precious cadenzor.lock", "", "", "",
       {linkError("../cadenzor.lock")}},
      {"link as the compressed song", "ln -s ../../precious bin/music01.pt3.zx7", "", "", "",
       {linkError("../bin/music01.pt3.zx7")}},
      {"compressor fails after writing junk", "",
       "echo junk > \"$1.zx7\"\necho 'zx7 says no'\nexit 1\n", "", "",
       {"zx7 says no\nERROR!! zx7 failed with exit code 1"}},
      {"compressor writes nothing", "", "exit 0\n", "", "",
       {"ERROR!! Could not read the size of ../bin/music01.pt3.zx7"}},
      {"old compressed song cannot go", "mkdir -p bin/music01.pt3.zx7/x", "", "", "",
       {"ERROR!! Could not remove ../bin/music01.pt3.zx7"}},
      {"assembler fails after writing junk", "", "",
       "for a; do last=$a; done\necho junk > \"$last\"\necho 'pasmo says no'\nexit 2\n", "",
       {"pasmo says no\nERROR!! pasmo failed with exit code 2"}},
      {"assembler killed", "", "", "kill -9 $$\n", "", {"ERROR!! pasmo was killed by signal 9"}},
      {"player stops with .error", "printf '\\t.error boom\\n' >> asm/cadenzor.asm", "", "", "",
       {"ERROR: .ERROR directive: boom\nERROR!! pasmo failed with exit code 1"}},
      {"player source missing", "rm asm/cadenzor.asm", "", "", "",
       {"cadenzor.asm' not found\nERROR!! pasmo failed with exit code 1"}},
      {"song missing from the numbering", "mv bin/music02.pt3 bin/music03.pt3", "", "", "",
       {"ERROR!! bin/music02.pt3 is missing: the songs are music01.pt3, music02.pt3 and so on, "
        "numbered without gaps"}},
      {"song not named by its number", "mv bin/music02.pt3 bin/theme.pt3", "", "", "",
       {"ERROR!! bin/theme.pt3 is not named musicNN.pt3: the songs are music01.pt3, music02.pt3 "
        "and so on, numbered without gaps"}},
      {"song is a FIFO", "rm bin/music01.pt3 && mkfifo bin/music01.pt3", "", "", "",
       {"ERROR!! ../bin/music01.pt3 is not a regular file"}},
      {"screen larger than a screen", "printf x >> screen.scr", "", "", "",
       {"ERROR!! ../screen.scr is larger than a screen (6912 bytes)"}},
      {"screen is a folder", "rm screen.scr && mkdir screen.scr", "", "", "",
       {"ERROR!! ../screen.scr is not a regular file"}},
      {"screen is a FIFO", "rm screen.scr && mkfifo screen.scr", "", "", "",
       {"ERROR!! ../screen.scr is not a regular file"}},
      // Pasmo would wait on it for ever, whether the player includes it or not.
      {"player source is a FIFO", "rm asm/cadenzor.asm && mkfifo asm/cadenzor.asm", "", "", "",
       {"ERROR!! asm/cadenzor.asm is not a regular file"}},
      {"player source is a folder", "mkdir asm/extra.asm", "", "", "",
       {"ERROR!! asm/extra.asm is not a regular file"}},
      {"link as the finished tape",
       "mv out_loader.tap ../earlier.tap && ln -s ../earlier.tap out_loader.tap", "", "", "",
       {linkError("../out_loader.tap")}},
      // Built here, the tapes the loader would have outgrown its memory or its buffer for.
      {"game tape of 7300 blocks", useTape("7300.tap", gameTapeOf(7300)), "", "", "",
       {tooManyBlocks(7300)}},
      {"game tape of 160 blocks", useTape("160.tap", gameTapeOf(160)), "", "", "",
       {tooManyBlocks(160)}},
      {"an empty game block", useTape("empty.tap", gameTapeOf(2, {}, 0)), "", "", "",
       {"ERROR!! Game tape block 3 (CODE \"b\") holds no bytes: LOAD \"\" CODE cannot load an "
        "empty block. Leave it out of the game tape."}},
      {"a KEEP pair after a gap",
       "printf 'KEEP3START\\tequ 60000\\nKEEP3END\\tequ 60001\\n' >> asm/cadenzor.asm", "", "",
       "",
       {"ERROR!! The player declares KEEP3END, but no KEEP2START/KEEP2END: the KEEP pairs count "
        "from 1 without a gap"}},
      {"symbol table over a mebibyte", "", "",
       pasmoThen("head -c 1048577 /dev/zero | tr '\\0' '\\n' >>"), "",
       {"ERROR!! ../cadenzor.sym is larger than 1048576 bytes"}},
      {"symbol table without MUSICSTART", "", "", pasmoThen("sed -i '/^MUSICSTART/d'"), "",
       {"ERROR!! The player declares no MUSICSTART (see the player's contract)"}},
      {"player without KEEP1", "sed -i '/^KEEP1/d' asm/cadenzor.asm", "", "", "",
       {"ERROR!! The player declares no KEEP1START/KEEP1END (see the player's contract)"}},
  };
  std::vector<std::unique_ptr<Setting>> settings;
  std::vector<std::map<std::string, std::string>> befores;
  for (const FailureCase& c : cases) {
    auto setting = std::make_unique<Setting>();
    if (!c.setUp.empty()) setting->shell(c.setUp);
    if (!c.zx7.empty()) writeTool(*setting, "zx7", c.zx7);
    if (!c.pasmo.empty()) writeTool(*setting, "pasmo", c.pasmo);
    befores.push_back(snapshotOutside(setting->work.path()));
    settings.push_back(std::move(setting));
  }
  // Every run ends with a two-second pause: they run side by side. Only once every folder is
  // written: a run started meanwhile would inherit the descriptor of a fake tool being
  // written, and that tool would then not start ("text file busy").
  std::vector<std::future<CommandResult>> runs;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const Setting* s = settings[i].get();
    const FailureCase* c = &cases[i];
    runs.push_back(std::async(std::launch::async, [s, c] { return s->run(c->arguments); }));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const FailureCase& c = cases[i];
    const Setting& setting = *settings[i];
    const CommandResult result = runs[i].get();
    EXPECT_EQ(result.exitCode, 1) << c.title << "\n" << result.output;
    for (std::string message : c.messages) {
      if (const std::size_t at = message.find("<folder>"); at != std::string::npos) {
        message.replace(at, 8, setting.folder());
      }
      EXPECT_NE(result.output.find(message + "\n"), std::string::npos)
          << c.title << ": no [" << message << "] in\n" << result.output;
    }
    EXPECT_EQ(result.output.find("Trying to launch"), std::string::npos) << c.title;
    EXPECT_FALSE(setting.work.exists("work/opened")) << c.title;
    EXPECT_EQ(setting.work.read("work/out_loader.tap"), earlierTape) << c.title;
    EXPECT_EQ(setting.finishedTapes(), std::vector<std::string>{"out_loader.tap"}) << c.title;
    EXPECT_EQ(snapshotOutside(setting.work.path()), befores[i]) << c.title;
    EXPECT_EQ(setting.work.read("precious"), "not to be written") << c.title;
    EXPECT_EQ(setting.work.read("sentinel"), "beside the working folder") << c.title;
  }
}

// Odd game tapes that still make a finished tape, with a notice where something could not
// be read, in the working folder and nowhere else.
TEST(OddGameTapes, StillMakeAFinishedTape) {
  // LOAD "" CODE: RANDOMIZE USR 32768+1, as BASIC stores it.
  const Bytes usrSum = bytesOf(std::string("\x00\x0A\x1B\x00\xEF\"\"\xAF:\xF9\xC0"
                                           "32768\x0E\x00\x00\x00\x80\x00+1\x0E\x00\x00\x01\x00"
                                           "\x00\x0D",
                                           31));
  const struct {
    const char* title;
    Bytes tape;
    std::string finished;  // the finished tape's name
    std::string line;      // stands in the output
  } cases[] = {
      {"USR and an expression", gameTapeOf(1, usrSum), "out_loader.tap",
       "Game starts at\t\t: unknown (the number after USR is not written out), GAMESTART is 0"},
      {"a name no file could have", gameTapeOf(1, {}, 1, "A/B:C\\D"), "out_A_B:C\\D.tap",
       "Game block 1\t\t: CODE \"b\" 32768, 1 bytes"},
  };
  for (const auto& c : cases) {
    Setting setting;
    setting.work.write("work/game.tap", c.tape);
    const auto before = snapshotOutside(setting.work.path());
    const CommandResult result = setting.run("");
    EXPECT_EQ(result.exitCode, 0) << c.title << "\n" << result.output;
    EXPECT_NE(result.output.find(c.line + "\n"), std::string::npos) << c.title << result.output;
    EXPECT_EQ(setting.work.read("work/opened"), setting.folder() + c.finished + "\n") << c.title;
    EXPECT_TRUE(setting.work.exists("work/" + c.finished)) << c.title;
    EXPECT_EQ(snapshotOutside(setting.work.path()), before) << c.title;
  }
}

TEST(FailedRuns, AMissingToolIsNamedWithWhereItWasLookedFor) {
  Setting setting;
  // The program alone in a folder of its own, so that no zx7 stands beside it.
  setting.work.makeFolder("app");
  fs::copy_file(CADENZOR_BINARY, setting.work.file("app/cadenzor"));
  setting.work.makeFolder("empty");
  const std::string app = setting.work.file("app/");
  const std::string empty = setting.work.file("empty");
  const CommandResult noZx7 = setting.run("", empty, app + "cadenzor");
  EXPECT_EQ(noZx7.exitCode, 1);
  EXPECT_TRUE(noZx7.output.ends_with("Generating asm \t\t: OK !! - Saved gamestart.asm\n"
                                     "ERROR!! Could not find zx7: looked in " +
                                     setting.folder() + "tools/zx7, " + app +
                                     "zx7 and the PATH (" + empty + ")\n"))
      << noZx7.output;

  fs::copy_file(CADENZOR_BUILD_DIR "/zx7", setting.work.file("app/zx7"));
  const CommandResult noPasmo = setting.run("", empty, app + "cadenzor");
  EXPECT_EQ(noPasmo.exitCode, 1);
  EXPECT_TRUE(noPasmo.output.ends_with("Total compressed size   : " +
                                       std::to_string(fs::file_size(setting.work.file(
                                                          "work/bin/music01.pt3.zx7")) +
                                                      fs::file_size(setting.work.file(
                                                          "work/bin/music02.pt3.zx7"))) +
                                       " bytes\nERROR!! Could not find pasmo: looked in " +
                                       setting.folder() + "tools/pasmo, " + app +
                                       "pasmo and the PATH (" + empty + ")\n"))
      << noPasmo.output;
  EXPECT_EQ(setting.work.read("work/out_loader.tap"), earlierTape);
}

TEST(FailedRuns, ControlBytesInTheGamesNameBecomeUnderscores) {
  Setting setting;
  // The name field "A<ESC>[1;B<DEL>  " and the header's checksum to match.
  std::string tape = setting.work.read("work/game.tap");
  const std::string name = "A\x1b[1;B\x7f   ";
  tape.replace(4, 10, name);
  std::uint8_t sum = 0;
  for (int i = 2; i < 20; ++i) sum ^= static_cast<std::uint8_t>(tape[i]);
  tape[20] = static_cast<char>(sum);
  setting.work.write("work/game.tap", tape);
  const CommandResult result = setting.run("");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(setting.work.read("work/opened"), setting.folder() + "out_A_[1;B_.tap\n");
  // The loader's header carries the name as the game's header has it.
  EXPECT_EQ(setting.work.read("work/out_A_[1;B_.tap").substr(4, 10), "A\x1b[1;B\x7f   ");
}

// Two runs in one folder at once: one builds the tape, the other stops at once without
// touching anything, and the tape is what a run on its own makes. A run takes a fraction of a
// second, so the first is held in its compressor until the second has ended: on a busy
// machine two runs merely started together may well run one after the other.
TEST(FailedRuns, ASecondRunInTheSameFolderStopsAtOnce) {
  Setting solo;
  Setting shared;
  const CommandResult alone = solo.run("");
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  // The first call says it has started and waits to be let go; then the compressor that
  // the solo run used, which stands beside the program.
  const std::string started = shared.work.file("work/tools/started");
  const std::string release = shared.work.file("work/tools/release");
  writeTool(shared, "zx7",
            "if [ ! -e " + shellQuote(started) + " ]; then : > " + shellQuote(started) +
                "; while [ ! -e " + shellQuote(release) + " ]; do sleep 0.05; done; fi\n"
                "exec " + shellQuote(CADENZOR_BUILD_DIR "/zx7") + " \"$@\"\n");
  auto first = std::async(std::launch::async, [&] { return shared.run(""); });
  while (!shared.work.exists("work/tools/started") &&
         first.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
  }
  ASSERT_TRUE(shared.work.exists("work/tools/started")) << first.get().output;
  const CommandResult second = shared.run("");
  shared.work.write("work/tools/release", "");
  const CommandResult building = first.get();
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_TRUE(second.output.ends_with("\nERROR!! Another run is using this folder\n"))
      << second.output;
  EXPECT_EQ(building.exitCode, 0) << building.output;
  EXPECT_EQ(shared.work.read("work/out_loader.tap"), solo.work.read("work/out_loader.tap"));
}

// Stopped while a tool runs: the tool and what it started end too, nothing temporary stays,
// and the earlier tape is untouched.
TEST(FailedRuns, AStoppedRunStopsItsTool) {
  const struct {
    const char* name;
    int number;
  } signals[] = {{"TERM", 15}, {"HUP", 1}, {"INT", 2}};
  for (const auto& sig : signals) {
    Setting setting;
    // A compressor that starts a child of its own and waits for it; tool.pid is written last.
    writeTool(setting, "zx7",
              "sleep 300 &\necho $! > ../tools/child.pid\necho $$ > ../tools/tool.pid\nwait\n");
    // Both processes are named by their pid and start time, which a later process given the
    // same pid does not share. Once stopped they must be gone (or ended, a zombie whose
    // parent's parent has yet to notice) long before the child's 300 s are up; on a busy
    // machine that takes a moment, so each is given 400 looks 50 ms apart. One left is
    // reported, then ended.
    const std::string script =
        "cd " + shellQuote(setting.folder()) + " || exit; " + shellQuote(CADENZOR_BINARY) +
        " >/dev/null 2>&1 </dev/null & pid=$!; "
        "i=0; while [ ! -s tools/tool.pid ] && kill -0 $pid 2>/dev/null && [ $i -lt 1200 ]; "
        "do sleep 0.05; i=$((i+1)); done; "
        "started() { ps -o lstart= -p $1 2>/dev/null; }; "
        "running() { [ -n \"$1\" ] || return 1; "
        "case \"$(ps -o stat= -p $1 2>/dev/null)\" in ''|Z*) return 1;; esac; "
        "[ \"$(started $1)\" = \"$2\" ]; }; "
        "tool=$(cat tools/tool.pid 2>/dev/null); child=$(cat tools/child.pid 2>/dev/null); "
        "toolStart=$(started \"$tool\"); childStart=$(started \"$child\"); "
        "kill -" + std::string(sig.name) + " $pid; wait $pid; echo $?; "
        "[ -n \"$tool\" ] && [ -n \"$child\" ] || echo 'tool not started'; "
        "gone() { i=0; while running \"$1\" \"$2\" && [ $i -lt 400 ]; do sleep 0.05; "
        "i=$((i+1)); done; running \"$1\" \"$2\" && "
        "echo \"left: $1 $(ps -o stat= -p $1)\" && kill -KILL $1; }; "
        "gone \"$tool\" \"$toolStart\"; gone \"$child\" \"$childStart\"; ls";
    const CommandResult result = runCommand(script);
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')),
              std::to_string(128 + sig.number))
        << sig.name << "\n" << result.output;
    EXPECT_EQ(result.output.find("tool not started"), std::string::npos)
        << sig.name << result.output;
    EXPECT_EQ(result.output.find("left:"), std::string::npos) << sig.name << result.output;
    EXPECT_EQ(result.output.find(".tmp"), std::string::npos) << sig.name << result.output;
    EXPECT_EQ(setting.work.read("work/out_loader.tap"), earlierTape) << sig.name;
  }
}

}  // namespace
