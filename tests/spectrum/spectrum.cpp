/*
 * Emulates one Spectrum model on top of a Z80 machine by answering its callbacks. Time moves only
 * in step(), which opens frames, offers the frame interrupt and runs one instruction; runFrames(),
 * runUntil(), boot() and type() all loop on it. During an instruction the CPU calls back into
 * readPort() and writePort(), which serve keyboard, EAR, border, AY and paging, and log AY writes
 * with their time. Before each instruction a hook looks for the ROM's tape loader, and whether
 * pulses_ holds a tape decides if the load is trapped or merely recorded.
 */
#include "spectrum.h"

#include <algorithm>
#include <stdexcept>

#include "rom_image.h"
#include "support/spectrum_addresses.h"

namespace spectrum {
namespace {

constexpr uint16_t romLdBytes = 0x0556;
constexpr uint16_t romLdReturn = 0x053F;  // SA/LD-RET: carry set when the block loaded
constexpr int strokeHoldFrames = 3;
// The ROM counts a key as new only once it has been up for more than 5 frames.
constexpr int strokeGapFrames = 8;
// Once this bit is in port7ffd_, writePort() ignores further paging writes.
constexpr uint8_t pagingLocked = 0x20;

bool isUlaPort(uint16_t port) { return (port & 1) == 0; }
// Only address bits 15, 14 and 1 are decoded, so many ports match: 0xFFFD & 0xC002 gives 0xC000
// here, and 0xBFFD gives 0x8000 below.
bool isAySelect(uint16_t port) { return (port & 0xC002) == 0xC000; }
bool isAyData(uint16_t port) { return (port & 0xC002) == 0x8000; }

}  // namespace

bool aySilent(const AyRegisters& registers) {
  // The mask keeps bit 4, which hands the volume to the envelope, so a register holding 0x10
  // counts as sounding.
  const bool volumesZero = (registers[8] & 0x1F) == 0 && (registers[9] & 0x1F) == 0 &&
                           (registers[10] & 0x1F) == 0;
  const bool mixerAllOff = (registers[7] & 0x3F) == 0x3F;
  return volumesZero || mixerAllOff;
}

Spectrum::Spectrum(Model model) : model_(model) {
  for (const std::string& name : modelFacts().roms) {
    const std::vector<uint8_t>& image = romImage(name);
    // An image may hold at most 0x4000 bytes, the size of the array it is copied into. All ROMs
    // must be in place before mapMemory(), because growing roms_ moves the arrays whose addresses
    // the CPU is given.
    roms_.emplace_back();
    std::copy(image.begin(), image.end(), roms_.back().begin());
  }
  mapMemory();
  cpu_.onIn = [this](uint16_t port) { return readPort(port); };
  cpu_.onOut = [this](uint16_t port, uint8_t value) { writePort(port, value); };
  cpu_.beforeInstruction = [this](uint16_t pc) {
    // The same addresses hold other code when another ROM or RAM is paged in, hence the ROM check.
    if ((pc == romLdBytes || pc == romLdReturn) && basic48RomPaged()) watchTapeLoader(pc);
    // PC is read again because the trap may have moved it to the loader's caller.
    if (onInstruction) onInstruction(cpu_.reg(z80test::Reg::PC));
  };
}

int Spectrum::bankAtC000() const { return modelFacts().hasPort7ffd ? port7ffd_ & 7 : 0; }

int Spectrum::romPaged() const {
  if (!modelFacts().hasPort7ffd) return 0;
  if (!modelFacts().hasPort1ffd) return (port7ffd_ >> 4) & 1;
  if (port1ffd_ & 1) return -1;  // all RAM
  // Port 0x1FFD bit 2 gives the high bit of the ROM number and port 0x7FFD bit 4 the low one: 0x04
  // and 0x10 select ROM 2 | 1 = 3.
  return ((port1ffd_ >> 1) & 2) | ((port7ffd_ >> 4) & 1);
}

void Spectrum::mapMemory() {
  if (romPaged() < 0) {
    static constexpr int allRam[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 3}, {4, 7, 6, 3}};
    // Bits 1 and 2 pick the row: port1ffd_ = 0x05 gives (5 >> 1) & 3 = 2, so banks 4, 5, 6, 3.
    const int* banks = allRam[(port1ffd_ >> 1) & 3];
    for (int slot = 0; slot < 4; ++slot) cpu_.mapSlot(slot, banks_[banks[slot]].data(), true);
    return;
  }
  cpu_.mapSlot(0, roms_[romPaged()].data(), false);
  cpu_.mapSlot(1, banks_[5].data(), true);
  cpu_.mapSlot(2, banks_[2].data(), true);
  cpu_.mapSlot(3, banks_[bankAtC000()].data(), true);
}

