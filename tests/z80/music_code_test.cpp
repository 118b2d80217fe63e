// The example's music code (cadenzor.asm with the example's songs) on a bare Z80 with a
// stand-in for BASIC and the ROM's interrupt routine, on a 48K, a 128K whose paging works
// and a 128K whose paging is locked (48 BASIC): the start-up, silence while the tape
// would load, the vector table, the ROM's clock and the paging around the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "music_code_build.h"
#include "music_machine.h"
#include "pt3_z80_run.h"
#include "z80_machine.h"

namespace z80test {
namespace {

namespace fs = std::filesystem;

// Both builds are made on the first call, whichever is asked for, and are then shared by the tests
// of this process. They need separate folders, since each build empties its own.
const MusicCodeBuild& exampleBuild(bool basicMode) {
  static const MusicCodeBuild game =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "game", exampleSongFiles(), false);
  static const MusicCodeBuild basic =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "basic", exampleSongFiles(), true);
  return basicMode ? basic : game;
}

// handlerPages says whether the handler is expected to page around the player: true only for the
// 128K whose paging still works.
struct ModelCase {
  const char* name;
  Model model;
  bool handlerPages;
};

// GoogleTest finds this by argument-dependent lookup and shows the model's name in place of the
// struct's raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class MusicCode : public ::testing::TestWithParam<ModelCase> {
 protected:
  // A fatal failure here skips the test body, so the bodies can look symbols up with at(), which
  // would throw on the empty map of a failed build.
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
  // Runs before each instruction. Only the first arrival at MUS1 takes the copy, because the
  // vector is no longer empty afterwards. bankByte reads bank 0 whether or not it is paged in at
  // that moment.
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
  // In IM 2 the Z80 reads a two-byte address at I * 256 plus the byte on the bus. With 255 on the
  // bus it reads BEFFh and BF00h, so the table needs 257 bytes. As all of them are BFh, any bus
  // value leads to BFBFh.
  for (int at = kTable; at <= kTable + 256; ++at)
    ASSERT_EQ(machine.cpu.memory()[at], 0xBF) << "vector table byte " << at;
  EXPECT_EQ(machine.cpu.memory()[kVectorTarget], 0xC3) << "jp";
  EXPECT_EQ(
      machine.cpu.memory()[kVectorTarget + 1] | (machine.cpu.memory()[kVectorTarget + 2] << 8),
      exampleBuild(false).symbols.at("IM2HANDLER"));

  // An offset into bank 0, which is seen at C000h. It runs on across the songs, so they must lie
  // unpacked in order with no gap between them.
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
  // Writes made during start() are booked under frame 0, so frames 1 to 20 show only what the
  // interrupts did.
  for (uint64_t f = 1; f <= 20; ++f) EXPECT_EQ(machine.registersWritten(f), 0) << "frame " << f;
  // The machine counts paging writes even on models that ignore them, so the number is the same
  // for all three.
  EXPECT_EQ(machine.pagingOuts, 4) << "only the start-up's test of the paging";

  machine.cpu.memory()[kGameLoaded] = 1;
  machine.runFrames(50);
  // The frame is now 70, so this checks 22 to 70. Frame 21 is left out: it is the one in which
  // BASIC sees the byte and calls 25509.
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
  // Gives BASIC time to see the byte and the game time to page its bank in, so that the game's own
  // paging write falls before the counts taken next.
  machine.runFrames(3);
  const int outsBefore = machine.pagingOuts;
  const int loudBefore = machine.loudWrites;
  machine.runFrames(50);

  // Two writes a frame over 50 frames make 100.
  EXPECT_EQ(machine.pagingOuts - outsBefore, GetParam().handlerPages ? 100 : 0)
      << "bank 0 in and the game's bank back, every frame, only where paging works";
  // Counted only on the 128K with working paging; on the other two models it stays 0 by
  // construction.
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
  // The ROM's routine relies on IY pointing at the system variables, so with any other value the
  // handler has to skip it and step the clock alone.
  machine.cpu.setReg(Reg::IY, 0);
  const int romBefore = machine.romInterrupts;

  struct Step {
    uint32_t before;
    uint32_t after;
  };
  // The clock is three bytes, lowest first, and each step tests one carry: 0000FFh is stored as FF
  // 00 00 and must become 00 01 00. The last step wraps the whole counter to 0.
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
  // kGameLoaded is never set here, so BASIC stays in its waiting loop and the music can only come
  // from the first entry. Frame 1 is not checked.
  for (uint64_t f = 2; f <= 20; ++f)
    ASSERT_EQ(machine.registersWritten(f) & ay::toneAndVolumeRegisters, ay::toneAndVolumeRegisters)
        << "frame " << f;
  EXPECT_EQ(machine.romInterrupts, 20);
}

