#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/build_state.h"

// Wraps "screen.scr" into the CODE tape "screen.tap" and sets screenPresent; an absent or
// empty screen does nothing. Ends the run when the screen is there but cannot be read, is
// not a regular file or is larger than 6912 bytes, and when the tape cannot be written whole.
void makeScreenTape(BuildState& state);

// Wraps "cadenzor.bin" into the CODE tape "cadenzor.tap"; ends the run when there is no
// code or the tape cannot be written whole.
void makeCodeTape(BuildState& state);

// Joins loader, screen (screen.scr's tape or the game's own screen block), music code and
// the game blocks readGameTape kept into the finished tape named after the game, and
// reports its length and loading time. Missing parts are error lines, after which (as after
// any error the run reported before) the run ends without a finished tape; a finished tape
// that cannot be put in place ends the run too. Either way an earlier one stays as it was.
void joinTapes(BuildState& state);

// The game's name from its first header, decoded as the loader's header name is
// (loaderNameFromGameTape), with every byte below 32 and 127 made "_".
std::string gameTapeName(std::span<const std::uint8_t> tape);

// "m:ss", rounded to the nearest second.
std::string loadingTimeText(std::uint64_t tStates);

// False for a name that would reach outside baseDir: one holding "\", "/" or ":".
bool isPlainFileName(const std::string& name);
