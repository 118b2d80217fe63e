/*
 * Runs the music code on the test Z80 and records what it does to the ports. The constructor loads
 * memory and hooks the CPU, start() must come next, and runFrames() then moves time on. Port
 * writes come back through out(), which swaps banks and books AY writes under the current frame
 * number.
 */
#include "music_machine.h"

#include <algorithm>

#include "support/spectrum_addresses.h"

namespace z80test {

namespace {

constexpr std::array<uint8_t, 11> kBasic = {0xFB, 0x76, 0x3A, 0x2F, 0x75, 0xB7,
                                            0x28, 0xF8, 0xC3, 0xA5, 0x63};
constexpr std::array<uint8_t, 20> kGameCode = {0xF3, 0x3A, 0x5C, 0x5B, 0xE6, 0xF8, 0xF6,
                                               0x01, 0x32, 0x5C, 0x5B, 0x01, 0xFD, 0x7F,
                                               0xED, 0x79, 0xFB, 0x76, 0x18, 0xFC};

}  // namespace

MusicMachine::MusicMachine(Model model, const std::vector<uint8_t>& code) : model_(model) {
  cpu.load(layout::musicCode, code);
  cpu.memory()[kRomInterrupt] = 0xFB;      // ei
  cpu.memory()[kRomInterrupt + 1] = 0xC9;  // ret
  cpu.memory()[sysvar::bankm] = 0x10;      // 48 BASIC's ROM, bank 0, as at a USR call
  banks_[1][0] = 0x5A;
  locked_ = model == Model::spectrum128Locked;
  // Both callbacks hold this, so the machine must stay where it was constructed and not be copied
  // or moved.
  cpu.onOut = [this](uint16_t port, uint8_t value) { out(port, value); };
  cpu.beforeInstruction = [this](uint16_t pc) {
    if (pc == kRomInterrupt) ++romInterrupts;
    if (pc == kVectorTarget) {
      ++interrupts;
      if (cpu.reg(Reg::I) < 0x80) ++interruptsWithLowI;
    }
    if (pc == kGameLoop && bank_ != 1 && model_ == Model::spectrum128) ++gameSawOtherBank;
    if (onInstruction) onInstruction(pc);
  };
}

void MusicMachine::start() {
  cpu.setReg(Reg::SP, 25490);
  cpu.setReg(Reg::IY, sysvar::romIy);
  // The start-up must finish before the loads below, which may overwrite its block.
  cpu.call(layout::musicCode, 5'000'000);
  // What follows on the tape lands over the music code block, which is free by now.
  cpu.load(kBasicLoop, kBasic);
  cpu.load(kGame, kGameCode);
  cpu.memory()[kGameLoaded] = 0;
  cpu.setReg(Reg::PC, kBasicLoop);
}

void MusicMachine::runFrames(int count) {
  for (int n = 0; n < count; ++n) {
    ++frame;
    const uint64_t begin = cpu.tstates();
    bool taken = false;
    while (cpu.tstates() - begin < kFrameTstates) {
      // The interrupt is offered before each instruction for the first 32 T-states only, until it
      // is taken. A program that keeps interrupts off for longer misses that frame's.
      if (!taken && cpu.tstates() - begin < kInterruptLength) taken = cpu.acceptInterrupt() > 0;
      cpu.step();
    }
  }
}

uint32_t MusicMachine::frames() {
  const auto& m = cpu.memory();
  return m[sysvar::frames] | (m[sysvar::frames + 1] << 8) | (m[sysvar::frames + 2] << 16);
}

uint8_t MusicMachine::bankByte(int n, uint16_t offset) {
  // The bank paged in lives in the CPU's memory; its copy in banks_ is stale until page() saves
  // it.
  return n == bank_ ? cpu.memory()[0xC000 + offset] : banks_[n][offset];
}

void MusicMachine::out(uint16_t port, uint8_t value) {
  if ((port & 0x8002) == 0) {
    ++pagingOuts;
    // Paging comes before the lock, so the write that sets bit 5 still changes the bank and only
    // later ones are ignored.
    if (model_ != Model::spectrum48 && !locked_) page(value & 7);
    if (model_ != Model::spectrum48) locked_ = locked_ || (value & 0x20);
  }
  if ((port & 0xC002) == 0xC000) selected_ = value & 0x0F;
  if ((port & 0xC002) == 0x8000) {
    if (written_.size() <= frame) written_.resize(frame + 1, 0);
    written_[frame] |= static_cast<uint16_t>(1 << selected_);
    ay_[selected_] = value;
    // The mask takes in the envelope bit, so 10h counts as loud although its fixed volume is 0.
    if (selected_ >= 8 && selected_ <= 10 && (value & 0x1F)) ++loudWrites;
  }
}

void MusicMachine::page(int bank) {
  if (bank == bank_) return;
  auto& memory = cpu.memory();
  std::copy(memory.begin() + 0xC000, memory.end(), banks_[bank_].begin());
  std::copy(banks_[bank].begin(), banks_[bank].end(), memory.begin() + 0xC000);
  bank_ = bank;
}

}  // namespace z80test
