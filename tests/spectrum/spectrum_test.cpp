// The harness itself: the real ROMs boot, take typed keys and load tapes, through the
// LD-BYTES trap and as real pulses, with the results a real load would give; the paging
// ports, the AY and the interrupt behave as on each model.
#include "spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>

#include "entry_path.h"
#include "rom_image.h"
#include "support/read_file.h"
#include "support/spectrum_addresses.h"

namespace spectrum {
namespace {

using z80test::Reg;

constexpr uint16_t sysvarRamtop = 23730;
constexpr uint8_t reportTapeLoadingError = 26;  // "R Tape loading error"
// The tests poll this address for 5Ah, the sign that the program loaded from the marker tape has
// run.
constexpr uint16_t markerAddress = 40000;
// At 50 frames a second 1,200 frames are 24 s, half as much again as the tape plays, which leaves
// room for the typing and for BASIC between blocks.
constexpr int framesForMarkerByPulses = 1200;  // two header and data pairs, about 16 s

std::vector<TapBlock> markerTape() { return parseTap(readFileBytes(FIXTURE_DIR "/marker.tap")); }

// Rewrites the length a tape header announces, low byte first, in bytes 12 and 13 (the flag byte
// is byte 0). The last byte is then made the XOR of all before it again, so the header itself
// still loads and only the length it promises for the next block is wrong. The block must be a
// full header: the size is not checked.
void setBlockLength(TapBlock& header, uint16_t length) {
  header.bytes[12] = length & 0xFF;
  header.bytes[13] = length >> 8;
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < header.bytes.size(); ++i) sum ^= header.bytes[i];
  header.bytes.back() = sum;
}

// RAMTOP at 65367 shows that the ROM got through its memory check and set up BASIC. F3h is the DI
// that the 48K ROM starts with, and it must still be there after the boot.
TEST(Spectrum48, BootsIntoBasicWithTheRomsOwnSettings) {
  Spectrum spectrum(Model::zx48);
  spectrum.boot();
  EXPECT_EQ(spectrum.peekWord(sysvarRamtop), 65367);
  EXPECT_EQ(spectrum.memory()[0], 0xF3) << "the ROM is write-protected and in place";
}

struct PathCase {
  Model model;
  EntryPath path;
  TapeMode mode;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter, so it has
// to stay in the namespace of PathCase.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << facts(c.model).name << " " << entryPathName(c.path)
       << (c.mode == TapeMode::trap ? " trap" : " pulses");
}

// The parts are joined by underscores because GoogleTest refuses spaces in the name of a
// parameterized test.
std::string pathCaseName(const ::testing::TestParamInfo<PathCase>& info) {
  return facts(info.param.model).name + "_" + entryPathName(info.param.path) +
         (info.param.mode == TapeMode::trap ? "_Trap" : "_Pulses");
}

class EntryPaths : public ::testing::TestWithParam<PathCase> {};

// Loads the marker tape by one path and one mode, waits for its program to run and then checks the
// log of loads block by block. The same expectations hold for both modes, so the trap has to ask
// and answer as the ROM does when it reads pulses.
TEST_P(EntryPaths, LoadRunsATapeMadeByPasmo) {
  const PathCase& c = GetParam();
  Spectrum spectrum(c.model);
  startLoading(spectrum, c.path, markerTape(), c.mode);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.memory()[markerAddress] == 0x5A; },
                                framesForMarkerByPulses));
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.blocksLeft() == 0; }, 50));

  const std::vector<TapeLoad>& loads = spectrum.tapeLoads();
  // This must stop the test on a mismatch, because the loop below indexes `expected`, which has
  // four entries, by the position in `loads`.
  ASSERT_EQ(loads.size(), 4u);
  struct Expected {
    uint8_t flag;
    uint16_t length;
  };
  // The lengths leave out the flag and checksum bytes. A header is 17 bytes under flag 00h, and
  // the data after it comes under FFh: 71 bytes for the first pair, 6 for the second.
  const Expected expected[] = {{0x00, 17}, {0xFF, 71}, {0x00, 17}, {0xFF, 6}};
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loads[i].block, static_cast<int>(i));
    EXPECT_EQ(loads[i].flagAsked, expected[i].flag);
    EXPECT_EQ(loads[i].lengthAsked, expected[i].length);
    EXPECT_TRUE(loads[i].loaded);
    // Only real pulses have a last edge to compare with. blockEnd() counts from the start of the
    // tape, so tapeStart() is added to get the CPU's clock, and the ROM has 1,000 T-states after
    // that edge to return.
    if (c.mode == TapeMode::pulses) {
      // The ROM read the block itself: it returned just after the block's last edge.
      const uint64_t lastEdge = spectrum.tapeStart() + spectrum.pulseTape()->blockEnd(i);
      EXPECT_GE(loads[i].ended, lastEdge);
      EXPECT_LT(loads[i].ended, lastEdge + 1000);
    }
  }
  // The code block loads at 32768, the first byte above the RAMTOP of 32767 checked next, so BASIC
  // cannot grow over it.
  EXPECT_EQ(loads[3].address, 32768);
  EXPECT_EQ(spectrum.peekWord(sysvarRamtop), 32767) << "the loader's CLEAR ran";
  EXPECT_FALSE(spectrum.tapeRanOut());
}

