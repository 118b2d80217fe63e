#pragma once

#include <cstddef>

namespace z80test {

// Builds the example working folder (examples/demo with its own songs) the way a user
// does, in a fresh copy under the build folder: pasmo for the game's tape, then cadenzor.
// Returns the number of bytes the music code block at 25500 carries on the finished tape.
// Throws std::runtime_error when a step fails or the tape has no such block.
std::size_t exampleMusicBlockBytes();

}  // namespace z80test
