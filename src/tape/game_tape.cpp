#include "tape/game_tape.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

#include "core/file_checks.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "tape/basic_loader.h"
#include "tape/game_loader.h"
#include "core/memory_map.h"
#include "tape/tap_blocks.h"
#include "tape/tap_walk.h"

namespace {

// No Spectrum tape is larger; a bigger file is not a game tape.
constexpr std::size_t maxGameTapeBytes = std::size_t{1} << 20;

// One past the last address a block can load to.
constexpr int memoryEnd = 65536;

using Tape = std::span<const std::uint8_t>;

// A header's name as a report shows it: an escape must not reach the console.
std::string gameBlockName(const std::string& nameField) {
  std::string name = tap::headerName(
      std::span(reinterpret_cast<const std::uint8_t*>(nameField.data()), nameField.size()));
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return name;
}

bool isHeader(const tap::TapeBlock& block) { return block.flag == tap::headerFlag; }

struct NeedsRun {
  std::string why;
};

// Walks the game's blocks after its own loader and keeps what LOAD "" CODE loads.
class GameTapeReader {
 public:
  GameTapeReader(BuildState& state, GameTape& game, const tap::TapeWalk& walk, bool screenScr)
      : state_(state), game_(game), tape_(game.bytes), blocks_(walk.blocks), screenScr_(screenScr) {}

  void read() {
    noticeFailedChecksums();
    std::size_t at = 0;
    if (startsWithLoader()) {
      // Parameter 2 is where the program's variables start; they are no lines.
      const Tape program = blocks_[1].payload(tape_);
      const std::size_t lines = tap::headerFields(blocks_[0].payload(tape_)).parameter2;
      loader_ = readGameLoader(program.first(std::min(program.size(), lines)));
      at = 2;
    }
    checkLoaderRoom(at);
    std::vector<GameBlock> code;
    for (; at < blocks_.size(); at += 2) code.push_back(codePair(at));
    if (!code.empty() && isScreen(code.front())) takeScreen(code);
    if (code.empty()) throw NeedsRun{"the tape holds no CODE block"};
    game_.blocks = std::move(code);
    // Printed only now: a tape that goes the image's way reports there.
    for (const std::string& line : pending_) state_.console->printLine(line);
    reportStart();
  }

 private:
  std::string blockText(std::size_t index) const { return std::to_string(index + 1); }

  void notice(const std::string& text) {
    state_.console->setColour(colour::yellow);
    state_.console->printLine(text);
    state_.console->setColour(colour::lightGreen);
  }

  void noticeFailedChecksums() {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (!blocks_[i].checksumPasses) {
        notice("Notice: game tape block " + blockText(i) +
               " fails its checksum; it is copied as it is");
      }
    }
  }

  bool startsWithLoader() const {
    return blocks_.size() >= 2 && isHeader(blocks_[0]) &&
           blocks_[0].payload(tape_)[0] == tap::programType && !isHeader(blocks_[1]);
  }

  // One LOAD "" CODE line for each block after the game's own loader (the game's screen
  // apart), and the loader's program and workspace must end below the machine stack.
  // Counted before any block is read, so that a tape of thousands ends at once.
  void checkLoaderRoom(std::size_t firstPair) const {
    const std::size_t pairs = (blocks_.size() - firstPair + 1) / 2;
    const bool screenFirst = pairs > 0 && isScreenHeader(blocks_[firstPair]);
    const LoaderShape shape{state_.titleText, screenScr_ || screenFirst, true,
                            pairs - (screenFirst ? 1 : 0)};
    const std::size_t room = maxGameBlocks(shape, memoryMap::maxLoaderLength);
    if (shape.gameBlocks <= room) return;
    fatalExit(state_, "ERROR!! The game tape holds " + std::to_string(shape.gameBlocks) +
                          " blocks for the loader to load, and the loader has room for " +
                          std::to_string(room) + ": with more LOAD \"\" CODE lines it would run "
                          "into the machine stack (" +
                          std::to_string(memoryMap::machineStackStart) + "-" +
                          std::to_string(memoryMap::musicCodeStart - 1) +
                          "). Join blocks that load one after the other into one.");
  }