INSTANTIATE_TEST_SUITE_P(
    Machines, EntryPaths,
    ::testing::Values(PathCase{Model::zx48, EntryPath::typedLoad, TapeMode::trap},
                      PathCase{Model::zx48, EntryPath::typedLoad, TapeMode::pulses},
                      PathCase{Model::zx128, EntryPath::typedLoad, TapeMode::trap},
                      PathCase{Model::zx128, EntryPath::tapeLoader, TapeMode::trap},
                      PathCase{Model::zx128, EntryPath::tapeLoader, TapeMode::pulses},
                      PathCase{Model::plus2, EntryPath::typedLoad, TapeMode::pulses},
                      PathCase{Model::plus2, EntryPath::tapeLoader, TapeMode::trap},
                      PathCase{Model::plus2a, EntryPath::typedLoad, TapeMode::trap},
                      PathCase{Model::plus2a, EntryPath::tapeLoader, TapeMode::pulses}),
    pathCaseName);

// With no blocks the first thing the ROM asks for is still a header, flag 00h and 17 bytes. Such a
// request is logged with block -1 and not loaded, and the machine must report that the tape ran
// out within 100 frames.
TEST(EmptyTape, LeavesTheRomAskingForMoreOnEveryPath) {
  const std::pair<Model, EntryPath> paths[] = {{Model::zx48, EntryPath::typedLoad},
                                               {Model::zx128, EntryPath::tapeLoader},
                                               {Model::plus2, EntryPath::typedLoad},
                                               {Model::plus2a, EntryPath::tapeLoader}};
  for (const auto& [model, path] : paths) {
    SCOPED_TRACE(facts(model).name + " " + entryPathName(path));
    Spectrum spectrum(model);
    startLoading(spectrum, path, {}, TapeMode::trap);
    ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.tapeRanOut(); }, 100));
    // Without this check an empty log would pass, since the loop below would have nothing to look
    // at.
    ASSERT_FALSE(spectrum.tapeLoads().empty());
    for (const TapeLoad& load : spectrum.tapeLoads()) {
      EXPECT_EQ(load.block, -1);
      EXPECT_EQ(load.flagAsked, 0x00);
      EXPECT_EQ(load.lengthAsked, 17);
      EXPECT_FALSE(load.loaded);
    }
  }
}

class SpoiledBlocks : public ::testing::TestWithParam<TapeMode> {};

