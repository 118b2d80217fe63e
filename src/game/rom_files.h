#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/loader_run.h"
#include "spectrum/model.h"

namespace game {

// Where the ROMs are looked for, in order: the working folder's tools folder, then the
// folder of Debian's spectrum-roms package.
inline constexpr const char* systemRomFolder = "/usr/share/spectrum-roms";

struct RomSearch {
  std::optional<RomImages> images;  // every ROM of the model, ROM 0 first
  std::vector<std::string> missing;  // file names ("48.rom") found in neither folder
};

// Finds each ROM of `model` under its spectrum-roms name in `toolsFolder` (ending in the path
// separator) or else in systemRomFolder. A file that is not 16,384 bytes counts as missing.
RomSearch findRoms(zx::Model model, const std::string& toolsFolder);

}  // namespace game
