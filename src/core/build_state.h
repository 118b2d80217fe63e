#pragma once

#include <string>
#include <vector>

#include "core/console.h"

// The run's settings: what this release, the working folder and the command line decide
// before the stages. The driver and parseOptions set them; the stages read them. What a
// stage makes it returns, and the driver hands it on to the stages after it.
struct RunSettings {
  std::string titleText;
  std::string baseDir;  // absolute, always ends in the path separator
  int basicMode = 0;
  int noCleanup = 0;
  int verbose = 0;
  int varAddress = 0;  // of the game variable the player watches (memoryMap::variableA on)
  std::string gameTapePath;
  bool gameTapeGiven = false;  // on the command line: then also tried from baseDir
  std::string outputPath;      // the finished tape from baseDir, as given; empty: out_NAME.tap
  bool noLaunch = false;
  bool imageWanted = false;    // --image: the game's tape runs in the built-in Spectrum
  // The music code loads the screen and the game itself, playing the song (never in basic
  // mode).
  bool musicWhileLoading = false;

  // The command-line parameters (after the program name) that parseOptions reads.
  std::vector<std::string> parameters;

  // The path of a file in baseDir, and of one in baseDir's asm folder.
  std::string inBase(const std::string& name) const;
  std::string inAsm(const std::string& name) const;
  // A path as the user wrote it, relative to the asm folder (such as "../game.tap"), as an
  // absolute path built from baseDir without following a symlinked asm folder.
  std::string resolveFromAsm(const std::string& path) const;
  // The same for a path relative to baseDir ("mygame.tap").
  std::string resolveFromBase(const std::string& path) const;

  // Where the game tape is looked for, in this order: gameTapePath from the asm folder, and,
  // for a relative path given on the command line, from baseDir too (once, when both are one).
  std::vector<std::string> gameTapeCandidates() const;
};

// What every stage is given: the run's settings, and where and how the run reports.
struct BuildState : RunSettings {
  // Set by every error line and by fatalExit: the run then ends with exit code 1.
  bool errorReported = false;

  // Where every stage reports. Owned by the driver (or a test).
  Console* console = nullptr;

  // The settings of a run before its options are read, reporting to `console`.
  static BuildState startUp(Console& console);
};

// The path of a file in baseDir as the asm folder sees it ("../screen.tap"): the form
// messages show.
std::string pathFromAsm(const std::string& name);