// Spoils the last header and data pair in one way per case and expects BASIC's own error report,
// with trap and pulses alike. All four blocks must be tried, the fourth must fail, and the marker
// must not appear, since the program never arrives whole.
TEST_P(SpoiledBlocks, ABlockThatWouldNotLoadGivesTheRomsTapeError) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<TapBlock>&);
  };
  // The second pair's data is 6 bytes long. A header that says 5 makes the block longer than
  // asked, and one that says 7 makes it shorter. The data block itself stays untouched in both
  // cases.
  const Case cases[] = {
      {"checksum", [](std::vector<TapBlock>& tape) { tape[3].bytes.back() ^= 1; }},
      {"longer than asked", [](std::vector<TapBlock>& tape) { setBlockLength(tape[2], 5); }},
      {"shorter than asked", [](std::vector<TapBlock>& tape) { setBlockLength(tape[2], 7); }},
      {"flag",
       [](std::vector<TapBlock>& tape) {
         // The flag is part of the checksum, so changing FFh to 7Fh alone would also be a checksum
         // error. XORing the last byte with the same difference, 80h, keeps the sum right and
         // leaves the flag as the one thing wrong.
         tape[3].bytes.front() = 0x7F;
         tape[3].bytes.back() ^= 0x7F ^ 0xFF;
       }},
  };
  // Each case takes a new machine and a fresh copy of the tape, so one case's damage does not
  // carry over to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum spectrum(Model::zx48);
    std::vector<TapBlock> tape = markerTape();
    c.spoil(tape);
    startLoading(spectrum, EntryPath::typedLoad, tape, GetParam());
    // ERR_NR holds one less than the report's number: R is report 27, counting A as 10, so the
    // value to wait for is 26.
    ASSERT_TRUE(spectrum.runUntil(
        [&] { return spectrum.memory()[sysvar::errNr] == reportTapeLoadingError; },
        framesForMarkerByPulses));
    ASSERT_EQ(spectrum.tapeLoads().size(), 4u);
    EXPECT_FALSE(spectrum.tapeLoads()[3].loaded);
    EXPECT_NE(spectrum.memory()[markerAddress], 0x5A);
  }
}

INSTANTIATE_TEST_SUITE_P(Zx48, SpoiledBlocks, ::testing::Values(TapeMode::trap, TapeMode::pulses),
                         [](const ::testing::TestParamInfo<TapeMode>& info) {
                           return info.param == TapeMode::trap ? "Trap" : "Pulses";
                         });

TEST(PulseTapes, ThePulsesAreTheRomsStandardSpeed) {
  // A data block FF 01 FE: 3,223 pilot pulses of 2,168, syncs of 667 and 735, then
  // two pulses per bit, 1,710 for a one and 855 for a zero.
  const PulseTape tape({TapBlock{{0xFF, 0x01, 0xFE}}, TapBlock{{0x00, 0x00}}});
  struct Edge {
    const char* name;
    uint64_t time;
  };
  // The times add up from the pulses: 3,223 × 2,168 = 6,987,464 ends the pilot, and the syncs lead
  // to 6,988,866. FFh is 16 pulses of 1,710, so 01h starts at 7,016,226. It takes 15,390 and FEh
  // 25,650, which ends the block at 7,057,266.
  const Edge edges[] = {
      {"second pilot pulse", 2168},
      {"first sync", 6987464},
      {"second sync", 6988131},
      {"first bit", 6988866},
      {"first bit's second pulse", 6990576},
      {"the 0 bit 7 of 01h", 7016226},
      {"its second pulse", 7017081},
      {"the end of the last pulse", 7057266},
  };
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.name);
    // An edge at time t means that t already has the new level and t - 1 still the old one. The
    // next line looks 100 T-states on, well inside even the shortest pulse of 667, to rule out a
    // stray second edge.
    EXPECT_NE(tape.level(edge.time - 1), tape.level(edge.time));
    EXPECT_EQ(tape.level(edge.time), tape.level(edge.time + 100));
  }
  EXPECT_EQ(tape.blockStart(0), 0u);
  EXPECT_EQ(tape.blockEnd(0), 7057266u);
  EXPECT_EQ(tape.level(7057266), tape.level(7057266 + 3499999)) << "a second of silence";
  EXPECT_EQ(tape.blockStart(1), 7057266u + 3500000);
  // A header's pilot is 8,063 pulses; its two bytes of zeros follow.
  EXPECT_EQ(tape.blockEnd(1), 7057266u + 3500000 + 8063 * 2168 + 667 + 735 + 32 * 855);
  // The pause counts as part of the block before it: block 0 is playing up to the last T-state of
  // silence, and block 1 from its first pilot pulse.
  EXPECT_EQ(tape.blockPlayingAt(0), 0);
  EXPECT_EQ(tape.blockPlayingAt(7057266 + 3499999), 0);
  EXPECT_EQ(tape.blockPlayingAt(7057266 + 3500000), 1);
}

class Models : public ::testing::TestWithParam<Model> {};

std::string modelName(const ::testing::TestParamInfo<Model>& info) {
  return facts(info.param).name;
}

