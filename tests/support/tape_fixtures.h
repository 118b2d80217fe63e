#pragma once

// Build states and working folders for the tape tests, with the hand-made TAP images of
// tap_bytes.h.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/build_state.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/tap_bytes.h"
#include "support/work_folder.h"
#include "tape/basic_loader.h"
#include "tape/game_tape.h"

// A build state of its own, for the block and loader cases that need no folder.
struct TapState {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
};

// A build state in `work` with the loader's statements read, as the run has them before
// it builds the loader.
struct LoaderState {
  explicit LoaderState(const WorkFolder& work) {
    state.baseDir = work.path();
    readLoaderStatements(state);
  }
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);

  // The BASIC program as it stands in the buffer, without the buffer's first byte.
  Bytes program() const {
    return Bytes(state.basicBuffer.begin() + 1, state.basicBuffer.begin() + 1 + state.basicLength);
  }
};

struct JoinState {
  JoinState() { state.baseDir = work.path(); }
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);

  // Stand-ins for the three tapes the run makes before the join.
  void writeOwnTapes() const {
    work.write("TEVCode.tap", "<loader>");
    work.write("screen.tap", "<screen>");
    work.write("cadenzor.tap", "<music code>");
  }
  // Writes the game tape and reads it as the run does, its report lines kept out of the
  // transcript.
  void readGame(const Bytes& tape) {
    work.write("game.tap", tape);
    readGameAt(state.gameTapePath);
  }
  void readGameAt(const std::string& path) {
    state.gameTapePath = path;
    RecordingConsole quiet;
    state.console = &quiet;
    readGameTape(state);
    state.console = &console;
  }
  std::set<std::string> filesInBase() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The join's closing line for a finished tape of `bytes` bytes.
inline std::string tapeLengthLine(std::size_t bytes, const std::string& time) {
  return "Tape length\t\t: " + std::to_string(bytes) + " bytes, " + time + " to load\n";
}

// The transcript of a run ended by fatalExit with `message`.
inline std::string fatal(const std::string& message) {
  return "{12}" + message + "\n{7}<pause 2000>";
}

// A file in baseDir as the run names it from the asm folder: "../" + name, with the
// platform's separator.
inline std::string fromAsm(const std::string& name) {
  return std::string("..") + platform::pathSeparator() + name;
}
