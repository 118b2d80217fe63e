// MUSICFRAME, the entry a game's own interrupt handler calls once a frame, and the song
// switch, on the bare Z80 as a 48K and as a 128K whose paging works: every register kept,
// the worst frame the music code declares (MUSICFRAMET) never passed, a switch within
// 12,000 T-states, and a switched-to song that plays as if it had been started afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "game/handler_hook.h"
#include "music_code_build.h"
#include "music_machine.h"
#include "pt3_z80_run.h"
#include "songs_at_hand.h"
#include "test_modules.h"

namespace z80test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kVarm = 32041;  // where assembleMusicCode puts the song byte
constexpr uint64_t kCallTstates = 17;  // the handler's CALL MUSICFRAME
constexpr uint64_t kSwitchLimit = 12'000;
constexpr uint64_t kFrameLimit = 10'000;
constexpr uint16_t kStack = 25490;
constexpr int kStackBytes = 32;  // what the README says MUSICFRAME needs, its caller's CALL included

// The registers a handler may hold anything in; SP and the interrupt state aside.
constexpr std::array<Reg, 10> kKept = {Reg::AF,  Reg::BC,  Reg::DE,  Reg::HL,  Reg::IX,
                                       Reg::IY,  Reg::AF2, Reg::BC2, Reg::DE2, Reg::HL2};

struct ModelCase {
  const char* name;
  Model model;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

const ModelCase kModels[] = {{"spectrum48", Model::spectrum48},
                             {"spectrum128", Model::spectrum128}};

std::string modelName(const ::testing::TestParamInfo<ModelCase>& info) {
  return info.param.name;
}

// The music code started, with 25509's flag set as after the game's load, ready for
// MUSICFRAME to be called directly.
struct Started {
  Started(Model model, const MusicCodeBuild& build) : machine(model, build.code), build(build) {
    machine.start();
    machine.cpu.memory()[build.symbols.at("MUSICON")] = 1;
    machine.onInstruction = [this](uint16_t) {
      lowestStack = std::min<uint16_t>(lowestStack, machine.cpu.reg(Reg::SP));
    };
  }

  // One call as a handler makes it, the registers set to values of their own first;
  // returns the T-states, the handler's CALL included, and counts registers not kept.
  uint64_t frame() {
    Machine& cpu = machine.cpu;
    uint16_t value = 0x1357;
    for (Reg r : kKept) cpu.setReg(r, value += 0x1111);
    cpu.setReg(Reg::SP, kStack);
    ++machine.frame;
    const uint64_t tstates = kCallTstates + cpu.call(build.symbols.at("MUSICFRAME"), 200'000);
    value = 0x1357;
    for (Reg r : kKept) changedRegisters += cpu.reg(r) != (value += 0x1111);
    return tstates;
  }

  // The AY as the last frame left it, R13 0xFF unless that frame wrote it.
  AyFrame ayFrame() const {
    AyFrame f;
    std::copy_n(machine.ay().begin(), f.size(), f.begin());
    if (!(machine.registersWritten(machine.frame) & (1 << 13))) f[13] = 0xFF;
    return chipWidths(f);
  }

  bool silent() const {
    const auto& ay = machine.ay();
    return (ay[8] | ay[9] | ay[10]) == 0;
  }

  // Starts `module`, put where the songs lie, as the player's start does it.
  void startModule(const std::vector<uint8_t>& module) {
    machine.cpu.load(layout::musicStart, module);
    machine.cpu.memory()[layout::songAddressWord] = layout::musicStart & 0xFF;
    machine.cpu.memory()[layout::songAddressWord + 1] = layout::musicStart >> 8;
    machine.cpu.setReg(Reg::SP, kStack);
    machine.cpu.call(layout::playerInit, 1'000'000);
  }

  MusicMachine machine;
  const MusicCodeBuild& build;
  int changedRegisters = 0;
  uint16_t lowestStack = kStack;  // the handler's CALL pushes its return address below it
};

const MusicCodeBuild& exampleBuild() {
  static const MusicCodeBuild build =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "example", exampleSongFiles(), false);
  return build;
}

// The example's first song alone: its unpacked end stays below D000h.
const MusicCodeBuild& oneSongBuild() {
  static const MusicCodeBuild build = assembleMusicCode(
      fs::path(MUSIC_CODE_WORK_DIR) / "one-song", {exampleSongFiles().front()}, false);
  return build;
}

std::vector<uint8_t> testModule(const std::string& name) {
  for (auto& module : pt3gen::testModules())
    if (module.name == name) return module.bytes;
  throw std::runtime_error("no test module " + name);
}

// Four songs on three note tables: 1 and 3 share one (PT, new), 2 and 4 have others.
const std::vector<std::string> kSwitchSongs = {"random_5_v6", "random_4_v5", "structure_v8",
                                               "random_2_v3"};

const MusicCodeBuild& switchBuild() {
  static const MusicCodeBuild build = [] {
    std::vector<std::vector<uint8_t>> songs;
    for (const std::string& name : kSwitchSongs) songs.push_back(testModule(name));
    return assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "switch", songs, false);
  }();
  return build;
}

