#pragma once

#include <map>
#include <optional>
#include <string>

#include <cstdint>
#include <vector>

#include "core/build_state.h"
#include "game/game_learning.h"
#include "game/game_watch.h"
#include "tape/game_tape.h"

// The game image path: the game's own tape runs in the built-in Spectrum, and the finished
// tape carries what it left in the machine instead of the game's blocks.

// The working folder's tools folder, where the ROMs are looked for first (ending in the
// path separator).
std::string gameToolsFolder(const BuildState& state);

// When the game tape has a runReason (--image, or blocks that readGameTape cannot serve as
// they stand): runs the game tape and prints what the run learnt, a line per item (every block
// loaded, the loading screen, the machine when the game took over, the models it needs, the
// blocks its loader never read). Ends the run with a message when no ROM is found, or when
// the loader reads the tape its own way, does not end, or asks for more tape than there is.
// `screenScr`: there is a screen.scr. Returns nothing for a tape without a runReason, and in
// basic mode.
std::optional<game::LearnedGame> runGameTape(BuildState& state, const GameTape& game,
                                             bool screenScr);

// Writes "gameimage.asm" and "imageparts.asm", the image's include files for the player
// (GAMEIMAGE 0 and no parts without a game). Called before the player is assembled.
void writeGameImageAsm(BuildState& state, const game::LearnedGame* learned);

// After assemblePlayer in image mode: builds the image around the player's KEEP ranges (read
// from its symbol table), assembling again until the ranges the image leaves out hold all the
// player keeps; checks that neither the game's load nor 10 s of the game's own running writes
// a byte the music keeps; reports the image and returns its blocks for the finished tape.
// The same 10 s show the game's interrupts: a handler of its own (IM 2) gets a hook that
// calls MUSICFRAME first (generated "gamehook.asm", the label `gamehooks`, and a JP in the
// image at the handler's start), unless the player sets GAMECALLSMUSIC; a game that keeps
// interrupts off, or whose handler cannot be hooked, ends the run saying why.
struct GameImageTape {
  std::vector<std::vector<std::uint8_t>> blocks;  // whole TAP blocks, headerless
  // The image's shared block when it rides in the music code's tape block: its data follows
  // the music code's there, and the loader moves it to `afterCodeTo` once the block has
  // loaded. Empty: it has a block of its own.
  std::vector<std::uint8_t> afterCode;
  int afterCodeTo = 0;
  // The game's own loading screen as a CODE tape, for the loader to show while the music code
  // and the image load; none with a screen.scr, or when the game's loader loads none.
  std::optional<std::vector<std::uint8_t>> screen;
  // The watch saw the game reset the machine: it ended there.
  std::optional<game::GameReset> gameResets;
};
// `slotOnes`: 0 for standard blocks; else the blocks carry slots of that many ones for the
// music code's own tape loader (--music-while-loading), which keeps the song playing.
GameImageTape settleGameImage(BuildState& state, const game::LearnedGame& learned,
                              const GameTape& game, bool screenScr, int slotOnes = 0);

// The game's own loading screen, as its loader loaded it in the run, as a CODE tape at 16384;
// none when it loads none.
std::optional<std::vector<std::uint8_t>> gameScreenTape(const GameTape& game,
                                                        const game::LoaderRun& run);

// The music code's tape loader as the built-in Spectrum answers it when it plays the
// finished tape: entered at TAPELOAD from the symbol table, each block's slots (`ones`, or a
// packed screen's `screenOnes`) left out. Ends the run when the player declares no TAPELOAD.
zx::OwnTapeLoader musicTapeLoader(BuildState& state, const std::map<std::string, int>& symbols,
                                  int ones, int screenOnes = 0);

// The finished tape, before it is written, loaded in the built-in Spectrum (the game's model,
// a 128K for a 48K game, or without the 128K's ROMs the 48K when the music lies in the game's
// own 48K; else a notice says it goes unplayed) and the game run with keys for some seconds:
// when the music does not play to the end of that time (or to the reset of a game that resets
// the machine as its original does, `gameResets`, or else as a run of the original as long
// shows), or the game stops taking interrupts or takes a quarter fewer while the original,
// run as long from its takeover, takes them, the build is refused and the tape never written.
// `ownLoader`: the music code loads the image's parts with its own tape loader.
void checkFinishedTapePlays(BuildState& state, const game::LearnedGame& learned,
                            const std::vector<std::uint8_t>& tape,
                            const std::optional<game::GameReset>& gameResets,
                            const zx::OwnTapeLoader* ownLoader = nullptr);
