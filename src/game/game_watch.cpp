#include "game/game_watch.h"

#include <array>
#include <set>

namespace game {
namespace {

constexpr int holdFrames = 10;
constexpr int gapFrames = 15;
constexpr int framesPerSecond = 50;
constexpr std::uint16_t ramStart = 0x4000;

// What was recorded before `later` began, and `later`: one record of the whole time.
zx::Activity joined(zx::Activity earlier, const zx::Activity& later) {
  for (int bank = 0; bank < zx::ramBanks; ++bank) earlier.written[bank] |= later.written[bank];
  earlier.banksPaged |= later.banksPaged;
  earlier.interrupts.insert(earlier.interrupts.end(), later.interrupts.begin(), later.interrupts.end());
  earlier.frames += later.frames;
  earlier.framesInterruptsOff += later.framesInterruptsOff;
  earlier.port7ffdWrites.insert(earlier.port7ffdWrites.end(), later.port7ffdWrites.begin(),
                                later.port7ffdWrites.end());
  earlier.port1ffdWrites.insert(earlier.port1ffdWrites.end(), later.port1ffdWrites.begin(),
                                later.port1ffdWrites.end());
  return earlier;
}

}  // namespace

GameWatch watchGame(zx::Model model, const RomImages& roms, const zx::MachineState& takeover,
                    int seconds) {
  using namespace zx::keys;
  static constexpr std::array<zx::Key, 17> rota = {space, enter, q, a, o, p, z, x, m,
                                                   zero, one, two, three, four, five, capsShift, n};
  zx::Machine machine(model, roms);
  machine.restore(takeover);
  machine.startRecording();
  GameWatch watch;
  // Until the moment, the recording is the whole watch's; from it on, what the game does
  // after it, joined to the earlier part at the end.
  std::optional<zx::Activity> beforeMoment;
  const auto run = [&](std::uint64_t frames) {
    const std::uint64_t until = machine.frame() + frames;
    while (machine.frame() < until) {
      machine.step();
      if (beforeMoment) continue;
      const std::vector<zx::InterruptTaken>& taken = machine.activity().interrupts;
      if (taken.empty() || taken.back().mode != 2 || taken.back().handler < ramStart) continue;
      HandlerMoment moment;
      moment.machine = machine.state();
      for (int bank = 0; bank < zx::ramBanks; ++bank)
        moment.banksWritten[bank] = machine.activity().written[bank].any();
      watch.firstOwnInterrupt = std::move(moment);
      beforeMoment = machine.activity();
      machine.startRecording();
    }
  };
  const std::uint64_t last = machine.frame() + static_cast<std::uint64_t>(seconds) * framesPerSecond;
  for (std::size_t turn = 0; machine.frame() < last; ++turn) {
    machine.keyboard().press(rota[turn % rota.size()]);
    run(holdFrames);
    machine.keyboard().releaseAll();
    run(gapFrames);
  }
  machine.stopRecording();
  watch.end = machine.state();
  if (!beforeMoment) {
    watch.activity = machine.activity();
    return watch;
  }
  watch.firstOwnInterrupt->writtenAfter = machine.activity().written;
  watch.activity = joined(std::move(*beforeMoment), machine.activity());
  return watch;
}

TapePlay playTape(zx::Model model, const RomImages& roms, const std::vector<zx::TapeBlock>& tape,
                  int seconds) {
  using namespace zx::keys;
  static constexpr std::array<zx::Key, 17> rota = {space, enter, q, a, o, p, z, x, m,
                                                   zero, one, two, three, four, five, capsShift, n};
  TapePlay play;
  zx::Machine machine(model, roms);
  machine.insertTape(tape);
  const auto framesCounted = [&] {
    return machine.peek(23672) | (machine.peek(23673) << 8) | (machine.peek(23674) << 16);
  };
  // BASIC (or the 128K's menu) is up once FRAMES counts.
  if (!machine.runUntil([&] { return framesCounted() >= 25 && framesCounted() < 1000; }, 500))
    return play;
  const auto type = [&](std::initializer_list<zx::Key> keys) {
    for (zx::Key key : keys) machine.keyboard().press(key);
    machine.runFrames(3);
    machine.keyboard().releaseAll();
    machine.runFrames(8);
  };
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
  std::set<std::uint64_t> withAy;
  machine.onOut = [&](std::uint16_t port, std::uint8_t) {
    if ((port & 0xC002) == 0x8000) withAy.insert(machine.frame());
  };
  const std::uint64_t last = from + static_cast<std::uint64_t>(seconds) * framesPerSecond;
  for (std::size_t turn = 0; machine.frame() < last; ++turn) {
    machine.keyboard().press(rota[turn % rota.size()]);
    machine.runFrames(holdFrames);
    machine.keyboard().releaseAll();
    machine.runFrames(gapFrames);
  }
  machine.onOut = nullptr;
  play.frames = static_cast<int>(machine.frame() - from);
  for (std::uint64_t frame : withAy) {
    if (frame < from || frame >= machine.frame()) continue;
    ++play.framesWithAy;
    play.lastFrameWithAy = static_cast<int>(frame - from);
  }
  return play;
}

}  // namespace game
