#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "spectrum/key_matrix.h"
#include "spectrum/model.h"

namespace zx {

using RamBank = std::array<std::uint8_t, 0x4000>;
inline constexpr int ramBanks = 8;
inline constexpr std::uint16_t romLdBytes = 0x0556;  // LD-BYTES, the ROM's tape loader
inline constexpr std::uint16_t romLdBytesEnd = 0x0604;  // the last byte of its edge routines

// A port the 128K and the +2 take as 7FFDh, the paging (A15 and A1 low); the +2A/+3 take fewer.
inline constexpr bool is128kPagingPort(std::uint16_t port) { return (port & 0x8002) == 0; }
inline constexpr std::uint8_t pagingLockBit = 0x20;  // 7FFDh's bit 5: no more paging until a reset
inline constexpr std::uint16_t bankmSysvar = 23388;  // BANKM, the 128K ROMs' copy of 7FFDh

// One block of a TAP image as the ROM's loader sees it: the flag byte, the payload and the
// checksum byte (the 2-byte length before it is not kept).
struct TapeBlock {
  std::vector<std::uint8_t> bytes;

  std::uint8_t flag() const { return bytes.empty() ? 0 : bytes.front(); }
  std::size_t payloadSize() const { return bytes.size() < 2 ? 0 : bytes.size() - 2; }
  const std::uint8_t* payload() const { return bytes.data() + 1; }
  bool checksumMatches() const;
};

struct Registers {
  std::uint16_t af = 0, bc = 0, de = 0, hl = 0;
  std::uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
  std::uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
  std::uint8_t i = 0, r = 0, im = 0;
  bool iff1 = false, iff2 = false;
  bool halted = false;  // waiting in a HALT for the next interrupt
};

// One call of LD-BYTES that the trap answered.
struct TapeLoad {
  int block = -1;  // the tape block handed over, counted from 0; -1 when the tape had run out
  std::uint8_t flagAsked = 0;
  std::uint16_t address = 0;
  std::uint16_t lengthAsked = 0;
  bool verify = false;  // carry clear: VERIFY, nothing is written
  bool loaded = false;  // the carry handed back: flag, length and checksum were right
  int bankAtC000 = 0;   // the RAM bank paged at C000h during the load (0 on a 48K)
  std::uint16_t caller = 0;  // the return address on the stack
  std::uint64_t tstate = 0;
};

// A tape loader of a program's own in RAM, entered with LD-BYTES' registers (IX, DE, A, the
// carry) and leaving what LD-BYTES leaves. While blocks are left on the tape the trap answers
// a call at `address` as it answers LD-BYTES, with the block as `read` makes it of the tape's
// (flag, data and check byte, for the length asked).
struct OwnTapeLoader {
  std::uint16_t address = 0;
  std::function<TapeBlock(const TapeBlock& block, std::uint16_t length)> read;
};

struct InterruptTaken {
  std::uint64_t frame = 0;
  std::uint8_t mode = 0;  // IM 0, 1 or 2
  std::uint8_t i = 0;
  std::uint16_t handler = 0;  // where the CPU went: 0038h, or the IM 2 vector's word
  std::uint16_t interruptedPc = 0;
  std::uint8_t port7ffd = 0;  // the paging then (0 on a 48K)
  std::uint8_t bankm = 0;     // the byte at 5B5Ch then: the 128K ROMs' copy of 7FFDh (BANKM)
  // The value the interrupted instruction sends to 7FFDh when it is an OUT the paging takes,
  // else -1: the paging as soon as the handler returns (a game that stores BANKM first and
  // then sends it, interrupted between the two).
  int pagingOut = -1;
};

// What the machine did while recording: every RAM byte the CPU wrote (by bank and offset,
// whatever was paged where), the banks paged in at C000h, the interrupts it took, and how
// long interrupts stayed disabled.
struct Activity {
  std::array<std::bitset<0x4000>, ramBanks> written;
  std::bitset<ramBanks> banksPaged;  // at C000h at any moment (bank 0 on a 48K)
  std::vector<InterruptTaken> interrupts;
  std::uint64_t frames = 0;                     // frames started while recording
  std::uint64_t framesInterruptsOff = 0;        // frames that began with IFF1 clear
  std::vector<std::uint8_t> port7ffdWrites;     // values sent while paging was unlocked
  std::vector<std::uint8_t> port1ffdWrites;
};

// The whole machine at an instruction boundary: enough to go on from there later.
struct MachineState {
  Registers registers;
  std::array<RamBank, ramBanks> banks{};
  std::uint8_t port7ffd = 0;
  std::uint8_t port1ffd = 0;
  std::uint8_t border = 7;
  std::uint64_t tstates = 0;
  std::uint64_t frameStart = 0;
  std::uint64_t frame = 0;
  bool interruptPending = false;  // this frame's interrupt not yet taken nor over
};

// A ZX Spectrum of one model around a Z80 (libz80ex): RAM and ROM paging (7FFDh on the 128K
// models, 1FFDh on the +2A/+3, the +2A/+3's all-RAM modes), the ULA's frame interrupt held for
// the model's few dozen T-states at the start of each frame (the data bus reads FFh), the
// keyboard and border on port FEh, and a trap on LD-BYTES that hands over the next TAP block at
// once (no pulses). Memory is not contended. The machine knows nothing of files: its ROMs are
// given as bytes.
class Machine {
 public:
  // `roms`: one 16,384-byte image per ROM of the model, ROM 0 first (facts(model).roms).
  // Throws std::invalid_argument when the count or a size is wrong.
  Machine(Model model, std::vector<std::vector<std::uint8_t>> roms);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Model model() const { return model_; }
  const ModelFacts& modelFacts() const { return facts(model_); }