  bool isScreenHeader(const tap::TapeBlock& block) const {
    if (!isHeader(block)) return false;
    const tap::HeaderFields fields = tap::headerFields(block.payload(tape_));
    return fields.type == tap::bytesType && fields.parameter1 == memoryMap::screenStart &&
           fields.length == static_cast<int>(memoryMap::screenBytes);
  }

  // The blocks as they stand cannot be served: the game's own loader is to run instead.
  [[noreturn]] void refuse(std::size_t index, const std::string& why) {
    throw NeedsRun{"tape block " + blockText(index) + " " + why};
  }

  GameBlock codePair(std::size_t at) {
    const tap::TapeBlock& header = blocks_[at];
    if (!isHeader(header)) refuse(at, "is a data block with no header");
    const tap::HeaderFields fields = tap::headerFields(header.payload(tape_));
    if (fields.type == tap::programType) refuse(at, "is a second BASIC program");
    if (fields.type == tap::arrayOfNumbersType || fields.type == tap::arrayOfCharactersType)
      refuse(at, "is a BASIC array");
    if (fields.type != tap::bytesType)
      refuse(at, "is a header of type " + std::to_string(fields.type));
    // Blocks no loader can load, the game's own neither.
    const std::string what = "CODE \"" + gameBlockName(fields.name) + "\"";
    if (fields.length == 0) {
      fatalExit(state_, "ERROR!! Game tape block " + blockText(at) + " (" + what +
                            ") holds no bytes: LOAD \"\" CODE cannot load an empty block. Leave "
                            "it out of the game tape.");
    }
    if (fields.parameter1 + fields.length > memoryEnd) {
      fatalExit(state_, "ERROR!! Game tape block " + blockText(at) + " (" + what + ") at " +
                            std::to_string(fields.parameter1) + ", " +
                            std::to_string(fields.length) + " bytes, runs past the end of memory (" +
                            std::to_string(memoryEnd - 1) + ").");
    }
    if (at + 1 >= blocks_.size() || isHeader(blocks_[at + 1]))
      refuse(at, "has no data block after it");
    const tap::TapeBlock& data = blocks_[at + 1];
    if (data.flag != tap::dataFlag || data.length - 2 != static_cast<std::size_t>(fields.length))
      refuse(at, "is followed by a block of another length than its header says");
    ++codePairs_;
    if (loader_.callsUsr && codePairs_ > loader_.loadsBeforeUsr)
      refuse(at, "is loaded by the game's own code");
    // LOAD "" SCREEN$ and LOAD "" CODE n put a block elsewhere than its header says.
    if (static_cast<std::size_t>(codePairs_) <= loader_.loads.size()) {
      const GameLoaderFacts::Load how = loader_.loads[codePairs_ - 1];
      const bool headerIsScreen = fields.parameter1 == memoryMap::screenStart &&
                                  fields.length == static_cast<int>(memoryMap::screenBytes);
      if (how == GameLoaderFacts::Load::codeAt) refuse(at, "is loaded at an address of BASIC's own");
      if (how == GameLoaderFacts::Load::screen && !headerIsScreen)
        refuse(at, "is loaded as SCREEN$ but saved elsewhere");
    }
    GameBlock block;
    block.tapeBlock = static_cast<int>(at + 1);
    block.name = gameBlockName(fields.name);
    block.start = fields.parameter1;
    block.length = fields.length;
    block.offset = header.offset;
    block.size = header.size() + data.size();
    block.checksumPasses = data.checksumPasses;
    pending_.push_back("Game block " + std::to_string(codePairs_) + "\t\t: CODE \"" +
                       block.name + "\" " + std::to_string(block.start) + ", " +
                       std::to_string(block.length) + " bytes");
    return block;
  }

