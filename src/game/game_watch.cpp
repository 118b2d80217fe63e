#include "game/game_watch.h"

#include <array>

namespace game {
namespace {

constexpr int holdFrames = 10;
constexpr int gapFrames = 15;
constexpr int framesPerSecond = 50;

}  // namespace

GameWatch watchGame(zx::Model model, const RomImages& roms, const zx::MachineState& takeover,
                    int seconds) {
  using namespace zx::keys;
  static constexpr std::array<zx::Key, 17> rota = {space, enter, q, a, o, p, z, x, m,
                                                   zero, one, two, three, four, five, capsShift, n};
  zx::Machine machine(model, roms);
  machine.restore(takeover);
  machine.startRecording();
  const std::uint64_t last = machine.frame() + static_cast<std::uint64_t>(seconds) * framesPerSecond;
  for (std::size_t turn = 0; machine.frame() < last; ++turn) {
    machine.keyboard().press(rota[turn % rota.size()]);
    machine.runFrames(holdFrames);
    machine.keyboard().releaseAll();
    machine.runFrames(gapFrames);
  }
  machine.stopRecording();
  return {machine.activity(), machine.state()};
}

}  // namespace game
