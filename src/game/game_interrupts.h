#pragma once

#include <optional>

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

// Ends the run when a game block holds IM 2, unless the player's symbol table (after the
// assembly) sets GAMECALLSMUSIC: a game that sets up its own interrupt handler takes the
// interrupts from the music's, and only running the game (which needs the Spectrum's ROMs)
// shows its handler, to join the music to it.
void refuseOwnInterruptsWithoutRoms(BuildState& state, const GameTape& game);
