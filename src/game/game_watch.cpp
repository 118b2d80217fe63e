/*
 * Plays a game in the built-in Spectrum with keys pressed in turn and records what it does. One
 * entry point starts from a saved takeover and splits its recording at the first interrupt served
 * by a handler in RAM; the other loads a finished tape from the start and counts the frames with
 * AY writes. Both drive the machine through the same key loop, which also detects a reset.
 */
#include "game/game_watch.h"

#include <array>
#include <functional>
#include <set>

namespace game {
namespace {

constexpr int holdFrames = 10;
// With the hold, a turn takes 25 frames, half a second; all 17 keys take 425 frames, or 8.5 s.
constexpr int gapFrames = 15;
constexpr int framesPerSecond = 50;
constexpr std::uint16_t ramStart = 0x4000;
constexpr std::uint16_t resetAddress = 0x0000;

// What was recorded before `later` began, and `later`: one record of the whole time.
zx::Activity joined(zx::Activity earlier, const zx::Activity& later) {
  for (int bank = 0; bank < zx::ramBanks; ++bank) earlier.written[bank] |= later.written[bank];
  earlier.banksPaged |= later.banksPaged;
  // The later interrupts go after the earlier ones, so the list stays in time order, which
  // lastInterruptFrame relies on.
  earlier.interrupts.insert(earlier.interrupts.end(), later.interrupts.begin(), later.interrupts.end());
  earlier.frames += later.frames;
  earlier.framesInterruptsOff += later.framesInterruptsOff;
  earlier.port7ffdWrites.insert(earlier.port7ffdWrites.end(), later.port7ffdWrites.begin(),
                                later.port7ffdWrites.end());
  earlier.port1ffdWrites.insert(earlier.port1ffdWrites.end(), later.port1ffdWrites.begin(),
                                later.port1ffdWrites.end());
  return earlier;
}

struct RotaKey {
  zx::Key key;
  const char* name;
};

// The keys games are mostly played with, pressed in turn.
constexpr std::array<RotaKey, 17> rota = {{{zx::keys::space, "SPACE"},
                                           {zx::keys::enter, "ENTER"},
                                           {zx::keys::q, "Q"},
                                           {zx::keys::a, "A"},
                                           {zx::keys::o, "O"},
                                           {zx::keys::p, "P"},
                                           {zx::keys::z, "Z"},
                                           {zx::keys::x, "X"},
                                           {zx::keys::m, "M"},
                                           {zx::keys::zero, "0"},
                                           {zx::keys::one, "1"},
                                           {zx::keys::two, "2"},
                                           {zx::keys::three, "3"},
                                           {zx::keys::four, "4"},
                                           {zx::keys::five, "5"},
                                           {zx::keys::capsShift, "CAPS SHIFT"},
                                           {zx::keys::n, "N"}}};

// Runs `machine` for `seconds` with the rota's keys, calling `afterStep` (when given) after
// every step. Stops early when the machine resets: the game has ended, and what the ROM does
// next is not the game's.
std::optional<GameReset> runWithKeys(zx::Machine& machine, int seconds,
                                     const std::function<void()>& afterStep) {
  const std::uint64_t from = machine.frame();
  // The end is tested between turns and in whole seconds: 10 s is 500 frames, exactly 20 turns.
  const std::uint64_t last = from + static_cast<std::uint64_t>(seconds) * framesPerSecond;
  bool reset = false;
  // The callback refers to locals of this function, so it is taken off again before the return.
  // Address 0000h counts only while a ROM is paged in there.
  machine.onInstruction = [&](std::uint16_t pc) {
    if (pc == resetAddress && machine.romPaged() >= 0) reset = true;
  };
  const char* held = "";
  const auto run = [&](std::uint64_t frames) {
    const std::uint64_t until = machine.frame() + frames;
    while (machine.frame() < until && !reset) {
      machine.step();
      if (afterStep) afterStep();
    }
  };
  for (std::size_t turn = 0; machine.frame() < last && !reset; ++turn) {
    machine.keyboard().press(rota[turn % rota.size()].key);
    // Cleared only after the reset test below, so a reset during the hold names its key and one in
    // the gap gives an empty name.
    held = rota[turn % rota.size()].name;
    run(holdFrames);
    machine.keyboard().releaseAll();
    if (reset) break;
    held = "";
    run(gapFrames);
  }
  machine.onInstruction = nullptr;
  if (!reset) return std::nullopt;
  return GameReset{static_cast<int>(machine.frame() - from), held};
}

}  // namespace

GameWatch watchGame(zx::Model model, const RomImages& roms, const zx::MachineState& takeover,
                    int seconds) {
  zx::Machine machine(model, roms);
  machine.restore(takeover);
  // Started after the restore, so that the record covers the game's run from the takeover on.
  machine.startRecording();
  GameWatch watch;
  machine.onOut = [&watch](std::uint16_t port, std::uint8_t) {
    if (zx::is128kPagingPort(port)) watch.writesPagingPort = true;
  };
  // Until the moment, the recording is the whole watch's; from it on, what the game does
  // after it, joined to the earlier part at the end.
  std::optional<zx::Activity> beforeMoment;
  // Runs after every step, but acts once: beforeMoment, set at the first match, turns it off.
  // Testing only the newest interrupt is enough, since no step goes by unchecked.
  watch.reset = runWithKeys(machine, seconds, [&] {
    if (beforeMoment) return;
    const std::vector<zx::InterruptTaken>& taken = machine.activity().interrupts;
    // IM 1 interrupts, and IM 2 ones whose handler lies in the ROM, do not count as the game's
    // own.
    if (taken.empty() || taken.back().mode != 2 || taken.back().handler < ramStart) return;
    HandlerMoment moment;
    moment.machine = machine.state();
    for (int bank = 0; bank < zx::ramBanks; ++bank)
      moment.banksWritten[bank] = machine.activity().written[bank].any();
    watch.firstOwnInterrupt = std::move(moment);
    // The record so far must be copied before startRecording begins a new one, or the time before
    // the moment would be lost.
    beforeMoment = machine.activity();
    machine.startRecording();
  });
  machine.stopRecording();
  machine.onOut = nullptr;
  watch.end = machine.state();
  if (!beforeMoment) {
    watch.activity = machine.activity();
    return watch;
  }
  // firstOwnInterrupt is set together with beforeMoment, so it holds a value here. Only the second
  // recording goes into writtenAfter: writes from before the moment must not count against the
  // handler's bytes.
  watch.firstOwnInterrupt->writtenAfter = machine.activity().written;
  watch.activity = joined(std::move(*beforeMoment), machine.activity());
  return watch;
}

// Expects `taken` in time order and its last entry no earlier than `from`, as the subtraction is
// unsigned: frame 1250 counted from 1000 gives 250.
int lastInterruptFrame(const std::vector<zx::InterruptTaken>& taken, std::uint64_t from) {
  return taken.empty() ? -1 : static_cast<int>(taken.back().frame - from);
}

TapePlay playTape(zx::Model model, const RomImages& roms, const std::vector<zx::TapeBlock>& tape,
                  int seconds, const zx::OwnTapeLoader* ownLoader) {
  using namespace zx::keys;
  TapePlay play;
  zx::Machine machine(model, roms);
  machine.insertTape(tape);
  if (ownLoader) machine.trapOwnTapeLoader(*ownLoader);
  // This return and the one after the load leave `loaded` false and the counts at their defaults.
  if (!bootToRom(machine)) return play;
  // Presses the keys together, as SYMBOL SHIFT with P needs, then leaves frames with none held so
  // that the ROM sees the next press as a new one.
  const auto type = [&](std::initializer_list<zx::Key> keys) {
    for (zx::Key key : keys) machine.keyboard().press(key);
    machine.runFrames(3);
    machine.keyboard().releaseAll();
    machine.runFrames(8);
  };
  // In 48 BASIC, J gives the keyword LOAD and SYMBOL SHIFT with P a quote, which makes LOAD "". On
  // a 128K, ENTER alone picks the menu's Tape Loader.
  if (model == zx::Model::zx48) {
    type({j});
    type({symbolShift, p});
    type({symbolShift, p});
  }
  type({enter});
  if (!machine.runUntil([&] { return machine.blocksServed() == tape.size(); }, 3000)) return play;
  machine.runFrames(25);  // the image's last part unpacked and the game under way
  play.loaded = true;
  const std::uint64_t from = machine.frame();
  play.firstFrame = from;
  // A set counts a frame once however many writes it has, and its ascending order leaves the last
  // frame in lastFrameWithAy.
  std::set<std::uint64_t> withAy;
  machine.onOut = [&](std::uint16_t port, std::uint8_t) {
    // Matches the AY's data port but not its register select: BFFDh masked gives 8000h, FFFDh
    // gives C000h.
    if ((port & 0xC002) == 0x8000) withAy.insert(machine.frame());
  };
  machine.startRecording();
  play.reset = runWithKeys(machine, seconds, nullptr);
  machine.stopRecording();
  machine.onOut = nullptr;
  play.frames = static_cast<int>(machine.frame() - from);
  play.taken = machine.activity().interrupts;
  for (std::uint64_t frame : withAy) {
    // The frame the run stopped in is left out, as play.frames does not count it: a run from 1000
    // to 2500 has 1500 frames, 1000 to 2499.
    if (frame < from || frame >= machine.frame()) continue;
    ++play.framesWithAy;
    play.lastFrameWithAy = static_cast<int>(frame - from);
  }
  return play;
}

}  // namespace game
