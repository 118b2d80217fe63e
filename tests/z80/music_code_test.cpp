// The example's music code (cadenzor.asm with the example's songs) on a bare Z80 with a
// stand-in for BASIC and the ROM's interrupt routine, on a 48K, a 128K whose paging works
// and a 128K whose paging is locked (48 BASIC): the start-up, silence while the tape
// would load, the vector table, the ROM's clock and the paging around the player.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

#include "music_code_build.h"
#include "pt3_z80_run.h"
#include "z80_machine.h"

namespace z80test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRomInterrupt = 0x0038;
constexpr uint16_t kTable = 0xBE00;
constexpr uint16_t kVectorTarget = 0xBFBF;
constexpr int kFrameTstates = 69888;
constexpr int kInterruptLength = 32;

// BASIC waiting for the tape: ei, halt, until the byte at 29999 says the game is in, then
// the loader's call of 25509.
constexpr uint16_t kBasicLoop = 30000;
constexpr uint16_t kGameLoaded = 29999;
constexpr std::array<uint8_t, 11> kBasic = {0xFB, 0x76, 0x3A, 0x2F, 0x75, 0xB7,
                                            0x28, 0xF8, 0xC3, 0xA5, 0x63};
// A game that pages bank 1 in as the 128K ROMs expect (BANKM first), then waits for
// interrupts at kGameLoop.
constexpr uint16_t kGame = 32768;
constexpr uint16_t kGameLoop = kGame + 16;
constexpr std::array<uint8_t, 20> kGameCode = {0xF3, 0x3A, 0x5C, 0x5B, 0xE6, 0xF8, 0xF6,
                                               0x01, 0x32, 0x5C, 0x5B, 0x01, 0xFD, 0x7F,
                                               0xED, 0x79, 0xFB, 0x76, 0x18, 0xFC};

enum class Model { spectrum48, spectrum128, spectrum128Locked };

// The flat 64 KiB of the test Z80 with the 128K's paging on top: port 7FFDh swaps the
// bank seen at C000h.
class MusicMachine {
 public:
  MusicMachine(Model model, const std::vector<uint8_t>& code) : model_(model) {
    cpu.load(layout::musicCode, code);
    cpu.load(kBasicLoop, kBasic);
    cpu.load(kGame, kGameCode);
    cpu.memory()[kRomInterrupt] = 0xFB;      // ei
    cpu.memory()[kRomInterrupt + 1] = 0xC9;  // ret
    cpu.memory()[sysvar::bankm] = 0x10;      // 48 BASIC's ROM, bank 0, as at a USR call
    banks_[1][0] = 0x5A;
    locked_ = model == Model::spectrum128Locked;
    cpu.onOut = [this](uint16_t port, uint8_t value) { out(port, value); };
    cpu.beforeInstruction = [this](uint16_t pc) {
      if (pc == kRomInterrupt) ++romInterrupts;
      if (pc == kVectorTarget) {
        ++interrupts;
        if (cpu.reg(Reg::I) < 0x80) ++interruptsWithLowI;
      }
      if (pc == kGameLoop && bank_ != 1 && model_ == Model::spectrum128) ++gameSawOtherBank;
      if (onInstruction) onInstruction(pc);
    };
  }

  void start() {
    cpu.setReg(Reg::SP, 25490);
    cpu.setReg(Reg::IY, sysvar::romIy);
    cpu.call(layout::musicCode, 5'000'000);
    cpu.setReg(Reg::PC, kBasicLoop);
  }

  void runFrames(int count) {
    for (int n = 0; n < count; ++n) {
      ++frame;
      const uint64_t begin = cpu.tstates();
      bool taken = false;
      while (cpu.tstates() - begin < kFrameTstates) {
        if (!taken && cpu.tstates() - begin < kInterruptLength) taken = cpu.acceptInterrupt() > 0;
        cpu.step();
      }
    }
  }

  uint32_t frames() {
    const auto& m = cpu.memory();
    return m[sysvar::frames] | (m[sysvar::frames + 1] << 8) | (m[sysvar::frames + 2] << 16);
  }
  // What bank n holds at C000h + offset, paged in or not.
  uint8_t bankByte(int n, uint16_t offset) {
    return n == bank_ ? cpu.memory()[0xC000 + offset] : banks_[n][offset];
  }
  uint16_t registersWritten(uint64_t f) const { return f < written_.size() ? written_[f] : 0; }

  Machine cpu;
  uint64_t frame = 0;
  int romInterrupts = 0;
  int interrupts = 0;
  int interruptsWithLowI = 0;
  int gameSawOtherBank = 0;
  int pagingOuts = 0;
  int loudWrites = 0;
  std::function<void(uint16_t pc)> onInstruction;

