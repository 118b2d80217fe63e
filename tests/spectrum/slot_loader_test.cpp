// The music code's own tape loader (examples/demo/asm/tapeloader.asm) on real pulses: a
// slotted block played a little fast or slow with every pulse off by up to 5%, a stand-in
// player of a chosen cost, and the loader's failures as the ROM's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fuse_run.h"
#include "spectrum.h"
#include "support/read_file.h"
#include "support/run_command.h"
#include "support/spectrum_addresses.h"
#include "tape/game_memory.h"
#include "support/work_folder.h"
#include "tape/loading_slots.h"

namespace spectrum {
namespace {

using z80test::Reg;

constexpr uint16_t target = 40000;
constexpr uint64_t second = 3'500'000;
// Any second with a call at least every this long has 45 frames of the song.
constexpr uint64_t longestGap = second / 45;
constexpr uint8_t reportTapeLoadingError = 0x1A;
constexpr uint8_t reportBreak = 0x0C;

struct Fixture {
  std::vector<uint8_t> code;
  std::map<std::string, int> symbols;
  uint16_t at(const std::string& name) const { return static_cast<uint16_t>(symbols.at(name)); }
};

// The fixture assembled for slots of `ones` 1 bits.
const Fixture& fixture(int ones) {
  static std::map<int, Fixture> loaded;
  auto [at, added] = loaded.try_emplace(ones);
  if (added) {
    const std::string base = SLOT_LOADER_FILES + std::to_string(ones);
    at->second.code = readFileBytes(base + ".bin");
    const std::vector<uint8_t> table = readFileBytes(base + ".sym");
    at->second.symbols = readSymbolTable(std::string(table.begin(), table.end()));
  }
  return at->second;
}

// 8 KB like a game's: runs of 0 and FF (the shortest and longest bits) and mixed bytes.
std::vector<uint8_t> gameLikeData(size_t size = 8192) {
  std::mt19937 random(5);
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) {
    if (i % 4096 < 700) data[i] = 0x00;
    else if (i % 4096 < 1400) data[i] = 0xFF;
    else data[i] = static_cast<uint8_t>(random());
  }
  return data;
}

TapBlock slottedTapBlock(const std::vector<uint8_t>& data, int ones, uint8_t flag = 0xFF) {
  return TapBlock{slots::slottedBlock(flag, data, ones)};
}

struct LoadRecord {
  std::vector<uint64_t> calls;  // T-states at which the player's frame was entered
  uint64_t syncEnd = 0;         // the first data bit's start, on the machine's clock
  uint64_t blockEnd = 0;
  uint8_t result = 0;           // 1 loaded, 2 not
  bool muted = false;
  bool finished = false;
};

// Boots `model`, puts the fixture for slots sized for `playerCost` at 32768 and calls it
// from the ROM's key wait, as a USR would.
class LoaderRun {
 public:
  LoaderRun(Model model, int playerCost, uint16_t length, uint8_t flag = 0xFF)
      : spectrum_(model), ones_(slots::onesFor(playerCost)), fixture_(fixture(ones_)) {
    spectrum_.boot();
    // A halted CPU would go on halting wherever the PC is put.
    spectrum_.runUntil([&] { return !spectrum_.cpu().halted(); }, 5);
    const Fixture& f = fixture_;
    for (size_t i = 0; i < f.code.size(); ++i)
      spectrum_.memory()[static_cast<uint16_t>(32768 + i)] = f.code[i];
    poke16(f.at("ROUNDS"), static_cast<uint16_t>((playerCost - 80) / 26));
    poke16(f.at("TARGET"), target);
    poke16(f.at("LENGTH"), length);
    spectrum_.memory()[f.at("FLAG")] = flag;
    spectrum_.memory()[sysvar::errNr] = 0xFF;  // no report yet, as while a program runs
    z80test::Machine& cpu = spectrum_.cpu();
    const uint16_t sp = static_cast<uint16_t>(cpu.reg(Reg::SP) - 2);
    poke16(sp, f.at("IDLE"));
    cpu.setReg(Reg::SP, sp);
    cpu.setReg(Reg::PC, f.at("START"));
    const uint16_t standin = f.at("STANDIN");
    spectrum_.onInstruction = [this, standin](uint16_t pc) {
      if (pc == standin) run_.calls.push_back(spectrum_.cpu().tstates());
    };
  }

  Spectrum& spectrum() { return spectrum_; }
  int ones() const { return ones_; }
  TapBlock block(const std::vector<uint8_t>& data, uint8_t flag = 0xFF) const {
    return slottedTapBlock(data, ones_, flag);
  }

  // The tape starts `silence` T-states from now.
  void play(std::vector<TapBlock> tape, PlayOptions options, uint64_t silence = second / 2) {
    const uint64_t start = spectrum_.cpu().tstates() + silence;
    spectrum_.playTape(std::move(tape), start, options);
    run_.syncEnd = start + spectrum_.pulseTape()->dataStart(0);
    run_.blockEnd = start + spectrum_.pulseTape()->blockEnd(0);
  }

  const LoadRecord& run() const { return run_; }

