#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spectrum/machine.h"

namespace game {

// The ROM images of one model, ROM 0 first.
using RomImages = std::vector<std::vector<std::uint8_t>>;

// A standard header block that the game's loader read.
struct HeaderSeen {
  std::uint8_t type = 0;  // 0 program, 1 number array, 2 character array, 3 CODE
  std::string name;       // the 10 name bytes as they are
  int length = 0;
  int parameter1 = 0;
};

// One block that the game's loader read with LD-BYTES (a header's data included).
struct BlockLoad {
  int tapeBlock = 0;  // counted from 1
  std::optional<HeaderSeen> header;  // the header read just before it, if any
  std::uint16_t address = 0;
  std::uint16_t length = 0;
  int bankAtC000 = 0;
  bool isScreen() const { return address == 16384 && length == 6912; }
};

enum class RunOutcome {
  tookOver,        // the game's code runs: `takeover` holds the machine at that moment
  ownTapeRoutine,  // the loader reads the tape with an edge routine of its own
  notFinished,     // 60 s of Spectrum time went by
  tapeRanOut,      // the loader asked for a block after the last one
  bootFailed,      // the ROM never got to BASIC or the menu (a wrong ROM image)
};

struct LoaderRun {
  zx::Model model = zx::Model::zx48;
  RunOutcome outcome = RunOutcome::notFinished;
  std::string problem;  // what stopped the run, for every outcome but tookOver
  std::vector<BlockLoad> loads;      // the data blocks loaded, in order
  std::vector<int> skippedBlocks;    // handed over but not loaded (the loader passed them over)
  std::vector<int> unreadBlocks;     // never asked for before the game took over
  std::vector<HeaderSeen> programs;  // PROGRAM headers read (the loaders BASIC ran)
  std::optional<zx::MachineState> takeover;
  // What the machine did from the LOAD until the run was sure the game had taken over.
  zx::Activity loadActivity;
  std::uint64_t takeoverTstates = 0;  // since the LOAD was given
  // The first write to 7FFDh (as a 128K decodes it), in T-states since the LOAD: before
  // the takeover the load itself pages (a 128K game); after it the game looks for a 128K.
  std::optional<std::uint64_t> firstPagingTstates;
  bool pagesWhileLoading() const {
    return firstPagingTstates && takeover && *firstPagingTstates <= takeoverTstates;
  }
  bool basicOnly = false;  // no code of the game's own ran: the game is a BASIC program
};

inline constexpr int loadSecondsLimit = 60;

// Runs a machine just switched on until its ROM is up, BASIC or the 128K's menu: FRAMES has
// started counting. False when it is not within 500 frames (a wrong ROM image).
bool bootToRom(zx::Machine& machine);

// Switches a `model` on, starts the tape from LOAD "" (the 48K) or the menu's Tape Loader
// (the others) and serves `tape` to LD-BYTES in order until the game's own code has run for
// a second after its last load, or a BASIC game has had its last block for three seconds. A
// loader that waits for a key is given ENTER after each second of waiting.
LoaderRun runLoader(zx::Model model, const RomImages& roms, const std::vector<zx::TapeBlock>& tape);

// The blocks of a sound TAP image (the caller has walked it), for the machine's tape.
std::vector<zx::TapeBlock> tapeBlocks(const std::vector<std::uint8_t>& tap);

}  // namespace game
