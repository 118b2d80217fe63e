#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>

#include "game/loader_run.h"
#include "spectrum/machine.h"

namespace game {

// The first interrupt that a handler of the game's own (IM 2, in RAM) serves after the
// takeover: a moment the game image may start from instead, when the game writes the
// handler's code until then.
struct HandlerMoment {
  zx::MachineState machine;  // just after the CPU took it: the PC at the handler, the return
                             // address pushed, IFF1 and IFF2 clear
  std::bitset<zx::ramBanks> banksWritten;  // RAM banks the game wrote from the takeover on
  // Every RAM byte the game writes from this moment to the end of the watch.
  std::array<std::bitset<0x4000>, zx::ramBanks> writtenAfter;
};

// The game reset the machine (it went to 0000h in a ROM): it has ended there.
struct GameReset {
  int frames = 0;   // since the run with keys began
  std::string key;  // the key held then; empty when none was
};

// What the game does on its own once it has taken over.
struct GameWatch {
  zx::Activity activity;  // every RAM byte written, the banks paged, the interrupts taken
  zx::MachineState end;   // the machine when the time was up
  std::optional<HandlerMoment> firstOwnInterrupt;  // none when no handler of its own ran
  std::optional<GameReset> reset;  // the watch ended early: the game reset the machine
  // It wrote to a port that a 128K takes as 7FFDh (whether or not this model pages).
  bool writesPagingPort = false;
};

// Runs the game on from `takeover` for `seconds` of Spectrum time on `model`, with the keys
// games are mostly played with (SPACE, ENTER, Q A O P, Z X M, 0-5, CAPS SHIFT) pressed in
// turn, each held for 10 frames with 15 frames between, and records what the game does,
// until the game resets the machine.
GameWatch watchGame(zx::Model model, const RomImages& roms, const zx::MachineState& takeover,
                    int seconds);

}  // namespace game

namespace game {

// A finished tape loaded on `model` as a player would (LOAD "" from BASIC, or the 128K's Tape
// Loader), then the game run for `seconds` with the keys of watchGame (until it resets the
// machine), counting the frames in which something was written to the AY.
struct TapePlay {
  bool loaded = false;  // every block was served and the machine went on from there
  int frames = 0;       // frames the game ran after the load
  int framesWithAy = 0;
  int lastFrameWithAy = -1;  // counted from the end of the load; -1: none
  // The interrupts the game took after the load, with the paging at each.
  std::vector<zx::InterruptTaken> taken;
  std::uint64_t firstFrame = 0;           // the machine's frame when the game's run began
  std::optional<GameReset> reset;  // the game reset the machine: `frames` end there
};

// The frame of the last of `taken`, counted from frame `from`; -1: none.
int lastInterruptFrame(const std::vector<zx::InterruptTaken>& taken, std::uint64_t from);

// `ownLoader`: the tape's later blocks load through a loader of its own, answered as LD-BYTES.
TapePlay playTape(zx::Model model, const RomImages& roms, const std::vector<zx::TapeBlock>& tape,
                  int seconds, const zx::OwnTapeLoader* ownLoader = nullptr);

}  // namespace game
