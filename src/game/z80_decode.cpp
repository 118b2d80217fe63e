#include "game/z80_decode.h"

namespace z80code {

namespace {

constexpr std::uint8_t prefixCb = 0xCB;
constexpr std::uint8_t prefixDd = 0xDD;
constexpr std::uint8_t prefixEd = 0xED;
constexpr std::uint8_t prefixFd = 0xFD;

std::uint16_t word(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(low | (high << 8));
}

// The length of an unprefixed opcode's instruction without a displacement.
int plainLength(std::uint8_t op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  switch (x) {
    case 0:
      if (z == 0) return y < 2 ? 1 : 2;  // NOP, EX AF; DJNZ, JR
      if (z == 1) return (y & 1) ? 1 : 3;  // ADD HL,rr; LD rr,nn
      if (z == 2) return y < 4 ? 1 : 3;    // LD (BC)/(DE); LD (nn),HL/A and back
      if (z == 6) return 2;                // LD r,n
      return 1;
    case 1:
    case 2:
      return 1;
    default:
      switch (z) {
        case 2:
        case 4:
          return 3;  // JP cc,nn; CALL cc,nn
        case 3:
          return (y == 0) ? 3 : (y == 2 || y == 3) ? 2 : 1;  // JP nn; OUT (n),A; IN A,(n)
        case 5:
          return (y == 1) ? 3 : 1;  // CALL nn; PUSH
        case 6:
          return 2;  // ALU A,n
        default:
          return 1;
      }
  }
}

// Opcodes that name (HL) as memory, which IX/IY turn into (IX+d) with a displacement byte.
bool usesHlMemory(std::uint8_t op) {
  if (op == 0x34 || op == 0x35 || op == 0x36) return true;
  if (op == 0x76) return false;  // HALT
  if (op >= 0x40 && op < 0x80) return (op & 7) == 6 || ((op >> 3) & 7) == 6;
  if (op >= 0x80 && op < 0xC0) return (op & 7) == 6;
  return false;
}

// Opcodes whose meaning IX/IY change at all: HL, H, L or (HL) in them.
bool usesHl(std::uint8_t op) {
  if (usesHlMemory(op)) return true;
  switch (op) {
    case 0x09: case 0x19: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x39: case 0xE1:
    case 0xE3: case 0xE5: case 0xE9: case 0xF9:
      return true;
    default:
      break;
  }
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (x == 1) return y == 4 || y == 5 || z == 4 || z == 5;  // LD r,H/L and LD H/L,r
  if (x == 2) return z == 4 || z == 5;                      // ALU A,H/L
  return false;
}

Instruction plain(std::span<const std::uint8_t, 4> b) {
  const std::uint8_t op = b[0];
  Instruction in{plainLength(op), Flow::next, false, 0};
  if (op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20) in.flow = Flow::relative;
  if (op == 0xC3 || op == 0xC9 || op == 0xE9) in.flow = Flow::ends;
  if (op == 0xC3 || (op & 0xC7) == 0xC2) {
    in.jumps = true;
    in.target = word(b[1], b[2]);
  }
  return in;
}

Instruction extended(std::uint8_t op) {
  // LD (nn),rr and LD rr,(nn) carry an address; RETN and RETI (and their echoes) return.
  const bool addressed = (op & 0xC7) == 0x43;
  const bool returns = (op & 0xC7) == 0x45;
  return {addressed ? 4 : 2, returns ? Flow::ends : Flow::next, false, 0};
}

Instruction indexed(std::span<const std::uint8_t, 4> b) {
  const std::uint8_t op = b[1];
  if (op == prefixCb) return {4, Flow::next, false, 0};  // DD CB d op
  if (op == prefixDd || op == prefixFd || op == prefixEd || !usesHl(op))
    return {1, Flow::next, false, 0};  // the prefix alone, as a NOP
  int length = 1 + plainLength(op) + (usesHlMemory(op) ? 1 : 0);
  return {length, op == 0xE9 ? Flow::ends : Flow::next, false, 0};
}

}  // namespace

Instruction decode(std::span<const std::uint8_t, 4> bytes) {
  switch (bytes[0]) {
    case prefixCb:
      return {2, Flow::next, false, 0};
    case prefixEd:
      return extended(bytes[1]);
    case prefixDd:
    case prefixFd:
      return indexed(bytes);
    default:
      return plain(bytes);
  }
}

}  // namespace z80code
