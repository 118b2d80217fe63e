#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spectrum {

// A ROM of Debian's spectrum-roms ("48", "128-0", "plus3-3", ...), fetched once per build
// folder by scripts/fetch-rom.sh. Throws std::runtime_error, with the script's output,
// when it cannot be had: a test that needs a ROM fails then rather than being skipped.
const std::vector<uint8_t>& romImage(const std::string& name);

}  // namespace spectrum
