/*
 * Runs the assembler and then cadenzor in a fresh copy of the demo folder, and reads from the
 * header on the resulting tape how long the music code block is. A failing step throws, so no
 * length is returned from a partial build.
 */
#include "example_music_block.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/run_command.h"
#include "support/spectrum_addresses.h"
#include "support/tap_image.h"

namespace z80test {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kHeaderFlag = 0x00;
constexpr uint8_t kCodeType = 3;
constexpr size_t kHeaderBlockBytes = 19;  // flag, 17 header bytes, checksum

void run(const std::vector<std::string>& argv, const fs::path& folder) {
  const CommandResult result = runProgram(argv, folder);
  if (result.exitCode != 0)
    throw std::runtime_error(argv.front() + " failed in " + folder.string() + ":\n" +
                             result.output);
}

// The length of the data block that follows a CODE header for 25500.
size_t musicBlockLength(const std::vector<uint8_t>& tap) {
  for (const TapBlock& block : parseTap(tap)) {
    const std::vector<uint8_t>& b = block.bytes;
    // The size test comes first and keeps the indexes in range. Byte 0 is the flag, so the type is
    // at 1, the length at 12 and the start address at 14, both low byte first: 0x9C, 0x63 gives
    // 156 + 99 * 256 = 25500.
    if (b.size() == kHeaderBlockBytes && block.flag() == kHeaderFlag && b[1] == kCodeType &&
        (b[14] | (b[15] << 8)) == layout::musicCode)
      return b[12] | (b[13] << 8);
  }
  throw std::runtime_error("the finished tape has no music code block at 25500");
}

}  // namespace

size_t exampleMusicBlockBytes() {
  const fs::path folder = fs::path(EXAMPLE_WORK_DIR);
  // Without this, an old out_loader.tap could pass the check below.
  fs::remove_all(folder);
  fs::copy(DEMO_DIR, folder, fs::copy_options::recursive);
  run({PASMO_PROGRAM, "--err", "--tapbas", "game/game.asm", "game.tap"}, folder);
  run({CADENZOR_PROGRAM}, folder);
  const fs::path tape = folder / "out_loader.tap";
  if (!fs::exists(tape)) throw std::runtime_error("cadenzor wrote no " + tape.string());
  return musicBlockLength(readFileBytes(tape));
}

}  // namespace z80test