class MusicFrame : public ::testing::TestWithParam<ModelCase> {};

TEST_P(MusicFrame, KeepsEveryRegisterAndNeverTakesLongerThanMusicFrameT) {
  const MusicCodeBuild& build = exampleBuild();
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  const uint64_t declared = build.symbols.at("MUSICFRAMET");
  EXPECT_LE(declared, kFrameLimit);

  Started music(GetParam().model, build);
  uint64_t worst = 0;
  std::string worstSong;
  for (const NamedSong& song : songsAtHand()) {
    music.startModule(song.module);
    for (int f = 0; f < 3000; ++f) {
      const uint64_t tstates = music.frame();
      if (tstates > worst) {
        worst = tstates;
        worstSong = song.name;
      }
    }
  }
  // The handler's CALL puts its return address below kStack; cpu.call's sentinel stands in.
  const int stackBytes = kStack - music.lowestStack;
  std::printf("MUSICFRAME: worst frame %llu T-states (%s), MUSICFRAMET %llu, %d bytes of stack\n",
              static_cast<unsigned long long>(worst), worstSong.c_str(),
              static_cast<unsigned long long>(declared), stackBytes);
  EXPECT_LE(worst, declared) << worstSong;
  EXPECT_LE(stackBytes, kStackBytes) << "the README promises no more";
  EXPECT_EQ(music.changedRegisters, 0);
}

TEST_P(MusicFrame, PlaysNothingUntilTheGameIsIn) {
  const MusicCodeBuild& build = exampleBuild();
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  Started music(GetParam().model, build);
  music.machine.cpu.memory()[build.symbols.at("MUSICON")] = 0;
  const int outsBefore = music.machine.pagingOuts;
  for (int f = 0; f < 5; ++f) music.frame();
  EXPECT_EQ(music.machine.registersWritten(music.machine.frame), 0);
  EXPECT_EQ(music.machine.pagingOuts, outsBefore);
  EXPECT_EQ(music.changedRegisters, 0);
}

// Each switch: the frame that starts the song, then two silent frames while its note
// table is built (none when the table is the one already built), then the song as a fresh
// start of the player plays it.
TEST_P(MusicFrame, ASwitchCostsNoMoreThanAFrameAndTheSongPlaysAsIfStartedAfresh) {
  const MusicCodeBuild& build = switchBuild();
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  Started music(GetParam().model, build);
  for (int f = 0; f < 20; ++f) music.frame();

  struct Switch {
    uint8_t song;
    int silentFrames;   // while the note table is built
    int switchedAfter;  // frames of the song before the next switch; -1: all compared
  };
  const Switch switches[] = {
      {2, 2, -1}, {4, 2, -1}, {3, 2, -1}, {1, 0, -1}, {4, 2, -1},
      {2, 1, 0},  // asked for another song before its table is done
      {3, 2, -1}, {3, 0, -1},  // the same song again, after another number was asked for
  };
  uint64_t worstStart = 0;
  uint64_t worstBuilding = 0;
  for (const Switch& s : switches) {
    SCOPED_TRACE("song " + std::to_string(s.song));
    if (music.machine.cpu.memory()[kVarm] == s.song)
      music.machine.cpu.memory()[build.symbols.at("PLAYING")] = 9;
    music.machine.cpu.memory()[kVarm] = s.song;
    worstStart = std::max(worstStart, music.frame());
    EXPECT_TRUE(music.silent());
    for (int f = 0; f < s.silentFrames; ++f) {
      worstBuilding = std::max(worstBuilding, music.frame());
      EXPECT_TRUE(music.silent()) << "frame " << f << " while the table is built";
    }
    if (s.switchedAfter >= 0) continue;
    const std::vector<AyFrame> fresh =
        runPt3OnZ80(testModule(kSwitchSongs[s.song - 1]), 150).frames;
    for (size_t f = 0; f < fresh.size(); ++f) {
      music.frame();
      ASSERT_EQ(music.ayFrame(), chipWidths(fresh[f])) << "frame " << f << " of the song";
    }
  }
  std::printf("song switch: the starting frame %llu T-states, a building frame %llu\n",
              static_cast<unsigned long long>(worstStart),
              static_cast<unsigned long long>(worstBuilding));
  EXPECT_LE(worstStart, kSwitchLimit);
  EXPECT_LE(worstBuilding, build.symbols.at("MUSICFRAMET"));
  EXPECT_LE(kStack - music.lowestStack, kStackBytes);
  std::printf("song switch: %d bytes of stack\n", kStack - music.lowestStack);
  EXPECT_EQ(music.changedRegisters, 0);
}

