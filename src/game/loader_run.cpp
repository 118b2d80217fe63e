#include "game/loader_run.h"

#include <cstdio>
#include <initializer_list>

namespace game {
namespace {

constexpr std::uint16_t framesSysvar = 23672;  // the ROM's three-byte frame counter
constexpr std::uint16_t errNrSysvar = 23610;   // the last report's code - 1, FFh for none
constexpr std::uint8_t noReport = 0xFF;
constexpr int strokeHoldFrames = 3;
constexpr int strokeGapFrames = 8;  // the ROM takes a key as new once it has been up 5 frames
constexpr std::uint64_t bootFrames = 500;
constexpr std::uint64_t framesPerSecond = 50;
constexpr std::uint64_t gameSettleFrames = framesPerSecond;       // the game's code runs 1 s
constexpr std::uint64_t basicSettleFrames = 3 * framesPerSecond;  // a BASIC game, 3 s
constexpr std::uint64_t leftBlocksFrames = 5 * framesPerSecond;   // blocks left unread, 5 s
constexpr std::uint64_t keyWaitFrames = framesPerSecond;
// An edge routine reads the EAR bit thousands of times a second with interrupts off.
constexpr int edgeReadsLimit = 20000;

std::string hex(unsigned value, int digits = 4) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return std::string(text) + "h";
}

std::uint32_t romFrames(const zx::Machine& machine) {
  return machine.peek(framesSysvar) | (machine.peek(framesSysvar + 1) << 8) |
         (machine.peek(framesSysvar + 2) << 16);
}

void type(zx::Machine& machine, std::initializer_list<std::initializer_list<zx::Key>> strokes) {
  for (const auto& stroke : strokes) {
    for (zx::Key key : stroke) machine.keyboard().press(key);
    machine.runFrames(strokeHoldFrames);
    machine.keyboard().releaseAll();
    machine.runFrames(strokeGapFrames);
  }
}

HeaderSeen readHeader(const zx::TapeBlock& block) {
  const std::uint8_t* p = block.payload();
  HeaderSeen header;
  header.type = p[0];
  header.name.assign(reinterpret_cast<const char*>(p + 1), 10);
  header.length = p[11] | (p[12] << 8);
  header.parameter1 = p[13] | (p[14] << 8);
  return header;
}

bool isHeaderBlock(const zx::TapeBlock& block) {
  return block.flag() == 0 && block.payloadSize() == 17;
}

// What the run does, instruction by instruction, beside the machine.
class LoaderWatch {
 public:
  LoaderWatch(zx::Machine& machine, const std::vector<zx::TapeBlock>& tape, LoaderRun& run)
      : machine_(machine), tape_(tape), run_(run), startTstates_(machine.tstates()) {
    machine_.startRecording();
    const bool hasMenu = machine.modelFacts().hasMenu;
    machine_.onInstruction = [this, hasMenu](std::uint16_t pc) {
      if (machine_.tapeLoads().size() != loadsSeen_) noteLoads();
      const bool romSystemCode = hasMenu && pc >= 0x5B00 && pc < 0x5C00;
      if (pc >= 0x4000 && !romSystemCode) {
        if (!candidate_ && !run_.loads.empty()) {
          candidate_ = machine_.state();
          candidateFrame_ = machine_.frame();
        }
      } else if (pc > zx::romLdBytes && pc <= zx::romLdBytesEnd && machine_.basic48RomPaged() &&
                 !pastEntry_) {
        pastEntry_ = pc;
      }
    };
    machine_.onUlaRead = [this](std::uint16_t, std::uint16_t pc) {
      if (pc >= 0x4000 && !machine_.registers().iff1) {
        ++edgeReads_;
        edgeReadPc_ = pc;
      }
    };
    machine_.onOut = [this](std::uint16_t port, std::uint8_t) {
      if (zx::is128kPagingPort(port) && !run_.firstPagingTstates)
        run_.firstPagingTstates = machine_.tstates() - startTstates_;
    };
  }
  ~LoaderWatch() {
    machine_.onInstruction = nullptr;
    machine_.onUlaRead = nullptr;
    machine_.onOut = nullptr;
  }

  void run() {
    const std::uint64_t limit = machine_.tstates() + static_cast<std::uint64_t>(loadSecondsLimit) *
                                                         machine_.modelFacts().frameTstates *
                                                         framesPerSecond;
    std::uint64_t lastKeyFrame = machine_.frame();
    while (machine_.tstates() < limit) {
      const std::uint64_t frame = machine_.frame();
      while (machine_.frame() == frame) machine_.step();
      if (pastEntry_) return refuse(RunOutcome::ownTapeRoutine,
                                    "jumps into the ROM's tape routine at " + hex(*pastEntry_) +
                                        ", past LD-BYTES' entry, to read the tape its own way");
      if (machine_.tapeRanOut())
        return refuse(RunOutcome::tapeRanOut,
                      "asks for a tape block after the last one (block " +
                          std::to_string(tape_.size() + 1) + "): the tape is missing a part");
      const bool tapeLeft = machine_.blocksServed() < tape_.size();
      if (edgeReads_ > edgeReadsLimit && tapeLeft)
        return refuse(RunOutcome::ownTapeRoutine,
                      "reads the tape with its own edge routine (at " + hex(edgeReadPc_) +
                          "), not with the ROM's LD-BYTES");
      const std::uint64_t sinceLoad = machine_.frame() - lastLoadFrame_;
      // The keys given to a waiting editor clear the report: keep it.
      if (machine_.peek(errNrSysvar) != noReport && machine_.registers().pc < 0x4000)
        report_ = machine_.peek(errNrSysvar);
      if (candidate_) {
        const std::uint64_t sinceCandidate = machine_.frame() - candidateFrame_;
        if ((!tapeLeft && sinceCandidate >= gameSettleFrames) ||
            (tapeLeft && sinceLoad >= leftBlocksFrames))
          return takeOver(*candidate_);
      } else if (!tapeLeft && lastLoadState_ && sinceLoad >= basicSettleFrames && !report_) {
        // BASIC runs on (a report would have stopped it): a game of BASIC alone.
        run_.basicOnly = true;
        return takeOver(*lastLoadState_);
      }
      if (sinceLoad >= keyWaitFrames && machine_.frame() - lastKeyFrame >= keyWaitFrames) {
        type(machine_, {{zx::keys::enter}});
        lastKeyFrame = machine_.frame();
      }
    }
    refuse(RunOutcome::notFinished, notFinishedText());
  }

