/*
 * Emulates a 48K Spectrum on a Z80 machine with one flat 64K memory. step() alone advances time:
 * it opens frames, offers the interrupt and runs one instruction, during which the CPU calls back
 * into the port handlers. Tape loads never take emulated time, since a hook before each
 * instruction catches the ROM's loader and does its work at once. The methods that run, boot and
 * type are loops around step(), and frame_ stamps the AY log.
 */
#include "spectrum48.h"

#include <algorithm>
#include <stdexcept>

namespace spectrum {
namespace {

constexpr uint16_t romLdBytes = 0x0556;
constexpr uint16_t sysvarFrames = 23672;
constexpr int interruptLength = 32;
constexpr int strokeHoldFrames = 3;
// The ROM counts a key as new only once it has been up for more than 5 frames.
constexpr int strokeGapFrames = 8;

bool isUlaPort(uint16_t port) { return (port & 1) == 0; }
bool isAySelect(uint16_t port) { return (port & 0xC002) == 0xC000; }
bool isAyData(uint16_t port) { return (port & 0xC002) == 0x8000; }

}  // namespace

Spectrum48::Spectrum48(std::span<const uint8_t> rom) {
  // The image has to fill 0x0000-0x3FFF exactly, which is the range trapTapeLoad() refuses to
  // write.
  if (rom.size() != 0x4000) throw std::invalid_argument("a 48K ROM image has 16384 bytes");
  cpu_.load(0, rom);
  cpu_.setRomProtected(true);
  cpu_.onIn = [this](uint16_t port) { return readPort(port); };
  cpu_.onOut = [this](uint16_t port, uint8_t value) { writePort(port, value); };
  cpu_.beforeInstruction = [this](uint16_t pc) {
    if (pc == romLdBytes) trapTapeLoad();
    // Reads PC afresh, since after a trap the next instruction is the one the loader returns to.
    if (onInstruction) onInstruction(cpu_.reg(z80test::Reg::PC));
  };
}

void Spectrum48::insertTape(std::vector<TapBlock> blocks) {
  tape_ = std::move(blocks);
  // Rewinds to the first block; the record in tapeLoads_ is kept across tapes.
  nextBlock_ = 0;
  tapeRanOut_ = false;
}

// Stands in for the whole ROM routine: takes flag, length and address from A, DE and IX, moves or
// compares the bytes, then returns to the caller with carry as the result.
void Spectrum48::trapTapeLoad() {
  using z80test::Reg;
  const uint16_t af = cpu_.reg(Reg::AF);
  const uint8_t flagAsked = af >> 8;
  const bool isLoad = af & 1;  // carry clear asks for VERIFY
  const uint16_t address = cpu_.reg(Reg::IX);
  const uint16_t length = cpu_.reg(Reg::DE);
  bool loaded = false;
  int index = -1;
  if (nextBlock_ >= tape_.size()) {
    tapeRanOut_ = true;
  } else {
    // Advances before the flag check, so a rejected block is passed over and not offered again.
    index = static_cast<int>(nextBlock_++);
    const TapBlock& block = tape_[index];
    if (block.flag() == flagAsked) {
      std::span<const uint8_t> payload = block.payload();
      // Bounds the loop by both sizes; a payload of 7 for a request of 6 copies 6 bytes and then
      // fails the length test.
      size_t count = std::min<size_t>(payload.size(), length);
      bool same = true;
      for (size_t i = 0; i < count; ++i) {
        uint16_t target = static_cast<uint16_t>(address + i);
        if (isLoad) {
          if (target >= 0x4000) memory()[target] = payload[i];
        } else if (memory()[target] != payload[i]) {
          // A verify mismatch only marks the result; memory is left unchanged.
          same = false;
        }
      }
      loaded = payload.size() == length && block.checksumMatches() && same;
    }
  }
  tapeLoads_.push_back({index, flagAsked, address, length, loaded});

  if (loaded) {
    cpu_.setReg(Reg::IX, static_cast<uint16_t>(address + length));
    cpu_.setReg(Reg::DE, 0);
  }
  // Only the carry bit changes, so A and the other flags return as they came.
  cpu_.setReg(Reg::AF, static_cast<uint16_t>(loaded ? (af | 1) : (af & ~1)));
  const uint16_t sp = cpu_.reg(Reg::SP);
  // Does what RET would do, which works because nothing has been pushed since the call.
  cpu_.setReg(Reg::PC, peekWord(sp));
  cpu_.setReg(Reg::SP, static_cast<uint16_t>(sp + 2));
}

uint8_t Spectrum48::readPort(uint16_t port) {
  // Bits 5-7 read as 1, which includes the EAR bit; the port's high byte selects the keyboard
  // rows.
  if (isUlaPort(port)) return static_cast<uint8_t>(0xE0 | keyboard_.read(port >> 8));
  return 0xFF;
}

void Spectrum48::writePort(uint16_t port, uint8_t value) {
  if (isUlaPort(port)) border_ = value & 7;
  if (isAySelect(port)) aySelected_ = value & 0x0F;
  if (isAyData(port)) {
    ayWrites_.push_back({frame_, aySelected_, value});
    // The mask vector grows only on a write, so ayRegistersWritten() answers 0 for frames past its
    // end.
    if (ayMaskByFrame_.size() <= frame_) ayMaskByFrame_.resize(frame_ + 1, 0);
    ayMaskByFrame_[frame_] |= static_cast<uint16_t>(1 << aySelected_);
  }
}

uint16_t Spectrum48::ayRegistersWritten(uint64_t frame) const {
  return frame < ayMaskByFrame_.size() ? ayMaskByFrame_[frame] : 0;
}

void Spectrum48::step() {
  if (cpu_.tstates() >= frameStart_ + frameTstates) {
    // If an instruction ends at T-state 69,895, the new frame starts at 69,888 and is already 7
    // T-states old.
    frameStart_ += frameTstates;
    ++frame_;
    interruptPending_ = true;
  }
  if (interruptPending_) {
    // With interrupts disabled for the first 32 T-states, the frame passes without one.
    if (cpu_.tstates() - frameStart_ >= interruptLength)
      interruptPending_ = false;
    else if (cpu_.acceptInterrupt() > 0)
      interruptPending_ = false;
  }
  cpu_.step();
}

void Spectrum48::runFrames(int count) {
  const uint64_t last = frame_ + count;
  while (frame_ < last) step();
}

bool Spectrum48::runUntil(const std::function<bool()>& done, int maxFrames) {
  // done() is tested before the first step, so a condition that already holds returns true without
  // running anything.
  const uint64_t last = frame_ + maxFrames;
  while (!done()) {
    if (frame_ >= last) return false;
    step();
  }
  return true;
}

uint32_t Spectrum48::romFrames() {
  // FRAMES is a three-byte counter, lowest byte first.
  return memory()[sysvarFrames] | (memory()[sysvarFrames + 1] << 8) |
         (memory()[sysvarFrames + 2] << 16);
}

void Spectrum48::boot() {
  // The RAM test fills memory with 2s before it clears it, so the counter passes
  // through 0x020202 on the way; only a small count means the ROM has started counting.
  if (!runUntil([this] { return romFrames() >= 25 && romFrames() < 1000; }, 500))
    throw std::runtime_error("the ROM did not reach BASIC within 500 frames");
}

void Spectrum48::type(std::initializer_list<std::vector<Key>> strokes) {
  for (const std::vector<Key>& stroke : strokes) {
    for (Key key : stroke) keyboard_.press(key);
    // One stroke takes 3 + 8 = 11 frames.
    runFrames(strokeHoldFrames);
    keyboard_.releaseAll();
    runFrames(strokeGapFrames);
  }
}

}  // namespace spectrum
