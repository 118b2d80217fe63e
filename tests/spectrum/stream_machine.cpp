/*
 * Runs a Z80 routine on a z80ex CPU whose memory callbacks choose between two 64K memories. Opcode
 * fetches set `transfer` when they see LDI or LDIR, and the data reads and writes that follow are
 * routed by it. unpack() places the stream, fakes a CALL and steps until the routine returns, then
 * hands back the writes recorded on the way. One machine can unpack several streams in turn: the
 * record starts afresh each time, while both memories keep what they held.
 */
#include "stream_machine.h"

#include <z80ex/z80ex.h>

#include <array>
#include <stdexcept>
#include <string>

namespace spectrum {
namespace {

enum class Transfer { none, literal, match };

constexpr uint16_t stackTop = 0xFFF0;
constexpr uint16_t returnSentinel = 0x0000;

}  // namespace

struct StreamMachine::State {
  Z80EX_CONTEXT* cpu = nullptr;
  std::array<uint8_t, 65536> program{};
  std::array<uint8_t, 65536> output{};
  std::vector<uint8_t> written;
  uint16_t nextOutput = 0;
  bool writesInOrder = true;
  Transfer transfer = Transfer::none;
  bool afterEd = false;

  static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* user) {
    auto* self = static_cast<State*>(user);
    if (m1) {
      const uint8_t opcode = self->program[address];
      // The mark lasts only until the next opcode fetch. LDIR fetches ED B0 again for each byte it
      // repeats, so it is set anew every time.
      self->transfer = Transfer::none;
      if (self->afterEd && opcode == 0xA0) self->transfer = Transfer::literal;
      if (self->afterEd && opcode == 0xB0) self->transfer = Transfer::match;
      self->afterEd = opcode == 0xED && !self->afterEd;
      return opcode;
    }
    if (self->transfer == Transfer::match) return self->output[address];
    return self->program[address];
  }

  static void write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    auto* self = static_cast<State*>(user);
    if (self->transfer == Transfer::none) {
      self->program[address] = value;
      return;
    }
    if (address != self->nextOutput) self->writesInOrder = false;
    // The cast wraps FFFFh to 0, so an output that runs past the top of memory still counts as in
    // order.
    self->nextOutput = static_cast<uint16_t>(address + 1);
    self->output[address] = value;
    self->written.push_back(value);
  }

  static Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void writePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE readVector(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

StreamMachine::StreamMachine(uint16_t codeAddress, std::span<const uint8_t> code)
    : state_(std::make_unique<State>()) {
  for (size_t i = 0; i < code.size(); ++i)
    state_->program[static_cast<uint16_t>(codeAddress + i)] = code[i];
  state_->cpu =
      z80ex_create(&State::read, state_.get(), &State::write, state_.get(), &State::readPort,
                   state_.get(), &State::writePort, state_.get(), &State::readVector, state_.get());
  if (!state_->cpu) throw std::runtime_error("z80ex_create failed");
  z80ex_set_reg(state_->cpu, regPC, codeAddress);
}

StreamMachine::~StreamMachine() { z80ex_destroy(state_->cpu); }

StreamMachine::Result StreamMachine::unpack(std::span<const uint8_t> stream, uint16_t streamAddress,
                                            uint16_t outputAddress, uint64_t maxTstates) {
  State& s = *state_;
  // PC stands at the routine here: the constructor put it there, and each run that returns puts it
  // back.
  const uint16_t entry = z80ex_get_reg(s.cpu, regPC);
  for (size_t i = 0; i < stream.size(); ++i)
    s.program[static_cast<uint16_t>(streamAddress + i)] = stream[i];
  s.written.clear();
  s.nextOutput = outputAddress;
  s.writesInOrder = true;
  // The return address lies on the stack, low byte first, as a CALL would leave it. The final RET
  // takes it and moves SP up to stackTop, and the loop below waits for both signs.
  s.program[stackTop - 2] = returnSentinel & 0xFF;
  s.program[stackTop - 1] = returnSentinel >> 8;
  z80ex_set_reg(s.cpu, regSP, stackTop - 2);
  z80ex_set_reg(s.cpu, regHL, streamAddress);
  z80ex_set_reg(s.cpu, regDE, outputAddress);
  uint64_t used = 0;
  while (
      !(z80ex_get_reg(s.cpu, regPC) == returnSentinel && z80ex_get_reg(s.cpu, regSP) == stackTop)) {
    if (used > maxTstates)
      throw std::runtime_error("zx7bin ran over " + std::to_string(maxTstates) + " T-states");
    used += z80ex_step(s.cpu);
  }
  z80ex_set_reg(s.cpu, regPC, entry);
  return {s.written, s.writesInOrder, used};
}

}  // namespace spectrum
