#include "tools/compression.h"

#include <cstdint>
#include <string>

#include "core/song_numbers.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tools/tool_runner.h"

namespace {

// Adds as the report has always added: a signed 32-bit sum that wraps.
std::int32_t addWrapping(std::int32_t total, std::int64_t size) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) +
                                   static_cast<std::uint32_t>(size));
}

}  // namespace

void compressSongs(BuildState& state, int songCount) {
  Console& console = *state.console;
  const std::string compressor = platform::findTool(state.baseDir, "zx7");
  std::int32_t total = 0;
  for (int n = 1; n <= songCount; ++n) {
    const std::string name = "music" + twoDigit(n) + ".pt3";
    console.printText("Compressing \t\t: " + name);
    const std::string songPath = state.inBase("bin") + platform::pathSeparator() + name;
    const std::string compressedPath = songPath + ".zx7";
    // Our compressor will not overwrite, and a failed run must not report an old size.
    platform::removeFilePlain(compressedPath);
    runTool(state, compressor, {songPath});
    const std::int64_t size = platform::fileSize(compressedPath);
    console.printLine("\tCompressed Size     \t: " + std::to_string(size) + " bytes (~ " +
                      std::to_string(size / 1024) + "kb)");
    total = addWrapping(total, size);
  }
  console.printLine("Total compressed size   : " + std::to_string(total) + " bytes");
}