 private:
  void noteLoads() {
    const std::vector<zx::TapeLoad>& loads = machine_.tapeLoads();
    for (; loadsSeen_ < loads.size(); ++loadsSeen_) {
      const zx::TapeLoad& load = loads[loadsSeen_];
      lastLoadFrame_ = machine_.frame();
      edgeReads_ = 0;
      candidate_.reset();
      report_.reset();
      if (load.block < 0) continue;
      const zx::TapeBlock& block = tape_[load.block];
      if (!load.loaded || load.verify) {
        run_.skippedBlocks.push_back(load.block + 1);
        continue;
      }
      if (load.flagAsked == 0 && isHeaderBlock(block)) {
        header_ = readHeader(block);
        if (header_->type == 0) run_.programs.push_back(*header_);
        continue;
      }
      BlockLoad done;
      done.tapeBlock = load.block + 1;
      done.header = header_;
      done.address = load.address;
      done.length = load.lengthAsked;
      done.bankAtC000 = load.bankAtC000;
      header_.reset();
      run_.loads.push_back(done);
    }
    lastLoadState_ = machine_.state();
  }

  void takeOver(const zx::MachineState& state) {
    run_.outcome = RunOutcome::tookOver;
    run_.takeover = state;
    run_.loadActivity = machine_.activity();
    run_.takeoverTstates = state.tstates - startTstates_;
    for (std::size_t block = machine_.blocksServed(); block < tape_.size(); ++block)
      run_.unreadBlocks.push_back(static_cast<int>(block + 1));
  }

  void refuse(RunOutcome outcome, const std::string& problem) {
    run_.outcome = outcome;
    run_.problem = problem;
  }

  std::string notFinishedText() {
    std::string text = "had not ended after " + std::to_string(loadSecondsLimit) +
                       " s of Spectrum time: " + std::to_string(machine_.blocksServed()) +
                       " of " + std::to_string(tape_.size()) + " tape blocks read";
    const zx::Registers r = machine_.registers();
    if (report_) {
      static const char codes[] = "0123456789ABCDEFGHIJKLMNOPQR";
      const char code = *report_ + 1 < 28 ? codes[*report_ + 1] : '?';
      return text + ", and BASIC stopped with report " + code;
    }
    text += ", and the machine runs ";
    text += r.pc < 0x4000 ? "the ROM (at " + hex(r.pc) + ")" : "the game's code at " + hex(r.pc);
    text += r.iff1 ? " with interrupts on" : " with interrupts off";
    return text;
  }

  zx::Machine& machine_;
  const std::vector<zx::TapeBlock>& tape_;
  LoaderRun& run_;
  const std::uint64_t startTstates_;
  std::size_t loadsSeen_ = 0;
  std::uint64_t lastLoadFrame_ = 0;
  std::optional<HeaderSeen> header_;
  std::optional<zx::MachineState> candidate_;
  std::uint64_t candidateFrame_ = 0;
  std::optional<zx::MachineState> lastLoadState_;
  std::optional<std::uint16_t> pastEntry_;
  std::optional<std::uint8_t> report_;  // BASIC's report since the last load
  int edgeReads_ = 0;
  std::uint16_t edgeReadPc_ = 0;
};

}  // namespace

bool bootToRom(zx::Machine& machine) {
  // The RAM test fills memory with 2s before it clears it, so the counter passes through
  // 020202h on the way; only a small count means the ROM has started counting.
  return machine.runUntil(
      [&] { return romFrames(machine) >= 25 && romFrames(machine) < 1000; }, bootFrames);
}

LoaderRun runLoader(zx::Model model, const RomImages& roms, const std::vector<zx::TapeBlock>& tape) {
  LoaderRun run;
  run.model = model;
  zx::Machine machine(model, roms);
  machine.insertTape(tape);
  if (!bootToRom(machine)) {
    run.outcome = RunOutcome::bootFailed;
    run.problem = "the " + machine.modelFacts().name + " ROM did not start";
    return run;
  }
  using namespace zx::keys;
  if (!machine.modelFacts().hasMenu) type(machine, {{j}, {symbolShift, p}, {symbolShift, p}});
  // The tape may be read to its end while ENTER is still held: watch from before it.
  LoaderWatch watch(machine, tape, run);
  type(machine, {{enter}});
  watch.run();
  return run;
}

std::vector<zx::TapeBlock> tapeBlocks(const std::vector<std::uint8_t>& tap) {
  std::vector<zx::TapeBlock> blocks;
  std::size_t at = 0;
  while (at + 2 <= tap.size()) {
    const std::size_t length = tap[at] | (tap[at + 1] << 8);
    if (at + 2 + length > tap.size()) break;
    blocks.push_back({std::vector<std::uint8_t>(tap.begin() + at + 2, tap.begin() + at + 2 + length)});
    at += 2 + length;
  }
  return blocks;
}

}  // namespace game
