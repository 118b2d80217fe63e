#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/build_state.h"

// Wraps "screen.scr" into the CODE tape "screen.tap" and sets screenPresent; an absent or
// empty screen does nothing. Ends the run when the tape cannot be written whole.
void makeScreenTape(BuildState& state);

// Wraps "cadenzor.bin" into the CODE tape "cadenzor.tap"; ends the run when there is no
// code or the tape cannot be written whole.
void makeCodeTape(BuildState& state);

// Joins loader, screen, music code and the game's own code into the finished tape named
// after the game. Missing parts are error lines; a finished tape that cannot be put in
// place ends the run, leaving any earlier one as it was.
void joinTapes(BuildState& state);

// The bytes at the start of a game tape that its own BASIC loader takes: a standard
// PROGRAM header block and the data block after it, or else the fixed 72 bytes of the
// classic loader. May be more than the tape holds.
std::size_t gameLoaderLength(std::span<const std::uint8_t> tape);

// The game's name from its first header (up to the first zero byte, at most 10 bytes,
// read as Latin-1), without leading and trailing spaces, as UTF-8.
std::string gameTapeName(std::span<const std::uint8_t> tape);

// False for a name that would reach outside baseDir: one holding "\", "/" or ":".
bool isPlainFileName(const std::string& name);
