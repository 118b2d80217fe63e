#pragma once

#include <cstdint>
#include <span>

// What the tool needs to know of one Z80 instruction to move it elsewhere: its length and
// whether it depends on where it lies or ends the run of code through it.
namespace z80code {

enum class Flow {
  next,      // goes on with the next instruction (calls and conditional jumps included)
  relative,  // JR, JR cc or DJNZ: its target moves with it
  ends,      // JP nn, JP (HL)/(IX)/(IY), RET, RETI, RETN: the next instruction is not run after it
};

struct Instruction {
  int length = 0;  // bytes, prefixes and operands included (1 to 4)
  Flow flow = Flow::next;
  bool jumps = false;             // JP nn (or JP cc,nn): `target` is where it goes
  std::uint16_t target = 0;
};

// Decodes the instruction whose first byte is bytes[0]; `bytes` holds at least 4 bytes (the
// longest instruction). Every byte sequence decodes: an undefined ED opcode is a 2-byte NOP,
// a DD or FD before another prefix or an instruction without HL is a 1-byte NOP, as on the CPU.
Instruction decode(std::span<const std::uint8_t, 4> bytes);

}  // namespace z80code
