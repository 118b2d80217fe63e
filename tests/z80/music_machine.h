#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "z80_machine.h"

namespace z80test {

inline constexpr uint16_t kRomInterrupt = 0x0038;
inline constexpr uint16_t kTable = 0xBE00;
inline constexpr uint16_t kVectorTarget = 0xBFBF;
inline constexpr int kFrameTstates = 69888;
inline constexpr int kInterruptLength = 32;

// BASIC waiting for the tape: ei, halt, until the byte at kGameLoaded says the game is in,
// then the loader's call of 25509.
inline constexpr uint16_t kBasicLoop = 30000;
inline constexpr uint16_t kGameLoaded = 29999;
// A game that pages bank 1 in as the 128K ROMs expect (BANKM first), then waits for
// interrupts at kGameLoop.
inline constexpr uint16_t kGame = 32768;
inline constexpr uint16_t kGameLoop = kGame + 16;

enum class Model { spectrum48, spectrum128, spectrum128Locked };

// The example's music code on the flat 64 KiB of the test Z80 with the 128K's paging on
// top (port 7FFDh swaps the bank seen at C000h), a stand-in for BASIC at kBasicLoop, the
// ROM's interrupt routine as EI; RET and the paging game at kGame. The AY's writes are
// counted per frame.
class MusicMachine {
 public:
  MusicMachine(Model model, const std::vector<uint8_t>& code);

  // Runs the first entry as the loader does, then puts BASIC's loop and the game in
  // place (over the block, as the tape's later blocks do) and leaves the CPU in BASIC.
  void start();
  // Frames of kFrameTstates, each with its interrupt at the start.
  void runFrames(int count);

  uint32_t frames();
  // What bank n holds at C000h + offset, paged in or not.
  uint8_t bankByte(int n, uint16_t offset);
  uint16_t registersWritten(uint64_t f) const { return f < written_.size() ? written_[f] : 0; }
  // The AY registers as last written.
  const std::array<uint8_t, 16>& ay() const { return ay_; }

  Machine cpu;
  uint64_t frame = 0;
  int romInterrupts = 0;
  int interrupts = 0;
  int interruptsWithLowI = 0;
  int gameSawOtherBank = 0;
  int pagingOuts = 0;
  int loudWrites = 0;
  std::function<void(uint16_t pc)> onInstruction;

 private:
  void out(uint16_t port, uint8_t value);
  void page(int bank);

  Model model_;
  bool locked_ = false;
  int bank_ = 0;
  std::array<std::array<uint8_t, 0x4000>, 8> banks_{};
  uint8_t selected_ = 0;
  std::array<uint8_t, 16> ay_{};
  std::vector<uint16_t> written_;
};

}  // namespace z80test
