#pragma once

#include <string>
#include <vector>

namespace zx {

enum class Model { zx48, zx128, plus2, plus2a };

// What the machine needs to know of a model (frame length, ROMs, paging ports).
struct ModelFacts {
  std::string name;               // as a report shows it: "48K", "128K", "+2", "+2A/+3"
  int frameTstates;               // from one interrupt to the next
  int interruptLength;            // T-states the interrupt is held for
  std::vector<std::string> roms;  // file names in Debian's spectrum-roms, ROM 0 first, no ".rom"
  int basic48Rom;                 // the ROM holding 48 BASIC and its tape loader
  bool hasPort7ffd;
  bool hasPort1ffd;
  bool hasMenu;  // boots into the menu whose first item loads from tape
};

const ModelFacts& facts(Model model);
inline constexpr Model allModels[] = {Model::zx48, Model::zx128, Model::plus2, Model::plus2a};

}  // namespace zx
