/*
 * Runs a Spectrum by stepping a z80ex CPU whose memory and port accesses come back to this object
 * through static callbacks. Addresses go through four 16K slots that mapMemory() derives from the
 * two paging ports, so code that changes those ports has to call it before the next access. step()
 * drives everything: it starts frames by the T-state count, offers the frame interrupt, answers
 * calls to a tape loader itself, then executes one instruction; runFrames() and runUntil() repeat
 * it. While recording is on, these same paths fill the activity record.
 */
#include "spectrum/machine.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <stdexcept>

namespace zx {
namespace {

constexpr std::uint16_t bordcr = 23624;          // the ROM's border colour, bits 3-5
constexpr std::uint8_t goodLoadFlags = 0x93;     // after its last CP 1: S, H, N and carry

bool isUlaPort(std::uint16_t port) { return (port & 1) == 0; }

}  // namespace

// The checksum byte is the XOR of flag and payload, so XORing all the bytes gives 0, as FFh, 01h,
// FEh do. The size test is needed because an empty block also sums to 0.
bool TapeBlock::checksumMatches() const {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : bytes) sum ^= byte;
  return bytes.size() >= 2 && sum == 0;
}

// Defined here, so machine.h needs no z80ex header; the destructor has to be in this file too,
// where the type is complete.
struct Machine::Cpu {
  Z80EX_CONTEXT* context = nullptr;
};

// z80ex hands back the `user` pointer given at creation, here the Machine itself, so a Machine
// must stay at one address for as long as its context lives.
struct MachineCallbacks {
  static Z80EX_BYTE readMemory(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user) {
    const auto* machine = static_cast<const Machine*>(user);
    return machine->slots_[address >> 14][address & 0x3FFF];
  }
  // Writes are recorded by bank and offset: with bank 3 paged at C000h, a write to C010h sets bit
  // 10h of written[3], even if the value stays the same.
  static void writeMemory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    auto* machine = static_cast<Machine*>(user);
    const int bank = machine->slotBank_[address >> 14];
    if (bank < 0) return;
    machine->slots_[address >> 14][address & 0x3FFF] = value;
    if (machine->recording_) machine->activity_.written[bank].set(address & 0x3FFF);
  }
  static Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD port, void* user) {
    return static_cast<Machine*>(user)->readPort(port);
  }
  static void writePort(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
    static_cast<Machine*>(user)->writePort(port, value);
  }
  // In IM 2 this is the low byte of the vector's address: with I = FEh the handler's address is
  // read from FEFFh and FF00h.
  static Z80EX_BYTE readInterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

Machine::Machine(Model model, std::vector<std::vector<std::uint8_t>> roms)
    : model_(model), cpu_(std::make_unique<Cpu>()) {
  if (roms.size() != modelFacts().roms.size())
    throw std::invalid_argument("a " + modelFacts().name + " needs " +
                                std::to_string(modelFacts().roms.size()) + " ROM(s)");
  for (const std::vector<std::uint8_t>& image : roms) {
    if (image.size() != 0x4000) throw std::invalid_argument("a ROM has 16384 bytes");
    roms_.emplace_back();
    std::copy(image.begin(), image.end(), roms_.back().begin());
  }
  // Only once roms_ is complete: slots_ keeps raw pointers into it, and another emplace_back could
  // move the images.
  mapMemory();
  cpu_->context = z80ex_create(&MachineCallbacks::readMemory, this, &MachineCallbacks::writeMemory,
                               this, &MachineCallbacks::readPort, this,
                               &MachineCallbacks::writePort, this,
                               &MachineCallbacks::readInterruptVector, this);
  if (!cpu_->context) throw std::runtime_error("z80ex_create failed");
}

Machine::~Machine() { z80ex_destroy(cpu_->context); }

std::uint8_t Machine::peek(std::uint16_t address) const {
  return slots_[address >> 14][address & 0x3FFF];
}

// Low byte first; the second address wraps, so a word at FFFFh takes its high byte from 0000h.
std::uint16_t Machine::peekWord(std::uint16_t address) const {
  return static_cast<std::uint16_t>(peek(address) |
                                    (peek(static_cast<std::uint16_t>(address + 1)) << 8));
}

