#pragma once

#include <cstdint>
#include <vector>

#include "entry_path.h"
#include "example_folders.h"
#include "spectrum.h"
#include "support/spectrum_addresses.h"

namespace spectrum {

// A Spectrum that has been told to load an example's finished tape, and what the music
// code has been seen doing on it.
class ExampleSession {
 public:
  ExampleSession(const Example& example, Model model, EntryPath path,
                 TapeMode mode = TapeMode::trap, uint64_t pulseDelay = 0,
                 PlayOptions playOptions = {});

  // Runs until the game's first instruction; false when the tape ran out first or
  // maxFrames went by.
  bool runToTheGame(int maxFrames);
  // Asks for a song the way the game does, and runs a few frames for it to start.
  void askForSong(uint8_t number);
  // Holds a key for a few frames, as the game reads it once a frame, then lets go.
  void holdKey(Key key);
  // Frames from `first` on in which the music wrote R0-R12 (the player's whole frame).
  bool everyFrameWritesTheAy(uint64_t first, uint64_t end) const;
  // Frames from `first` on in which a volume was written non-zero.
  size_t audibleFrames(uint64_t first) const;

  Spectrum spectrum;
  uint16_t gameEntry = 0;
  uint16_t varm = 0;
  int loadsBeforeGame = -1;
  uint64_t gameStartedAt = 0;
  int playerStarts = 0;
  std::vector<uint16_t> startedSongs;
  int playerCallsWithoutBank0 = 0;  // the player and the songs are in bank 0
};

}  // namespace spectrum
