#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace spectrum {

enum class Model { zx48, zx128, plus2, plus2a };

// What the test machine needs to know of a model: the library's facts (spectrum/model.h)
// under the names the tests are called by.
struct ModelFacts {
  std::string name;               // for test names: "Zx48", "Zx128", "Plus2", "Plus2A"
  int frameTstates;               // from one interrupt to the next
  int interruptLength;            // T-states the interrupt is held for
  std::vector<std::string> roms;  // file names in Debian's spectrum-roms, ROM 0 first
  int basic48Rom;                 // the ROM holding 48 BASIC and its tape loader
  bool hasPort7ffd;
  bool hasPort1ffd;
  bool hasMenu;  // boots into the menu whose first item loads from tape
};

const ModelFacts& facts(Model model);
inline void PrintTo(Model model, std::ostream* out) { *out << facts(model).name; }
inline constexpr Model allModels[] = {Model::zx48, Model::zx128, Model::plus2, Model::plus2a};

}  // namespace spectrum
