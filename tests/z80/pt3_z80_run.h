#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "support/spectrum_addresses.h"

namespace z80test {

// AY registers R0-R13 as one frame of the player left them; R13 is 0xFF in frames
// where the player did not write it.
using AyFrame = std::array<uint8_t, 14>;

// The assembled examples/demo/asm/pt3player.asm, to be placed at 49152 (built by CMake
// with pasmo). Throws std::runtime_error if the file cannot be read.
const std::vector<uint8_t>& pt3PlayerBinary();

struct Pt3Run {
  std::vector<AyFrame> frames;
  std::vector<uint64_t> frameTstates;  // T-states of each call of 49157
  uint64_t initTstates = 0;
  // Registers of R0-R12 that some frame did not write (bit n = Rn); 0 when all
  // frames wrote all of them, as the player promises.
  uint16_t unwrittenRegisters = 0;
  bool preservedA = true;  // the call of 49152 kept register A
};

// Runs the player on the emulated Z80: module at moduleAddress, its address stored at
// 49153, 49152 called once, then 49157 once per frame, recording the values written
// through ports 0xFFFD/0xBFFD. Throws std::runtime_error if the module does not fit
// in memory or a call runs away (over a million T-states).
Pt3Run runPt3OnZ80(std::span<const uint8_t> module, int frames,
                   uint16_t moduleAddress = layout::musicStart);

// The per-frame registers alone, for comparing with another player frame by frame.
std::vector<AyFrame> playOnZ80(std::span<const uint8_t> module, int frames);

// A frame cut to the bits the AY keeps (R1/R3/R5 4 bits, R6 5, R7 6, R8-R10 5,
// R13 4 when written); compare frames of two players through this.
AyFrame chipWidths(const AyFrame& frame);

}  // namespace z80test
