#include "inputs/songs.h"

#include <cstdint>
#include <string>

#include "core/run_end.h"
#include "platform/files.h"

namespace {

constexpr int maxSongs = 99;  // song file names carry two digits

void reportBudget(Console& console, int count, std::int32_t total) {
  console.setColour(colour::lightGreen);
  console.printLine("Total songs found\t: " + std::to_string(count));
  console.printLine("Total size \t\t: " + std::to_string(total) + " Bytes");
  console.printLine("Mem Free\t\t: " +
                    std::to_string(memoryTop - (musicAreaStart + std::int64_t{total})) + " Bytes");
  console.printLine("Mem area\t\t: " + std::to_string(musicAreaStart) + " - " +
                    std::to_string(musicAreaStart + std::int64_t{total}));
}

}  // namespace

std::vector<std::int64_t> findSongs(BuildState& state) {
  Console& console = *state.console;
  console.printLine("Looking for PT3 files\t: ");
  console.printLine("");
  console.setColour(colour::yellow);

  const auto entries = platform::listDirectory(state.inBase("bin"), ".pt3");
  int count = 0;
  std::int64_t total64 = 0;
  std::vector<std::int64_t> sizes;
  for (const auto& entry : entries) {
    if (entry.isDirectory) {
      console.printLine(std::to_string(count) + " > \t[Directory] " + entry.name);
      continue;
    }
    ++count;
    sizes.push_back(static_cast<std::int64_t>(entry.size));
    total64 += static_cast<std::int64_t>(entry.size);
    console.printLine(std::to_string(count) + " > \t[PT3] " + entry.name +
                      " (Size: " + std::to_string(entry.size) + " Bytes )");
  }
  console.printLine("");

  if (count > maxSongs) fatalExit(state, "ERROR!! Too many pt3 files in bin folder (max 99)!");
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
