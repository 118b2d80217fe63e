/*
 * Runs short hand-assembled Z80 programs on zx::Machine and checks registers, memory banks and the
 * machine's own records afterwards. testRom supplies a ROM that leads straight to 8000h, load
 * pokes a program there, and runTo, runUntil or runFrames drives it until the state can be read.
 * The tape tests share loadCall, which calls LD-BYTES with a chosen length and flag, and
 * dataBlock, which builds the blocks. Programs, tape, traps and recording are set up before the
 * run they affect.
 */
#include "spectrum/machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using zx::Machine;
using zx::Model;

constexpr std::uint16_t programStart = 0x8000;  // bank 2 on every model

// A ROM of our own: RST 0 jumps to the program, the IM 1 routine returns at once, and
// whatever stands at LD-BYTES never runs, as the trap answers there.
std::vector<std::uint8_t> testRom() {
  std::vector<std::uint8_t> rom(0x4000, 0);
  const std::uint8_t start[] = {0xC3, programStart & 0xFF, programStart >> 8};
  std::copy(std::begin(start), std::end(start), rom.begin());
  const std::uint8_t im1[] = {0xFB, 0xED, 0x4D};  // ei; reti
  std::copy(std::begin(im1), std::end(im1), rom.begin() + 0x38);
  rom[zx::romLdBytes] = 0xC9;
  return rom;
}

std::vector<std::vector<std::uint8_t>> testRoms(Model model) {
  return std::vector<std::vector<std::uint8_t>>(zx::facts(model).roms.size(), testRom());
}

void load(Machine& machine, std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) machine.poke(address++, byte);
}

// The block is laid out as on tape: flag, payload, then the XOR of both. For flag FFh and payload
// 1 to 5 the payload folds to 1, so the sum is FEh and the whole block folds to 0. With goodSum
// false the last bit is flipped and the fold gives 1.
zx::TapeBlock dataBlock(std::uint8_t flag, std::vector<std::uint8_t> payload, bool goodSum = true) {
  zx::TapeBlock block;
  block.bytes.push_back(flag);
  std::uint8_t sum = flag;
  for (std::uint8_t byte : payload) {
    block.bytes.push_back(byte);
    sum ^= byte;
  }
  block.bytes.push_back(goodSum ? sum : static_cast<std::uint8_t>(sum ^ 1));
  return block;
}

// The condition compares pc exactly, so the address has to be the start of an instruction that the
// program reaches.
bool runTo(Machine& machine, std::uint16_t pc) {
  return machine.runUntil([&] { return machine.registers().pc == pc; }, 10);
}

// ld sp,9000h; ld ix,C000h; ld de,LENGTH; ld a,FLAG; scf; call 0556h
void loadCall(Machine& machine, std::uint16_t length, std::uint8_t flag) {
  // The carry set by scf asks LD-BYTES to load rather than verify; A holds the wanted flag, DE the
  // length and IX the target. The bytes before the halt number 3+4+3+2+1+3 = 16, so afterLoadCall,
  // 8010h, is both the return address and the halt.
  load(machine, programStart,
       {0x31, 0x00, 0x90, 0xDD, 0x21, 0x00, 0xC0, 0x11, static_cast<std::uint8_t>(length & 0xFF),
        static_cast<std::uint8_t>(length >> 8), 0x3E, flag, 0x37, 0xCD, 0x56, 0x05, 0x76});
}
constexpr std::uint16_t afterLoadCall = programStart + 16;