  // The address space as the CPU sees it now. poke() drops writes to ROM, as the CPU does.
  std::uint8_t peek(std::uint16_t address) const;
  std::uint16_t peekWord(std::uint16_t address) const;
  void poke(std::uint16_t address, std::uint8_t value);
  RamBank& bank(int number) { return banks_[number]; }
  const RamBank& bank(int number) const { return banks_[number]; }
  // -1 where ROM is paged.
  int bankInSlot(int slot) const { return slotBank_[slot]; }

  std::uint8_t port7ffd() const { return port7ffd_; }
  std::uint8_t port1ffd() const { return port1ffd_; }
  int bankAtC000() const;
  int romPaged() const;  // -1 in the +2A/+3's all-RAM modes
  bool basic48RomPaged() const { return romPaged() == modelFacts().basic48Rom; }
  bool pagingLocked() const { return (port7ffd_ & pagingLockBit) != 0; }
  std::uint8_t border() const { return border_; }
  // A write to a port as the CPU would make it (paging, border).
  void out(std::uint16_t port, std::uint8_t value);

  Registers registers() const;
  void setRegisters(const Registers& registers);

  Keyboard& keyboard() { return keyboard_; }

  // Replaces the tape; the trap hands its blocks over in order.
  void insertTape(std::vector<TapeBlock> blocks);
  std::size_t tapeBlocks() const { return tape_.size(); }
  void trapOwnTapeLoader(OwnTapeLoader loader) { ownLoader_ = std::move(loader); }
  std::size_t blocksServed() const { return nextBlock_; }
  bool tapeRanOut() const { return tapeRanOut_; }
  const std::vector<TapeLoad>& tapeLoads() const { return tapeLoads_; }

  std::uint64_t tstates() const { return tstates_; }
  std::uint64_t frame() const { return frame_; }
  std::uint64_t frameStart() const { return frameStart_; }
  // Runs one instruction (or takes the frame interrupt first); returns its T-states.
  int step();
  void runFrames(std::uint64_t count);
  // Runs until done() holds, checking before every instruction. False when maxFrames frames
  // start first.
  bool runUntil(const std::function<bool()>& done, std::uint64_t maxFrames);

  // Recording starts empty; activity() is what happened since.
  void startRecording();
  void stopRecording() { recording_ = false; }
  const Activity& activity() const { return activity_; }

  MachineState state() const;
  void restore(const MachineState& state);

  // Before each instruction (after the tape trap) with the PC about to run.
  std::function<void(std::uint16_t pc)> onInstruction;
  // Every IN from the ULA (an even port), with the PC of the instruction.
  std::function<void(std::uint16_t port, std::uint16_t pc)> onUlaRead;
  // Every OUT, decoded or not, before the machine acts on it.
  std::function<void(std::uint16_t port, std::uint8_t value)> onOut;

 private:
  struct Cpu;
  friend struct MachineCallbacks;

  void mapMemory();
  void trapTapeLoad(const OwnTapeLoader* own = nullptr);
  std::uint8_t readPort(std::uint16_t port);
  void writePort(std::uint16_t port, std::uint8_t value);
  bool takes7ffd(std::uint16_t port) const;
  int pagingOutAtPc() const;
  void startFrame();

  Model model_;
  std::vector<RamBank> roms_;
  std::array<RamBank, ramBanks> banks_{};
  std::array<std::uint8_t*, 4> slots_{};
  std::array<int, 4> slotBank_{};
  std::uint8_t port7ffd_ = 0;
  std::uint8_t port1ffd_ = 0;
  std::uint8_t border_ = 7;
  Keyboard keyboard_;
  std::vector<TapeBlock> tape_;
  std::size_t nextBlock_ = 0;
  OwnTapeLoader ownLoader_;
  bool tapeRanOut_ = false;
  std::vector<TapeLoad> tapeLoads_;
  std::uint64_t tstates_ = 0;
  std::uint64_t stepSoFar_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t frameStart_ = 0;
  bool interruptPending_ = true;
  bool recording_ = false;
  Activity activity_;
  std::uint16_t currentPc_ = 0;
  std::unique_ptr<Cpu> cpu_;
};

}  // namespace zx