// Unlike a CPU write, this is not entered in the activity record.
void Machine::poke(std::uint16_t address, std::uint8_t value) {
  if (slotBank_[address >> 14] >= 0) slots_[address >> 14][address & 0x3FFF] = value;
}

int Machine::bankAtC000() const { return modelFacts().hasPort7ffd ? port7ffd_ & 7 : 0; }

int Machine::romPaged() const {
  if (!modelFacts().hasPort7ffd) return 0;
  if (!modelFacts().hasPort1ffd) return (port7ffd_ >> 4) & 1;
  if (port1ffd_ & 1) return -1;
  // Bit 2 of 1FFDh is the high bit of the ROM number and bit 4 of 7FFDh the low one: 04h and 10h
  // give ROM 3.
  return ((port1ffd_ >> 1) & 2) | ((port7ffd_ >> 4) & 1);
}

// Rebuilds slots_ and slotBank_ together from the port values. A bank of -1 marks ROM, which is
// what the writing paths test before they store.
void Machine::mapMemory() {
  if (romPaged() < 0) {
    static constexpr int allRam[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 3}, {4, 7, 6, 3}};
    // Bits 1 and 2 of 1FFDh choose the row: 03h gives row 1, banks 4, 5, 6 and 7 from 0000h up.
    const int* banks = allRam[(port1ffd_ >> 1) & 3];
    for (int slot = 0; slot < 4; ++slot) {
      slots_[slot] = banks_[banks[slot]].data();
      slotBank_[slot] = banks[slot];
    }
  } else {
    slots_[0] = roms_[romPaged()].data();
    slotBank_[0] = -1;
    const int banks[3] = {5, 2, bankAtC000()};
    for (int slot = 1; slot < 4; ++slot) {
      slots_[slot] = banks_[banks[slot - 1]].data();
      slotBank_[slot] = banks[slot - 1];
    }
  }
  if (recording_ && slotBank_[3] >= 0) activity_.banksPaged.set(slotBank_[3]);
}

void Machine::out(std::uint16_t port, std::uint8_t value) { writePort(port, value); }

std::uint8_t Machine::readPort(std::uint16_t port) {
  if (isUlaPort(port)) {
    if (onUlaRead) onUlaRead(port, currentPc_);
    // Bit 6 is the EAR input: with no pulses it reads high, as an idle recorder's.
    return static_cast<std::uint8_t>(0xE0 | keyboard_.read(static_cast<std::uint8_t>(port >> 8)));
  }
  return 0xFF;
}

void Machine::writePort(std::uint16_t port, std::uint8_t value) {
  if (onOut) onOut(port, value);
  if (isUlaPort(port)) border_ = value & 7;
  const ModelFacts& model = modelFacts();
  // The lock stops both paging ports, but the write that sets it still takes effect, as the old
  // value is tested. The border is set before this and never locked.
  if (!model.hasPort7ffd || pagingLocked()) return;
  const bool is7ffd = takes7ffd(port);
  // 1FFDh masked with F002h gives 1000h, while 7FFDh gives 7000h and is left to the other port.
  const bool is1ffd = model.hasPort1ffd && (port & 0xF002) == 0x1000;
  if (is7ffd) {
    port7ffd_ = value;
    if (recording_) activity_.port7ffdWrites.push_back(value);
  }
  if (is1ffd) {
    port1ffd_ = value;
    if (recording_) activity_.port1ffdWrites.push_back(value);
  }
  if (is7ffd || is1ffd) mapMemory();
}

// The looser 128K decoding takes even 1FFDh as 7FFDh, since A15 and A1 are low; the +2A/+3 also
// want A14 high, which keeps the two ports apart.
bool Machine::takes7ffd(std::uint16_t port) const {
  return modelFacts().hasPort1ffd ? (port & 0xC002) == 0x4000 : is128kPagingPort(port);
}

