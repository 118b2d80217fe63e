#include "driver/run.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "asmgen/input_includes.h"
#include "asmgen/playback_includes.h"
#include "asmgen/song_includes.h"
#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/memory_map.h"
#include "core/run_end.h"
#include "core/settings.h"
#include "driver/finish.h"
#include "game/game_interrupts.h"
#include "game/image_stage.h"
#include "inputs/options.h"
#include "inputs/songs.h"
#include "inputs/usage.h"
#include "platform/files.h"
#include "tape/basic_loader.h"
#include "tape/game_memory.h"
#include "tape/game_packing.h"
#include "tape/game_tape.h"
#include "tape/loading_plan.h"
#include "tape/tap_blocks.h"
#include "tape/tape_join.h"
#include "tools/assembly.h"
#include "tools/compression.h"
#include "zx7/zx7.h"

namespace {

void printBanner(BuildState& state) {
  Console& console = *state.console;
  console.setColour(colour::white);
  console.printLine(state.titleText);
  console.setColour(colour::yellow);
  console.printLine(settings::downloadPage);
  console.printLine(settings::userGroup);
  console.printLine("");
  console.setColour(colour::lightGreen);
}

void enterWorkingFolder(BuildState& state) {
  const char separator = platform::pathSeparator();
  state.baseDir = platform::currentDirectory();
  if (state.baseDir.empty() || state.baseDir.back() != separator) state.baseDir += separator;
  // Every relative path from here on ("../game.tap") is taken from the asm folder.
  if (!platform::changeDirectory(state.baseDir + "asm")) {
    fatalExit(state, "ERROR!! Could not find asm folder in " + state.baseDir);
  }
}

// One run at a time in a working folder: two would write the same files. The system drops the
// lock when the process ends, however it ends.
std::unique_ptr<platform::HeldLock> lockWorkingFolder(BuildState& state) {
  const std::string shownAs = pathFromAsm(ownFiles::lockFile);
  platform::LockResult result = platform::lockFile(state.inBase(ownFiles::lockFile));
  switch (result.outcome) {
    case platform::LockOutcome::taken:
      return std::move(result.lock);
    case platform::LockOutcome::busy:
      fatalExit(state, "ERROR!! Another run is using this folder");
    case platform::LockOutcome::isLink:
      fatalExit(state, linkMessage(shownAs));
    case platform::LockOutcome::failed:
      break;
  }
  fatalExit(state, "ERROR!! Could not lock " + shownAs);
}

using Bytes = std::vector<std::uint8_t>;

// The loader's lines follow from the title, the screen and the game's blocks. With the music
// while loading it loads the music code alone: the music code loads the rest.
LoaderShape loaderShape(const BuildState& state, bool screenScr, const GameTape& game) {
  if (state.musicWhileLoading) return {state.titleText, false, false, 0};
  return {state.titleText, screenScr || game.screen.has_value(), state.basicMode == 0,
          game.blocks.size()};
}

// A CODE tape's data: what follows the header block and the data block's length and flag,
// the checksum left off.
std::span<const std::uint8_t> codeTapeData(const Bytes& tape) {
  constexpr std::size_t before = 2 + tap::headerBlockLength + 3;
  return std::span(tape).subspan(before, tape.size() - before - 1);
}

// The loading screen packed, as a CODE tape of a block that unpacks it (unpackingBlock; only
// the data block goes on the tape), when that block is shorter than the screen: it loads
// where the music code will, above the screen, and the loader calls it. The screen then
// shows all at once, sooner than its 6,912 bytes would have loaded.
std::optional<Bytes> packedScreenTape(const Bytes& screenTape, int musicCode) {
  const std::span<const std::uint8_t> screen = codeTapeData(screenTape);
  const Bytes block = unpackingBlock(zx7::compress(screen), musicCode, memoryMap::screenStart);
  if (block.size() >= screen.size() || musicCode + static_cast<int>(block.size()) > 0x10000)
    return std::nullopt;
  return tap::codeTape("screen", block, musicCode);
}

// With a game image the loader's own code loads the screen and the music code as headerless
// blocks: with the image in one block, BASIC's two headers are most of what the finished tape
// costs over the game's own. `screen`: its CODE tape, `packed` when it holds packedScreenTape's
// block. `afterCode`: the bytes that follow the music code in its block (the image's shared
// block), which the loader then moves to `afterCodeTo`. Empty when the music code cannot be read (the code tape's stage then ends the run).
std::vector<HeaderlessBlock> headerlessBlocks(BuildState& state, const std::optional<Bytes>& screen,
                                              bool packed, int musicCode,
                                              std::size_t afterCode = 0, int afterCodeTo = 0) {
  const auto code = platform::readWholeFile(state.inBase(ownFiles::code));
  if (!code || code->empty() ||
      code->size() + afterCode > static_cast<std::size_t>(tap::maxDataBytes))
    return {};
  std::vector<HeaderlessBlock> blocks;
  if (screen) {
    const int length = static_cast<int>(codeTapeData(*screen).size());
    if (packed)
      blocks.push_back({musicCode, length, true});
    else
      blocks.push_back({memoryMap::screenStart, length});
  }
  const int codeBytes = static_cast<int>(code->size());
  blocks.push_back({musicCode, codeBytes + static_cast<int>(afterCode), false, -1,
                    musicCode + codeBytes, afterCodeTo, static_cast<int>(afterCode)});
  return blocks;
}

// With the music while loading the music code's block is all the ROM loads after the loader,
// with the AY silent. Its code, up to the player's packed image (playerimage), goes as a ZX7
// stream where that and the unpacker that then travels in the loader's line are shorter: the
// block holds the stream, then the rest as it stands (the player and the songs, packed
// already). It loads where the stream unpacks in place to the music code, the rest a few bytes
// higher when the stream ends past the code it unpacks to, moved down after the unpacking;
// its end stays below BASIC's UDGs. Returns its CODE tape (only the data block goes on the
// tape), none (empty) when it travels in the loader's line instead, or nothing when the
// block goes as it stands.
std::optional<Bytes> packedMusicCode(BuildState& state, LoaderShape& shape) {
  if (shape.headerless.size() != 1 || shape.headerless.front().moveLength > 0) return std::nullopt;
  const auto code = platform::readWholeFile(state.inBase(ownFiles::code));
  if (!code || code->empty()) return std::nullopt;
  const int size = static_cast<int>(code->size());
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  const auto player = symbols.find("PLAYERIMAGE");
  const int packedPart =
      player == symbols.end() ? size : std::clamp(player->second - shape.musicCode, 1, size);
  const Bytes stream = zx7::compress(std::span(*code).first(static_cast<std::size_t>(packedPart)));
  const int streamBytes = static_cast<int>(stream.size());
  const int address = shape.musicCode + std::max(packedPart - streamBytes,
                                                 static_cast<int>(zx7::inPlaceOffset(stream)));
  const int rest = size - packedPart;
  const int restAt = address + streamBytes;
  LoaderShape packed = shape;
  const int restTo = shape.musicCode + packedPart;
  packed.headerless = {{address, streamBytes + rest, false, shape.musicCode, restAt, restTo,
                        restAt > restTo ? rest : 0}};
  const int longer = loaderProgramLength(packed) - loaderProgramLength(shape);
  if (restAt + rest > memoryMap::udgStart || streamBytes + longer >= packedPart ||
      !programFits(packed, loaderRunningLength(packed)))
    return std::nullopt;
  Bytes data = stream;
  data.insert(data.end(), code->begin() + packedPart, code->end());
  // Better still in the loader's own line, as a long loading screen goes (it leaves the
  // program for a place high in RAM before the set-up's CLEAR, clear of the music code):
  // no block of its own, a pilot tone and a pause fewer.
  LoaderShape carried = shape;
  carried.headerless = {};
  carried.screenStream = data;
  carried.streamTo = shape.musicCode;
  carried.streamRest = rest;
  carried.streamRestTo = restTo;
  const int parking = screenParking(data.size());
  if (shape.musicCode + size <= parking &&
      memoryMap::loaderStart + loaderProgramLength(carried) <= parking &&
      programFits(carried, loaderRunningLength(carried))) {
    shape = std::move(carried);
    return Bytes{};
  }
  shape = std::move(packed);
  return tap::codeTape("Test", data, address);
}

// The loader's shape with the loading screen (its CODE tape) ZX7-packed in the loader's own
// line, unpacked into the display as soon as the loader runs, before the music code loads:
// no block of its own, so a pilot tone and a pause fewer, and the screen shows sooner. None
// when the screen does not pack, the music code cannot be read, or the program it leaves
// would not end clear of the machine stack below the music code (music code moved to 24200),
// or of the run the start-up copies the image's loader to where that lies below the music code
// (IMAGERUNAT): the program still runs then.
std::optional<LoaderShape> screenInLoader(BuildState& state, LoaderShape shape, const Bytes& screenTape,
                                          std::size_t afterCode, int afterCodeTo) {
  const std::span<const std::uint8_t> screen = codeTapeData(screenTape);
  shape.screenStream = zx7::compress(screen);
  if (shape.screenStream.size() >= screen.size()) return std::nullopt;
  if (const std::map<std::string, int> symbols = readPlayerSymbols(state);
      symbols.contains("IMAGERUNAT") && symbols.at("IMAGERUNAT") < shape.musicCode)
    shape.programBelow = symbols.at("IMAGERUNAT");
  shape.headerless =
      headerlessBlocks(state, std::nullopt, false, shape.musicCode, afterCode, afterCodeTo);
  if (shape.headerless.empty() || !programFits(shape, loaderRunningLength(shape)))
    return std::nullopt;
  return shape;
}

// Blocks as they stand, for the loader's own code to load: the screen (packed where that is
// shorter) and the music code without their headers, then, once the music plays, the
// game's blocks, each packed where it can be (headerlessGameBlocks). None, and the loader
// keeps its LOAD "" CODE lines, when its code would reach the machine stack or a game block,
// or the game's screen block fails its checksum (LOAD stops at it as before).
struct HeaderlessTape {
  LoaderShape shape;
  std::optional<Bytes> screen;
  std::vector<Bytes> gameBlocks;
};
std::optional<HeaderlessTape> headerlessTape(BuildState& state, std::optional<Bytes> screen,
                                             const GameTape& game, LoaderShape shape,
                                             std::int64_t songBytes) {
  if (!screen && game.screen) {
    if (!game.screen->checksumPasses) return std::nullopt;
    screen = tap::codeTape("screen", game.blockData(*game.screen), memoryMap::screenStart);
  }
  std::optional<Bytes> packed;
  if (screen) packed = packedScreenTape(*screen, shape.musicCode);
  const bool screenPacked = packed.has_value();
  if (packed) screen = std::move(packed);
  shape.headerless = headerlessBlocks(state, screen, screenPacked, shape.musicCode);
  if (shape.headerless.empty()) return std::nullopt;
  // The loader at its longest, every game block unpacked by its own code.
  for (const GameBlock& block : game.blocks)
    shape.gameHeaderless.push_back({block.start, block.length, false, block.start});
  const int longest = loaderProgramLength(shape);
  if (longest > memoryMap::maxLoaderLength) return std::nullopt;
  // A game block where the longer loader would lie keeps the LOAD lines (and their check).
  const int loaderEnd = memoryMap::loaderEnd(longest);
  for (const GameBlock& block : game.blocks)
    if (rangesOverlap(block.start, block.start + block.length - 1, memoryMap::loaderStart,
                      loaderEnd - 1))
      return std::nullopt;
  std::string problem;
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  const std::vector<ProtectedRange> kept = protectedRanges(longest, songBytes, symbols, problem);
  // The memory check reports the problem.
  if (!problem.empty()) return std::nullopt;
  HeaderlessTape tape{shape, std::move(screen), {}};
  tape.shape.gameHeaderless.clear();
  for (HeaderlessGameBlock& block : headerlessGameBlocks(game, kept, symbols, loaderEnd)) {
    tape.shape.gameHeaderless.push_back(block.load);
    tape.gameBlocks.push_back(std::move(block.tapBlock));
  }
  return tape;
}

// A packed loading screen loads into the music code's start-up, used by then, up to the first
// of what the music keeps above it, and a packed game block's stream may reach past the block:
// the last assembly tells where the music lies. A block that has no room, or all of them
// without a slot that holds the unpacking, go as they stand, assembled again: the code is the
// same, only the numbers it loads by change.
void fitPackedBlocks(BuildState& state, std::vector<musicLoad::LoadedBlock>& blocks,
                     int gameStart, bool slotsHoldIt, std::int64_t songBytes) {
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  std::string problem;
  std::vector<ProtectedRange> kept = protectedRanges(0, songBytes, symbols, problem);
  // BASIC's own memory, the loader and its stack among it, up to the music code.
  kept.push_back({memoryMap::screenStart + 6912,
                  musicBlockAddress(symbols, memoryMap::musicCodeStart) - 1, "BASIC"});
  auto raw = musicLoad::withoutRoomToUnpack(blocks, symbols, kept, slotsHoldIt && problem.empty());
  if (!raw) return;
  blocks = std::move(*raw);
  writeGameStartAsm(state, gameStart, musicLoad::loadTableLines(blocks));
  const auto playerOrg = symbols.find("PLAYERORG");
  assemblePlayer(state, AssemblyReport::quiet,
                 playerOrg == symbols.end() ? memoryMap::playerStart : playerOrg->second);
}

// The stages in their order: each takes what the ones before it made.
void runStages(BuildState& state) {
  std::optional<Bytes> screenTape = makeScreenTape(state);
  parseOptions(state);
  writeVariableAsm(state);
  const std::vector<std::int64_t> songSizes = findSongs(state);
  const int songCount = static_cast<int>(songSizes.size());
  writeMusicSizesAsm(state, songSizes);
  GameTape game = readGameTape(state, screenTape.has_value());
  runGameWithOwnInterrupts(state, game, gameToolsFolder(state));
  const std::optional<game::LearnedGame> learned =
      runGameTape(state, game, screenTape.has_value());
  writeMusicDepacksAsm(state, songCount);
  writeMusicPlaybackAsm(state, songCount);
  writeIrIncludeAsm(state, songCount);
  writeMusicAsm(state, songCount);
  std::vector<musicLoad::LoadedBlock> musicLoaded;
  if (state.musicWhileLoading && learned) {
    // The music code loads the screen, then the image's parts (settleGameImage) itself.
    musicLoaded = musicLoad::loadedBlocks(
        screenTape ? screenTape : gameScreenTape(game, learned->run), GameTape{});
  } else if (state.musicWhileLoading) {
    musicLoaded = musicLoad::loadedBlocks(screenTape, game);
  }
  writeGameStartAsm(state, game.start,
                    state.musicWhileLoading ? musicLoad::loadTableLines(musicLoaded)
                                            : std::vector<std::string>{});
  writeGameImageAsm(state, learned ? &*learned : nullptr);
  compressSongs(state, songCount);
  // A game image's music code unpacks every song before the image loads, and the music while
  // loading before it starts song 1: the stream of them all is unpacked at once.
  if (learned || state.musicWhileLoading) packSongsTogether(state, songCount);
  assemblePlayer(state);
  std::optional<Bytes> musicLoadedTape;
  int slotOnes = 0;
  int screenOnes = 0;
  if (state.musicWhileLoading) {
    slotOnes = musicLoad::slotOnes(state, readPlayerSymbols(state));
    screenOnes = musicLoad::screenSlotOnes(state, readPlayerSymbols(state));
  }
  GameImageTape image;
  if (learned) image = settleGameImage(state, *learned, game, screenTape.has_value(), slotOnes);
  const std::int64_t songBytes = std::accumulate(songSizes.begin(), songSizes.end(), std::int64_t{0});
  if (state.musicWhileLoading) {
    fitPackedBlocks(state, musicLoaded, game.start, screenOnes != 0, songBytes);
    musicLoadedTape = musicLoad::slottedTape(state, musicLoaded, slotOnes, screenOnes);
  }
  if (image.screen) screenTape = std::move(image.screen);
  LoaderShape shape = loaderShape(state, screenTape.has_value(), game);
  shape.gameImage = learned.has_value();
  shape.musicCode = musicBlockAddress(readPlayerSymbols(state), shape.musicCode);
  if (learned) {
    // With the music while loading, the music code loads the screen itself.
    std::optional<Bytes> loaderScreen = state.musicWhileLoading ? std::nullopt : screenTape;
    std::optional<LoaderShape> carrying;
    if (loaderScreen)
      carrying = screenInLoader(state, shape, *loaderScreen, image.afterCode.size(), image.afterCodeTo);
    if (carrying) {
      shape = std::move(*carrying);
      screenTape.reset();
    } else {
      std::optional<Bytes> packed;
      if (loaderScreen) packed = packedScreenTape(*loaderScreen, shape.musicCode);
      if (packed) screenTape = loaderScreen = std::move(packed);
      shape.headerless = headerlessBlocks(state, loaderScreen, packed.has_value(), shape.musicCode,
                                          image.afterCode.size(), image.afterCodeTo);
    }
  } else if (state.musicWhileLoading) {
    // The music code loads the rest itself, so it needs no header either: a header's pilot
    // tone is 5 s.
    shape.headerless = headerlessBlocks(state, std::nullopt, false, shape.musicCode);
  }
  if (!learned && !state.musicWhileLoading && shape.loadsGame && !game.blocks.empty()) {
    if (auto tape = headerlessTape(state, screenTape, game, shape, songBytes)) {
      shape = std::move(tape->shape);
      screenTape = std::move(tape->screen);
      image.blocks = std::move(tape->gameBlocks);
    }
  }
  std::optional<Bytes> packedCode;
  if (state.musicWhileLoading) packedCode = packedMusicCode(state, shape);
  // With the music while loading the loader's line may carry the music code, which has left
  // the program before the game loads.
  checkGameMemory(state, game.blocks,
                  state.musicWhileLoading ? loaderRunningLength(shape) : loaderProgramLength(shape),
                  songBytes);
  refuseOwnInterruptsWithoutRoms(state, game);
  const Bytes loader = buildLoader(state, shape, game.name);
  Bytes code = makeCodeTape(state, image.afterCode);
  if (packedCode) code = std::move(*packedCode);
  std::optional<zx::OwnTapeLoader> ownLoader;
  if (learned && state.musicWhileLoading)
    ownLoader = musicTapeLoader(state, readPlayerSymbols(state), slotOnes, screenOnes);
  // A game image's tape must play its music before it may replace an earlier one.
  const auto checkPlays = [&](const Bytes& tape) {
    checkFinishedTapePlays(state, *learned, tape, image.gameResets,
                           ownLoader ? &*ownLoader : nullptr);
  };
  const std::string finishedTape =
      joinTapes(state, {loader, std::move(screenTape), code, std::move(image.blocks),
                        std::move(musicLoadedTape), !shape.headerless.empty() || code.empty()},
                game, learned ? std::function<void(const Bytes&)>(checkPlays) : nullptr);
  cleanUp(state);
  launchFinishedTape(state, finishedTape);
  reportFinishedTape(state, finishedTape);
  signOff(state);
}

// The usage text, the version or a wrong parameter end the run before the banner, with
// nothing written. Returns the exit code, or nothing when the build is to go ahead.
std::optional<int> answerWithoutBuilding(BuildState& state) {
  const CommandLine line = readCommandLine(state.parameters, state);
  switch (line.request) {
    case Request::build:
      return std::nullopt;
    case Request::usage:
      for (const std::string& text : usageText()) state.console->printLine(text);
      return 0;
    case Request::version:
      state.console->printLine(settings::versionText);
      return 0;
    case Request::error:
      errorLine(state, line.error);
      return 1;
  }
  return std::nullopt;
}

}  // namespace

int runBuild(BuildState& state) {
  if (const std::optional<int> exitCode = answerWithoutBuilding(state)) return *exitCode;
  std::unique_ptr<platform::HeldLock> lock;
  try {
    printBanner(state);
    enterWorkingFolder(state);
    lock = lockWorkingFolder(state);
    runStages(state);
  } catch (const RunEnded&) {
  }
  return state.errorReported ? 1 : 0;
}