// Runs 50 frames and compares the clock with 50 frame lengths. A run can stop only between
// instructions, so the total may be off by a few T-states, hence the tolerance of 60.
TEST_P(Models, FramesAreInterruptedAtTheModelsRate) {
  const uint64_t frameLength = GetParam() == Model::zx48 ? 69888 : 70908;
  Spectrum spectrum(GetParam());
  spectrum.boot();
  spectrum.runFrames(1);
  const size_t interruptsBefore = spectrum.interrupts().size();
  const uint64_t tstatesBefore = spectrum.cpu().tstates();
  spectrum.runFrames(50);
  EXPECT_NEAR(static_cast<double>(spectrum.cpu().tstates() - tstatesBefore),
              50.0 * frameLength, 60);
  // The ROMs' own code leaves interrupts on nearly all the time, so each frame's
  // interrupt is taken at its very start.
  ASSERT_GE(spectrum.interrupts().size() - interruptsBefore, 49u);
  for (size_t i = interruptsBefore; i < spectrum.interrupts().size(); ++i) {
    const InterruptTaken& taken = spectrum.interrupts()[i];
    // Frame n starts at n × frameLength. The subtraction is unsigned, so an interrupt stamped
    // before its frame would wrap to a huge number and fail as well.
    EXPECT_LT(taken.tstate - taken.frame * frameLength, 32u) << "frame " << taken.frame;
  }
}

// The ROM's counter goes up once per interrupt its own handler serves, so a difference of exactly
// 50 means that none was lost or served twice.
TEST(Spectrum48, TheRomCountsFiftyFramesASecond) {
  Spectrum spectrum(Model::zx48);
  spectrum.boot();
  spectrum.runFrames(1);
  const uint32_t before = spectrum.romFrames();
  spectrum.runFrames(50);
  EXPECT_EQ(spectrum.romFrames() - before, 50u);
}

TEST_P(Models, TheInterruptIsHeldForAFewDozenTstates) {
  // Interrupts are enabled, by hand, before the first NOP that starts at or after
  // `enabledAt` T-states into a frame; the CPU can take the interrupt after that NOP.
  const int lastTaken = GetParam() == Model::zx48 || GetParam() == Model::plus2a ? 24 : 28;
  // A NOP takes 4 T-states. On a 48K, enabling at 24 lets the CPU look at T-state 28, when the
  // interrupt is still held; enabling at 28 lets it look at 32, when it is gone. The models with
  // 28 have both moments 4 later.
  for (int enabledAt : {lastTaken, lastTaken + 4}) {
    SCOPED_TRACE(enabledAt);
    Spectrum spectrum(GetParam());
    spectrum.cpu().setReg(Reg::PC, 0x8000);  // RAM of zeros: NOPs
    spectrum.cpu().setReg(Reg::IM, 1);
    bool enabled = false;
    spectrum.onInstruction = [&](uint16_t) {
      if (spectrum.frame() == 1 && !enabled &&
          spectrum.cpu().tstates() - spectrum.frameStart() >= static_cast<uint64_t>(enabledAt)) {
        spectrum.cpu().setReg(Reg::IFF1, 1);
        spectrum.cpu().setReg(Reg::IFF2, 1);
        enabled = true;
      }
    };
    spectrum.runFrames(2);
    ASSERT_TRUE(enabled);
    // The interrupt has to belong to frame 1, the one in which it was enabled; one from a later
    // frame would not show that the signal was still held.
    const bool taken = !spectrum.interrupts().empty() && spectrum.interrupts().front().frame == 1;
    EXPECT_EQ(taken, enabledAt == lastTaken);
  }
}