// Songs of zeros: only the assembly is looked at.
TEST(MusicCodeSongCount, AssemblesForEveryCountUpTo99AndKeepsTheResidentPartDeclared) {
  // Each count builds in the same folder, which is emptied every time; the build is a value of its
  // own and does not depend on the files.
  for (int count : {1, 14, 15, 50, 99}) {
    SCOPED_TRACE(std::to_string(count) + " songs");
    const MusicCodeBuild build = assembleMusicCode(
        fs::path(MUSIC_CODE_WORK_DIR) / "count",
        std::vector<std::vector<uint8_t>>(count, std::vector<uint8_t>(140)), false);
    ASSERT_TRUE(build.assembled) << build.pasmoOutput;
    const auto& s = build.symbols;
    EXPECT_EQ(s.at("KEEP1START"), 25500);
    // The KEEP ranges include their last byte, while RESIDENTEND is the first address after the
    // part. So KEEP2 spans the 257 bytes of the vector table, KEEP3 the three bytes of the jp at
    // BFBFh, and KEEP4 ends one below the songs at 51310.
    EXPECT_EQ(s.at("KEEP1END"), s.at("RESIDENTEND") - 1);
    EXPECT_GE(s.at("RESIDENTEND"), s.at("MUS" + std::to_string(count)) + 13)
        << "the last song routine is resident";
    EXPECT_LE(s.at("RESIDENTEND"), 32029) << "below every byte /var can choose";
    EXPECT_EQ(s.at("KEEP2START"), 0xBE00);
    EXPECT_EQ(s.at("KEEP2END"), 0xBF00);
    EXPECT_EQ(s.at("KEEP3START"), 0xBFBF);
    EXPECT_EQ(s.at("KEEP3END"), 0xBFC1);
    EXPECT_EQ(s.at("KEEP4START"), 49152);
    EXPECT_EQ(s.at("KEEP4END"), 51309) << "the songs above are cadenzor's to keep";
  }
}

// Only a start inside the resident part is refused: a game below 25500 lies clear of the
// music, and what it loads over is for cadenzor's memory check to say.
TEST(MusicCodeSongCount, RefusesAGameThatStartsInsideTheResidentPartOnly) {
  struct Case {
    int gameEntry;
    bool assembles;
  };
  // 25500 is the first resident byte and 25499 the last address below it, so the pair pins the
  // lower edge.
  for (const Case& c : {Case{25600, false}, Case{25500, false}, Case{24576, true},
                        Case{25499, true}}) {
    const MusicCodeBuild build = assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "entry",
                                                   exampleSongFiles(), false, c.gameEntry);
    EXPECT_EQ(build.assembled, c.assembles) << c.gameEntry;
    if (!c.assembles) {
      // The message is checked too, so that a build failing for some other reason does not pass as
      // a refusal.
      EXPECT_NE(build.pasmoOutput.find("GAMEENTRY lies inside the resident music code"),
                std::string::npos)
          << build.pasmoOutput;
    }
  }
  // The upper edge: RESIDENTEND is already outside the resident part, so a game may start there.
  // The address comes from the build with the same songs and mode.
  const MusicCodeBuild atTheEnd =
      assembleMusicCode(fs::path(MUSIC_CODE_WORK_DIR) / "entry", exampleSongFiles(), false,
                        exampleBuild(false).symbols.at("RESIDENTEND"));
  EXPECT_TRUE(atTheEnd.assembled) << atTheEnd.pasmoOutput;
}

}  // namespace
}  // namespace z80test