// Only looks at the instruction at PC and executes nothing. A locked machine gives -1, because the
// OUT would change nothing.
int Machine::pagingOutAtPc() const {
  if (!modelFacts().hasPort7ffd || pagingLocked()) return -1;
  const Registers r = registers();
  const std::uint8_t a = static_cast<std::uint8_t>(r.af >> 8);
  const std::uint8_t op = peek(r.pc);
  const std::uint8_t next = peek(static_cast<std::uint16_t>(r.pc + 1));
  if (op == 0xD3)  // OUT (n),A: A on the high half of the port
    return takes7ffd(static_cast<std::uint16_t>(a << 8 | next)) ? a : -1;
  // The mask leaves the register number free in bits 3 to 5: ED 51 has number 2, so pair DE and
  // its high half, D; ED 79 has number 7, A.
  if (op != 0xED || (next & 0xC7) != 0x41 || !takes7ffd(r.bc)) return -1;
  // OUT (C),r: B, C, D, E, H, L, 0 or A
  const std::uint16_t pairs[] = {r.bc, r.de, r.hl};
  const int reg = (next >> 3) & 7;
  if (reg == 6) return 0;
  if (reg == 7) return a;
  const std::uint16_t pair = pairs[reg / 2];
  return reg % 2 == 0 ? pair >> 8 : pair & 0xFF;
}

Registers Machine::registers() const {
  Z80EX_CONTEXT* c = cpu_->context;
  Registers r;
  r.af = z80ex_get_reg(c, regAF);
  r.bc = z80ex_get_reg(c, regBC);
  r.de = z80ex_get_reg(c, regDE);
  r.hl = z80ex_get_reg(c, regHL);
  r.af2 = z80ex_get_reg(c, regAF_);
  r.bc2 = z80ex_get_reg(c, regBC_);
  r.de2 = z80ex_get_reg(c, regDE_);
  r.hl2 = z80ex_get_reg(c, regHL_);
  r.ix = z80ex_get_reg(c, regIX);
  r.iy = z80ex_get_reg(c, regIY);
  r.sp = z80ex_get_reg(c, regSP);
  r.pc = z80ex_get_reg(c, regPC);
  r.i = static_cast<std::uint8_t>(z80ex_get_reg(c, regI));
  // z80ex keeps bit 7 of R apart, as the refresh counter never changes it.
  r.r = static_cast<std::uint8_t>((z80ex_get_reg(c, regR) & 0x7F) | (z80ex_get_reg(c, regR7) & 0x80));
  r.im = static_cast<std::uint8_t>(z80ex_get_reg(c, regIM));
  r.iff1 = z80ex_get_reg(c, regIFF1) != 0;
  r.iff2 = z80ex_get_reg(c, regIFF2) != 0;
  r.halted = z80ex_doing_halt(c) != 0;
  return r;
}

// `halted` is not carried over by this call; restore() brings that state back separately.
void Machine::setRegisters(const Registers& r) {
  Z80EX_CONTEXT* c = cpu_->context;
  z80ex_set_reg(c, regAF, r.af);
  z80ex_set_reg(c, regBC, r.bc);
  z80ex_set_reg(c, regDE, r.de);
  z80ex_set_reg(c, regHL, r.hl);
  z80ex_set_reg(c, regAF_, r.af2);
  z80ex_set_reg(c, regBC_, r.bc2);
  z80ex_set_reg(c, regDE_, r.de2);
  z80ex_set_reg(c, regHL_, r.hl2);
  z80ex_set_reg(c, regIX, r.ix);
  z80ex_set_reg(c, regIY, r.iy);
  z80ex_set_reg(c, regSP, r.sp);
  z80ex_set_reg(c, regPC, r.pc);
  z80ex_set_reg(c, regI, r.i);
  z80ex_set_reg(c, regR, r.r);
  // The counterpart of the merge in registers(): for R = 85h bit 7 comes from here and the low
  // seven bits from regR.
  z80ex_set_reg(c, regR7, r.r & 0x80);
  z80ex_set_reg(c, regIM, r.im);
  z80ex_set_reg(c, regIFF1, r.iff1);
  z80ex_set_reg(c, regIFF2, r.iff2);
}

// The log in tapeLoads_ is kept, so its block numbers start again from 0 after a change of tape.
void Machine::insertTape(std::vector<TapeBlock> blocks) {
  tape_ = std::move(blocks);
  nextBlock_ = 0;
  tapeRanOut_ = false;
}

