#include "example_music_block.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/run_command.h"
#include "support/spectrum_addresses.h"

namespace z80test {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kHeaderFlag = 0x00;
constexpr uint8_t kCodeType = 3;
constexpr size_t kHeaderLength = 19;  // flag, 17 header bytes, checksum

void run(const std::vector<std::string>& argv, const fs::path& folder) {
  const CommandResult result = runProgram(argv, folder);
  if (result.exitCode != 0)
    throw std::runtime_error(argv.front() + " failed in " + folder.string() + ":\n" +
                             result.output);
}

// The length of the data block that follows a CODE header for 25500.
size_t musicBlockLength(const std::vector<uint8_t>& tap) {
  for (size_t at = 0; at + 2 <= tap.size();) {
    const size_t length = tap[at] | (tap[at + 1] << 8);
    const uint8_t* block = tap.data() + at + 2;
    if (at + 2 + length > tap.size()) break;
    if (length == kHeaderLength && block[0] == kHeaderFlag && block[1] == kCodeType &&
        (block[14] | (block[15] << 8)) == layout::musicCode)
      return block[12] | (block[13] << 8);
    at += 2 + length;
  }
  throw std::runtime_error("the finished tape has no music code block at 25500");
}

}  // namespace

size_t exampleMusicBlockBytes() {
  const fs::path folder = fs::path(EXAMPLE_WORK_DIR);
  fs::remove_all(folder);
  fs::copy(DEMO_DIR, folder, fs::copy_options::recursive);
  run({PASMO_PROGRAM, "--err", "--tapbas", "game/game.asm", "game.tap"}, folder);
  run({CADENZOR_PROGRAM}, folder);
  const fs::path tape = folder / "out_loader.tap";
  if (!fs::exists(tape)) throw std::runtime_error("cadenzor wrote no " + tape.string());
  return musicBlockLength(readFileBytes(tape));
}

}  // namespace z80test
