#include "tape/tape_join.h"

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "core/memory_map.h"
#include "tape/game_memory.h"
#include "tape/tap_blocks.h"
#include "tape/tap_walk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using memoryMap::musicCodeStart;
using memoryMap::screenBytes;
using memoryMap::screenStart;

std::string tooBigMessage(const std::string& sourceName) {
  return "ERROR!! " + sourceName + " is too big for one tape block (max 65512 bytes)";
}

Bytes writeCodeTape(BuildState& state, const std::string& sourceName, const Bytes& data,
                    const std::string& headerName, int startAddress, const std::string& tapeName) {
  if (data.size() > static_cast<std::size_t>(tap::maxDataBytes)) {
    fatalExit(state, tooBigMessage(sourceName));
  }
  Bytes tape = tap::codeTape(headerName, data, startAddress);
  writeTapeFile(state, pathFromAsm(tapeName), tape);
  return tape;
}

void append(Bytes& to, std::span<const std::uint8_t> part) {
  to.insert(to.end(), part.begin(), part.end());
}

// Written beside the finished tape and renamed over it, so that a failed run leaves no
// truncated tape and keeps the one of an earlier run. `path` is from baseDir.
void writeFinishedTape(BuildState& state, const std::string& path, const Bytes& joined) {
  // "Finished.tap" whatever the tape's name: earlier releases printed it so, and users'
  // scripts may match the text. A path of the user's own (-o) is shown as given, and only
  // it may lead into a folder.
  const bool chosen = !state.outputPath.empty();
  const std::string cannotCreate =
      "ERROR!! Could not create " + (chosen ? path : std::string("Finished.tap"));
  if (!chosen && !isPlainFileName(path)) fatalExit(state, cannotCreate);
  const std::string finished = state.resolveFromBase(path);
  const std::string shownAs = chosen ? path : pathFromAsm(path);
  // Renamed over, a link would go; it stays, as at every other name the run writes.
  refuseLink(state, finished, shownAs);
  // So would a device or a FIFO (-o /dev/null, as root): only a file is replaced.
  if (platform::pathExists(finished) && !platform::isDirectory(finished) &&
      platform::checkRegularFile(finished) == platform::ReadFailure::notRegular) {
    fatalExit(state, "ERROR!! " + shownAs +
                         " is not a regular file: the finished tape replaces nothing else");
  }
  const std::string temporary = finished + ".tmp";
  // A run stopped from here on takes the temporary tape with it.
  platform::setRemovedOnTermination(temporary);
  auto file = createOwnFile(state, temporary, shownAs + ".tmp");
  if (!file) fatalExit(state, cannotCreate);
  const bool written = file->write(joined.data(), joined.size());
  const bool closed = file->close();
  if (!written || !closed || file->bytesWritten() != joined.size()) {
    platform::removeFile(temporary);
    fatalExit(state, "ERROR!! Could not write " + shownAs);
  }
  if (!platform::renameReplacing(temporary, finished)) {
    platform::removeFile(temporary);
    fatalExit(state, cannotCreate);
  }
  platform::setRemovedOnTermination("");
}

}  // namespace

std::string finishedTapeName(const std::string& gameName) {
  std::string name = gameName;
  // Control bytes have no business in a file name (an escape would reach the console too).
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  }
  return "out_" + platform::fileNameFrom(name) + ".tap";
}

bool isPlainFileName(const std::string& name) { return platform::fileNameFrom(name) == name; }

std::optional<Bytes> makeScreenTape(BuildState& state) {
  const platform::ReadResult screen =
      platform::readRegularFile(state.inBase("screen.scr"), screenBytes);
  if (screen.failure == platform::ReadFailure::missing) return std::nullopt;
  if (screen.failure == platform::ReadFailure::tooLarge) {
    // Loaded at 16384, more would run over the printer buffer and the system variables.
    fatalExit(state,
              "ERROR!! " + pathFromAsm("screen.scr") + " is larger than a screen (6912 bytes)");
  }
  if (!screen) fatalExit(state, readFailureMessage(screen.failure, pathFromAsm("screen.scr"), 0));
  // An empty file is no screen: a zero-length block would leave nothing for its LOAD.
  if (screen.bytes.empty()) return std::nullopt;
  return writeCodeTape(state, "screen.scr", screen.bytes, "screen", screenStart,
                       ownFiles::screenTape);
}