// Selects AY register 8 through FFFDh, writes 15 to it through BFFDh and reads it back through
// FFFDh. Only the data write is logged, not the select.
TEST_P(Models, AyWritesAreLoggedWithTheirTime) {
  Spectrum spectrum(GetParam());
  // ld bc,0FFFDh; ld a,8; out (c),a; ld b,0BFh; ld a,15; out (c),a; ld b,0FFh;
  // in a,(c); ld (9000h),a; ret
  spectrum.cpu().load(0x8100, std::vector<uint8_t>{0x01, 0xFD, 0xFF, 0x3E, 0x08, 0xED, 0x79,
                                                   0x06, 0xBF, 0x3E, 0x0F, 0xED, 0x79, 0x06,
                                                   0xFF, 0xED, 0x78, 0x32, 0x00, 0x90, 0xC9});
  spectrum.cpu().setReg(Reg::SP, 0x9800);
  const uint64_t start = spectrum.cpu().tstates();
  spectrum.cpu().call(0x8100, 1000);
  ASSERT_EQ(spectrum.ayWrites().size(), 1u);
  const AyWrite& write = spectrum.ayWrites().front();
  EXPECT_EQ(write.reg, 8);
  EXPECT_EQ(write.value, 15);
  // ld bc 10, ld a 7, out 12, ld b 7, ld a 7, then the write 9 T into out (c),a.
  EXPECT_EQ(write.tstate - start, 52u);
  EXPECT_EQ(spectrum.ayRegisters()[8], 15);
  EXPECT_EQ(spectrum.memory()[0x9000], 15) << "the selected register reads back";
  // The registers at a given time leave out a write stamped with that same time: it counts from
  // the next T-state on.
  EXPECT_EQ(spectrum.ayRegistersAt(write.tstate)[8], 0);
  EXPECT_EQ(spectrum.ayRegistersAt(write.tstate + 1)[8], 15);
}

INSTANTIATE_TEST_SUITE_P(Each, Models, ::testing::ValuesIn(allModels), modelName);

// In the mixer a set bit switches a channel off, tone in bits 0 to 2 and noise in 3 to 5. The two
// conditions are judged apart: 37h opens only channel A's noise while only C has a volume, and
// that still counts as sound. A volume of 10h hands the level to the envelope, so it is not zero
// either.
TEST(Ay, SilenceIsNoVolumeOrNoChannelInTheMixer) {
  struct Case {
    const char* name;
    uint8_t mixer, volumeA, volumeB, volumeC;
    bool silent;
  };
  const Case cases[] = {
      {"as after reset", 0x00, 0, 0, 0, true},
      {"a tone at full volume", 0x3E, 15, 0, 0, false},
      {"noise only, quiet", 0x37, 0, 0, 1, false},
      {"every channel off in the mixer", 0x3F, 15, 15, 15, true},
      {"the mixer's I/O bits do not count", 0xFF, 15, 15, 15, true},
      {"the envelope", 0x3E, 0x10, 0, 0, false},
  };
  for (const Case& c : cases) {
    AyRegisters registers{};
    registers[7] = c.mixer;
    registers[8] = c.volumeA;
    registers[9] = c.volumeB;
    registers[10] = c.volumeC;
    EXPECT_EQ(aySilent(registers), c.silent) << c.name;
  }
}

// The marker byte 0xB0 + n at 2000h in every RAM bank n; which one a slot shows.
int bankInSlot(Spectrum& spectrum, int slot) {
  // Looks at offset 2000h of the 16K slot: slot 3 is read at E000h.
  const uint8_t marker = spectrum.memory()[static_cast<uint16_t>(slot * 0x4000 + 0x2000)];
  for (int bank = 0; bank < 8; ++bank)
    if (spectrum.bank(bank)[0x2000] == marker && marker == 0xB0 + bank) return bank;
  // No bank's marker is there, which is the answer to expect when a ROM fills the slot.
  return -1;
}

// Names the model's ROM whose 16K all match what the CPU sees from address 0, or gives an empty
// string when none does, as when RAM is paged there.
std::string romInSlot0(Spectrum& spectrum) {
  for (const std::string& name : spectrum.modelFacts().roms) {
    const std::vector<uint8_t>& rom = romImage(name);
    bool same = true;
    for (uint16_t address = 0; address < 0x4000 && same; ++address)
      same = spectrum.memory()[address] == rom[address];
    if (same) return name;
  }
  return "";
}

