// The note and volume tables a PT3 player builds at initialisation.
#pragma once

#include <array>
#include <cstdint>

namespace pt3 {

using NoteTable = std::array<uint16_t, 96>;
using VolumeTable = std::array<std::array<uint8_t, 16>, 16>;

// The module's version digit: '0'-'9' at offset 13 gives that digit, anything else 6.
int versionDigit(uint8_t character);

// Tone periods for note table 0-3 (others are taken modulo 4) as `version` selects.
NoteTable noteTable(int table, int version);

// VT[volume][amplitude] for `version`; row 0 is all zero.
VolumeTable volumeTable(int version);

}  // namespace pt3
