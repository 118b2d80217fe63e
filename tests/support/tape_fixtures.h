#pragma once

// Hand-made TAP images and a working folder with a build state, shared by the tape tests.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/build_state.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/work_folder.h"
#include "tape/basic_loader.h"
#include "tape/game_tape.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One TAP block: length, flag, payload, checksum.
inline Bytes tapBlock(std::uint8_t flag, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes block = {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
                 flag};
  std::uint8_t sum = flag;
  for (std::uint8_t byte : payload) {
    block.push_back(byte);
    sum ^= byte;
  }
  block.push_back(sum);
  return block;
}

inline Bytes headerPayload(std::uint8_t type, const std::string& name, std::size_t length) {
  Bytes payload = {type};
  const std::string field = (name + std::string(10, ' ')).substr(0, 10);
  payload.insert(payload.end(), field.begin(), field.end());
  const auto lo = static_cast<std::uint8_t>(length & 0xFF);
  const auto hi = static_cast<std::uint8_t>(length >> 8);
  payload.insert(payload.end(), {lo, hi, 0x00, 0x80, lo, hi});
  return payload;
}

// A game's own BASIC loader of `programBytes` bytes: 21 + 2 + programBytes + 2 on tape.
inline Bytes programBlocks(const std::string& name, std::size_t programBytes) {
  return tapBlock(0x00, headerPayload(0, name, programBytes)) +
         tapBlock(0xFF, Bytes(programBytes, 0x0D));
}

inline Bytes codeBlocks(const std::string& name, const Bytes& data, int start) {
  Bytes payload = headerPayload(3, name, data.size());
  payload[13] = static_cast<std::uint8_t>(start & 0xFF);
  payload[14] = static_cast<std::uint8_t>(start >> 8);
  return tapBlock(0x00, payload) + tapBlock(0xFF, data);
}

inline Bytes codeBlocks(const std::string& name, const Bytes& data) {
  return tapBlock(0x00, headerPayload(3, name, data.size())) + tapBlock(0xFF, data);
}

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