TEST(TapeTrap, AGoodBlockLoadsAndLeavesWhatTheRomLeaves) {
  Machine machine(Model::zx48, testRoms(Model::zx48));
  loadCall(machine, 5, 0xFF);
  machine.poke(23624, 0x28);  // BORDCR: border 5
  machine.insertTape({dataBlock(0xFF, {1, 2, 3, 4, 5})});
  ASSERT_TRUE(runTo(machine, afterLoadCall));
  const zx::Registers r = machine.registers();
  // LD-BYTES ends with the folded checksum in A and a compare with 1. A good block folds to 0, and
  // 0 minus 1 sets sign, half carry, subtract and carry: 80h + 10h + 02h + 01h = 93h.
  EXPECT_EQ(r.af, 0x0093);
  EXPECT_EQ(r.ix, 0xC005);
  EXPECT_EQ(r.de, 0);
  EXPECT_EQ(r.sp, 0x9000);
  EXPECT_TRUE(r.iff1);
  EXPECT_EQ(machine.border(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(machine.peek(0xC000 + i), i + 1);
  ASSERT_EQ(machine.tapeLoads().size(), 1u);
  const zx::TapeLoad& done = machine.tapeLoads()[0];
  EXPECT_EQ(done.block, 0);
  EXPECT_EQ(done.address, 0xC000);
  EXPECT_EQ(done.lengthAsked, 5);
  EXPECT_EQ(done.caller, afterLoadCall);
  EXPECT_TRUE(done.loaded);
  EXPECT_EQ(machine.blocksServed(), 1u);
}

// A program's own tape loader at 9100h, answered as LD-BYTES with the block as `read` makes
// it, while blocks are left; after that the code there runs (ld a,42h; ret).
TEST(TapeTrap, AnOwnLoaderIsAnsweredWhileBlocksAreLeft) {
  Machine machine(Model::zx48, testRoms(Model::zx48));
  loadCall(machine, 5, 0xFF);
  // ld ix,C100h; ld de,3; ld a,FFh; scf; call 9100h; nop; call 9100h; nop; halt
  load(machine, afterLoadCall,
       {0xDD, 0x21, 0x00, 0xC1, 0x11, 0x03, 0x00, 0x3E, 0xFF, 0x37, 0xCD, 0x00, 0x91, 0x00, 0xCD,
        0x00, 0x91, 0x00, 0x76});
  load(machine, 0x9100, {0x3E, 0x42, 0xC9});
  std::vector<std::uint16_t> lengths;
  zx::OwnTapeLoader own;
  own.address = 0x9100;
  // Of {7, 0, 8, 0, 9} the bytes at 0, 2 and 4 are kept, giving 7, 8, 9, just the 3 bytes DE asks
  // for. lengths shows that the callback ran once, for the second block alone.
  own.read = [&](const zx::TapeBlock& block, std::uint16_t length) {
    lengths.push_back(length);
    std::vector<std::uint8_t> every2nd;
    for (std::size_t i = 0; i < block.payloadSize(); i += 2) every2nd.push_back(block.payload()[i]);
    return dataBlock(block.flag(), every2nd);
  };
  machine.trapOwnTapeLoader(own);
  machine.insertTape({dataBlock(0xFF, {1, 2, 3, 4, 5}), dataBlock(0xFF, {7, 0, 8, 0, 9})});
  // The set-up before the first call to 9100h takes 4+3+2+1 bytes and the call 3, so its return
  // address is 13 past afterLoadCall. From there +1 is the second call, and +5 is the halt behind
  // the second nop.
  constexpr std::uint16_t afterOwnLoad = afterLoadCall + 13;
  ASSERT_TRUE(runTo(machine, afterOwnLoad + 1));
  EXPECT_EQ(machine.registers().af, 0x0093);
  EXPECT_EQ(machine.registers().ix, 0xC103);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(machine.peek(0xC100 + i), 7 + i);
  EXPECT_EQ(machine.peek(0xC000), 1) << "the first block through LD-BYTES as it stands";
  EXPECT_EQ(lengths, std::vector<std::uint16_t>{3});
  ASSERT_EQ(machine.tapeLoads().size(), 2u);
  EXPECT_EQ(machine.tapeLoads()[1].caller, afterOwnLoad);
  EXPECT_TRUE(machine.tapeLoads()[1].loaded);
  ASSERT_TRUE(runTo(machine, afterOwnLoad + 5));
  EXPECT_EQ(machine.registers().af >> 8, 0x42) << "the loader's own code, the tape used up";
  EXPECT_EQ(machine.tapeLoads().size(), 2u);
  // An empty tape at the own loader hands over to the code at 9100h and does not count as running
  // out, unlike an empty tape at LD-BYTES.
  EXPECT_FALSE(machine.tapeRanOut());
}

struct FailedLoad {
  const char* name;
  std::uint16_t lengthAsked;
  std::uint8_t flagAsked;
  std::vector<zx::TapeBlock> tape;
  std::uint8_t firstByteAfter;  // at C000h
};

class FailedLoads : public testing::TestWithParam<FailedLoad> {};

TEST_P(FailedLoads, HandBackCarryClear) {
  const FailedLoad& c = GetParam();
  Machine machine(Model::zx48, testRoms(Model::zx48));
  loadCall(machine, c.lengthAsked, c.flagAsked);
  machine.insertTape(c.tape);
  ASSERT_TRUE(runTo(machine, afterLoadCall));
  EXPECT_EQ(machine.registers().af & 1, 0);
  EXPECT_FALSE(machine.tapeLoads().back().loaded);
  EXPECT_EQ(machine.peek(0xC000), c.firstByteAfter);
  EXPECT_EQ(machine.tapeRanOut(), c.tape.empty());
}

// WrongFlag stores nothing, so C000h keeps 0. ShorterAsked stores the 9 and then takes the 8 as
// the checksum: FFh ^ 9 ^ 8 = FEh, not 0. BadChecksum fails on a fold of 1 after its bytes are
// stored, so a failed load may still have changed memory.
INSTANTIATE_TEST_SUITE_P(
    TapeTrap, FailedLoads,
    testing::Values(FailedLoad{"WrongFlag", 2, 0xFF, {dataBlock(0x00, {9, 9})}, 0},
                    FailedLoad{"ShorterAsked", 1, 0xFF, {dataBlock(0xFF, {9, 8})}, 9},
                    FailedLoad{"BadChecksum", 2, 0xFF, {dataBlock(0xFF, {9, 8}, false)}, 9},
                    FailedLoad{"TapeRanOut", 2, 0xFF, {}, 0}),
    [](const testing::TestParamInfo<FailedLoad>& info) { return info.param.name; });

TEST(Paging, The128KPagesC000UntilLockedAndTheActivityShowsIt) {
  Machine machine(Model::zx128, testRoms(Model::zx128));
  machine.startRecording();
  // ld bc,7FFDh; ld a,13h; out (c),a; ld hl,C000h; ld (hl),55h; ld a,34h; out (c),a;
  // ld (hl),66h; ld a,10h; out (c),a; inc hl; ld (hl),77h; halt
  load(machine, programStart,
       {0x01, 0xFD, 0x7F, 0x3E, 0x13, 0xED, 0x79, 0x21, 0x00, 0xC0, 0x36, 0x55, 0x3E, 0x34,
        0xED, 0x79, 0x36, 0x66, 0x3E, 0x10, 0xED, 0x79, 0x23, 0x36, 0x77, 0x76});
  // 13h pages bank 3 in, so 55h lands there. 34h pages bank 4 and its bit 5 locks the port, so the
  // later 10h, asking for bank 0, is ignored and 77h still goes to bank 4, at offset 1.
  machine.runFrames(1);
  EXPECT_EQ(machine.bank(3)[0], 0x55);
  EXPECT_EQ(machine.bank(4)[0], 0x66);
  EXPECT_EQ(machine.bank(4)[1], 0x77);
  EXPECT_EQ(machine.port7ffd(), 0x34);
  EXPECT_TRUE(machine.pagingLocked());
  const zx::Activity& activity = machine.activity();
  // Bits 0, 3 and 4 are set: bank 0 counts because it was at C000h when recording began.
  EXPECT_EQ(activity.banksPaged.to_ulong(), 0b11001u);
  EXPECT_TRUE(activity.written[3][0]);
  EXPECT_TRUE(activity.written[4][0]);
  EXPECT_TRUE(activity.written[4][1]);
  EXPECT_EQ(activity.written[3].count() + activity.written[4].count(), 3u);
  EXPECT_EQ(activity.port7ffdWrites, (std::vector<std::uint8_t>{0x13, 0x34}));
}

TEST(Paging, ThePlus2AHasAllRamModes) {
  Machine machine(Model::plus2a, testRoms(Model::plus2a));
  // ld bc,1FFDh; ld a,1; out (c),a; ld a,42h; ld (0),a; halt
  load(machine, programStart,
       {0x01, 0xFD, 0x1F, 0x3E, 0x01, 0xED, 0x79, 0x3E, 0x42, 0x32, 0x00, 0x00, 0x76});
  // Bit 0 of port 1FFDh selects all-RAM paging, and with the other mode bits 0 the banks 0 to 3
  // fill the address space. Bank 2 stays at 8000h, so the program goes on running across the
  // switch.
  machine.runFrames(1);
  EXPECT_EQ(machine.romPaged(), -1);
  EXPECT_EQ(machine.bank(0)[0], 0x42);
}

TEST(Paging, A48KIgnores7ffd) {
  Machine machine(Model::zx48, testRoms(Model::zx48));
  machine.out(0x7FFD, 0x13);
  EXPECT_EQ(machine.bankAtC000(), 0);
  EXPECT_EQ(machine.romPaged(), 0);
}

struct ModeCase {
  const char* name;
  std::uint8_t mode;
  std::uint16_t handler;
};

class Interrupts : public testing::TestWithParam<ModeCase> {};

TEST_P(Interrupts, OneAFrameRecordedWithItsHandler) {
  const ModeCase& c = GetParam();
  Machine machine(Model::zx48, testRoms(Model::zx48));
  const std::uint8_t imOpcode = c.mode == 2 ? 0x5E : 0x56;
  // ld sp,8800h; ld a,90h; ld i,a; im N; ei; jr $
  load(machine, programStart,
       {0x31, 0x00, 0x88, 0x3E, 0x90, 0xED, 0x47, 0xED, imOpcode, 0xFB, 0x18, 0xFE});
  load(machine, 0x90FF, {0x00, 0x92});
  load(machine, 0x9200, {0xFB, 0xED, 0x4D});
  machine.startRecording();
  machine.runFrames(3);
  const zx::Activity& activity = machine.activity();
  ASSERT_EQ(activity.interrupts.size(), 3u);
  for (const zx::InterruptTaken& taken : activity.interrupts) {
    EXPECT_EQ(taken.mode, c.mode);
    EXPECT_EQ(taken.i, 0x90);
    EXPECT_EQ(taken.handler, c.handler);
  }
  EXPECT_EQ(activity.frames, 3u);
  EXPECT_EQ(activity.framesInterruptsOff, 0u);
}

INSTANTIATE_TEST_SUITE_P(Machine, Interrupts,
                         testing::Values(ModeCase{"Im1", 1, 0x0038}, ModeCase{"Im2", 2, 0x9200}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST(Keyboard, APressedKeyReadsLowOnItsHalfRow) {
  Machine machine(Model::zx48, testRoms(Model::zx48));
  std::vector<std::uint16_t> readAt;
  machine.onUlaRead = [&](std::uint16_t, std::uint16_t pc) { readAt.push_back(pc); };
  // ld a,BFh; in a,(FEh); halt
  load(machine, programStart, {0x3E, 0xBF, 0xDB, 0xFE, 0x76});
  machine.keyboard().press(zx::keys::enter);
  ASSERT_TRUE(runTo(machine, programStart + 4));
  // The in puts A on the upper address lines, and BFh selects the half-row whose bit 0 is Enter,
  // so only that bit is low. The callback gets the address of the in itself, not of the
  // instruction after it.
  EXPECT_EQ(machine.registers().af >> 8, 0xFE);
  EXPECT_EQ(readAt, (std::vector<std::uint16_t>{programStart + 2}));
}

// A counter that the program and its interrupts both move, so that any state left out of
// the copy shows after a few frames.
TEST(MachineState, ARestoredMachineGoesOnAsTheOriginalDid) {
  // With halt in the loop the state is saved while the processor waits for an interrupt; with a
  // nop in its place it is saved while the loop is running.
  for (bool halted : {false, true}) {
    Machine machine(Model::zx128, testRoms(Model::zx128));
    // ld sp,8800h; ei; loop: inc hl; ld (A000h),hl; exx; inc de; exx; [halt]; jr loop
    load(machine, programStart,
         {0x31, 0x00, 0x88, 0xFB, 0x23, 0x22, 0x00, 0xA0, 0xD9, 0x13, 0xD9,
          static_cast<std::uint8_t>(halted ? 0x76 : 0x00), 0x18, 0xF6});
    machine.out(0x7FFD, 0x06);
    machine.runUntil([&] { return machine.frame() >= 1 && machine.registers().halted == halted; }, 5);
    const zx::MachineState saved = machine.state();
    machine.runFrames(5);
    const zx::Registers after = machine.registers();
    const zx::RamBank bank2 = machine.bank(2);
    machine.restore(saved);
    EXPECT_EQ(machine.bankAtC000(), 6);
    machine.runFrames(5);
    const zx::Registers again = machine.registers();
    EXPECT_EQ(again.hl, after.hl) << "halted " << halted;
    EXPECT_EQ(again.de2, after.de2);
    EXPECT_EQ(again.pc, after.pc);
    EXPECT_EQ(machine.bank(2), bank2);
  }
}

}  // namespace
