#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Joining the music to a game's own interrupt handler: a JP over the handler's first
// instructions to a few bytes of ours that call the music's frame entry, run the moved
// instructions and jump back after them. What the handler does, its vector table and I stay
// as they were.
namespace handlerHook {

inline constexpr int jumpBytes = 3;  // JP nn

// What the game's run showed of the code around its handler.
struct GameCode {
  std::function<std::uint8_t(std::uint16_t)> peek;  // the address space at the takeover
  // An address the run reached other than by falling through from the instruction before.
  std::function<bool(std::uint16_t)> jumpedTo = [](std::uint16_t) { return false; };
  // A byte the game wrote after it took over (code it makes or changes as it runs).
  std::function<bool(std::uint16_t)> writtenLater = [](std::uint16_t) { return false; };
};

struct Hook {
  std::uint16_t handler = 0;  // where the interrupt goes (the vector's word)
  std::uint16_t at = 0;       // where the JP goes: the handler after the jumps it starts with
  std::vector<std::uint8_t> moved;  // whole instructions, at least jumpBytes of them
  bool movedEnds = false;           // the last of them returns or jumps away for good

  // The JP written at `at`, to the stub at `stub`.
  std::vector<std::uint8_t> jump(std::uint16_t stub) const;
  // The stub, which may lie anywhere: CALL musicFrame, the moved instructions, JP back
  // after them (none when they end with a return or a jump).
  std::vector<std::uint8_t> stub(std::uint16_t musicFrame) const;
};

struct Analysis {
  bool ok = false;
  Hook hook;
  std::string refusal;  // why the handler cannot be hooked, when !ok
  bool writtenLater = false;  // refused because the game writes the bytes the hook would move
};

// The hook for the handler the interrupt reaches at `handler`. It follows the unconditional
// jumps (JP nn, JR) the handler starts with, then takes whole instructions until at least
// jumpBytes are covered. It refuses, with the reason, a handler in the ROM, one whose jumps
// go round in a circle, one that returns within its first bytes, and moved bytes that hold a
// relative jump, are jumped to from elsewhere or are written by the game as it runs.
Analysis analyse(const GameCode& code, std::uint16_t handler);

}  // namespace handlerHook
