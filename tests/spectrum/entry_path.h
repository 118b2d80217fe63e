#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "spectrum.h"

namespace spectrum {

// How a user starts the tape on a freshly switched-on machine.
enum class EntryPath {
  typedLoad,   // LOAD "" typed in 48 BASIC: at once on the 48K, after the menu's "48 BASIC" on the others
  tapeLoader,  // the menu's first item, ENTER (the 128K's Tape Loader, the +2A/+3's Loader)
};

std::string entryPathName(EntryPath path);

enum class TapeMode { trap, pulses };
inline void PrintTo(TapeMode mode, std::ostream* out) {
  *out << (mode == TapeMode::trap ? "trap" : "pulses");
}

// Boots the machine, puts the tape in and starts it loading along `path`: the trap's
// tape is in before LOAD is given, the pulses start `pulseDelay` T-states after it.
// Throws std::runtime_error when the machine never gets there, or when the 48K is
// asked for a menu.
void startLoading(Spectrum& spectrum, EntryPath path, std::vector<TapBlock> tape,
                  TapeMode mode, uint64_t pulseDelay = 0, PlayOptions playOptions = {});

}  // namespace spectrum