// Does what LD-BYTES would have done with the next block and returns to its caller, leaving
// what a good load leaves: A = 0 and F = 93h, IX past the block, DE = 0, H = 0 (the parity)
// and L = the checksum byte, interrupts enabled (SA/LD-RET's EI) and the border back in
// BORDCR's colour.
void Machine::trapTapeLoad(const OwnTapeLoader* own) {
  Registers r = registers();
  TapeLoad load;
  load.flagAsked = static_cast<std::uint8_t>(r.af >> 8);
  load.verify = (r.af & 1) == 0;
  load.address = r.ix;
  load.lengthAsked = r.de;
  load.bankAtC000 = bankAtC000();
  // Read before SP is moved: this word is both the logged caller and the address the trap returns
  // to.
  load.caller = peekWord(r.sp);
  load.tstate = tstates_;
  if (nextBlock_ >= tape_.size()) {
    // `loaded` stays false and `block` -1, so the caller gets control back at once with carry
    // clear.
    tapeRanOut_ = true;
  } else {
    // The block is used up even if its flag turns out wrong; the next call gets the one after it.
    load.block = static_cast<int>(nextBlock_++);
    const TapeBlock read = own ? own->read(tape_[load.block], load.lengthAsked) : TapeBlock{};
    const TapeBlock& block = own ? read : tape_[load.block];
    if (block.bytes.size() >= 2 && block.flag() == load.flagAsked) {
      // A length mismatch still copies what fits: 6912 payload bytes with 6000 asked store 6000,
      // and the load is then reported as failed.
      const std::size_t count = std::min<std::size_t>(block.payloadSize(), load.lengthAsked);
      bool same = true;
      for (std::size_t i = 0; i < count; ++i) {
        // The address wraps from FFFFh to 0000h.
        const auto target = static_cast<std::uint16_t>(load.address + i);
        if (!load.verify) {
          const int bank = slotBank_[target >> 14];
          if (bank >= 0) {
            slots_[target >> 14][target & 0x3FFF] = block.payload()[i];
            // These stores bypass writeMemory(), so they have to be recorded here.
            if (recording_) activity_.written[bank].set(target & 0x3FFF);
          }
        } else if (peek(target) != block.payload()[i]) {
          same = false;
        }
      }
      load.loaded = block.payloadSize() == load.lengthAsked && block.checksumMatches() && same;
      if (load.loaded) {
        r.ix = static_cast<std::uint16_t>(load.address + load.lengthAsked);
        r.de = 0;
        r.hl = block.bytes.back();
      }
    }
  }
  // A failed load only clears carry: A, IX, DE and HL go back as they came.
  r.af = load.loaded ? goodLoadFlags : static_cast<std::uint16_t>(r.af & ~1);
  r.iff1 = r.iff2 = true;
  // Read after the copy, so a block loaded over BORDCR sets the new colour; 38h gives 7.
  border_ = (peek(bordcr) >> 3) & 7;
  r.pc = load.caller;
  r.sp = static_cast<std::uint16_t>(r.sp + 2);
  setRegisters(r);
  tapeLoads_.push_back(load);
}

void Machine::startFrame() {
  // Advances by the nominal length, not to the current count, so an overshoot carries over: on a
  // 48K, a step ending at 69890 leaves the new frame 2 T-states old.
  frameStart_ += modelFacts().frameTstates;
  ++frame_;
  interruptPending_ = true;
  if (recording_) {
    ++activity_.frames;
    // Sampled before the interrupt can be accepted, since acceptance clears IFF1 itself.
    if (z80ex_get_reg(cpu_->context, regIFF1) == 0) ++activity_.framesInterruptsOff;
  }
}

