#pragma once

// What the Spectrum tests and the bare-Z80 tests both look at: the ROM's system variables,
// where the example's music code lays itself out in memory, and the AY registers its player
// writes every frame.

#include <cstdint>

namespace sysvar {
inline constexpr std::uint16_t bankm = 23388;   // the 128K's last write to 7FFDh
inline constexpr std::uint16_t errNr = 23610;   // report code - 1, 255 means none
inline constexpr std::uint16_t romIy = errNr;   // the ROM's routines keep IY here
inline constexpr std::uint16_t frames = 23672;  // the three-byte frame counter
}  // namespace sysvar

namespace layout {
inline constexpr std::uint16_t musicCode = 25500;  // the music code block; BASIC calls it
inline constexpr std::uint16_t playerInit = 49152;
inline constexpr std::uint16_t songAddressWord = 49153;  // the module the next init starts
inline constexpr std::uint16_t playerFrame = 49157;
inline constexpr std::uint16_t playerMute = 49160;
inline constexpr std::uint16_t playerLast = 51309;
inline constexpr std::uint16_t musicStart = 51310;  // the first song, once unpacked
}  // namespace layout

namespace ay {
// R0-R12 as bits; R13 is left alone, as writing it restarts the envelope.
inline constexpr std::uint16_t toneAndVolumeRegisters = 0x1FFF;
}  // namespace ay
