/*
 * Searches a game tape's blocks for the byte pair that sets interrupt mode 2 and decides what
 * becomes of such a game. One step marks the tape for a run in the built-in Spectrum and empties
 * its blocks; the later one ends the build if the pair is still found. The tape's blocks link the
 * two: once emptied, they give the later step nothing to refuse.
 */
#include "game/game_interrupts.h"

#include <string>

#include "core/run_end.h"
#include "game/rom_files.h"
#include "tape/game_memory.h"
#include "tape/tap_blocks.h"

namespace {

constexpr std::uint8_t prefixEd = 0xED;
constexpr std::uint8_t imTwo = 0x5E;

}  // namespace

// Compares raw bytes without decoding instructions, so the pair also counts inside data or an
// operand. A hit at offset 5 of a block that starts at 32768 gives address 32773. The returned
// pointer leads into game.blocks and holds only while they stay unchanged.
std::optional<ImTwoAt> findImTwo(const GameTape& game) {
  for (const GameBlock& block : game.blocks) {
    const auto data = game.blockBytes(block).subspan(tap::dataOffset,
                                                     static_cast<std::size_t>(block.length));
    // Adding to i, not subtracting from the unsigned size, keeps an empty block from wrapping
    // round.
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
      if (data[i] == prefixEd && data[i + 1] == imTwo)
        return ImTwoAt{&block, block.start + static_cast<int>(i)};
  }
  return std::nullopt;
}

void runGameWithOwnInterrupts(BuildState& state, GameTape& game, const std::string& toolsFolder) {
  if (!game.runReason.empty() || state.basicMode != 0) return;
  const std::optional<ImTwoAt> found = findImTwo(game);
  if (!found || !game::findRoms(zx::Model::zx48, toolsFolder).images) return;
  // Built before the blocks are cleared, because found->block points into them.
  game.runReason = "game tape block " + std::to_string(found->block->tapeBlock) +
                   " sets up interrupt mode 2 at " + std::to_string(found->address) +
                   ": the music joins its handler";
  game.blocks.clear();
  game.screen.reset();
  game.start = 0;
}

void refuseOwnInterruptsWithoutRoms(BuildState& state, const GameTape& game) {
  const std::optional<ImTwoAt> found = findImTwo(game);
  if (!found) return;
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  const auto calls = symbols.find(gameCallsMusicSymbol);
  // A missing symbol counts the same as 0.
  if (calls != symbols.end() && calls->second != 0) return;
  const GameBlock& block = *found->block;
  fatalExit(state, "ERROR!! Game tape block " + std::to_string(block.tapeBlock) + " (CODE \"" +
                       block.name + "\" " + std::to_string(block.start) + "-" +
                       std::to_string(block.start + block.length - 1) +
                       ") sets up interrupt mode 2 (ED 5Eh at " + std::to_string(found->address) +
                       "): the game's own interrupt handler would stop the music, and the "
                       "Spectrum ROMs are needed to run the game and join the music to its "
                       "handler: put 48.rom (and for a 128K game 128-0.rom and 128-1.rom) of "
                       "Debian's spectrum-roms package in tools/, or install the package. "
                       "When the handler calls MUSICFRAME itself, set GAMECALLSMUSIC to 1 in "
                       "asm/gamesettings.asm");
}
