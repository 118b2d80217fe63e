#pragma once

#include <cstdint>
#include <vector>

namespace spectrum {

// `count` different PT3 modules made by the project's song generator: the example's
// songs first, then copies of them under other titles and tempos.
std::vector<std::vector<uint8_t>> generatedSongs(int count);

// `count` different modules of about 250 bytes, the smallest a PT3 module gets: one
// pattern, one note, one sample.
std::vector<std::vector<uint8_t>> smallSongs(int count);

}  // namespace spectrum
