/*
 * Runs the player on an emulated Z80 and turns its port writes into register frames and timings. A
 * run sets up memory, calls the start entry once and then the frame entry once per frame, while a
 * hook on OUT collects the registers. The collected state is copied out after each frame call.
 */
#include "pt3_z80_run.h"

#include <stdexcept>
#include <string>

#include "support/read_file.h"
#include "z80_machine.h"

namespace z80test {

namespace {

constexpr uint16_t kAySelectPort = 0xFFFD;
constexpr uint16_t kAyValuePort = 0xBFFD;
constexpr uint16_t kStackTop = 0xC000;  // grows down below the player
constexpr uint64_t kCallLimit = 1'000'000;
constexpr uint8_t kProbeA = 0x5A;

}  // namespace

const std::vector<uint8_t>& pt3PlayerBinary() {
  static const std::vector<uint8_t> binary = readFileBytes(PT3_PLAYER_BIN);
  return binary;
}

Pt3Run runPt3OnZ80(std::span<const uint8_t> module, int frames, uint16_t moduleAddress) {
  // Machine::load wraps at 0xFFFF, so without this check a module that is too long would spill
  // into low memory.
  if (module.size() > 65536u - moduleAddress)
    throw std::runtime_error("module of " + std::to_string(module.size()) +
                             " bytes does not fit at " + std::to_string(moduleAddress));
  Machine machine;
  machine.load(layout::playerInit, pt3PlayerBinary());
  machine.load(moduleAddress, module);
  // This has to follow the load of the player, whose image covers the same word.
  machine.memory()[layout::songAddressWord] = moduleAddress & 0xFF;
  machine.memory()[layout::songAddressWord + 1] = moduleAddress >> 8;

  AyFrame current{};
  uint8_t selected = 0;
  uint16_t written = 0;
  machine.onOut = [&](uint16_t port, uint8_t value) {
    if (port == kAySelectPort) selected = value;
    if (port == kAyValuePort && selected < 14) {
      current[selected] = value;
      written |= 1u << selected;
    }
  };

  Pt3Run run;
  machine.setReg(Reg::SP, kStackTop);
  machine.setReg(Reg::AF, kProbeA << 8);
  run.initTstates = machine.call(layout::playerInit, kCallLimit);
  run.preservedA = (machine.reg(Reg::AF) >> 8) == kProbeA;

  for (int frame = 0; frame < frames; ++frame) {
    written = 0;
    // The other registers carry over from frame to frame as on the chip; only R13 is reset, to
    // tell a new write from an old value.
    current[13] = 0xFF;
    machine.setReg(Reg::SP, kStackTop);
    run.frameTstates.push_back(machine.call(layout::playerFrame, kCallLimit));
    // Missing registers add up over the run: one frame without R6 leaves bit 6 (0x40) set for
    // good.
    run.unwrittenRegisters |= ~written & ay::toneAndVolumeRegisters;
    run.frames.push_back(current);
  }
  return run;
}

std::vector<AyFrame> playOnZ80(std::span<const uint8_t> module, int frames) {
  return runPt3OnZ80(module, frames).frames;
}

AyFrame chipWidths(const AyFrame& frame) {
  static constexpr AyFrame kMasks = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                     0x3F, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};
  AyFrame cut;
  for (size_t i = 0; i < cut.size(); ++i) cut[i] = frame[i] & kMasks[i];
  // The mask would turn the "not written" mark 0xFF into 0x0F, which is a real envelope shape.
  if (frame[13] == 0xFF) cut[13] = 0xFF;
  return cut;
}

}  // namespace z80test
