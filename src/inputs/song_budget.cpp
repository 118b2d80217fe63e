/*
 * Pads with a leading zero: 7 gives "07", 12 stays "12".
 */
#include "inputs/song_budget.h"

std::string twoDigit(int songNumber) {
  std::string number = std::to_string(songNumber);
  return number.size() < 2 ? "0" + number : number;
}
