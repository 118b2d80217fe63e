/*
 * Runs the tape on a 48K first and, when its paging calls for it, again on a 128K, then keeps one
 * run with the ROMs of its model. The result holds either the game, the run that failed or the
 * names of missing ROMs.
 */
#include "game/game_learning.h"

#include "game/rom_files.h"

namespace game {

Learning learnGame(const std::vector<zx::TapeBlock>& tape, const std::string& toolsFolder) {
  Learning learning;
  RomSearch roms48 = findRoms(zx::Model::zx48, toolsFolder);
  if (!roms48.images) {
    learning.missingRoms = roms48.missing;
    return learning;
  }
  LoaderRun run = runLoader(zx::Model::zx48, *roms48.images, tape);
  RomImages roms = std::move(*roms48.images);
  bool needs128k = false;
  // A load that pages does something else on a 48K (its banks all land in the same RAM).
  if (run.firstPagingTstates && (run.outcome != RunOutcome::tookOver || run.pagesWhileLoading())) {
    RomSearch roms128 = findRoms(zx::Model::zx128, toolsFolder);
    if (!roms128.images) {
      learning.missingRoms = roms128.missing;
      return learning;
    }
    LoaderRun run128 = runLoader(zx::Model::zx128, *roms128.images, tape);
    // The 48K run stays only when it took over and the 128K one did not; if both failed, the 128K
    // run is the one reported.
    if (run128.outcome == RunOutcome::tookOver || run.outcome != RunOutcome::tookOver) {
      needs128k = true;
      run = std::move(run128);
      roms = std::move(*roms128.images);
    }
  }
  if (run.outcome != RunOutcome::tookOver) {
    learning.refused = std::move(run);
    return learning;
  }
  LearnedGame game;
  game.needs128k = needs128k;
  // Read before the run is moved from on the next line.
  game.looksFor128k = !needs128k && run.firstPagingTstates.has_value();
  game.run = std::move(run);
  game.roms = std::move(roms);
  learning.game = std::move(game);
  return learning;
}

}  // namespace game