void Spectrum::insertTape(std::vector<TapBlock> blocks) {
  tape_ = std::move(blocks);
  // An empty pulses_ is what selects the trap in watchTapeLoader().
  pulses_.reset();
  nextBlock_ = 0;
  tapeRanOut_ = false;
}

void Spectrum::playTape(std::vector<TapBlock> blocks, uint64_t startTstate, PlayOptions options) {
  insertTape(std::move(blocks));
  // Must follow insertTape(), which clears pulses_ and moves the blocks into tape_.
  pulses_.emplace(tape_, options);
  tapeStart_ = startTstate;
}

size_t Spectrum::blocksLeft() const {
  if (!pulses_) return tape_.size() - nextBlock_;
  size_t left = 0;
  // A block that ends exactly now no longer counts: start 1000, end 100 and clock 1100 compare as
  // 1100 > 1100.
  for (size_t i = 0; i < pulses_->blockCount(); ++i)
    if (tapeStart_ + pulses_->blockEnd(i) > cpu_.tstates()) ++left;
  return left;
}

void Spectrum::watchTapeLoader(uint16_t pc) {
  using z80test::Reg;
  if (!pulses_) {
    if (pc == romLdBytes) trapTapeLoad();
    return;
  }
  const uint64_t now = cpu_.tstates();
  if (pc == romLdBytes) {
    const uint16_t af = cpu_.reg(Reg::AF);
    // The record starts out as a failed load with no block, and stays so if the return address is
    // never reached.
    tapeLoads_.push_back({-1, static_cast<uint8_t>(af >> 8), cpu_.reg(Reg::IX),
                          cpu_.reg(Reg::DE), false, now, now});
    loadRunning_ = true;
    const size_t blocks = pulses_->blockCount();
    if (blocks == 0 || now > tapeStart_ + pulses_->blockEnd(blocks - 1)) tapeRanOut_ = true;
    return;
  }
  // The ROM's save routine leaves through the same address, so a return without a recorded entry
  // is ignored.
  if (!loadRunning_) return;
  loadRunning_ = false;
  TapeLoad& load = tapeLoads_.back();
  load.ended = now;
  load.loaded = cpu_.reg(Reg::AF) & 1;
  // Before the tape starts the unsigned difference would wrap, so block keeps its -1.
  if (now >= tapeStart_) load.block = pulses_->blockPlayingAt(now - tapeStart_);
}

void Spectrum::trapTapeLoad() {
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
    // The block is used up even if its flag is wrong, so the ROM's next request gets the following
    // one, as on a moving tape.
    index = static_cast<int>(nextBlock_++);
    const TapBlock& block = tape_[index];
    if (block.flag() == flagAsked) {
      std::span<const uint8_t> payload = block.payload();
      // On a length mismatch the common part is still copied, but the load fails: 6 bytes for a
      // request of 5 store 5 and clear carry.
      size_t count = std::min<size_t>(payload.size(), length);
      bool same = true;
      for (size_t i = 0; i < count; ++i) {
        uint16_t target = static_cast<uint16_t>(address + i);
        if (isLoad) {
          // Bytes aimed below 0x4000 are dropped to keep the ROM intact; target wraps from 0xFFFF
          // to 0.
          if (target >= 0x4000) memory()[target] = payload[i];
        } else if (memory()[target] != payload[i]) {
          same = false;
        }
      }
      loaded = payload.size() == length && block.checksumMatches() && same;
    }
  }
  const uint64_t now = cpu_.tstates();
  tapeLoads_.push_back({index, flagAsked, address, length, loaded, now, now});

  // After a failure IX and DE keep their entry values.
  if (loaded) {
    cpu_.setReg(Reg::IX, static_cast<uint16_t>(address + length));
    cpu_.setReg(Reg::DE, 0);
  }
  cpu_.setReg(Reg::AF, static_cast<uint16_t>(loaded ? (af | 1) : (af & ~1)));
  // At the routine's first instruction the stack top is still the caller's return address, so
  // popping it into PC acts as a RET.
  const uint16_t sp = cpu_.reg(Reg::SP);
  cpu_.setReg(Reg::PC, peekWord(sp));
  cpu_.setReg(Reg::SP, static_cast<uint16_t>(sp + 2));
}

uint8_t Spectrum::readPort(uint16_t port) {
  if (isUlaPort(port)) {
    // Bit 6 is the EAR input; with no tape playing it reads high, as an idle recorder's.
    bool ear = true;
    if (pulses_) {
      const uint64_t now = cpu_.now();
      // With a tape inserted for playing, EAR reads low until its start time.
      ear = now >= tapeStart_ && pulses_->level(now - tapeStart_);
    }
    return static_cast<uint8_t>(0xA0 | (ear ? 0x40 : 0) | keyboard_.read(port >> 8));
  }
  if (isAySelect(port)) return ay_[aySelected_];
  return 0xFF;
}

