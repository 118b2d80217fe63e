#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_data.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string hexBytes(std::initializer_list<int> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// "Z" and then `matches` matches of 65,536 bytes at distance 1: a small stream for a large
// output. Bits fill flag bytes reserved where their first bit is written.
std::string longMatchesStream(int matches) {
  std::string out = "Z";
  std::size_t flag = 0;
  int mask = 0;
  const auto bit = [&](bool value) {
    if (mask == 0) {
      flag = out.size();
      out.push_back(0);
      mask = 0x80;
    }
    if (value) out[flag] = static_cast<char>(out[flag] | mask);
    mask >>= 1;
  };
  for (int m = 0; m < matches; ++m) {
    bit(true);
    for (int b = 0; b < 15; ++b) bit(false);  // the gamma code of 65,535: 15 zeros, 16 ones
    for (int b = 0; b < 16; ++b) bit(true);
    out.push_back(0);  // distance 1
  }
  bit(true);
  for (int b = 0; b < 16; ++b) bit(false);  // the end marker
  bit(true);
  return out;
}

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

// Each test works in a fresh folder, removed when the test passes and left for inspection
// (its path is printed) when it fails.
class Command : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // A number of its own: other checkouts may run the same test at the same time.
    dir_ = fs::temp_directory_path() / ("zx7_command_" + std::string(info->name()) + "_" +
                                        std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "test folder left at " << dir_.string() << "\n";
    } else {
      fs::remove_all(dir_);
    }
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the command with the arguments as given; "@" in an argument stands for the folder.
  Outcome run(const std::vector<std::string>& args) const {
    std::string command = "\"" ZX7_COMMAND "\"";
    for (std::string arg : args) {
      for (std::size_t at; (at = arg.find('@')) != std::string::npos;) {
        arg.replace(at, 1, dir_.string());
      }
      command += " \"" + arg + "\"";
    }
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    command += " >\"" + out.string() + "\" 2>\"" + err.string() + "\"";
    const int status = std::system(command.c_str());
    // POSIX shells return the exit code in the second byte, Windows returns it as it is.
    Outcome outcome{status >= 256 ? status >> 8 : status, readFile(out), readFile(err)};
    fs::remove(out);
    fs::remove(err);
    return outcome;
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

using Files = std::vector<std::string>;

TEST_F(Command, UnpackingStopsBeyondSixteenMebibytes) {
  // 1 + 255 * 65,536 bytes fit; one match more is one byte over 16 MiB. Each match takes 32
  // bits and its distance byte, so the last match's distance byte is byte 1 + 256 + 1024.
  writeFile(dir_ / "full.zx7", longMatchesStream(255));
  writeFile(dir_ / "over.zx7", longMatchesStream(256));
  EXPECT_LT(readFile(dir_ / "over.zx7").size(), 1400u);
  const Outcome over = run({"-d", "@/over.zx7"});
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_EQ(over.err, "zx7: cannot unpack " + path("over.zx7") +
                          ": it unpacks to more than 16 MiB (stopped at byte 1281)\n");
  EXPECT_FALSE(fs::exists(dir_ / "over"));
  const Outcome full = run({"-d", "@/full.zx7"});
  EXPECT_EQ(full.exitCode, 0) << full.err;
  EXPECT_EQ(fs::file_size(dir_ / "full"), 1u + 255u * 65536u);
}

TEST_F(Command, AFifoIsRefusedAtOnce) {
  ASSERT_EQ(std::system(("mkfifo \"" + path("song.pt3") + "\"").c_str()), 0);
  const Outcome outcome = run({"@/song.pt3"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "zx7: cannot read " + path("song.pt3") + ": not a regular file\n");
}

TEST_F(Command, PacksBesideTheInputAndUnpacksAgain) {
  const std::string song = "hello hello hello hello world\n";
  writeFile(dir_ / "song.pt3", song);
  Outcome packed = run({"@/song.pt3"});
  EXPECT_EQ(packed.exitCode, 0);
  EXPECT_EQ(packed.out,
            path("song.pt3") + " (30 bytes) packed into " + path("song.pt3.zx7") + " (18 bytes)\n");
  EXPECT_EQ(packed.err, "");
  EXPECT_EQ(readFile(dir_ / "song.pt3.zx7"),
            hexBytes({0x68, 0x04, 0x65, 0x6c, 0x6c, 0x6f, 0x20, 0x22, 0x05, 0x77, 0x04, 0x6f, 0x72,
                      0x6c, 0x64, 0x0a, 0x00, 0x02}));

  fs::rename(dir_ / "song.pt3", dir_ / "original.pt3");
  Outcome unpacked = run({"-d", "@/song.pt3.zx7"});
  EXPECT_EQ(unpacked.exitCode, 0);
  EXPECT_EQ(unpacked.out, path("song.pt3.zx7") + " (18 bytes) unpacked into " + path("song.pt3") +
                              " (30 bytes)\n");
  EXPECT_EQ(readFile(dir_ / "song.pt3"), song);
  EXPECT_EQ(files(), (Files{"original.pt3", "song.pt3", "song.pt3.zx7"}));
}

TEST_F(Command, WritesTheNamedOutputAndRoundTripsMusicLikeData) {
  const std::vector<std::uint8_t> music = zx7test::musicLike(20000, 3);
  writeFile(dir_ / "in.bin", std::string(music.begin(), music.end()));
  EXPECT_EQ(run({"@/in.bin", "@/packed"}).exitCode, 0);
  EXPECT_EQ(run({"-d", "@/packed", "@/out.bin"}).exitCode, 0);
  EXPECT_EQ(readFile(dir_ / "out.bin"), readFile(dir_ / "in.bin"));
  EXPECT_EQ(files(), (Files{"in.bin", "out.bin", "packed"}));
}

TEST_F(Command, RefusesToOverwriteWithoutForce) {
  writeFile(dir_ / "a.bin", "AAAA");
  writeFile(dir_ / "a.bin.zx7", "keep me");
  const Outcome refused = run({"@/a.bin"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "zx7: " + path("a.bin.zx7") + " already exists (use -f to overwrite it)\n");
  EXPECT_EQ(readFile(dir_ / "a.bin.zx7"), "keep me");

  const Outcome forced = run({"-f", "@/a.bin"});
  EXPECT_EQ(forced.exitCode, 0);
  EXPECT_EQ(readFile(dir_ / "a.bin.zx7"), hexBytes({0x41, 0xa8, 0x00, 0x00, 0x04}));
  EXPECT_EQ(files(), (Files{"a.bin", "a.bin.zx7"}));
}

// Incompressible data packs into its longest stream, larger than 16 MiB; unpacking takes it.
TEST_F(Command, WhatItPacksItUnpacks) {
  std::string noise(std::size_t{16} << 20, '\0');
  std::mt19937 random(7);
  for (char& byte : noise) byte = static_cast<char>(random());
  writeFile(dir_ / "noise", noise);
  ASSERT_EQ(run({"@/noise"}).exitCode, 0);
  EXPECT_GT(fs::file_size(dir_ / "noise.zx7"), std::uintmax_t{16} << 20);
  const Outcome unpacked = run({"-d", "@/noise.zx7", "@/again"});
  EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
  EXPECT_TRUE(readFile(dir_ / "again") == noise);

  // Beyond the all-literal stream of 16 MiB no stream is ours.
  fs::resize_file(dir_ / "noise.zx7", 18874372);
  const Outcome over = run({"-d", "@/noise.zx7", "@/over"});
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_EQ(over.err, "zx7: " + path("noise.zx7") +
                          " is larger than 18874371 bytes, the longest stream that 16 MiB pack "
                          "into\n");
  EXPECT_FALSE(fs::exists(dir_ / "over"));
}

// Only a regular file is replaced, and only with -f: whatever else stands at the output's
// name stays as it was, forced or not.
TEST_F(Command, ReplacesNothingButARegularFile) {
  writeFile(dir_ / "a.bin", "AAAA");
  writeFile(dir_ / "target", "pointed at");
  struct Case {
    const char* name;
    std::string make;  // shell commands in the folder
    std::string message;
  };
  std::vector<Case> cases = {
      {"fifo", "mkfifo fifo", "is not a regular file, and zx7 replaces nothing else"},
      {"folder", "mkdir folder", "is not a regular file, and zx7 replaces nothing else"},
      {"link", "ln -s target link", "is a link, and zx7 replaces nothing but a regular file"},
      {"dangling", "ln -s nowhere dangling",
       "is a link, and zx7 replaces nothing but a regular file"},
  };
  // A device node of its own (the null device's numbers): root may make one.
  if (::geteuid() == 0) {
    cases.push_back({"device", "mknod device c 1 3",
                     "is not a regular file, and zx7 replaces nothing else"});
  }
  for (const Case& c : cases) {
    ASSERT_EQ(std::system(("cd \"" + dir_.string() + "\" && " + c.make).c_str()), 0) << c.name;
    const auto before = fs::symlink_status(dir_ / c.name).type();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-f", "@/a.bin", "@/" + std::string(c.name)},
          std::vector<std::string>{"-d", "-f", "@/a.bin", "@/" + std::string(c.name)},
          std::vector<std::string>{"@/a.bin", "@/" + std::string(c.name)}}) {
      const Outcome refused = run(args);
      EXPECT_EQ(refused.exitCode, 1) << c.name << " " << args[0];
      EXPECT_EQ(refused.err, "zx7: " + path(c.name) + " " + c.message + "\n") << c.name;
      EXPECT_EQ(fs::symlink_status(dir_ / c.name).type(), before) << c.name;
    }
  }
  EXPECT_EQ(fs::read_symlink(dir_ / "link"), fs::path("target"));
  EXPECT_EQ(readFile(dir_ / "target"), "pointed at");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
  }
}

