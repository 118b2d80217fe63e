#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"

// A header block of type CODE and the data block after it, as the game tape holds them:
// what one LOAD "" CODE of the loader loads.
struct GameBlock {
  int tapeBlock = 0;  // the header's place on the game tape, counted from 1
  std::string name;   // the header's name field without trailing spaces, as UTF-8
  int start = 0;
  int length = 0;
  std::size_t offset = 0;  // both blocks' bytes in gameTape
  std::size_t size = 0;
};

// The one record of shared state for a run. Stages read and write its fields directly.
struct BuildState {
  static constexpr std::size_t bufferEntries = 65537;
  // The game variables /var can name: a is 32029, each next letter one byte on, up to u.
  static constexpr int variableA = 32029;

  std::string titleText;
  std::string baseDir;  // absolute, always ends in the path separator
  int basicMode = 0;
  int noCleanup = 0;
  int verbose = 0;
  int screenPresent = 0;
  int varAddress = 0;
  std::string gameTapePath;
  std::string finishedTapeName;
  int songCount = 0;
  std::vector<std::int64_t> songSizes;  // in bytes, song 1 first; filled by findSongs
  std::vector<std::int32_t> tapeBuffer;
  std::vector<std::uint8_t> basicBuffer;
  int tapeLength = 0;
  int basicLength = 0;

  // The game tape as readGameTape found it (never read in basic mode): its bytes, the
  // blocks the loader loads after the music code, in tape order, and the game's own
  // loading screen when it takes the place of screen.scr.
  std::vector<std::uint8_t> gameTape;
  std::vector<GameBlock> gameBlocks;
  std::optional<GameBlock> gameScreen;
  int gameStart = 0;  // the address after the game loader's USR; 0 for none

  // Loader statement texts, filled by readLoaderStatements.
  std::string setupStatement;
  std::string pokeStatement;
  std::string loadCodeStatement;
  std::string startMusicStatement;

  // The command-line parameters (after the program name) that parseOptions reads.
  std::vector<std::string> parameters;

  // Set by every error line and by fatalExit: the run then ends with exit code 1.
  bool errorReported = false;

  // Where every stage reports. Owned by the driver (or a test).
  Console* console = nullptr;

  // Start-up values: every field as a new run has it before the banner.
  static BuildState startUp(Console& console);

  // The path of a file in baseDir, and of one in baseDir's asm folder.
  std::string inBase(const std::string& name) const;
  std::string inAsm(const std::string& name) const;
  // A path as the user wrote it, relative to the asm folder (such as "../game.tap"), as an
  // absolute path built from baseDir without following a symlinked asm folder.
  std::string resolveFromAsm(const std::string& path) const;
};
