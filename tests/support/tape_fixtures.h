#pragma once

// Build states and working folders for the tape tests, with the hand-made TAP images of
// tap_bytes.h.

#include <filesystem>
#include <optional>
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
#include "tape/tape_join.h"

// A build state of its own, for the block and loader cases that need no folder.
struct TapState {
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
};

// A build state in `work` and the shape of the loader the run would build there.
struct LoaderState {
  explicit LoaderState(const WorkFolder& work) { state.baseDir = work.path(); }
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  LoaderShape shape{state.titleText};
  Bytes tape;  // the last one built

  // Builds the loader as the run does and returns its program.
  Bytes build(const std::string& name = "") {
    tape = buildLoader(state, shape, name);
    return program();
  }
  // The BASIC program on the loader tape: after the header block, the data block's length
  // and flag, before its checksum.
  Bytes program() const { return Bytes(tape.begin() + 24, tape.end() - 1); }
};

struct JoinState {
  JoinState() { state.baseDir = work.path(); }
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  GameTape game;

  // Stand-ins for the three tapes the run makes before the join.
  static OwnTapes ownTapes(bool screen = true) {
    OwnTapes own{bytesOf("<loader>"), std::nullopt, bytesOf("<music code>")};
    if (screen) own.screen = bytesOf("<screen>");
    return own;
  }
  // Writes the game tape and reads it as the run does, its report lines kept out of the
  // transcript.
  void readGame(const Bytes& tape, bool screenScr = false) {
    work.write("game.tap", tape);
    readGameAt(state.gameTapePath, screenScr);
  }
  void readGameAt(const std::string& path, bool screenScr = false) {
    state.gameTapePath = path;
    RecordingConsole quiet;
    state.console = &quiet;
    game = readGameTape(state, screenScr);
    state.console = &console;
  }
  std::string join(const OwnTapes& own) { return joinTapes(state, own, game); }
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

// The line after it that gives the game's own tape beside the finished one.
inline std::string ownTapeLine(std::size_t bytes, const std::string& time) {
  return "Game's own tape\t\t: " + std::to_string(bytes) + " bytes, " + time + " to load\n";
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
