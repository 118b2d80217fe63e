#pragma once

#include <optional>
#include <string>

#include "core/build_state.h"
#include "tape/game_tape.h"

// What the game's blocks show of its interrupts before any of it runs.

// The first IM 2 instruction (ED 5Eh) in the game's code blocks, by address.
struct ImTwoAt {
  const GameBlock* block = nullptr;
  int address = 0;
};
std::optional<ImTwoAt> findImTwo(const GameTape& game);

// The player's symbol that says the game's own interrupt handler calls MUSICFRAME itself.
inline constexpr const char* gameCallsMusicSymbol = "GAMECALLSMUSIC";

// A game whose blocks hold IM 2 runs in the built-in Spectrum, where its handler is seen and
// the music joined to it: sets the tape's runReason (and drops its blocks, as a tape that
// needs a run has none) when the ROMs of the 48K are found in `toolsFolder` or the system's
// folder. Without them the tape is left as it is, for refuseOwnInterruptsWithoutRoms.
void runGameWithOwnInterrupts(BuildState& state, GameTape& game, const std::string& toolsFolder);

// Ends the run when a game block holds IM 2, unless the player's symbol table (after the
// assembly) sets GAMECALLSMUSIC: a game that sets up its own interrupt handler takes the
// interrupts from the music's, and only running the game (which needs the Spectrum's ROMs)
// shows its handler, to join the music to it.
void refuseOwnInterruptsWithoutRoms(BuildState& state, const GameTape& game);