  const LoadRecord& runUntilDone(int maxFrames = 5000) {
    const Fixture& f = fixture_;
    const uint16_t idle = f.at("IDLE");
    run_.finished = spectrum_.runUntil(
        [&] {
          const uint16_t pc = spectrum_.cpu().reg(Reg::PC);
          return pc == idle || spectrum_.memory()[sysvar::errNr] != 0xFF;
        },
        maxFrames);
    run_.result = spectrum_.memory()[f.at("RESULT")];
    run_.muted = spectrum_.memory()[f.at("MUTED")] != 0;
    return run_;
  }

 private:
  void poke16(uint16_t address, uint16_t value) {
    spectrum_.memory()[address] = value & 0xFF;
    spectrum_.memory()[static_cast<uint16_t>(address + 1)] = value >> 8;
  }

  Spectrum spectrum_;
  int ones_;
  const Fixture& fixture_;
  LoadRecord run_;
};

struct TapeCase {
  Model model;
  double speed;
  int playerCost;
};

void PrintTo(const TapeCase& c, std::ostream* out) {
  *out << facts(c.model).name << " at " << c.speed << "x, a frame of " << c.playerCost << " T";
}

class SlotLoader : public ::testing::TestWithParam<TapeCase> {};

TEST_P(SlotLoader, LoadsEveryByteWithAFrameAtEverySlot) {
  const TapeCase& c = GetParam();
  const std::vector<uint8_t> data = gameLikeData();
  LoaderRun loader(c.model, c.playerCost, static_cast<uint16_t>(data.size()));
  ASSERT_GT(loader.ones(), 0);
  loader.play({loader.block(data)}, PlayOptions{c.speed, 0.05, 11});
  const LoadRecord& run = loader.runUntilDone();
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.result, 1) << "the block did not load: PC " << loader.spectrum().cpu().reg(Reg::PC)
                           << ", ERR_NR " << int(loader.spectrum().memory()[sysvar::errNr]) << ", "
                           << run.calls.size() << " calls, at " << loader.spectrum().cpu().tstates()
                           << ", data from " << run.syncEnd;
  EXPECT_FALSE(run.muted);
  for (size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(loader.spectrum().memory()[static_cast<uint16_t>(target + i)], data[i]) << i;
  EXPECT_EQ(loader.spectrum().cpu().reg(Reg::IY), sysvar::romIy);

  // The calls while the data plays: one a frame of tape time, however the bits fall.
  std::vector<uint64_t> inData;
  for (uint64_t t : run.calls)
    if (t > run.syncEnd && t < run.blockEnd) inData.push_back(t);
  ASSERT_GT(inData.size(), 100u);
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < inData.size(); ++i) gaps.push_back(inData[i] - inData[i - 1]);
  const double average = static_cast<double>(inData.back() - inData.front()) / gaps.size();
  const double frameOnTape = slots::frameTStates / c.speed;
  EXPECT_NEAR(average, frameOnTape, frameOnTape * 0.01);
  const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
  EXPECT_GT(*shortest, frameOnTape * 0.9);
  EXPECT_LT(*longest, frameOnTape * 1.1);
  EXPECT_LT(*longest, longestGap);
  std::cout << facts(c.model).name << " " << c.speed << "x, " << c.playerCost << " T, "
            << loader.ones() << " ones: " << inData.size() << " calls in the data, every "
            << average << " T on average (" << *shortest << " to " << *longest << ")\n";

  // Before the data: frames in the silence and in the pilot's first part; what is left of
  // the pilot, from the last of them to the first slot, is under a second.
  const uint64_t start = loader.spectrum().tapeStart();
  std::vector<uint64_t> before;
  for (uint64_t t : run.calls)
    if (t < run.syncEnd) before.push_back(t);
  ASSERT_FALSE(before.empty());
  EXPECT_GE(std::count_if(before.begin(), before.end(), [&](uint64_t t) { return t < start; }), 20)
      << "half a second of silence";
  for (size_t i = 1; i < before.size(); ++i)
    EXPECT_LT(before[i] - before[i - 1], longestGap) << "call " << i << " before the data";
  const double quiet = static_cast<double>(inData.front() - before.back()) / second;
  EXPECT_LT(quiet, 1.0);
  std::cout << "  silent for " << quiet << " s at the end of the pilot\n";
}

std::vector<TapeCase> tapeCases() {
  std::vector<TapeCase> cases;
  for (Model model : {Model::zx48, Model::zx128, Model::plus2a})
    for (double speed : {0.95, 1.0, 1.05})
      for (int cost : {4000, 10000, 11000}) cases.push_back({model, speed, cost});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tapes, SlotLoader, ::testing::ValuesIn(tapeCases()),
                         [](const ::testing::TestParamInfo<TapeCase>& info) {
                           const TapeCase& c = info.param;
                           return facts(c.model).name + "_" +
                                  std::to_string(static_cast<int>(c.speed * 100 + 0.5)) + "_" +
                                  std::to_string(c.playerCost);
                         });

// ---- failures, as the ROM's ------------------------------------------------------------