 private:
  void out(uint16_t port, uint8_t value) {
    if ((port & 0x8002) == 0) {
      ++pagingOuts;
      if (model_ != Model::spectrum48 && !locked_) page(value & 7);
      if (model_ != Model::spectrum48) locked_ = locked_ || (value & 0x20);
    }
    if ((port & 0xC002) == 0xC000) selected_ = value & 0x0F;
    if ((port & 0xC002) == 0x8000) {
      if (written_.size() <= frame) written_.resize(frame + 1, 0);
      written_[frame] |= static_cast<uint16_t>(1 << selected_);
      if (selected_ >= 8 && selected_ <= 10 && (value & 0x1F)) ++loudWrites;
    }
  }

  void page(int bank) {
    if (bank == bank_) return;
    auto& memory = cpu.memory();
    std::copy(memory.begin() + 0xC000, memory.end(), banks_[bank_].begin());
    std::copy(banks_[bank].begin(), banks_[bank].end(), memory.begin() + 0xC000);
    bank_ = bank;
  }

  Model model_;
  bool locked_ = false;
  int bank_ = 0;
  std::array<std::array<uint8_t, 0x4000>, 8> banks_{};
  uint8_t selected_ = 0;
  std::vector<uint16_t> written_;
};

const MusicCodeBuild& exampleBuild(bool basicMode) {
  static const MusicCodeBuild game =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "game", exampleSongFiles(), false);
  static const MusicCodeBuild basic =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "basic", exampleSongFiles(), true);
  return basicMode ? basic : game;
}

