#include "inputs/songs.h"

#include <cstdint>
#include <string>

#include "asmgen/include_writer.h"
#include "driver/run.h"
#include "platform/files.h"

namespace {

constexpr int maxSongs = 99;  // song file names carry two digits

void reportBudget(Console& console, int count, std::int32_t total) {
  console.setColour(colour::lightGreen);
  console.printLine("Total songs found\t: " + std::to_string(count));
  console.printLine("Total size \t\t: " + std::to_string(total) + " Bytes");
  console.printLine("Mem Free\t\t: " + std::to_string(memoryTop - (musicAreaStart + std::int64_t{total})) +
                    " Bytes");
  console.printLine("Mem area\t\t: " + std::to_string(musicAreaStart) + " - " +
                    std::to_string(musicAreaStart + std::int64_t{total}));
}

void writeMusicSizes(BuildState& state, const std::string& equates) {
  auto file = replaceIncludeFile(state, "musicsizes.asm");
  std::uint64_t bodyBytes = 0;
  if (file) {
    const std::string header = ";" + state.titleText + "\r\n";
    file->write(header.data(), header.size());
    const std::uint64_t before = file->bytesWritten();
    if (file->write(equates.data(), equates.size())) bodyBytes = file->bytesWritten() - before;
  }
  if (bodyBytes > 0) {
    state.console->printLine("Generating asm \t\t: OK !! - Saved musicsizes.asm");
  } else {
    state.errorReported = true;
    state.console->printLine("Error!");
  }
  if (file && !file->close()) state.errorReported = true;
}

}  // namespace

int findSongs(BuildState& state) {
  Console& console = *state.console;
  console.printLine("Looking for PT3 files\t: ");
  console.printLine("");
  console.setColour(colour::yellow);

  const auto entries = platform::listDirectory(state.inBase("bin"), ".pt3");
  int count = 0;
  std::int64_t total64 = 0;
  std::string equates;
  for (const auto& entry : entries) {
    if (entry.isDirectory) {
      console.printLine(std::to_string(count) + " > \t[Directory] " + entry.name);
      continue;
    }
    ++count;
    equates += "MUSLEN" + std::to_string(count) + "\tequ " + std::to_string(entry.size) + "\n";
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
    console.printLine(" ERROR !! - Size exceeds top of ram!! - This wont work!");
    console.printLine(" ERROR !! - Max size of all tracks is 14,224 bytes!");
    console.printLine(" ERROR !! - Quitting! ");
    console.pauseFor(4000);
    endAfterError(state);
  }

  writeMusicSizes(state, equates);
  return count;
}