TEST_P(MusicFrame, ASongNumberWithNoSongPlaysOn) {
  const MusicCodeBuild& build = switchBuild();
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  Started asked(GetParam().model, build);
  Started left(GetParam().model, build);
  for (int f = 0; f < 10; ++f) {
    asked.frame();
    left.frame();
  }
  asked.machine.cpu.memory()[kVarm] = 7;
  for (int f = 0; f < 50; ++f) {
    asked.frame();
    left.frame();
    ASSERT_EQ(asked.ayFrame(), left.ayFrame()) << "frame " << f;
  }
  EXPECT_EQ(asked.machine.cpu.memory()[build.symbols.at("PLAYING")], 7);
}

// A game with its own IM 2 handler (a table of D1h at D000h, the handler at D1D1h counting
// frames) joined by the hook: the music plays every frame, the handler still counts every
// frame, and I stays D0h.
TEST_P(MusicFrame, AGamesOwnHandlerJoinedByTheHookCallsTheMusicEveryFrame) {
  constexpr uint16_t gameStart = 0x9000;
  constexpr uint16_t counter = 0xA000;
  constexpr uint16_t stubAt = 0xA100;
  constexpr uint16_t table = 0xD000;
  constexpr uint16_t handler = 0xD1D1;
  const MusicCodeBuild& build = oneSongBuild();
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  Started music(GetParam().model, build);
  Machine& cpu = music.machine.cpu;
  // di; ld a,D0h; ld i,a; im 2; ei; then halt, jr back to the halt.
  cpu.load(gameStart, std::vector<uint8_t>{0xF3, 0x3E, 0xD0, 0xED, 0x47, 0xED, 0x5E, 0xFB, 0x76,
                                           0x18, 0xFD});
  for (int i = 0; i <= 256; ++i) cpu.memory()[table + i] = 0xD1;
  // push af; push hl; ld hl,counter; inc (hl); pop hl; pop af; ei; reti
  cpu.load(handler, std::vector<uint8_t>{0xF5, 0xE5, 0x21, counter & 0xFF, counter >> 8, 0x34,
                                         0xE1, 0xF1, 0xFB, 0xED, 0x4D});
  cpu.setReg(Reg::PC, gameStart);
  cpu.setReg(Reg::SP, 0x8F00);
  music.machine.runFrames(2);
  ASSERT_EQ(cpu.reg(Reg::IM), 2);
  EXPECT_EQ(music.machine.registersWritten(music.machine.frame), 0)
      << "the game's handler took the interrupts from the example's";

  handlerHook::GameCode code;
  code.peek = [&](uint16_t a) { return cpu.memory()[a]; };
  const handlerHook::Analysis hook = handlerHook::analyse(code, handler);
  ASSERT_TRUE(hook.ok) << hook.refusal;
  cpu.load(hook.hook.at, hook.hook.jump(stubAt));
  cpu.load(stubAt, hook.hook.stub(build.symbols.at("MUSICFRAME")));

  const uint8_t counted = cpu.memory()[counter];
  const int examplesBefore = music.machine.interrupts;
  const uint64_t first = music.machine.frame + 1;
  music.machine.runFrames(50);
  EXPECT_EQ(static_cast<uint8_t>(cpu.memory()[counter] - counted), 50);
  for (uint64_t f = first; f <= music.machine.frame; ++f)
    ASSERT_EQ(music.machine.registersWritten(f) & ay::toneAndVolumeRegisters,
              ay::toneAndVolumeRegisters)
        << "frame " << f;
  EXPECT_GT(music.machine.loudWrites, 50);
  EXPECT_EQ(cpu.reg(Reg::I), 0xD0);
  EXPECT_EQ(music.machine.interrupts, examplesBefore) << "the example's vector is never taken";
}

INSTANTIATE_TEST_SUITE_P(Models, MusicFrame, ::testing::ValuesIn(kModels), modelName);

}  // namespace
}  // namespace z80test
