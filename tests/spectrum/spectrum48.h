#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "keyboard.h"
#include "tap_image.h"
#include "z80_machine.h"

namespace spectrum {

inline constexpr int frameTstates = 69888;

// What the ROM's tape loader asked for once, and what it was given.
struct TapeLoad {
  int block;  // index of the tape block handed over; -1 when the tape had run out
  uint8_t flagAsked;
  uint16_t address;
  uint16_t lengthAsked;
  bool loaded;  // the carry flag handed back: the block was what the ROM asked for
};

struct AyWrite {
  uint64_t frame;
  uint8_t reg;
  uint8_t value;
};

// A 48K Spectrum around the shared test Z80: the ROM write-protected at 0, the keyboard
// matrix and border on port 0xFE, AY register writes on 0xFFFD/0xBFFD recorded (the
// music code writes them whether or not a real 48K has an AY), and a 50 Hz interrupt
// held for the ULA's 32 T-states at the start of each 69,888 T-state frame.
//
// Tapes do not play as signals: a trap on the ROM's LD-BYTES routine hands over the
// next block, and reports success exactly when the block's flag, length and checksum are
// what a real load would accept. So the ROM's own LOAD command, header search included,
// runs on top of it at full speed.
class Spectrum48 {
 public:
  // Throws std::invalid_argument unless `rom` is 16,384 bytes.
  explicit Spectrum48(std::span<const uint8_t> rom);

  z80test::Machine& cpu() { return cpu_; }
  std::array<uint8_t, 65536>& memory() { return cpu_.memory(); }
  uint16_t peekWord(uint16_t address) {
    return memory()[address] | (memory()[uint16_t(address + 1)] << 8);
  }
  Keyboard& keyboard() { return keyboard_; }

  void insertTape(std::vector<TapBlock> blocks);
  const std::vector<TapBlock>& tape() const { return tape_; }
  size_t blocksLeft() const { return tape_.size() - nextBlock_; }
  // The ROM asked for a block after the last one.
  bool tapeRanOut() const { return tapeRanOut_; }
  const std::vector<TapeLoad>& tapeLoads() const { return tapeLoads_; }

  // Frames started so far: the first frame is 0.
  uint64_t frame() const { return frame_; }
  void runFrames(int count);
  // Runs until done() holds, checking after every instruction. Returns false when
  // maxFrames frames start first.
  bool runUntil(const std::function<bool()>& done, int maxFrames);

  // Runs the ROM from reset until BASIC has set itself up and counts frames.
  void boot();
  // Holds each stroke's keys together for a few frames, then lets go for long enough
  // that the ROM takes the next stroke as a new key.
  void type(std::initializer_list<std::vector<Key>> strokes);
  // The ROM's frame counter (system variable FRAMES).
  uint32_t romFrames();

  const std::vector<AyWrite>& ayWrites() const { return ayWrites_; }
  // Bit r set: AY register r was written in that frame.
  uint16_t ayRegistersWritten(uint64_t frame) const;
  uint8_t border() const { return border_; }

  // Called before each instruction, after the tape trap, with the PC about to run.
  std::function<void(uint16_t pc)> onInstruction;

 private:
  void step();
  void trapTapeLoad();
  uint8_t readPort(uint16_t port);
  void writePort(uint16_t port, uint8_t value);

  z80test::Machine cpu_;
  Keyboard keyboard_;
  std::vector<TapBlock> tape_;
  size_t nextBlock_ = 0;
  bool tapeRanOut_ = false;
  std::vector<TapeLoad> tapeLoads_;
  uint64_t frame_ = 0;
  uint64_t frameStart_ = 0;
  bool interruptPending_ = true;
  uint8_t aySelected_ = 0;
  std::vector<AyWrite> ayWrites_;
  std::vector<uint16_t> ayMaskByFrame_;
  uint8_t border_ = 7;
};

}  // namespace spectrum