struct ModelCase {
  const char* name;
  Model model;
  bool handlerPages;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class MusicCode : public ::testing::TestWithParam<ModelCase> {
 protected:
  void SetUp() override {
    const MusicCodeBuild& build = exampleBuild(false);
    ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  }
};

TEST_P(MusicCode, TheStartUpUnpacksEverythingBuildsTheTableAndStaysSilent) {
  MusicMachine machine(GetParam().model, exampleBuild(false).code);
  // Song 1's start sets the player's tables and operands, so the player is compared as
  // unpacked, when the start-up calls mus1.
  std::vector<uint8_t> unpackedPlayer;
  machine.onInstruction = [&](uint16_t pc) {
    if (pc != exampleBuild(false).symbols.at("MUS1") || !unpackedPlayer.empty()) return;
    for (uint16_t i = 0; i < pt3PlayerBinary().size(); ++i)
      unpackedPlayer.push_back(machine.bankByte(0, i));
  };
  machine.start();

  EXPECT_EQ(unpackedPlayer, pt3PlayerBinary());
  EXPECT_EQ(machine.loudWrites, 0) << "the AY is told only volumes of 0";
  EXPECT_EQ(machine.cpu.reg(Reg::I), 0xBE);
  EXPECT_EQ(machine.cpu.reg(Reg::IM), 2);
  EXPECT_EQ(machine.cpu.reg(Reg::IFF1), 1);
  for (int at = kTable; at <= kTable + 256; ++at)
    ASSERT_EQ(machine.cpu.memory()[at], 0xBF) << "vector table byte " << at;
  EXPECT_EQ(machine.cpu.memory()[kVectorTarget], 0xC3) << "jp";
  EXPECT_EQ(
      machine.cpu.memory()[kVectorTarget + 1] | (machine.cpu.memory()[kVectorTarget + 2] << 8),
      exampleBuild(false).symbols.at("IM2HANDLER"));

  uint16_t at = layout::musicStart - 0xC000;
  for (const std::vector<uint8_t>& song : exampleSongFiles())
    for (uint8_t byte : song) ASSERT_EQ(machine.bankByte(0, at++), byte) << "song byte " << at;
  EXPECT_EQ(machine.bankByte(1, 0), 0x5A) << "bank 1's byte is put back after the test";
}

TEST_P(MusicCode, NothingPlaysUntilTheGameIsInThenEveryFrame) {
  MusicMachine machine(GetParam().model, exampleBuild(false).code);
  machine.start();
  machine.runFrames(20);
  EXPECT_EQ(machine.interrupts, 20);
  EXPECT_EQ(machine.romInterrupts, 20) << "BASIC's IY: the ROM's routine runs";
  for (uint64_t f = 1; f <= 20; ++f) EXPECT_EQ(machine.registersWritten(f), 0) << "frame " << f;
  EXPECT_EQ(machine.pagingOuts, 4) << "only the start-up's test of the paging";

  machine.cpu.memory()[kGameLoaded] = 1;
  machine.runFrames(50);
  for (uint64_t f = machine.frame - 48; f <= machine.frame; ++f)
    ASSERT_EQ(machine.registersWritten(f) & ay::toneAndVolumeRegisters, ay::toneAndVolumeRegisters)
        << "frame " << f;
  EXPECT_GT(machine.loudWrites, 50);
  EXPECT_EQ(machine.interruptsWithLowI, 0);
  EXPECT_EQ(machine.romInterrupts, 70);
}

TEST_P(MusicCode, AGameThatPagesKeepsItsBankAndItsMusic) {
  MusicMachine machine(GetParam().model, exampleBuild(false).code);
  machine.start();
  machine.cpu.memory()[kGameLoaded] = 1;
  machine.runFrames(3);
  const int outsBefore = machine.pagingOuts;
  const int loudBefore = machine.loudWrites;
  machine.runFrames(50);

  EXPECT_EQ(machine.pagingOuts - outsBefore, GetParam().handlerPages ? 100 : 0)
      << "bank 0 in and the game's bank back, every frame, only where paging works";
  EXPECT_EQ(machine.gameSawOtherBank, 0);
  EXPECT_GT(machine.loudWrites - loudBefore, 50) << "the player ran from bank 0";
  EXPECT_EQ(machine.cpu.memory()[sysvar::bankm], 0x11) << "the handler leaves BANKM alone";
}

INSTANTIATE_TEST_SUITE_P(
    Models, MusicCode,
    ::testing::Values(ModelCase{"spectrum48", Model::spectrum48, false},
                      ModelCase{"spectrum128", Model::spectrum128, true},
                      ModelCase{"spectrum128Locked", Model::spectrum128Locked, false}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(MusicCodeClock, WithIyElsewhereTheHandlerCountsFramesItself) {
  const MusicCodeBuild& build = exampleBuild(false);
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  MusicMachine machine(Model::spectrum48, build.code);
  machine.start();
  machine.cpu.memory()[kGameLoaded] = 1;
  machine.runFrames(2);
  machine.cpu.setReg(Reg::IY, 0);
  const int romBefore = machine.romInterrupts;

  struct Step {
    uint32_t before;
    uint32_t after;
  };
  for (const Step& step : {Step{0x000010, 0x000011}, Step{0x0000FF, 0x000100},
                           Step{0x00FFFF, 0x010000}, Step{0xFFFFFF, 0x000000}}) {
    machine.cpu.memory()[sysvar::frames] = step.before & 0xFF;
    machine.cpu.memory()[sysvar::frames + 1] = (step.before >> 8) & 0xFF;
    machine.cpu.memory()[sysvar::frames + 2] = step.before >> 16;
    machine.runFrames(1);
    EXPECT_EQ(machine.frames(), step.after) << "from " << step.before;
  }
  EXPECT_EQ(machine.romInterrupts, romBefore) << "the ROM's routine would write through IY";
  EXPECT_EQ(machine.cpu.reg(Reg::IY), 0);
}

TEST(MusicCodeBasicMode, TheMusicPlaysFromTheFirstEntry) {
  const MusicCodeBuild& build = exampleBuild(true);
  ASSERT_TRUE(build.assembled) << build.pasmoOutput;
  MusicMachine machine(Model::spectrum48, build.code);
  machine.start();
  machine.runFrames(20);
  for (uint64_t f = 2; f <= 20; ++f)
    ASSERT_EQ(machine.registersWritten(f) & ay::toneAndVolumeRegisters, ay::toneAndVolumeRegisters)
        << "frame " << f;
  EXPECT_EQ(machine.romInterrupts, 20);
}

// Songs of zeros: only the assembly is looked at.
TEST(MusicCodeSongCount, AssemblesForEveryCountUpTo99AndKeepsTheResidentPartDeclared) {
  for (int count : {1, 14, 15, 50, 99}) {
    SCOPED_TRACE(std::to_string(count) + " songs");
    const MusicCodeBuild build = assembleMusicCode(
        fs::path(MUSIC_CODE_WORK_DIR) / "count",
        std::vector<std::vector<uint8_t>>(count, std::vector<uint8_t>(140)), false);
    ASSERT_TRUE(build.assembled) << build.pasmoOutput;
    const auto& s = build.symbols;
    EXPECT_EQ(s.at("KEEP1START"), 25500);
    EXPECT_EQ(s.at("KEEP1END"), s.at("RESIDENTEND") - 1);
    EXPECT_GE(s.at("RESIDENTEND"), s.at("MUS" + std::to_string(count)) + 13)
        << "the last song routine is resident";
    EXPECT_LE(s.at("RESIDENTEND"), 32029) << "below every byte /var can choose";
    EXPECT_EQ(s.at("KEEP2START"), 0xBE00);
    EXPECT_EQ(s.at("KEEP2END"), 0xBF00);
    EXPECT_EQ(s.at("KEEP3START"), 0xBFBF);
    EXPECT_EQ(s.at("KEEP3END"), 0xBFC1);
    EXPECT_EQ(s.at("KEEP4START"), 49152);
    EXPECT_EQ(s.at("KEEP4END"), 65535);
  }
}

TEST(MusicCodeSongCount, RefusesAGameThatStartsInsideTheResidentPart) {
  const MusicCodeBuild build =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "entry", exampleSongFiles(), false, 25600);
  EXPECT_FALSE(build.assembled);
  EXPECT_NE(build.pasmoOutput.find("GAMEENTRY lies below the game's area"), std::string::npos)
      << build.pasmoOutput;
}

}  // namespace
}  // namespace z80test