TEST(SlotLoaderFailures, ABlockThatDoesNotLoadStopsWithTheTapeErrorAndTheMusicSilenced) {
  const std::vector<uint8_t> data = gameLikeData(3000);
  constexpr int cost = 8000;
  const int ones = slots::onesFor(cost);
  struct Case {
    std::string what;
    TapBlock block;
    uint16_t length;
  };
  TapBlock flipped = slottedTapBlock(data, ones);
  flipped.bytes[1500] ^= 0x10;
  TapBlock cut = slottedTapBlock(data, ones);
  cut.bytes.resize(2000);
  const Case cases[] = {
      {"a flipped byte", flipped, 3000},
      {"the signal lost halfway", cut, 3000},
      {"another flag", slottedTapBlock(data, ones, 0x42), 3000},
      {"a longer block asked for", slottedTapBlock(data, ones), 3001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderRun loader(Model::zx48, cost, c.length);
    loader.play({c.block}, PlayOptions{});
    const LoadRecord& run = loader.runUntilDone();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(loader.spectrum().memory()[sysvar::errNr], reportTapeLoadingError);
    EXPECT_TRUE(run.muted);
  }
}

TEST(SlotLoaderFailures, SpaceStopsTheLoadWithBreak) {
  for (bool inData : {false, true}) {
    SCOPED_TRACE(inData ? "in the data" : "in the pilot");
    const std::vector<uint8_t> data = gameLikeData(3000);
    LoaderRun loader(Model::zx48, 8000, 3000);
    loader.play({loader.block(data)}, PlayOptions{});
    Spectrum& spectrum = loader.spectrum();
    const uint64_t press = inData ? loader.run().syncEnd + second : spectrum.tapeStart() + second / 2;
    ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.cpu().tstates() >= press; }, 500));
    spectrum.keyboard().press(keys::space);
    const LoadRecord& run = loader.runUntilDone();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(spectrum.memory()[sysvar::errNr], reportBreak);
    EXPECT_EQ(run.result, 0) << "the loader itself stops";
    EXPECT_TRUE(run.muted);
  }
}

// ---- in Fuse, which models contended memory ---------------------------------------------

std::vector<uint8_t> tapFile(const TapBlock& block) {
  std::vector<uint8_t> file = {static_cast<uint8_t>(block.bytes.size() & 0xFF),
                               static_cast<uint8_t>(block.bytes.size() >> 8)};
  file.insert(file.end(), block.bytes.begin(), block.bytes.end());
  return file;
}

TEST(SlotLoaderInFuse, LoadsAScreenStraightIntoTheDisplay) {
  // The display is contended memory; the loader, its stack and the stand-in are not.
  constexpr uint16_t screen = 16384;
  constexpr uint16_t screenLength = 6912;
  LoaderRun loader(Model::zx48, 10000, screenLength);
  const Fixture& f = fixture(loader.ones());
  Spectrum& spectrum = loader.spectrum();
  spectrum.memory()[f.at("TARGET")] = screen & 0xFF;
  spectrum.memory()[static_cast<uint16_t>(f.at("TARGET") + 1)] = screen >> 8;
  const std::vector<uint8_t> data = gameLikeData(screenLength);

  WorkFolder work(false);
  work.write("start.sna", snapshot48(spectrum));
  work.write("screen.tap", tapFile(loader.block(data)));
  // At the end Fuse prints the stand-in's count of frames and a few bytes of the display.
  constexpr uint16_t probes[] = {0, 1000, 3000, 5000, screenLength - 1};
  std::string prints = "print [" + fuseHex(f.at("FRAMES")) + "]+256*[" + fuseHex(f.at("FRAMES") + 1) + "]\n";
  for (uint16_t probe : probes) prints += "print [" + fuseHex(screen + probe) + "]\n";
  const std::string commands = "break " + fuseHex(f.at("LOADED")) + "\ncommands 1\n" + prints +
                               "exit 0\nend\n" + "break " + fuseHex(f.at("FAILED")) +
                               "\ncommands 2\nexit 2\nend";
  const CommandResult fuse = runFuse48(work.path(), "start.sna", "screen.tap", commands);
  ASSERT_EQ(fuse.exitCode, 0) << "2: the block did not load; 137: the load never ended\n"
                              << fuse.output;
  std::vector<unsigned> printed;
  for (size_t at = fuse.output.find("0x"); at != std::string::npos; at = fuse.output.find("0x", at + 2))
    printed.push_back(static_cast<unsigned>(std::stoul(fuse.output.substr(at), nullptr, 16)));
  ASSERT_EQ(printed.size(), 1 + std::size(probes)) << fuse.output;
  const size_t slotCount = loader.block(data).bytes.size() * 8 / 40;  // about 32 data bits a slot
  EXPECT_GT(printed[0], slotCount) << "frames of the stand-in";
  for (size_t i = 0; i < std::size(probes); ++i) EXPECT_EQ(printed[1 + i], data[probes[i]]) << probes[i];
  std::cout << "Fuse: " << printed[0] << " frames played, the screen loaded\n";
}

}  // namespace
}  // namespace spectrum
