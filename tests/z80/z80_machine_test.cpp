#include "z80_machine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using z80test::Machine;
using z80test::Reg;

constexpr uint16_t kCode = 0x8000;
constexpr uint16_t kStack = 0xF000;

void prepare(Machine& machine, std::vector<uint8_t> code) {
  machine.load(kCode, code);
  machine.setReg(Reg::SP, kStack);
  machine.setReg(Reg::PC, kCode);
}

struct TimingCase {
  const char* name;
  std::vector<uint8_t> code;  // ends with RET
  uint64_t tstates;           // RET included
};

TEST(Machine, CallReturnsTheTstatesOfTheRoutine) {
  const TimingCase cases[] = {
      {"ret only", {0xC9}, 10},
      {"ld a,n; ret", {0x3E, 0x05, 0xC9}, 17},
      {"ld ix,nn (prefixed); ret", {0xDD, 0x21, 0x34, 0x12, 0xC9}, 24},
      {"ld b,3; djnz $; ret", {0x06, 0x03, 0x10, 0xFE, 0xC9}, 7 + 13 + 13 + 8 + 10},
      {"out (n),a; ret", {0xD3, 0xFE, 0xC9}, 21},
  };
  for (const auto& c : cases) {
    Machine machine;
    prepare(machine, c.code);
    EXPECT_EQ(machine.call(kCode, 1000), c.tstates) << c.name;
    EXPECT_EQ(machine.reg(Reg::SP), kStack) << c.name;
    EXPECT_EQ(machine.tstates(), c.tstates) << c.name;
  }
}

TEST(Machine, StepRunsAWholePrefixedInstruction) {
  Machine machine;
  prepare(machine, {0xFD, 0x21, 0x78, 0x56, 0xED, 0xB0});  // ld iy,5678h; ldir
  EXPECT_EQ(machine.step(), 14);
  EXPECT_EQ(machine.reg(Reg::IY), 0x5678);
  EXPECT_EQ(machine.reg(Reg::PC), kCode + 4);
}

TEST(Machine, PortsGoThroughTheHooks) {
  Machine machine;
  // ld a,7; ld bc,0FFFDh; out (c),a; in a,(0FEh); ld (9000h),a; ret
  prepare(machine, {0x3E, 0x07, 0x01, 0xFD, 0xFF, 0xED, 0x79, 0xDB, 0xFE, 0x32, 0x00, 0x90, 0xC9});
  std::vector<std::pair<uint16_t, uint8_t>> outs;
  machine.onOut = [&](uint16_t port, uint8_t value) { outs.emplace_back(port, value); };
  machine.call(kCode, 1000);
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0], std::make_pair(uint16_t{0xFFFD}, uint8_t{7}));
  EXPECT_EQ(machine.memory()[0x9000], 0xFF);  // unset onIn reads an idle bus

  uint16_t portRead = 0;
  machine.onIn = [&](uint16_t port) {
    portRead = port;
    return uint8_t{0x42};
  };
  machine.call(kCode, 1000);
  EXPECT_EQ(portRead, 0x07FE);  // IN A,(n) puts A on the high address lines
  EXPECT_EQ(machine.memory()[0x9000], 0x42);
}

TEST(Machine, NowInAPortHookCountsThePartOfTheInstructionRun) {
  Machine machine;
  // ld a,1; out (0FEh),a; ld bc,0FFFDh; out (c),a; ret
  prepare(machine, {0x3E, 0x01, 0xD3, 0xFE, 0x01, 0xFD, 0xFF, 0xED, 0x79, 0xC9});
  std::vector<uint64_t> times;
  machine.onOut = [&](uint16_t, uint8_t) { times.push_back(machine.now()); };
  machine.call(kCode, 1000);
  // OUT (n),A writes in its third machine cycle, after 4 + 3 T-states and one of the
  // I/O cycle's own; OUT (C),A (after the ED prefix's 4) likewise.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0], 7u + 8);
  EXPECT_EQ(times[1], 7u + 11 + 10 + 9);
}

TEST(Machine, APagedSlotIsWhatTheCpuSees) {
  Machine machine;
  std::vector<uint8_t> bank(0x4000, 0x11);
  std::vector<uint8_t> rom(0x4000, 0x22);
  bank[0] = 0x33;
  machine.mapSlot(3, bank.data(), true);
  machine.mapSlot(2, rom.data(), false);
  // ld a,(0C000h); ld (0C001h),a; ld a,0AAh; ld (8000h),a; ld (4000h),a; ret
  machine.load(0x4100, std::vector<uint8_t>{0x3A, 0x00, 0xC0, 0x32, 0x01, 0xC0, 0x3E, 0xAA,
                                            0x32, 0x00, 0x80, 0x32, 0x00, 0x40, 0xC9});
  machine.setReg(Reg::SP, 0x7F00);
  machine.call(0x4100, 1000);
  EXPECT_EQ(bank[1], 0x33) << "read from the paged bank, written back to it";
  EXPECT_EQ(rom[0], 0x22) << "a read-only slot keeps its bytes";
  EXPECT_EQ(machine.at(0x8000), 0x22);
  EXPECT_EQ(machine.at(0x4000), 0xAA);
  EXPECT_EQ(machine.memory()[0x4000], 0xAA) << "an unmapped slot is still memory()";
  EXPECT_EQ(machine.memory()[0xC001], 0x00) << "memory() does not show a paged slot";
  bank[5] = 0x77;
  EXPECT_EQ(machine.at(0xC005), 0x77);
}

