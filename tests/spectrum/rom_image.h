#pragma once

#include <cstdint>
#include <vector>

namespace spectrum {

// The real 48K ROM, fetched once per build folder by scripts/fetch-rom.sh. Throws
// std::runtime_error, with the script's output, when it cannot be had: a test that
// needs the ROM fails then rather than being skipped.
const std::vector<uint8_t>& rom48();

}  // namespace spectrum
