/*
 * Reads ROM files from a cache folder on first request and keeps them in memory, with one mutex
 * held across lookup, fetch and read.
 */
#include "rom_image.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "support/read_file.h"
#include "support/run_command.h"

namespace spectrum {

const std::vector<uint8_t>& romImage(const std::string& name) {
  static std::mutex guard;
  static std::map<std::string, std::vector<uint8_t>> images;
  std::lock_guard<std::mutex> lock(guard);
  if (auto found = images.find(name); found != images.end()) return found->second;
  // Once one image has loaded, the script is not run again; after a failed first load the next
  // call retries it.
  if (images.empty()) {
    CommandResult fetch =
        runProgram({"sh", CADENZOR_SOURCE_DIR "/scripts/fetch-rom.sh", SPECTRUM_ROM_CACHE}, "/");
    if (fetch.exitCode != 0)
      throw std::runtime_error("scripts/fetch-rom.sh failed (exit " +
                               std::to_string(fetch.exitCode) + "):\n" + fetch.output);
  }
  std::vector<uint8_t> bytes = readFileBytes(std::string(SPECTRUM_ROM_CACHE) + "/" + name + ".rom");
  if (bytes.size() != 16384) throw std::runtime_error(name + ".rom does not have 16384 bytes");
  // Map nodes never move, so references returned earlier survive later insertions.
  return images.emplace(name, std::move(bytes)).first->second;
}

}  // namespace spectrum
