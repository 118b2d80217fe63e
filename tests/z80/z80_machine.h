#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace z80test {

enum class Reg { PC, SP, AF, BC, DE, HL, IX, IY, AF2, BC2, DE2, HL2, I, R, IM, IFF1, IFF2 };

// A bare Z80 with 64 KiB of flat RAM, for running code under test.
//
// - memory(): the whole address space, readable and writable from the test at any time.
// - load(address, bytes): copies bytes to memory from address up, wrapping at 0xFFFF;
//   ignores ROM protection and read-only slots (it is the test writing, not the CPU).
// - setRomProtected(true): CPU writes below 0x4000 are dropped, as on a Spectrum.
//   Off by default.
// - onOut(port, value): called for every OUT; unset means the value is dropped.
// - onIn(port): called for every IN; unset means the bus reads 0xFF.
// - beforeInstruction(pc): called before each instruction (not before each prefix byte)
//   with the PC it is about to run. It may change memory and registers, PC included;
//   the instruction executed is then the one at the new PC. Used for traps.
// - reg / setReg: the register file. 8-bit registers (I, R, IM, IFF1, IFF2) use the
//   low byte; R reads back all 8 bits.
// - step(): runs one whole instruction (prefixes included) and returns its T-states.
//   While the CPU is halted it runs the HALT, 4 T-states each.
// - interrupt(): raises a maskable interrupt with 0xFF on the data bus (IM 0 and IM 1
//   run RST 38h, IM 2 reads the vector at I*256+255). It is lost if the CPU cannot take
//   it (interrupts disabled, or just after EI); acceptInterrupt() says which happened.
// - tstates(): T-states run since construction, interrupts included. now() also counts
//   the T-states of the running instruction so far: in a port hook it is the time of the
//   access (the whole instruction's length is added once it ends).
// - mapSlot(slot, bytes, writable): the address space is four 16 KiB slots, by default
//   the four quarters of memory(). A slot may be pointed at 16,384 bytes the caller owns
//   instead (paged memory); the CPU's writes to a slot mapped read-only are dropped, and
//   memory() no longer shows what the CPU sees there. at(address) always does.
// - call(address, maxTstates): pushes callSentinel() as a return address, jumps to
//   address, and runs until the routine returns there with the stack back where it was.
//   Returns the T-states the routine took. Throws std::runtime_error if it runs longer
//   than maxTstates. The caller sets SP to RAM the routine may use first.
class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  std::array<uint8_t, 65536>& memory() { return memory_; }
  void mapSlot(int slot, uint8_t* bytes, bool writable);
  uint8_t& at(uint16_t address) { return slots_[address >> 14].bytes[address & 0x3FFF]; }
  void load(uint16_t address, std::span<const uint8_t> bytes);
  void setRomProtected(bool isProtected) { romProtected_ = isProtected; }
  bool romProtected() const { return romProtected_; }

  std::function<void(uint16_t port, uint8_t value)> onOut;
  std::function<uint8_t(uint16_t port)> onIn;
  std::function<void(uint16_t pc)> beforeInstruction;

  uint16_t reg(Reg r) const;
  void setReg(Reg r, uint16_t value);
  bool halted() const;

  int step();
  void interrupt() { acceptInterrupt(); }
  // Returns the T-states the interrupt response took, 0 when it was not accepted.
  int acceptInterrupt();
  uint64_t tstates() const { return tstates_; }
  uint64_t now() const;

  uint64_t call(uint16_t address, uint64_t maxTstates);
  uint16_t callSentinel() const { return callSentinel_; }
  // An address the routine under test never executes; 0xFFFF by default.
  void setCallSentinel(uint16_t address) { callSentinel_ = address; }

 private:
  struct Cpu;
  struct Slot {
    uint8_t* bytes;
    bool writable;
  };
  std::array<uint8_t, 65536> memory_{};
  std::array<Slot, 4> slots_;
  bool romProtected_ = false;
  uint64_t tstates_ = 0;
  uint64_t stepSoFar_ = 0;  // T-states of the running instruction's finished prefixes
  uint16_t callSentinel_ = 0xFFFF;
  std::unique_ptr<Cpu> cpu_;

  friend struct Callbacks;
};

}  // namespace z80test
