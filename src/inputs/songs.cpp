#include "inputs/songs.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/run_end.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

void reportBudget(Console& console, int count, std::int32_t total) {
  console.setColour(colour::lightGreen);
  console.printLine("Total songs found\t: " + std::to_string(count));
  console.printLine("Total size \t\t: " + std::to_string(total) + " Bytes");
  console.printLine("Mem Free\t\t: " +
                    std::to_string(memoryTop - (musicAreaStart + std::int64_t{total})) + " Bytes");
  console.printLine("Mem area\t\t: " + std::to_string(musicAreaStart) + " - " +
                    std::to_string(musicAreaStart + std::int64_t{total}));
}

// A name as the song numbering reads it: in lower case on Windows, whose file names have no
// case, as it is elsewhere.
std::string numberingName(const std::string& name) {
  std::string lowered = name;
  if (platform::usesWindowsConventions()) {
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lowered;
}

// The song number in a name of the form musicNN.pt3 (numberingName), or -1.
int songNumberIn(const std::string& name) {
  const std::string lowered = numberingName(name);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (lowered.size() != 11 || !lowered.starts_with("music") || !lowered.ends_with(".pt3") ||
      !digit(lowered[5]) || !digit(lowered[6])) {
    return -1;
  }
  return (lowered[5] - '0') * 10 + (lowered[6] - '0');
}

// The later stages take song n from bin/musicNN.pt3: a song listed under another name, or a
// gap in the numbers, would fail there, after the budget had counted it.
void checkSongName(BuildState& state, const std::string& name, int songNumber) {
  const std::string rule =
      ": the songs are music01.pt3, music02.pt3 and so on, numbered without gaps";
  const std::string bin = std::string("bin") + platform::pathSeparator();
  const int found = songNumberIn(name);
  if (found == songNumber) return;
  if (found > songNumber) {
    fatalExit(state, "ERROR!! " + bin + "music" + twoDigit(songNumber) + ".pt3 is missing" + rule);
  }
  fatalExit(state, "ERROR!! " + bin + name + " is not named musicNN.pt3" + rule);
}

}  // namespace

std::vector<std::int64_t> findSongs(BuildState& state) {
  Console& console = *state.console;
  console.printLine("Looking for PT3 files\t: ");
  console.printLine("");
  console.setColour(colour::yellow);

  auto entries = platform::listDirectory(state.inBase("bin"), ".pt3");
  // Listed byte by byte, "Music02.pt3" would come before "music01.pt3" on Windows: the songs
  // go in the order of their numbers.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return numberingName(a.name) < numberingName(b.name);
  });
  int count = 0;
  std::int64_t total64 = 0;
  std::vector<std::int64_t> sizes;
  for (const auto& entry : entries) {
    if (entry.isDirectory) {
      console.printLine(std::to_string(count) + " > \t[Directory] " + entry.name);
      continue;
    }
    ++count;
    checkSongName(state, entry.name, count);
    sizes.push_back(static_cast<std::int64_t>(entry.size));
    total64 += static_cast<std::int64_t>(entry.size);
    console.printLine(std::to_string(count) + " > \t[PT3] " + entry.name +
                      " (Size: " + std::to_string(entry.size) + " Bytes )");
  }
  console.printLine("");

  if (count == 0) fatalExit(state, "ERROR!! Could not find any pt3 files in bin folder!");

  // The total is kept as a signed 32-bit sum, as the report has always shown it.
  const auto total = static_cast<std::int32_t>(static_cast<std::uint32_t>(total64));
  reportBudget(console, count, total);
  // Judged on the full sum: a wrapped 32-bit total must never pass as small.
  if (musicAreaStart + total64 > memoryTop) {
    // "14,224" although 14,225 bytes fit: earlier releases printed it so, and users' scripts
    // may match the text. The lines stay in the report's green, with a longer pause.
    fatalExit(state, FatalReport{{" ERROR !! - Size exceeds top of ram!! - This wont work!",
                                  " ERROR !! - Max size of all tracks is 14,224 bytes!",
                                  " ERROR !! - Quitting! "},
                                 ErrorColour::unchanged,
                                 4000});
  }

  return sizes;
}
