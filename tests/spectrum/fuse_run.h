#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spectrum.h"
#include "support/run_command.h"

namespace spectrum {

// A 48K snapshot (.sna) of the machine as it is, for an emulator to go on from: the
// registers, then RAM from 16384. The format takes the PC from the stack, so it is pushed.
std::vector<uint8_t> snapshot48(Spectrum& spectrum);

// Runs Debian's Fuse, which models contended memory, as a 48K with the ROMs of the tests'
// cache and no help with tapes (no traps, no fast or accelerated loading), headless, from
// the snapshot `snapshot` with `tape` inserted (both in `folder`). Fuse starts the tape when
// it sees a loader polling the EAR bit and runs `debuggerCommands` before it starts; their
// `exit` ends it. Killed after 300 s.
CommandResult runFuse48(const std::string& folder, const std::string& snapshot,
                        const std::string& tape, const std::string& debuggerCommands);

// "0x1234", as Fuse's debugger takes numbers.
std::string fuseHex(int value);

}  // namespace spectrum
