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
