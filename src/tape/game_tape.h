#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/build_state.h"

// A header block of type CODE and the data block after it, as the game tape holds them:
// what one LOAD "" CODE of the loader loads.
struct GameBlock {
  int tapeBlock = 0;  // the header's place on the game tape, counted from 1
  std::string name;   // the header's name (tap::headerName), control bytes shown as "?"
  int start = 0;
  int length = 0;
  std::size_t offset = 0;  // both blocks' bytes in GameTape::bytes
  std::size_t size = 0;
  bool checksumPasses = true;  // the data block's, as the tape walk found it
};

// What the run knows of the game tape.
struct GameTape {
  // The tape's bytes (never read in basic mode).
  std::vector<std::uint8_t> bytes;
  // The game's name from the tape's first header (tap::headerName): the loader's header
  // takes it as it is, the finished tape's file name with its control bytes made "_".
  std::string name;
  // The blocks the loader loads after the music code, in tape order, and the game's own
  // loading screen when it takes the place of screen.scr.
  std::vector<GameBlock> blocks;
  std::optional<GameBlock> screen;
  int start = 0;  // the address after the game loader's USR; 0 for none
  // Not empty when the game's own loader must run in the built-in Spectrum (--image, or
  // blocks that LOAD "" CODE cannot serve as they stand): why. No blocks are kept then.
  std::string runReason;

  // A block pair's bytes as the tape holds them.
  std::span<const std::uint8_t> blockBytes(const GameBlock& block) const {
    return std::span(bytes).subspan(block.offset, block.size);
  }
  // A block's data: the data block's bytes after its flag, its checksum left off.
  std::span<const std::uint8_t> blockData(const GameBlock& block) const {
    const auto length = static_cast<std::size_t>(block.length);
    return blockBytes(block).subspan(block.size - 1 - length, length);
  }
};

// The game's name from the bytes of a tape, "" for a tape too short to have one.
std::string gameNameOf(std::span<const std::uint8_t> tape);

// Reads the game tape at gameTapePath (from the asm folder, or else, for a path given on the
// command line, from the working folder). In basic mode only the game's name is read (a tape
// that cannot be read gives ""). Otherwise the whole tape, as gameTapeFromBytes reads it;
// only a regular file of at most 1 MiB (no Spectrum tape is larger) is read, and the run
// ends when it cannot be.
GameTape readGameTape(BuildState& state, bool screenScr);

// The game tape in `bytes` as blocks: drops the game's own BASIC loader (a PROGRAM header
// and its data at the start), takes its start address, and every CODE header + data pair
// after it as a block, or as the screen when it is the game's own loading screen and there
// is no screen.scr (`screenScr`). Prints one line per game block, the screen used and the
// start. Ends the run when the tape is damaged. A tape whose blocks the loader's
// LOAD "" CODE cannot load as they stand (and every tape with --image) gets a runReason
// instead, and nothing is printed.
GameTape gameTapeFromBytes(BuildState& state, std::vector<std::uint8_t> bytes, bool screenScr);