TEST_F(Command, AReplacedOutputKeepsItsMode) {
  writeFile(dir_ / "a.bin", "AAAA");
  writeFile(dir_ / "a.bin.zx7", "private");
  fs::permissions(dir_ / "a.bin.zx7", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(run({"-f", "@/a.bin"}).exitCode, 0);
  EXPECT_EQ(readFile(dir_ / "a.bin.zx7"), hexBytes({0x41, 0xa8, 0x00, 0x00, 0x04}));
  EXPECT_EQ(fs::status(dir_ / "a.bin.zx7").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A run killed outright leaves its temporary output; the next run for the same output
// removes it, and nothing that only looks alike.
TEST_F(Command, RemovesTheTemporaryOutputOfAKilledRun) {
  writeFile(dir_ / "a.bin", "AAAA");
  for (const char* name : {"a.bin.zx7.tmp123456", "a.bin.zx7.tmp7", "a.bin.zx7.tmpx",
                           "a.bin.zx7.tmp", "b.bin.zx7.tmp42", "a.bin.tmp42"}) {
    writeFile(dir_ / name, "left");
  }
  ASSERT_EQ(run({"@/a.bin"}).exitCode, 0);
  EXPECT_EQ(files(), (Files{"a.bin", "a.bin.tmp42", "a.bin.zx7", "a.bin.zx7.tmp",
                            "a.bin.zx7.tmpx", "b.bin.zx7.tmp42"}));
}

// Stopped while the output is being written, zx7 takes its temporary output with it. The run
// is held (SIGSTOP) as soon as its temporary output appears; only when that is still there
// once the run stands still is it stopped for good, so that the stop lands before the output
// is renamed into place. On a busy machine the look may come too late, after the rename: that
// run is let go and the next one tried.
TEST_F(Command, AStoppedRunLeavesNoTemporaryOutput) {
  writeFile(dir_ / "long.zx7", longMatchesStream(255));
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    const std::string script =
        "exec 2>/dev/null; cd \"" + dir_.string() + "\" && rm -f long; \"" ZX7_COMMAND
        "\" -d long.zx7 >/dev/null 2>&1 & pid=$!; "
        "while kill -0 $pid; do set -- long.tmp*; [ -e \"$1\" ] && break; done; "
        "kill -STOP $pid; "
        "while kill -0 $pid; do case \"$(ps -o stat= -p $pid)\" in T*|Z*) break;; esac; done; "
        "set -- long.tmp*; if [ -e \"$1\" ]; then kill -TERM $pid; held=yes; fi; "
        "kill -CONT $pid; wait $pid; echo \"$? $held\" > status";
    std::system(script.c_str());
    const std::string status = readFile(dir_ / "status");
    fs::remove(dir_ / "status");
    caught = status == "143 yes\n";
    // A run let go ends as it would have: with its whole output and nothing else.
    if (!caught) {
      EXPECT_EQ(status, "0 \n");
      EXPECT_EQ(files(), (Files{"long", "long.zx7"}));
    }
  }
  ASSERT_TRUE(caught) << "the run never was stopped while writing";
  EXPECT_EQ(files(), Files{"long.zx7"});
}

TEST_F(Command, HelpPrintsTheUsage) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out,
            "usage: zx7 [-f] INPUT [OUTPUT]      pack INPUT into OUTPUT (default: INPUT.zx7)\n"
            "       zx7 -d [-f] INPUT [OUTPUT]   unpack INPUT into OUTPUT (default: INPUT less "
            ".zx7)\n"
            "       zx7 --help                   show this text\n"
            "       zx7 --version                show the version\n"
            "  -f  overwrite OUTPUT if it exists\n");
  EXPECT_EQ(help.err, "");
}

