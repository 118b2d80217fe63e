#pragma once

#include <string>

// The song budget: the songs, unpacked one after the other from musicAreaStart, must end
// by memoryTop, so no song can be larger than maxSongBytes.
inline constexpr int musicAreaStart = 51310;
inline constexpr int memoryTop = 65535;
inline constexpr int maxSongBytes = memoryTop - musicAreaStart;

// "01".."99": the song number as it appears in song file names ("music01.pt3").
std::string twoDigit(int songNumber);
