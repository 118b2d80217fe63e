#pragma once

#include <string>

// "01".."99": the song number as it appears in song file names ("music01.pt3").
std::string twoDigit(int songNumber);