TEST_F(Command, VersionIsTheRelease) {
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "zx7 (cadenzor) " CADENZOR_VERSION "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(files(), Files{});
}

struct Failing {
  const char* name;
  std::vector<std::string> args;
  std::string err;  // "@" stands for the folder
};

class CommandFails : public Command, public testing::WithParamInterface<Failing> {};

// Every case starts from a folder with "text" (5 bytes), "empty" (0 bytes), "cut.zx7" (a
// stream that stops early), "long.zx7" (a byte after the end marker), "far.zx7" (a match
// before the start) and "good.zx7" (an "A"), and must leave exactly those files behind.
TEST_P(CommandFails, WithOneLineAndNoOutput) {
  writeFile(dir_ / "text", "hello");
  writeFile(dir_ / "empty", "");
  writeFile(dir_ / "cut.zx7", hexBytes({0x41, 0x80, 0x00}));
  writeFile(dir_ / "long.zx7", hexBytes({0x41, 0x80, 0x00, 0x40, 0x00}));
  writeFile(dir_ / "far.zx7", hexBytes({0x41, 0xc0, 0x01}));
  writeFile(dir_ / "good.zx7", hexBytes({0x41, 0x80, 0x00, 0x40}));
  const Files before = files();

  const Outcome outcome = run(GetParam().args);
  std::string expected = GetParam().err;
  for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
    expected.replace(at, 1, dir_.string());
  }
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, expected);
  EXPECT_EQ(files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandFails,
    testing::Values(
        Failing{"NoArguments", {}, "zx7: no input file given (see zx7 --help)\n"},
        Failing{"BadOption", {"-x", "@/text"}, "zx7: unknown option -x (see zx7 --help)\n"},
        Failing{"TooManyNames",
                {"@/text", "@/a", "@/b"},
                "zx7: too many file names (see zx7 --help)\n"},
        Failing{"MissingInput", {"@/nothing"}, "zx7: cannot read @/nothing: no such file\n"},
        Failing{"FolderAsInput", {"@", "@/out"}, "zx7: cannot read @: it is a folder\n"},
        Failing{"EmptyInput", {"@/empty"}, "zx7: @/empty is empty\n"},
        Failing{"OutputInMissingFolder",
                {"@/text", "@/missing/text.zx7"},
                "zx7: cannot write @/missing/text.zx7\n"},
        Failing{"OutputIsAFolder",
                {"-f", "@/text", "@"},
                "zx7: @ is not a regular file, and zx7 replaces nothing else\n"},
        Failing{"TruncatedStream",
                {"-d", "@/cut.zx7"},
                "zx7: cannot unpack @/cut.zx7: truncated stream at byte 3\n"},
        Failing{"BytesAfterEnd",
                {"-d", "@/long.zx7"},
                "zx7: cannot unpack @/long.zx7: bytes after the end marker at byte 4\n"},
        Failing{"DistanceBeforeStart",
                {"-d", "@/far.zx7"},
                "zx7: cannot unpack @/far.zx7: match distance before the start of the output "
                "at byte 2\n"},
        Failing{"UnpackRefusesToOverwrite",
                {"-d", "@/good.zx7", "@/text"},
                "zx7: @/text already exists (use -f to overwrite it)\n"},
        Failing{"MissingInputBeforeExistingOutput",
                {"@/nothing", "@/text"},
                "zx7: cannot read @/nothing: no such file\n"},
        Failing{"UnpackNeedsOutputName",
                {"-d", "@/text"},
                "zx7: @/text does not end in .zx7: name the output file\n"}),
    [](const testing::TestParamInfo<Failing>& info) { return info.param.name; });

}  // namespace
