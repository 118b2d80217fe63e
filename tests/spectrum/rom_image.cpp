#include "rom_image.h"

#include <stdexcept>
#include <string>

#include "support/read_file.h"
#include "support/run_command.h"
#include "tap_image.h"

namespace spectrum {

const std::vector<uint8_t>& rom48() {
  static const std::vector<uint8_t> image = [] {
    CommandResult fetch =
        runProgram({"sh", CADENZOR_SOURCE_DIR "/scripts/fetch-rom.sh", SPECTRUM_ROM_CACHE}, "/");
    if (fetch.exitCode != 0)
      throw std::runtime_error("scripts/fetch-rom.sh failed (exit " +
                               std::to_string(fetch.exitCode) + "):\n" + fetch.output);
    std::vector<uint8_t> bytes = readFileBytes(std::string(SPECTRUM_ROM_CACHE) + "/48.rom");
    if (bytes.size() != 16384) throw std::runtime_error("48.rom does not have 16384 bytes");
    return bytes;
  }();
  return image;
}

}  // namespace spectrum