TEST(Paging, ThePortsPageRomsAndBanksAsOnEachModel) {
  struct Write {
    uint16_t port;
    uint8_t value;
  };
  struct Case {
    const char* name;
    Model model;
    std::vector<Write> writes;
    std::string rom;  // in slot 0, empty for RAM
    std::array<int, 4> banks;  // -1 for the ROM
  };
  // In 7FFDh bits 0 to 2 pick the bank for slot 3, bit 4 the ROM, and bit 5 locks paging: 24h
  // shows bank 4 and the 13h after it is ignored. On the +2A bit 2 of 1FFDh is the ROM number's
  // high bit, unless bit 0 is set: then bits 1 and 2 choose one of four all-RAM layouts.
  const Case cases[] = {
      {"a 48K has no paging", Model::zx48, {{0x7FFD, 0x13}}, "48", {-1, 5, 2, 0}},
      {"at power-on", Model::zx128, {}, "128-0", {-1, 5, 2, 0}},
      {"bank 3 and 48 BASIC", Model::zx128, {{0x7FFD, 0x13}}, "128-1", {-1, 5, 2, 3}},
      {"bank 5 twice", Model::zx128, {{0x7FFD, 0x05}}, "128-0", {-1, 5, 2, 5}},
      {"the AY's select port", Model::zx128, {{0xFFFD, 0x07}}, "128-0", {-1, 5, 2, 0}},
      {"locked", Model::zx128, {{0x7FFD, 0x24}, {0x7FFD, 0x13}}, "128-0", {-1, 5, 2, 4}},
      {"the +2's 48 BASIC", Model::plus2, {{0x7FFD, 0x16}}, "plus2-1", {-1, 5, 2, 6}},
      {"ROM 1", Model::plus2a, {{0x7FFD, 0x10}}, "plus3-1", {-1, 5, 2, 0}},
      {"ROM 2", Model::plus2a, {{0x1FFD, 0x04}}, "plus3-2", {-1, 5, 2, 0}},
      {"ROM 3", Model::plus2a, {{0x1FFD, 0x04}, {0x7FFD, 0x17}}, "plus3-3", {-1, 5, 2, 7}},
      {"all RAM 0", Model::plus2a, {{0x1FFD, 0x01}}, "", {0, 1, 2, 3}},
      {"all RAM 1", Model::plus2a, {{0x1FFD, 0x03}}, "", {4, 5, 6, 7}},
      {"all RAM 2", Model::plus2a, {{0x1FFD, 0x05}}, "", {4, 5, 6, 3}},
      {"all RAM 3", Model::plus2a, {{0x1FFD, 0x07}}, "", {4, 7, 6, 3}},
      {"locked too", Model::plus2a, {{0x7FFD, 0x21}, {0x1FFD, 0x04}}, "plus3-0", {-1, 5, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum spectrum(c.model);
    // Every bank gets its marker and the OUT before anything is paged, so both are in place
    // whichever banks the writes bring in.
    for (int bank = 0; bank < 8; ++bank) {
      spectrum.bank(bank)[0x2000] = static_cast<uint8_t>(0xB0 + bank);
      // out (c),a at 0100h in the banks slot 2 may show
      spectrum.bank(bank)[0x100] = 0xED;
      spectrum.bank(bank)[0x101] = 0x79;
    }
    for (const Write& write : c.writes) {
      spectrum.cpu().setReg(Reg::PC, 0x8100);
      // OUT (C),A puts all of BC on the address bus, so the whole 16-bit port is decoded. The
      // value goes in the upper half of AF, which is A.
      spectrum.cpu().setReg(Reg::BC, write.port);
      spectrum.cpu().setReg(Reg::AF, static_cast<uint16_t>(write.value << 8));
      spectrum.cpu().step();
    }
    EXPECT_EQ(romInSlot0(spectrum), c.rom);
    // With a ROM in slot 0 the check starts at slot 1, as romInSlot0() has already settled slot 0.
    for (int slot = c.rom.empty() ? 0 : 1; slot < 4; ++slot)
      EXPECT_EQ(bankInSlot(spectrum, slot), c.banks[slot]) << "slot " << slot;
    if (!c.rom.empty()) {
      const uint8_t before = spectrum.memory()[0x1000];
      spectrum.cpu().load(0x8100, std::vector<uint8_t>{0x32, 0x00, 0x10});  // ld (1000h),a
      spectrum.cpu().setReg(Reg::PC, 0x8100);
      // A holds the complement of the ROM's byte, so a write that got through would be sure to
      // change it.
      spectrum.cpu().setReg(Reg::AF, static_cast<uint16_t>((before ^ 0xFF) << 8));
      spectrum.cpu().step();
      EXPECT_EQ(spectrum.memory()[0x1000], before) << "the ROM keeps its bytes";
    }
  }
}

}  // namespace
}  // namespace spectrum
