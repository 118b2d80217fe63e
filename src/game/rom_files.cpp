/*
 * Loads the ROM images of a model, trying the system folder for each ROM the tools folder does not
 * give, so one set may mix both.
 */
#include "game/rom_files.h"

#include "platform/files.h"

namespace game {
namespace {

constexpr std::size_t romBytes = 0x4000;

std::optional<std::vector<std::uint8_t>> readRom(const std::string& path) {
  platform::ReadResult read = platform::readRegularFile(path, romBytes);
  if (!read || read.bytes.size() != romBytes) return std::nullopt;
  return std::move(read.bytes);
}

}  // namespace

RomSearch findRoms(zx::Model model, const std::string& toolsFolder) {
  RomSearch search;
  RomImages images;
  for (const std::string& name : zx::facts(model).roms) {
    const std::string file = name + ".rom";
    std::optional<std::vector<std::uint8_t>> bytes = readRom(toolsFolder + file);
    if (!bytes) bytes = readRom(std::string(systemRomFolder) + "/" + file);
    if (!bytes) {
      search.missing.push_back(file);
      // Going on after a miss lets `missing` name every absent ROM.
      continue;
    }
    images.push_back(std::move(*bytes));
  }
  // A partial set is dropped: a skipped ROM would move the later ones down an index.
  if (search.missing.empty()) search.images = std::move(images);
  return search;
}

}  // namespace game
