#include "tape/tape_join.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "tape/basic_loader.h"
#include "tape/memory_map.h"
#include "tape/tap_blocks.h"
#include "tape/tap_walk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using memoryMap::musicCodeStart;
using memoryMap::screenBytes;
using memoryMap::screenStart;

// The tapes this tool makes itself hold one block of tapeBuffer each.
constexpr std::size_t ownTapeBytes = BuildState::bufferEntries;

std::string tooBigMessage(const std::string& sourceName) {
  return "ERROR!! " + sourceName + " is too big for one tape block (max 65512 bytes)";
}

void writeCodeTape(BuildState& state, const std::string& sourceName, const Bytes& data,
                   const std::string& headerName, int startAddress, const std::string& tapeName) {
  if (data.size() > static_cast<std::size_t>(tap::maxDataBytes)) {
    fatalExit(state, tooBigMessage(sourceName));
  }
  buildCodeHeader(state, headerName, static_cast<int>(data.size()), startAddress);
  fillDataBlock(state, data);
  writeTapeEntries(state, pathFromAsm(tapeName), state.tapeLength);
}

Bytes gameBlockBytes(const BuildState& state, const GameBlock& block) {
  const auto from = state.gameTape.begin() + static_cast<std::ptrdiff_t>(block.offset);
  return Bytes(from, from + static_cast<std::ptrdiff_t>(block.size));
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
  // Renamed over, a link would go; it stays, as at every other name the run writes.
  refuseLink(state, finished, pathFromAsm(state.finishedTapeName));
  const std::string temporary = finished + ".tmp";
  // A run stopped from here on takes the temporary tape with it.
  platform::setRemovedOnTermination(temporary);
  auto file = createOwnFile(state, temporary, pathFromAsm(state.finishedTapeName + ".tmp"));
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
  platform::setRemovedOnTermination("");
}

// Reads one of the tapes this run made; nothing when it is missing.
std::optional<Bytes> readOwnTape(BuildState& state, const std::string& name) {
  platform::ReadResult tape = platform::readRegularFile(state.inBase(name), ownTapeBytes);
  if (tape.failure == platform::ReadFailure::missing) return std::nullopt;
  if (!tape) fatalExit(state, readFailureMessage(tape.failure, pathFromAsm(name), ownTapeBytes));
  return std::move(tape.bytes);
}

// A tape without its game, or with a part of an earlier run, must not replace a good one.
[[noreturn]] void endWithoutTape(BuildState& state) {
  fatalExit(state, "ERROR!! No finished tape was made: see the errors above");
}

}  // namespace

std::string gameTapeName(std::span<const std::uint8_t> tape) {
  if (tape.size() <= static_cast<std::size_t>(tap::nameOffset)) return {};
  std::string name = loaderNameFromGameTape(tape.subspan(tap::nameOffset));
  // Control bytes have no business in a file name (an escape would reach the console too).
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  }
  return name;
}

bool isPlainFileName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

void makeScreenTape(BuildState& state) {
  const platform::ReadResult screen =
      platform::readRegularFile(state.inBase("screen.scr"), screenBytes);
  if (screen.failure == platform::ReadFailure::missing) return;
  if (screen.failure == platform::ReadFailure::tooLarge) {
    // Loaded at 16384, more would run over the printer buffer and the system variables.
    fatalExit(state,
              "ERROR!! " + pathFromAsm("screen.scr") + " is larger than a screen (6912 bytes)");
  }
  if (!screen) fatalExit(state, readFailureMessage(screen.failure, pathFromAsm("screen.scr"), 0));
  // An empty file is no screen: a zero-length block would leave nothing for its LOAD.
  if (screen.bytes.empty()) return;
  state.screenPresent = 1;
  writeCodeTape(state, "screen.scr", screen.bytes, "screen", screenStart, ownFiles::screenTape);
}

void makeCodeTape(BuildState& state) {
  state.console->printText("Joining tape data \t: ");
  const platform::ReadResult code =
      platform::readRegularFile(state.inBase(ownFiles::code), tap::maxDataBytes);
  if (code.failure == platform::ReadFailure::missing || (code && code.bytes.empty())) {
    fatalExit(state, "ERROR!! Could not read cadenzor.bin, maybe it didnt compile?");
  }
  if (code.failure == platform::ReadFailure::tooLarge) {
    fatalExit(state, tooBigMessage(ownFiles::code));
  }
  if (!code) fatalExit(state, readFailureMessage(code.failure, pathFromAsm(ownFiles::code), 0));
  writeCodeTape(state, ownFiles::code, code.bytes, "Test", musicCodeStart, ownFiles::codeTape);
  state.console->printLine("Done");
}

void joinTapes(BuildState& state) {
  const auto loader = readOwnTape(state, ownFiles::loaderTape);
  if (!loader) {
    errorLine(state, "ERROR!! Could not find TEVCode.tap, maybe it didnt compile?");
    endWithoutTape(state);
  }
  std::optional<Bytes> screen;
  if (state.screenPresent == 1) {
    screen = readOwnTape(state, ownFiles::screenTape);
  } else if (state.gameScreen) {
    screen = gameBlockBytes(state, *state.gameScreen);
  }

  Bytes gamePart;
  if (state.basicMode == 0 && !state.gameTape.empty()) {
    state.finishedTapeName = "out_" + gameTapeName(state.gameTape) + ".tap";
    for (const GameBlock& block : state.gameBlocks) append(gamePart, gameBlockBytes(state, block));
  }

  const auto code = readOwnTape(state, ownFiles::codeTape);
  if (!code) {
    errorLine(state, "!! ERROR - Could not find cadenzor.tap, maybe it didnt compile?");
    endWithoutTape(state);
  }
  if (state.errorReported) endWithoutTape(state);

  Bytes joined = *loader;
  if (screen) append(joined, *screen);
  append(joined, *code);
  append(joined, gamePart);
  writeFinishedTape(state, joined);
  state.console->printLine("Tape length\t\t: " + std::to_string(joined.size()) + " bytes, " +
                           loadingTimeText(tap::loadingTStates(joined)) + " to load");
}

std::string loadingTimeText(std::uint64_t tStates) {
  const std::uint64_t seconds = (tStates + tap::tStatesPerSecond / 2) / tap::tStatesPerSecond;
  const std::string ss = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}
