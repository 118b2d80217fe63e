#pragma once

#include <string>

#include "core/memory_map.h"

// The song budget, judged before the player is assembled: the songs, unpacked one after the
// other from musicAreaStart, must end by memoryTop, so no song can be larger than
// maxSongBytes.
using memoryMap::memoryTop;
using memoryMap::musicAreaStart;
inline constexpr int maxSongBytes = memoryTop - musicAreaStart;

// "01".."99": the song number as it appears in song file names ("music01.pt3").
std::string twoDigit(int songNumber);
