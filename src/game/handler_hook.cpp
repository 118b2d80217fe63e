/*
 * Works out where a JP can go in a game's interrupt handler and makes the bytes for that JP and
 * for the stub it leads to. The analysis follows the handler's opening jumps, then collects whole
 * instructions to move, or gives a reason for refusing. The resulting Hook carries all that the
 * two byte makers need besides the addresses of the stub and the music's frame.
 */
#include "game/handler_hook.h"

#include <array>
#include <set>

#include "game/z80_decode.h"

namespace handlerHook {

namespace {

constexpr std::uint8_t opJp = 0xC3;
constexpr std::uint8_t opJr = 0x18;
constexpr std::uint8_t opCall = 0xCD;
constexpr std::uint16_t ramStart = 0x4000;
constexpr int longestInstruction = 4;

std::string hex(std::uint16_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0000h";
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = digits[value & 15];
  return text;
}

// Low byte first, as the Z80 reads it: 6123h becomes 23h, 61h.
void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

Analysis refused(std::string reason) { return {false, {}, std::move(reason), false}; }

}  // namespace

std::vector<std::uint8_t> Hook::jump(std::uint16_t stubAddress) const {
  std::vector<std::uint8_t> bytes{opJp};
  appendWord(bytes, stubAddress);
  return bytes;
}

std::vector<std::uint8_t> Hook::stub(std::uint16_t musicFrame) const {
  std::vector<std::uint8_t> bytes{opCall};
  appendWord(bytes, musicFrame);
  bytes.insert(bytes.end(), moved.begin(), moved.end());
  // The way back skips all the moved bytes, not just the JP's three: with 5 moved from 8000h it
  // goes to 8005h.
  if (!movedEnds) {
    bytes.push_back(opJp);
    appendWord(bytes, static_cast<std::uint16_t>(at + moved.size()));
  }
  return bytes;
}

Analysis analyse(const GameCode& code, std::uint16_t handler) {
  const std::string where = "the game's interrupt handler at " + hex(handler);
  std::uint16_t at = handler;
  std::set<std::uint16_t> seen;
  for (;;) {
    if (at < ramStart) return refused(where + " runs in the ROM, where no hook can go");
    // A JR to itself (18h FEh) comes back to its own address and ends here instead of looping for
    // ever.
    if (!seen.insert(at).second) return refused(where + " jumps round in a circle");
    const std::uint8_t op = code.peek(at);
    if (op == opJp) {
      at = static_cast<std::uint16_t>(code.peek(at + 1) | (code.peek(at + 2) << 8));
    } else if (op == opJr) {
      const auto offset = static_cast<std::int8_t>(code.peek(at + 1));
      at = static_cast<std::uint16_t>(at + 2 + offset);
    } else {
      break;
    }
  }

  Hook hook{handler, at, {}, false};
  const std::string there = hex(at) + " (" + where + ")";
  // Instructions of 1, 1 and 3 bytes give 5 moved bytes; the two past the JP stay in place, but
  // the stub returns beyond them.
  while (static_cast<int>(hook.moved.size()) < jumpBytes) {
    // EI and RET make only 2 bytes and are refused; EI and RETI make 3, so the loop ends before
    // this test.
    if (hook.movedEnds) return refused(there + " returns within its first 3 bytes");
    const auto from = static_cast<std::uint16_t>(at + hook.moved.size());
    // The address wraps at 16 bits, so running past FFFFh shows up as a low one.
    if (from < ramStart) return refused(there + " runs into the ROM");
    std::array<std::uint8_t, longestInstruction> bytes{};
    for (int i = 0; i < longestInstruction; ++i)
      bytes[static_cast<size_t>(i)] = code.peek(static_cast<std::uint16_t>(from + i));
    const z80code::Instruction in = z80code::decode(bytes);
    // Its target depends on where it stands, so it would go astray once moved to the stub.
    if (in.flow == z80code::Flow::relative)
      return refused("a relative jump among the first bytes at " + there);
    // The first instruction is exempt, since a jump to it meets the whole JP; a jump to a later
    // one could land inside the JP or skip it.
    if (from != at && code.jumpedTo(from))
      return refused("the game jumps to " + hex(from) + ", among the first bytes at " + there);
    for (int i = 0; i < in.length; ++i) {
      const auto address = static_cast<std::uint16_t>(from + i);
      if (code.writtenLater(address)) {
        Analysis written = refused("the game writes " + hex(address) +
                                   " as it runs, among the first bytes at " + there);
        // Marks this refusal apart from the others, so that the caller can try again with the
        // machine at a later moment.
        written.writtenLater = true;
        return written;
      }
      hook.moved.push_back(bytes[static_cast<size_t>(i)]);
    }
    hook.movedEnds = in.flow == z80code::Flow::ends;
  }
  return {true, hook, {}, false};
}

}  // namespace handlerHook
