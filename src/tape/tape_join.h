#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/build_state.h"
#include "tape/game_tape.h"

// Wraps "screen.scr" into the CODE tape "screen.tap" and returns that tape; an absent or
// empty screen gives none. Ends the run when the screen is there but cannot be read, is not
// a regular file or is larger than 6912 bytes, and when the tape cannot be written whole.
std::optional<std::vector<std::uint8_t>> makeScreenTape(BuildState& state);

// Wraps "cadenzor.bin" into the CODE tape "cadenzor.tap", `after` following the code in its
// data block, and returns that tape; ends the run when there is no code or the tape cannot
// be written whole.
std::vector<std::uint8_t> makeCodeTape(BuildState& state, const std::vector<std::uint8_t>& after = {});

// The tapes this run made for the finished tape.
struct OwnTapes {
  std::vector<std::uint8_t> loader;
  std::optional<std::vector<std::uint8_t>> screen;  // screen.scr's tape, when there is one
  std::vector<std::uint8_t> code;  // with `headerless`, empty: in the loader's line
  // A game image's blocks (whole TAP blocks), which take the place of the game's blocks.
  std::vector<std::vector<std::uint8_t>> gameImage = {};
  // With --music-while-loading: the screen and the game's blocks as the music code loads
  // them, which then take the place of the screen and the game's own blocks (a game image's
  // blocks, slotted too, follow them).
  std::optional<std::vector<std::uint8_t>> musicLoaded = std::nullopt;
  // The loader loads the screen and the music code without their headers (LoaderShape's
  // headerless blocks): only their data blocks go on the tape.
  bool headerless = false;
};

// "out_<name>.tap" for the game's name, every byte below 32 and 127 made "_", and every
// character that this system's file names cannot hold (platform::fileNameFrom).
std::string finishedTapeName(const std::string& gameName);

// The finished tape's name when the game gives none (in basic mode, without a game tape).
inline constexpr const char* defaultFinishedTapeName = "out_finished.tap";

// The finished tape's bytes: loader, screen (screen.scr's tape or the game's own screen
// block), music code and, `withGame`, the game's blocks.
std::vector<std::uint8_t> joinedTape(const OwnTapes& own, const GameTape& game, bool withGame);

// Joins loader, screen (screen.scr's tape or the game's own screen block), music code and
// the game's blocks into the finished tape: where outputPath (-o) says, else in baseDir named
// after the game (unless in basic mode or without a game tape). Reports its length and
// loading time (with musicLoaded, beside the game tape's own) and returns its path from baseDir (outputPath as given, or the file name). After an error the run reported before, the run ends without a finished tape;
// a finished tape that cannot be put in place ends the run too. `beforeWriting`, when given,
// sees the joined tape before it is written, and may end the run there. Either way an earlier
// one stays as it was.
std::string joinTapes(BuildState& state, const OwnTapes& own, const GameTape& game,
                      const std::function<void(const std::vector<std::uint8_t>&)>& beforeWriting = {});

// "m:ss", rounded to the nearest second.
std::string loadingTimeText(std::uint64_t tStates);

// False for a name that is no one file name on this system (platform::fileNameFrom would
// change it): a path separator in it would reach outside baseDir.
bool isPlainFileName(const std::string& name);
