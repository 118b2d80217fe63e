#pragma once

#include <cstddef>

// Where the parts of the finished tape load: the tapes this tool makes and the checks on the
// game's blocks must agree on them.
namespace memoryMap {
inline constexpr int screenStart = 16384;
inline constexpr std::size_t screenBytes = 6912;  // the bitmap and its colours
inline constexpr int musicCodeStart = 25500;
}  // namespace memoryMap
