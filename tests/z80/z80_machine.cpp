/*
 * Wraps the z80ex core as a machine that tests can load, step and call into. The core comes back
 * through Callbacks for memory and ports, with the Machine as the user pointer, and these lead to
 * the slots and the port hooks. step runs one whole instruction and adds its time to the clock;
 * call repeats step until the routine has returned.
 */
#include "z80_machine.h"

#include <z80ex/z80ex.h>

#include <stdexcept>
#include <string>

namespace z80test {

struct Machine::Cpu {
  Z80EX_CONTEXT* context = nullptr;
};

// This stays outside the unnamed namespace because the header names it as a friend of Machine,
// which gives it access to the private slots.
struct Callbacks {
  static Z80EX_BYTE readMemory(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user) {
    return static_cast<Machine*>(user)->at(address);
  }
  static void writeMemory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    auto* machine = static_cast<Machine*>(user);
    if (machine->romProtected_ && address < 0x4000) return;
    // The top two address bits choose the slot: 0x8000 >> 14 is 2. The ROM check above goes by
    // address alone, so it also covers memory mapped into slot 0.
    if (!machine->slots_[address >> 14].writable) return;
    machine->at(address) = value;
  }
  static Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD port, void* user) {
    auto* machine = static_cast<Machine*>(user);
    return machine->onIn ? machine->onIn(port) : 0xFF;
  }
  static void writePort(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
    auto* machine = static_cast<Machine*>(user);
    if (machine->onOut) machine->onOut(port, value);
  }
  static Z80EX_BYTE readInterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

namespace {

Z80_REG_T toZ80ex(Reg r) {
  switch (r) {
    case Reg::PC:
      return regPC;
    case Reg::SP:
      return regSP;
    case Reg::AF:
      return regAF;
    case Reg::BC:
      return regBC;
    case Reg::DE:
      return regDE;
    case Reg::HL:
      return regHL;
    case Reg::IX:
      return regIX;
    case Reg::IY:
      return regIY;
    case Reg::AF2:
      return regAF_;
    case Reg::BC2:
      return regBC_;
    case Reg::DE2:
      return regDE_;
    case Reg::HL2:
      return regHL_;
    case Reg::I:
      return regI;
    case Reg::R:
      return regR;
    case Reg::IM:
      return regIM;
    case Reg::IFF1:
      return regIFF1;
    case Reg::IFF2:
      return regIFF2;
  }
  return regPC;
}

}  // namespace

Machine::Machine() : cpu_(std::make_unique<Cpu>()) {
  // The slots point into this object's own memory_, so a copied Machine would still refer to the
  // original's RAM.
  for (int slot = 0; slot < 4; ++slot) slots_[slot] = {memory_.data() + slot * 0x4000, true};
  cpu_->context = z80ex_create(&Callbacks::readMemory, this, &Callbacks::writeMemory, this,
                               &Callbacks::readPort, this, &Callbacks::writePort, this,
                               &Callbacks::readInterruptVector, this);
  if (!cpu_->context) throw std::runtime_error("z80ex_create failed");
}

Machine::~Machine() { z80ex_destroy(cpu_->context); }

void Machine::load(uint16_t address, std::span<const uint8_t> bytes) {
  // The 16-bit address wraps by itself, and going through at() puts the bytes into whatever is
  // mapped there.
  for (uint8_t byte : bytes) at(address++) = byte;
}

uint16_t Machine::reg(Reg r) const {
  // z80ex keeps bit 7 of R apart, because the refresh counter never changes it.
  if (r == Reg::R)
    return (z80ex_get_reg(cpu_->context, regR) & 0x7F) |
           (z80ex_get_reg(cpu_->context, regR7) & 0x80);
  return z80ex_get_reg(cpu_->context, toZ80ex(r));
}

void Machine::setReg(Reg r, uint16_t value) {
  if (r == Reg::R) z80ex_set_reg(cpu_->context, regR7, value & 0x80);
  z80ex_set_reg(cpu_->context, toZ80ex(r), value);
}

void Machine::mapSlot(int slot, uint8_t* bytes, bool writable) {
  if (slot < 0 || slot > 3 || !bytes) throw std::invalid_argument("no such slot or no memory");
  slots_[slot] = {bytes, writable};
}

uint64_t Machine::now() const {
  // During OUT (C),A the 4 T-states of the ED prefix come from stepSoFar_ and those of the running
  // part from the core.
  return tstates_ + stepSoFar_ + z80ex_op_tstate(cpu_->context);
}

bool Machine::halted() const { return z80ex_doing_halt(cpu_->context) != 0; }

int Machine::step() {
  if (beforeInstruction) beforeInstruction(reg(Reg::PC));
  int total = 0;
  // z80ex counts a prefix byte as a step of its own; callers want whole instructions.
  do {
    stepSoFar_ = total;
    total += z80ex_step(cpu_->context);
  } while (z80ex_last_op_type(cpu_->context) != 0);
  // The total moves into tstates_ now, so leaving it here as well would make now() count it twice.
  stepSoFar_ = 0;
  tstates_ += total;
  return total;
}

int Machine::acceptInterrupt() {
  int taken = z80ex_int(cpu_->context);
  tstates_ += taken;
  return taken;
}

uint64_t Machine::call(uint16_t address, uint64_t maxTstates) {
  uint16_t stackAtCall = reg(Reg::SP);
  // With SP at 0xF000 the sentinel goes to 0xEFFE (low byte) and 0xEFFF (high byte), and the final
  // RET brings SP back to 0xF000.
  uint16_t sp = stackAtCall - 2;
  at(sp) = callSentinel_ & 0xFF;
  at(static_cast<uint16_t>(sp + 1)) = callSentinel_ >> 8;
  setReg(Reg::SP, sp);
  setReg(Reg::PC, address);
  uint64_t used = 0;
  // SP is compared too, so reaching the sentinel address with the stack at another level does not
  // count as the return.
  while (!(reg(Reg::PC) == callSentinel_ && reg(Reg::SP) == stackAtCall)) {
    if (used > maxTstates)
      throw std::runtime_error("call to " + std::to_string(address) + " ran over " +
                               std::to_string(maxTstates) +
                               " T-states, PC=" + std::to_string(reg(Reg::PC)));
    used += step();
  }
  // The check in the loop comes before each step, so a routine whose last instruction crosses the
  // limit is caught only here.
  if (used > maxTstates)
    throw std::runtime_error("call to " + std::to_string(address) + " took " +
                             std::to_string(used) + " T-states, more than " +
                             std::to_string(maxTstates));
  return used;
}

}  // namespace z80test