int Machine::step() {
  Z80EX_CONTEXT* c = cpu_->context;
  if (tstates_ >= frameStart_ + modelFacts().frameTstates) startFrame();
  if (interruptPending_) {
    if (tstates_ - frameStart_ >= static_cast<std::uint64_t>(modelFacts().interruptLength)) {
      // The interrupt was held for its full length without being taken, so this frame's is lost.
      // Until then it stays pending and instructions run on.
      interruptPending_ = false;
    } else if (z80ex_int_possible(c)) {
      InterruptTaken taken;
      taken.frame = frame_;
      taken.mode = static_cast<std::uint8_t>(z80ex_get_reg(c, regIM));
      taken.i = static_cast<std::uint8_t>(z80ex_get_reg(c, regI));
      // PC, paging and the pending OUT are noted before z80ex_int(), which moves PC to the
      // handler.
      taken.interruptedPc = z80ex_get_reg(c, regPC);
      taken.port7ffd = port7ffd_;
      taken.bankm = peek(bankmSysvar);
      taken.pagingOut = pagingOutAtPc();
      const int used = z80ex_int(c);
      if (used > 0) {
        interruptPending_ = false;
        taken.handler = z80ex_get_reg(c, regPC);
        if (recording_) activity_.interrupts.push_back(taken);
        tstates_ += used;
        return used;
      }
    }
  }
  currentPc_ = z80ex_get_reg(c, regPC);
  if (currentPc_ == romLdBytes && basic48RomPaged()) {
    // The load adds no T-states; the instruction at the return address then runs within this same
    // step.
    trapTapeLoad();
    currentPc_ = z80ex_get_reg(c, regPC);
  } else if (ownLoader_.read && currentPc_ == ownLoader_.address && nextBlock_ < tape_.size()) {
    // Reached only while blocks remain; after that the program's own loader code runs.
    trapTapeLoad(&ownLoader_);
    currentPc_ = z80ex_get_reg(c, regPC);
  }
  if (onInstruction) {
    onInstruction(currentPc_);
    // The hook may have moved PC with setRegisters(), and onUlaRead has to report the instruction
    // that really runs.
    currentPc_ = z80ex_get_reg(c, regPC);
  }
  int total = 0;
  // z80ex counts a prefix byte as a step of its own; a step here is a whole instruction.
  do {
    stepSoFar_ = total;
    total += z80ex_step(c);
  } while (z80ex_last_op_type(c) != 0);
  stepSoFar_ = 0;
  tstates_ += total;
  return total;
}

void Machine::runFrames(std::uint64_t count) {
  // Ends after the step that starts the last frame, which has already taken its interrupt or run
  // an instruction.
  const std::uint64_t last = frame_ + count;
  while (frame_ < last) step();
}

bool Machine::runUntil(const std::function<bool()>& done, std::uint64_t maxFrames) {
  const std::uint64_t last = frame_ + maxFrames;
  // done() is tested before the frame limit, so a condition met by the very last step still
  // returns true.
  while (!done()) {
    if (frame_ >= last) return false;
    step();
  }
  return true;
}

void Machine::startRecording() {
  activity_ = Activity{};
  recording_ = true;
  // mapMemory() notes banks only when paging changes, so the one already there is added by hand.
  if (slotBank_[3] >= 0) activity_.banksPaged.set(slotBank_[3]);
}

// The tape and its position, the keys held and the recording are not part of the state, and
// restore() leaves them alone.
MachineState Machine::state() const {
  MachineState s;
  s.registers = registers();
  s.banks = banks_;
  s.port7ffd = port7ffd_;
  s.port1ffd = port1ffd_;
  s.border = border_;
  s.tstates = tstates_;
  s.frameStart = frameStart_;
  s.frame = frame_;
  s.interruptPending = interruptPending_;
  return s;
}

void Machine::restore(const MachineState& s) {
  banks_ = s.banks;
  port7ffd_ = s.port7ffd;
  port1ffd_ = s.port1ffd;
  border_ = s.border;
  tstates_ = s.tstates;
  frameStart_ = s.frameStart;
  frame_ = s.frame;
  interruptPending_ = s.interruptPending;
  // Has to come before the HALT is run again below, which is fetched through the slots.
  mapMemory();
  // Before setRegisters(), as a reset overwrites registers.
  z80ex_reset(cpu_->context);
  setRegisters(s.registers);
  if (s.registers.halted) {
    // z80ex has no way in to its halt state but the HALT itself: run it again.
    Registers r = s.registers;
    z80ex_step(cpu_->context);
    r.r = registers().r;
    r.halted = false;
    setRegisters(r);
  }
}

}  // namespace zx
