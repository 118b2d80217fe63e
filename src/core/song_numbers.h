#pragma once

#include <string>

// "01".."99": the song number as it appears in song file names ("music01.pt3").
inline std::string twoDigit(int songNumber) {
  std::string digits = std::to_string(songNumber);
  return digits.size() < 2 ? "0" + digits : digits;
}
