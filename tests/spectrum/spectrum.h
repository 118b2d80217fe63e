#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "keyboard.h"
#include "machine_model.h"
#include "pulse_tape.h"
#include "support/tap_image.h"
#include "z80_machine.h"

namespace spectrum {

// What the ROM's tape loader asked for once, and what it was given.
struct TapeLoad {
  int block;  // index of the tape block handed over (or heard last); -1 when the tape had run out
  uint8_t flagAsked;
  uint16_t address;
  uint16_t lengthAsked;
  bool loaded;       // the carry flag handed back: the block was what the ROM asked for
  uint64_t started;  // T-states at LD-BYTES' entry and at its return (the same when trapped)
  uint64_t ended;
};

struct AyWrite {
  uint64_t frame;
  uint64_t tstate;
  uint8_t reg;
  uint8_t value;
};

struct InterruptTaken {
  uint64_t frame;
  uint64_t tstate;
  uint8_t i;
  uint8_t mode;
};

using AyRegisters = std::array<uint8_t, 16>;
// Volumes R8-R10 all zero, or the mixer R7 has every tone and noise off.
bool aySilent(const AyRegisters& registers);

// A Spectrum around the shared test Z80, one of the models of machine_model.h with its
// real ROMs: the keyboard matrix, border and EAR input on port 0xFE, the AY on
// 0xFFFD/0xBFFD (also on the 48K, which may have an AY interface), the 128K paging on
// 0x7FFD and the +2A/+3's on 0x1FFD, and the frame interrupt held for the model's few
// dozen T-states at the start of each frame. Memory is not contended: instructions take
// their uncontended time everywhere. The +2A/+3 has no disk controller (as a +2A).
//
// Tapes play in one of two ways:
// - insertTape: a trap on the ROM's LD-BYTES routine hands over the next block at once,
//   and reports success exactly when the block's flag, length and checksum are what a
//   real load would accept. The ROM's LOAD command, header search included, runs on top
//   of it at full speed.
// - playTape: the tape plays as standard-speed pulses on the EAR bit from a given
//   T-state on, and the ROM's own LD-BYTES reads them in real time. Loads are watched
//   (entry and return of LD-BYTES), not helped.
class Spectrum {
 public:
  explicit Spectrum(Model model);

  Model model() const { return model_; }
  const ModelFacts& modelFacts() const { return facts(model_); }
  z80test::Machine& cpu() { return cpu_; }

  // The address space as the CPU sees it now, paging included.
  class AddressSpace {
   public:
    explicit AddressSpace(z80test::Machine& cpu) : cpu_(cpu) {}
    uint8_t& operator[](uint16_t address) const { return cpu_.at(address); }

   private:
    z80test::Machine& cpu_;
  };
  AddressSpace memory() { return AddressSpace(cpu_); }
  uint16_t peekWord(uint16_t address) {
    return memory()[address] | (memory()[uint16_t(address + 1)] << 8);
  }
  // RAM bank 0-7 (a 48K has 5 at 4000h, 2 at 8000h and 0 at C000h).
  std::array<uint8_t, 0x4000>& bank(int number) { return banks_[number]; }
  uint8_t port7ffd() const { return port7ffd_; }
  uint8_t port1ffd() const { return port1ffd_; }
  int bankAtC000() const;
  int romPaged() const;
  bool basic48RomPaged() const { return romPaged() == modelFacts().basic48Rom; }

  Keyboard& keyboard() { return keyboard_; }

  // Each replaces the tape; tapeLoads() keeps every load since power-on.
  void insertTape(std::vector<TapBlock> blocks);
  void playTape(std::vector<TapBlock> blocks, uint64_t startTstate, PlayOptions options = {});
  const std::vector<TapBlock>& tape() const { return tape_; }
  // Blocks not handed over (trap) or not finished playing (pulses) yet.
  size_t blocksLeft() const;
  // The ROM asked for a block after the last one had gone.
  bool tapeRanOut() const { return tapeRanOut_; }
  const std::vector<TapeLoad>& tapeLoads() const { return tapeLoads_; }
  const PulseTape* pulseTape() const { return pulses_ ? &*pulses_ : nullptr; }
  uint64_t tapeStart() const { return tapeStart_; }

  // Frames started so far: the first frame is 0.
  uint64_t frame() const { return frame_; }
  uint64_t frameStart() const { return frameStart_; }
  void runFrames(int count);
  // Runs until done() holds, checking after every instruction. Returns false when
  // maxFrames frames start first.
  bool runUntil(const std::function<bool()>& done, int maxFrames);

  // Runs the ROM from reset until it takes keys: BASIC on the 48K, the menu on the others.
  void boot();
  // Holds each stroke's keys together for a few frames, then lets go for long enough
  // that the ROM takes the next stroke as a new key.
  void type(std::initializer_list<std::vector<Key>> strokes);
  // The ROM's frame counter (system variable FRAMES).
  uint32_t romFrames();

  const std::vector<AyWrite>& ayWrites() const { return ayWrites_; }
  const AyRegisters& ayRegisters() const { return ay_; }
  // The AY's registers just after everything written before `tstate`.
  AyRegisters ayRegistersAt(uint64_t tstate) const;
  // Silent at `from` and after every write up to `to`.
  bool aySilentThroughout(uint64_t from, uint64_t to) const;
  // Bit r set: AY register r was written in that frame.
  uint16_t ayRegistersWritten(uint64_t frame) const;
  uint8_t border() const { return border_; }
  const std::vector<InterruptTaken>& interrupts() const { return interrupts_; }

  // Called before each instruction, after the tape trap, with the PC about to run.
  std::function<void(uint16_t pc)> onInstruction;

 private:
  void step();
  void watchTapeLoader(uint16_t pc);
  void trapTapeLoad();
  void mapMemory();
  uint8_t readPort(uint16_t port);
  void writePort(uint16_t port, uint8_t value);

  Model model_;
  z80test::Machine cpu_;
  std::vector<std::array<uint8_t, 0x4000>> roms_;
  std::array<std::array<uint8_t, 0x4000>, 8> banks_{};
  uint8_t port7ffd_ = 0;
  uint8_t port1ffd_ = 0;
  Keyboard keyboard_;
  std::vector<TapBlock> tape_;
  std::optional<PulseTape> pulses_;
  uint64_t tapeStart_ = 0;
  size_t nextBlock_ = 0;
  bool tapeRanOut_ = false;
  std::vector<TapeLoad> tapeLoads_;
  bool loadRunning_ = false;
  uint64_t frame_ = 0;
  uint64_t frameStart_ = 0;
  bool interruptPending_ = true;
  uint8_t aySelected_ = 0;
  AyRegisters ay_{};
  std::vector<AyWrite> ayWrites_;
  std::vector<uint16_t> ayMaskByFrame_;
  std::vector<InterruptTaken> interrupts_;
  uint8_t border_ = 7;
};

}  // namespace spectrum