void Spectrum::writePort(uint16_t port, uint8_t value) {
  // The tests are independent because one port can match several: 0xFFFC is even and also selects
  // an AY register.
  if (isUlaPort(port)) border_ = value & 7;
  if (isAySelect(port)) aySelected_ = value & 0x0F;
  if (isAyData(port)) {
    ay_[aySelected_] = value;
    ayWrites_.push_back({frame_, cpu_.now(), aySelected_, value});
    // Frames skipped since the last AY write are filled with 0, meaning nothing written.
    if (ayMaskByFrame_.size() <= frame_) ayMaskByFrame_.resize(frame_ + 1, 0);
    ayMaskByFrame_[frame_] |= static_cast<uint16_t>(1 << aySelected_);
  }
  const ModelFacts& model = modelFacts();
  // The lock is tested before the write is stored, so the write that sets it still takes effect.
  if (!model.hasPort7ffd || (port7ffd_ & pagingLocked)) return;
  // Models with port 0x1FFD also need bit 14 set; under the looser mask 0x1FFD itself would match
  // as 0x7FFD.
  const bool is7ffd = model.hasPort1ffd ? (port & 0xC002) == 0x4000 : (port & 0x8002) == 0;
  const bool is1ffd = model.hasPort1ffd && (port & 0xF002) == 0x1000;
  if (is7ffd) port7ffd_ = value;
  if (is1ffd) port1ffd_ = value;
  if (is7ffd || is1ffd) mapMemory();
}

AyRegisters Spectrum::ayRegistersAt(uint64_t tstate) const {
  AyRegisters registers{};
  for (const AyWrite& write : ayWrites_) {
    // Writes are appended as the CPU makes them, so the log is in time order and the scan can stop
    // early.
    if (write.tstate >= tstate) break;
    registers[write.reg] = write.value;
  }
  return registers;
}

bool Spectrum::aySilentThroughout(uint64_t from, uint64_t to) const {
  AyRegisters registers = ayRegistersAt(from);
  if (!aySilent(registers)) return false;
  for (const AyWrite& write : ayWrites_) {
    // A write at exactly `from` is not in the starting state, so it is replayed here; one at
    // exactly `to` is included too.
    if (write.tstate < from) continue;
    if (write.tstate > to) break;
    registers[write.reg] = write.value;
    if (!aySilent(registers)) return false;
  }
  return true;
}

uint16_t Spectrum::ayRegistersWritten(uint64_t frame) const {
  return frame < ayMaskByFrame_.size() ? ayMaskByFrame_[frame] : 0;
}

void Spectrum::step() {
  const ModelFacts& model = modelFacts();
  if (cpu_.tstates() >= frameStart_ + model.frameTstates) {
    // Adding the nominal length, not the current time, carries an instruction's overshoot into the
    // new frame and prevents drift.
    frameStart_ += model.frameTstates;
    ++frame_;
    interruptPending_ = true;
  }
  if (interruptPending_) {
    // An interrupt not accepted, for instance while disabled, is offered again before each
    // instruction until the window closes, then lost.
    if (cpu_.tstates() - frameStart_ >= static_cast<uint64_t>(model.interruptLength)) {
      interruptPending_ = false;
    } else {
      using z80test::Reg;
      const uint8_t i = static_cast<uint8_t>(cpu_.reg(Reg::I));
      const uint8_t mode = static_cast<uint8_t>(cpu_.reg(Reg::IM));
      const uint64_t now = cpu_.tstates();
      if (cpu_.acceptInterrupt() > 0) {
        interruptPending_ = false;
        interrupts_.push_back({frame_, now, i, mode});
      }
    }
  }
  cpu_.step();
}

void Spectrum::runFrames(int count) {
  // Counts frame starts, so a call made mid-frame runs only the rest of that frame as its first.
  const uint64_t last = frame_ + count;
  while (frame_ < last) step();
}

bool Spectrum::runUntil(const std::function<bool()>& done, int maxFrames) {
  const uint64_t last = frame_ + maxFrames;
  while (!done()) {
    if (frame_ >= last) return false;
    step();
  }
  return true;
}

uint32_t Spectrum::romFrames() {
  return memory()[sysvar::frames] | (memory()[sysvar::frames + 1] << 8) |
         (memory()[sysvar::frames + 2] << 16);
}

void Spectrum::boot() {
  // The RAM test fills memory with 2s before it clears it, so the counter passes
  // through 0x020202 on the way; only a small count means the ROM has started counting.
  if (!runUntil([this] { return romFrames() >= 25 && romFrames() < 1000; }, 500))
    throw std::runtime_error("the ROM did not reach BASIC within 500 frames");
}

void Spectrum::type(std::initializer_list<std::vector<Key>> strokes) {
  for (const std::vector<Key>& stroke : strokes) {
    for (Key key : stroke) keyboard_.press(key);
    runFrames(strokeHoldFrames);
    keyboard_.releaseAll();
    runFrames(strokeGapFrames);
  }
}

}  // namespace spectrum