TEST(Machine, RomProtectionDropsCpuWritesBelow4000h) {
  // ld a,99h; ld (3FFFh),a; ld (4000h),a; ret
  const std::vector<uint8_t> code = {0x3E, 0x99, 0x32, 0xFF, 0x3F, 0x32, 0x00, 0x40, 0xC9};
  for (bool isProtected : {false, true}) {
    Machine machine;
    prepare(machine, code);
    machine.setRomProtected(isProtected);
    machine.call(kCode, 1000);
    EXPECT_EQ(machine.memory()[0x3FFF], isProtected ? 0x00 : 0x99);
    EXPECT_EQ(machine.memory()[0x4000], 0x99);
  }
}

TEST(Machine, InterruptsFollowTheInterruptMode) {
  struct Case {
    uint8_t modeOpcode;  // second byte of ED 46 / ED 56 / ED 5E
    uint16_t expectedPc;
  };
  for (Case c : {Case{0x56, 0x0038}, Case{0x5E, 0x1234}}) {
    Machine machine;
    // im n; ei; halt
    prepare(machine, {0xED, c.modeOpcode, 0xFB, 0x76});
    machine.memory()[0x80FF] = 0x34;  // IM 2 vector at I*256+FFh
    machine.memory()[0x8100] = 0x12;
    machine.setReg(Reg::I, 0x80);
    machine.setReg(Reg::PC, kCode);
    for (int i = 0; i < 5; ++i) machine.step();
    EXPECT_TRUE(machine.halted());
    EXPECT_GT(machine.acceptInterrupt(), 0);
    EXPECT_EQ(machine.reg(Reg::PC), c.expectedPc);
    EXPECT_EQ(machine.reg(Reg::IFF1), 0);
    // The return address is the instruction after HALT.
    EXPECT_EQ(machine.memory()[kStack - 2], 0x04);
    EXPECT_EQ(machine.memory()[kStack - 1], 0x80);
  }
}

TEST(Machine, InterruptIsLostWhileDisabled) {
  Machine machine;
  prepare(machine, {0xF3, 0x00});  // di; nop
  machine.setReg(Reg::PC, kCode);
  machine.step();
  EXPECT_EQ(machine.acceptInterrupt(), 0);
  EXPECT_EQ(machine.reg(Reg::PC), kCode + 1);
}

TEST(Machine, BeforeInstructionCanRedirect) {
  Machine machine;
  // 8000h: call 8010h; ret      8010h: ld a,1; ret     8020h: ld a,2; ret
  prepare(machine, {0xCD, 0x10, 0x80, 0xC9});
  machine.load(0x8010, std::vector<uint8_t>{0x3E, 0x01, 0xC9});
  machine.load(0x8020, std::vector<uint8_t>{0x3E, 0x02, 0xC9});
  std::vector<uint16_t> seen;
  machine.beforeInstruction = [&](uint16_t pc) {
    seen.push_back(pc);
    if (pc == 0x8010) machine.setReg(Reg::PC, 0x8020);
  };
  machine.call(kCode, 1000);
  EXPECT_EQ(machine.reg(Reg::AF) >> 8, 2);
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x8000, 0x8010, 0x8022, 0x8003}));
}

TEST(Machine, CallThrowsWhenTheRoutineRunsTooLong) {
  Machine machine;
  prepare(machine, {0x18, 0xFE});  // jr $
  EXPECT_THROW(machine.call(kCode, 10000), std::runtime_error);
}

TEST(Machine, RegistersRoundTrip) {
  Machine machine;
  const Reg all[] = {Reg::PC, Reg::SP, Reg::AF,  Reg::BC,  Reg::DE,  Reg::HL,
                     Reg::IX, Reg::IY, Reg::AF2, Reg::BC2, Reg::DE2, Reg::HL2};
  uint16_t value = 0x1111;
  for (Reg r : all) {
    machine.setReg(r, value);
    EXPECT_EQ(machine.reg(r), value);
    value += 0x1111;
  }
  machine.setReg(Reg::R, 0xA5);
  EXPECT_EQ(machine.reg(Reg::R), 0xA5);
  machine.setReg(Reg::IM, 2);
  EXPECT_EQ(machine.reg(Reg::IM), 2);
}

}  // namespace