Bytes makeCodeTape(BuildState& state, const Bytes& after) {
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
  Bytes data = code.bytes;
  data.insert(data.end(), after.begin(), after.end());
  // The player says where its block loads (MUSICLOADAT, else MUSICCODE); earlier player
  // sources lie at 25500.
  Bytes tape = writeCodeTape(state, ownFiles::code, data, "Test",
                             musicBlockAddress(readPlayerSymbols(state), musicCodeStart),
                             ownFiles::codeTape);
  state.console->printLine("Done");
  return tape;
}

Bytes joinedTape(const OwnTapes& own, const GameTape& game, bool withGame) {
  Bytes joined = own.loader;
  if (own.headerless) {
    // Each a CODE tape: the header block first, then the data block.
    constexpr std::size_t headerBlock = 2 + tap::headerBlockLength;
    // With the music while loading, the music code loads the screen itself.
    if (own.screen && !own.musicLoaded) append(joined, std::span(*own.screen).subspan(headerBlock));
    // (None where the music code travels in the loader's own line.)
    if (!own.code.empty()) append(joined, std::span(own.code).subspan(headerBlock));
    if (own.musicLoaded) append(joined, *own.musicLoaded);
    if (withGame)
      for (const Bytes& block : own.gameImage) append(joined, block);
    return joined;
  }
  if (own.musicLoaded) {
    append(joined, own.code);
    append(joined, *own.musicLoaded);
    if (withGame)
      for (const Bytes& block : own.gameImage) append(joined, block);
  } else {
    if (own.screen) {
      append(joined, *own.screen);
    } else if (game.screen) {
      append(joined, game.blockBytes(*game.screen));
    }
    append(joined, own.code);
    if (withGame) {
      for (const GameBlock& block : game.blocks) append(joined, game.blockBytes(block));
      for (const Bytes& block : own.gameImage) append(joined, block);
    }
  }
  return joined;
}

std::string joinTapes(BuildState& state, const OwnTapes& own, const GameTape& game,
                      const std::function<void(const Bytes&)>& beforeWriting) {
  // A tape with a part of an earlier run, or without one of this run's, must not replace a
  // good one.
  if (state.errorReported) {
    fatalExit(state, "ERROR!! No finished tape was made: see the errors above");
  }
  const bool withGame = state.basicMode == 0 && !game.bytes.empty();
  const std::string name = !state.outputPath.empty() ? state.outputPath
                           : withGame                ? finishedTapeName(game.name)
                                                     : defaultFinishedTapeName;
  const Bytes joined = joinedTape(own, game, withGame);
  if (beforeWriting) beforeWriting(joined);
  writeFinishedTape(state, name, joined);
  std::string length = "Tape length\t\t: " + std::to_string(joined.size()) + " bytes, " +
                       loadingTimeText(tap::loadingTStates(joined)) + " to load";
  if (own.musicLoaded) {
    length += " with the music playing (the game's own tape: " +
              loadingTimeText(tap::loadingTStates(game.bytes)) + ")";
  }
  state.console->printLine(length);
  if (withGame && !own.musicLoaded) {
    state.console->printLine("Game's own tape\t\t: " + std::to_string(game.bytes.size()) +
                             " bytes, " + loadingTimeText(tap::loadingTStates(game.bytes)) +
                             " to load");
  }
  // The game's blocks (or its image) go packed where they can: a game that long has enough
  // to pack to make up for the music code, unless its bytes do not pack.
  constexpr std::size_t packsForTheMusic = 8192;
  if (withGame && !own.musicLoaded && game.bytes.size() >= packsForTheMusic &&
      tap::loadingTStates(joined) > tap::loadingTStates(game.bytes)) {
    state.console->setColour(colour::yellow);
    state.console->printLine(
        game.runReason.empty()
            ? "Notice: the finished tape loads slower than the game's own: the game's blocks "
              "pack too little to make up for the music code (--image packs the game as its "
              "load leaves it, with the Spectrum ROMs)"
            : "Notice: the finished tape loads slower than the game's own: what the game's load "
              "leaves in the machine packs too little to make up for the music code");
    state.console->setColour(colour::lightGreen);
  }
  return name;
}

std::string loadingTimeText(std::uint64_t tStates) {
  const std::uint64_t seconds = (tStates + tap::tStatesPerSecond / 2) / tap::tStatesPerSecond;
  const std::string ss = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}
