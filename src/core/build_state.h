#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"

// The one record of shared state for a run. Stages read and write its fields directly.
struct BuildState {
  // The game variables /var can name: a is 32029, each next letter one byte on, up to u.
  static constexpr int variableA = 32029;

  std::string titleText;
  std::string baseDir;  // absolute, always ends in the path separator
  int basicMode = 0;
  int noCleanup = 0;
  int verbose = 0;
  int varAddress = 0;
  std::string gameTapePath;
  std::string finishedTapeName;
  int songCount = 0;
  std::vector<std::int64_t> songSizes;  // in bytes, song 1 first; filled by findSongs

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
