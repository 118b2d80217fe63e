#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/loader_run.h"

namespace game {

// The run the game image comes from, and what it says about the machines the game needs.
struct LearnedGame {
  LoaderRun run;
  RomImages roms;  // of run.model
  bool needs128k = false;    // its load pages RAM banks in: run (and loads) on a 128K only
  bool looksFor128k = false; // it pages only once it runs: it uses a 128K's RAM if it finds one
};

struct Learning {
  std::optional<LearnedGame> game;          // when the game took over
  std::optional<LoaderRun> refused;         // the run that did not get there
  std::vector<std::string> missingRoms;     // ROM files that a run needed and were not found
};

// Runs `tape` on a 48K; a load that pages RAM banks runs again on a 128K through its Tape
// Loader, and that run is the game's. ROMs are looked for as findRoms does.
Learning learnGame(const std::vector<zx::TapeBlock>& tape, const std::string& toolsFolder);

}  // namespace game
