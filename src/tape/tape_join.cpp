#include "tape/tape_join.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/run_end.h"
#include "platform/files.h"
#include "platform/system.h"
#include "tape/tap_blocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int screenStart = 16384;
constexpr int musicCodeStart = 25500;

// The loader most game tapes were made with: a 47-byte program in two blocks.
constexpr std::size_t classicLoaderLength = 72;

std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void writeCodeTape(BuildState& state, const std::string& sourceName, const Bytes& data,
                   const std::string& headerName, int startAddress, const std::string& tapeName) {
  if (data.size() > static_cast<std::size_t>(tap::maxDataBytes)) {
    fatalExit(state, "ERROR!! " + sourceName + " is too big for one tape block (max 65512 bytes)");
  }
  buildCodeHeader(state, headerName, static_cast<int>(data.size()), startAddress);
  fillDataBlock(state, data);
  writeTapeEntries(state, pathFromAsm(tapeName), state.tapeLength);
}

void append(Bytes& to, const Bytes& part) { to.insert(to.end(), part.begin(), part.end()); }

// Written beside the finished tape and renamed over it, so that a failed run leaves no
// truncated tape and keeps the one of an earlier run.
void writeFinishedTape(BuildState& state, const Bytes& joined) {
  // "Finished.tap" whatever the tape's name: earlier releases printed it so, and users'
  // scripts may match the text.
  const std::string cannotCreate = "ERROR!! Could not create Finished.tap";
  if (!isPlainFileName(state.finishedTapeName)) fatalExit(state, cannotCreate);
  const std::string finished = state.inBase(state.finishedTapeName);
  const std::string temporary = finished + ".tmp";
  auto file = platform::createFile(temporary, platform::CreateMode::createOrTruncate);
  if (!file) fatalExit(state, cannotCreate);
  const bool written = file->write(joined.data(), joined.size());
  const bool closed = file->close();
  if (!written || !closed || file->bytesWritten() != joined.size()) {
    platform::removeFile(temporary);
    fatalExit(state, "ERROR!! Could not write " + pathFromAsm(state.finishedTapeName));
  }
  if (!platform::renameReplacing(temporary, finished)) {
    platform::removeFile(temporary);
    fatalExit(state, cannotCreate);
  }
}

}  // namespace

std::size_t gameLoaderLength(std::span<const std::uint8_t> tape) {
  constexpr std::size_t headerBlockEnd = 2 + tap::headerBlockLength;
  constexpr std::size_t secondFlagOffset = headerBlockEnd + 2;
  const bool programHeader = tape.size() > secondFlagOffset &&
                             wordAt(tape, tap::headerLengthOffset) == tap::headerBlockLength &&
                             tape[tap::headerFlagOffset] == tap::headerFlag &&
                             tape[tap::typeOffset] == tap::programType;
  if (!programHeader) return classicLoaderLength;
  const std::size_t dataBlockLength = wordAt(tape, headerBlockEnd);
  // Flag and checksum at the least, and the flag of a data block.
  if (dataBlockLength < 2 || tape[secondFlagOffset] != tap::dataFlag) return classicLoaderLength;
  return headerBlockEnd + 2 + dataBlockLength;
}

std::string gameTapeName(std::span<const std::uint8_t> tape) {
  std::string name;
  const std::size_t end = std::min<std::size_t>(tape.size(), tap::nameOffset + tap::nameLength);
  for (std::size_t i = tap::nameOffset; i < end && tape[i] != 0; ++i) {
    name += static_cast<char>(tape[i]);
  }
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  return platform::narrowToUtf8(name);
}

bool isPlainFileName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

void makeScreenTape(BuildState& state) {
  const auto screen = platform::readWholeFile(state.inBase("screen.scr"));
  // An empty file is no screen: a zero-length block would leave nothing for its LOAD.
  if (!screen || screen->empty()) return;
  state.screenPresent = 1;
  writeCodeTape(state, "screen.scr", *screen, "screen", screenStart, "screen.tap");
}

void makeCodeTape(BuildState& state) {
  state.console->printText("Joining tape data \t: ");
  const auto code = platform::readWholeFile(state.inBase("cadenzor.bin"));
  if (!code || code->empty()) {
    fatalExit(state, "ERROR!! Could not read cadenzor.bin, maybe it didnt compile?");
  }
  writeCodeTape(state, "cadenzor.bin", *code, "Test", musicCodeStart, "cadenzor.tap");
  state.console->printLine("Done");
}

void joinTapes(BuildState& state) {
  const auto loader = platform::readWholeFile(state.inBase("TEVCode.tap"));
  if (!loader) {
    errorLine(state, "ERROR!! Could not find TEVCode.tap, maybe it didnt compile?");
    return;
  }
  std::optional<Bytes> screen;
  if (state.screenPresent == 1) screen = platform::readWholeFile(state.inBase("screen.tap"));

  Bytes gamePart;
  if (state.basicMode == 0) {
    const auto game = platform::readWholeFile(state.resolveFromAsm(state.gameTapePath));
    if (game) {
      state.finishedTapeName = "out_" + gameTapeName(*game) + ".tap";
      const std::size_t loaderLength = gameLoaderLength(*game);
      if (game->size() < loaderLength) {
        errorLine(state, "ERROR!! Game tape is too short: " + state.gameTapePath);
      } else {
        gamePart.assign(game->begin() + static_cast<std::ptrdiff_t>(loaderLength), game->end());
      }
    } else {
      errorLine(state, "ERROR!! Could not find " + state.gameTapePath + "?");
    }
  }

  const auto code = platform::readWholeFile(state.inBase("cadenzor.tap"));
  if (!code) {
    errorLine(state, "!! ERROR - Could not find cadenzor.tap, maybe it didnt compile?");
    return;
  }

  Bytes joined = *loader;
  if (screen) append(joined, *screen);
  append(joined, *code);
  append(joined, gamePart);
  writeFinishedTape(state, joined);
}
