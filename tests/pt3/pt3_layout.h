// Offsets of the fields of a PT3 module header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pt3 {

inline constexpr size_t versionOffset = 0x0D;
inline constexpr size_t noteTableOffset = 0x63;
inline constexpr size_t delayOffset = 0x64;
inline constexpr size_t loopPositionOffset = 0x66;
inline constexpr size_t patternTableOffset = 0x67;
inline constexpr size_t sampleTableOffset = 0x69;
inline constexpr size_t ornamentTableOffset = 0xA9;
inline constexpr size_t positionListOffset = 0xC9;
inline constexpr uint8_t positionListEnd = 0xFF;

}  // namespace pt3
