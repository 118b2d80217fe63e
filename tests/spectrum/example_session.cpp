#include "example_session.h"

#include "support/read_file.h"

namespace spectrum {

ExampleSession::ExampleSession(const Example& example, Model model, EntryPath path,
                               TapeMode mode, uint64_t pulseDelay, PlayOptions playOptions)
    : spectrum(model) {
  // Where the game lies and its own loader starts it: the music code must jump there.
  gameEntry = readEquate(example.run.folder / "game" / "gamelayout.asm", "GAMEORG");
  // The game's song byte; cadenzor's default VARM (no /var) must be the same byte, and
  // the tests show it is when the music follows what the game writes there.
  varm = readEquate(example.run.folder / "game" / "gamelayout.asm", "SONGVAR");
  spectrum.onInstruction = [this](uint16_t pc) {
    if ((pc == layout::playerInit || pc == layout::playerFrame) && spectrum.bankAtC000() != 0)
      ++playerCallsWithoutBank0;
    if (pc == layout::playerInit) {
      ++playerStarts;
      startedSongs.push_back(spectrum.peekWord(layout::songAddressWord));
    }
    if (pc == gameEntry && loadsBeforeGame < 0) {
      loadsBeforeGame = static_cast<int>(spectrum.tapeLoads().size());
      gameStartedAt = spectrum.cpu().tstates();
    }
  };
  startLoading(spectrum, path, parseTap(readFileBytes(example.run.finishedTape)), mode, pulseDelay,
               playOptions);
}

bool ExampleSession::runToTheGame(int maxFrames) {
  return spectrum.runUntil([this] { return loadsBeforeGame >= 0 || spectrum.tapeRanOut(); },
                           maxFrames) &&
         loadsBeforeGame >= 0;
}

void ExampleSession::askForSong(uint8_t number) {
  spectrum.memory()[varm] = number;
  spectrum.runFrames(10);
}

void ExampleSession::holdKey(Key key) {
  spectrum.keyboard().press(key);
  spectrum.runFrames(5);
  spectrum.keyboard().releaseAll();
  spectrum.runFrames(5);
}

bool ExampleSession::everyFrameWritesTheAy(uint64_t first, uint64_t end) const {
  for (uint64_t frame = first; frame < end; ++frame)
    if ((spectrum.ayRegistersWritten(frame) & ay::toneAndVolumeRegisters) !=
        ay::toneAndVolumeRegisters)
      return false;
  return true;
}

size_t ExampleSession::audibleFrames(uint64_t first) const {
  size_t frames = 0;
  uint64_t lastAudible = 0;
  for (const AyWrite& write : spectrum.ayWrites()) {
    const bool isVolume = write.reg >= 8 && write.reg <= 10;
    if (write.frame >= first && isVolume && (write.value & 0x1F) != 0 &&
        write.frame != lastAudible) {
      ++frames;
      lastAudible = write.frame;
    }
  }
  return frames;
}

}  // namespace spectrum