  static bool isScreen(const GameBlock& block) {
    return block.start == memoryMap::screenStart &&
           block.length == static_cast<int>(memoryMap::screenBytes);
  }

  // Loading the game's screen again after screen.scr would cost 40 s for nothing.
  void takeScreen(std::vector<GameBlock>& code) {
    if (screenScr_) {
      pending_.push_back(
          "Loading screen\t\t: screen.scr, the game's own (game block 1) "
          "is left out");
    } else {
      game_.screen = code.front();
      pending_.push_back("Loading screen\t\t: the game's own, game block 1");
    }
    code.erase(code.begin());
  }

  void reportStart() {
    game_.start = loader_.start.value_or(0);
    if (game_.start != 0) {
      state_.console->printLine("Game starts at\t\t: " + std::to_string(game_.start));
      return;
    }
    const char* why = !startsWithLoader() ? "the game tape has no BASIC loader"
                      : !loader_.callsUsr ? "the game's loader starts nothing"
                      : loader_.start     ? "the game's loader calls USR 0"
                                          : "the number after USR is not written out";
    notice(std::string("Game starts at\t\t: unknown (") + why + "), GAMESTART is 0");
  }

  BuildState& state_;
  GameTape& game_;
  Tape tape_;
  const std::vector<tap::TapeBlock>& blocks_;
  bool screenScr_;
  GameLoaderFacts loader_;
  int codePairs_ = 0;
  std::vector<std::string> pending_;
};

}  // namespace

std::string gameNameOf(std::span<const std::uint8_t> tape) {
  if (tape.size() <= static_cast<std::size_t>(tap::nameOffset)) return {};
  return tap::headerName(tape.subspan(tap::nameOffset));
}

GameTape gameTapeFromBytes(BuildState& state, std::vector<std::uint8_t> bytes, bool screenScr) {
  GameTape game;
  game.bytes = std::move(bytes);
  game.name = gameNameOf(game.bytes);
  const tap::TapeWalk walk = tap::walkTape(game.bytes);
  if (!walk.damage.empty()) fatalExit(state, "ERROR!! Game tape is damaged: " + walk.damage);
  if (state.imageWanted) {
    game.runReason = "--image";
    return game;
  }
  try {
    GameTapeReader(state, game, walk, screenScr).read();
  } catch (const NeedsRun& needs) {
    game.blocks.clear();
    game.screen.reset();
    game.start = 0;
    game.runReason = needs.why;
  }
  return game;
}

namespace {

// The first of the game tape's candidates where something stands, else the first of them.
std::string locateGameTape(const BuildState& state) {
  const std::vector<std::string> candidates = state.gameTapeCandidates();
  for (const std::string& path : candidates) {
    if (platform::pathExists(path)) return path;
  }
  return candidates.front();
}

}  // namespace

GameTape readGameTape(BuildState& state, bool screenScr) {
  const std::string path = locateGameTape(state);
  if (state.basicMode != 0) {
    // The game is not loaded: its name is all the loader takes from it.
    GameTape game;
    if (const auto nameBytes = platform::readFileBytes(path, tap::nameOffset, tap::nameLength)) {
      game.name = tap::headerName(*nameBytes);
    }
    return game;
  }
  platform::ReadResult bytes = platform::readRegularFile(path, maxGameTapeBytes);
  // There can be no finished tape without the game.
  if (bytes.failure == platform::ReadFailure::missing) {
    std::string tried;
    for (const std::string& candidate : state.gameTapeCandidates()) {
      tried += (tried.empty() ? "" : " and ") + candidate;
    }
    fatalExit(state, "ERROR!! Could not find " + state.gameTapePath + "? Tried " + tried);
  }
  if (!bytes) {
    fatalExit(state, readFailureMessage(bytes.failure, state.gameTapePath, maxGameTapeBytes));
  }
  return gameTapeFromBytes(state, std::move(bytes.bytes), screenScr);
}
