// Any bytes as a game tape, through the whole tape half of a run in memory: the game's
// blocks, the memory check against a player's ranges, the loader and the join. A tape that
// cannot be used ends the run (RunEnded), one the loader cannot serve is left to the game
// run (a runReason and no blocks); one that passes gives a loader that ends below
// the machine stack and a finished tape of sound blocks, the loader's, the screen's, the
// music code's and the game's. The game's blocks as the loader's own code loads them
// unpack, in place, to exactly the game's bytes, writing nowhere else and over no stream byte
// still to be read, and so do those the music code packs to load while the music plays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_map.h"
#include "core/run_end.h"
#include "silent_console.h"
#include "tape/basic_loader.h"
#include "tape/game_memory.h"
#include "tape/game_packing.h"
#include "tape/game_tape.h"
#include "tape/loading_plan.h"
#include "tape/tap_blocks.h"
#include "tape/tap_walk.h"
#include "tape/tape_join.h"

namespace {

// The example player's symbol table: its resident code, the vector table, the jump to the
// handler, the player and the songs.
const std::map<std::string, int> playerSymbols = {
    {"KEEP1START", 25500}, {"KEEP1END", 26111}, {"KEEP2START", 48640}, {"KEEP2END", 48896},
    {"KEEP3START", 49087}, {"KEEP3END", 49089}, {"KEEP4START", 49152}, {"KEEP4END", 65535},
    {"MUSICSTART", 51310}};

// The loader's unpacker, byte for byte as the Z80 runs it, over 64 KB holding the stream at
// `from`: true when it writes exactly `expected` at `to` and nothing else, and never over a
// stream byte before it reads it.
bool unpacksInPlace(const std::vector<std::uint8_t>& stream, int from, int to,
                    const std::vector<std::uint8_t>& expected) {
  std::vector<std::uint8_t> memory(65536, 0);
  std::vector<bool> written(65536, false);
  for (std::size_t i = 0; i < stream.size(); ++i) memory[static_cast<std::size_t>(from) + i] = stream[i];
  int hl = from, de = to;
  bool fault = false;
  const auto read = [&]() -> std::uint8_t {
    const std::size_t at = static_cast<std::size_t>(hl++ & 0xFFFF);
    if (written[at] || hl > from + static_cast<int>(stream.size())) fault = true;
    return memory[at];
  };
  const auto write = [&](std::uint8_t value) {
    if (de < to || de >= to + static_cast<int>(expected.size())) fault = true;
    const std::size_t at = static_cast<std::size_t>(de++ & 0xFFFF);
    memory[at] = value;
    written[at] = true;
  };
  std::uint8_t bits = 0x80;
  const auto bit = [&] {
    bool carry = (bits & 0x80) != 0;
    bits = static_cast<std::uint8_t>(bits << 1);
    if (bits == 0) {
      bits = read();
      carry = (bits & 0x80) != 0;
      bits = static_cast<std::uint8_t>((bits << 1) | 1);
    }
    return carry;
  };
  write(read());
  while (!fault) {
    if (!bit()) {
      write(read());
      continue;
    }
    int zeros = 0;
    while (zeros < 16 && !bit()) ++zeros;
    if (zeros == 16) break;
    int length = 1;
    for (int i = 0; i < zeros; ++i) length = (length << 1) | (bit() ? 1 : 0);
    ++length;
    int offset = read();
    if (offset & 0x80) {
      int high = 0;
      for (int i = 0; i < 4; ++i) high = (high << 1) | (bit() ? 1 : 0);
      offset = (offset & 0x7F) | (high << 7);
      offset += 0x80;
    }
    const int source = de - offset - 1;
    for (int i = 0; i < length && !fault; ++i)
      write(memory[static_cast<std::size_t>((source + i) & 0xFFFF)]);
  }
  if (fault || de != to + static_cast<int>(expected.size())) return false;
  return std::equal(expected.begin(), expected.end(), memory.begin() + to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilentConsole console;
  BuildState state = BuildState::startUp(console);
  // Odd sizes with screen.scr, even ones without.
  const bool screenScr = size % 2 == 1;
  GameTape game;
  try {
    game = gameTapeFromBytes(state, std::vector<std::uint8_t>(data, data + size), screenScr);
  } catch (const RunEnded&) {
    return 0;
  }
  // A tape the loader cannot serve goes to the built-in Spectrum instead, with no blocks.
  if (!game.runReason.empty()) return 0;
  if (game.blocks.empty()) std::abort();
  const LoaderShape shape{state.titleText, screenScr || game.screen.has_value(), true,
                          game.blocks.size()};
  const int loaderLength = loaderProgramLength(shape);
  if (memoryMap::loaderEnd(loaderLength) > memoryMap::machineStackStart) std::abort();
  std::string problem;
  const std::vector<ProtectedRange> ranges =
      protectedRanges(loaderLength, 1000, playerSymbols, problem);
  if (!problem.empty() || !missingDeclarations(playerSymbols).empty()) std::abort();
  if (!memoryProblem(game.blocks, ranges).empty()) return 0;

  const int loaderEnd = memoryMap::loaderEnd(loaderLength);
  const std::vector<HeaderlessGameBlock> headerless =
      headerlessGameBlocks(game, ranges, playerSymbols, loaderEnd);
  if (headerless.size() != game.blocks.size()) std::abort();
  for (std::size_t i = 0; i < headerless.size(); ++i) {
    const HeaderlessBlock& load = headerless[i].load;
    if (load.unpackTo < 0) continue;
    const GameBlock& block = game.blocks[i];
    // Only a block whose checksum passes goes packed.
    const tap::TapeWalk pair = tap::walkTape(game.blockBytes(block));
    const std::vector<std::uint8_t>& tapBlock = headerless[i].tapBlock;
    if (pair.blocks.size() != 2 || !pair.blocks[1].checksumPasses ||
        load.unpackTo != block.start || load.length >= block.length ||
        tapBlock.size() != static_cast<std::size_t>(load.length) + 4)
      std::abort();
    const std::span<const std::uint8_t> data = game.blockData(block);
    const std::vector<std::uint8_t> stream(tapBlock.begin() + 3, tapBlock.end() - 1);
    if (!unpacksInPlace(stream, load.address, load.unpackTo, {data.begin(), data.end()}))
      std::abort();
  }

  // The same blocks as the music code loads them while the music plays: a packed one unpacks
  // in place from its stream to exactly its bytes, and what of the stream lies past the
  // block lies on no earlier block.
  const std::vector<musicLoad::LoadedBlock> musicLoaded =
      musicLoad::loadedBlocks(std::nullopt, game);
  if (musicLoaded.size() != game.blocks.size()) std::abort();
  for (std::size_t i = 0; i < musicLoaded.size(); ++i) {
    const musicLoad::LoadedBlock& loaded = musicLoaded[i];
    if (!loaded.packed) continue;
    const GameBlock& block = game.blocks[i];
    const int end = loaded.address + static_cast<int>(loaded.data.size());
    if (loaded.screen || loaded.unpackTo != block.start ||
        loaded.raw.size() != static_cast<std::size_t>(block.length) || end > 65536 ||
        !unpacksInPlace(loaded.data, loaded.address, loaded.unpackTo, loaded.raw))
      std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      const GameBlock& earlier = game.blocks[j];
      if (end > block.start + block.length &&
          block.start + block.length < earlier.start + earlier.length && earlier.start < end)
        std::abort();
    }
  }

  const std::vector<std::uint8_t> program = loaderProgram(loaderLines(shape));
  if (program.size() != static_cast<std::size_t>(loaderLength)) std::abort();
  OwnTapes own;
  own.loader = tap::programTape(game.name, program);
  if (screenScr) own.screen = tap::codeTape("screen", std::vector<std::uint8_t>(6912, 0x38), 16384);
  own.code = tap::codeTape("Test", std::vector<std::uint8_t>(600, 0xC9), 25500);
  const std::vector<std::uint8_t> joined = joinedTape(own, game, true);

  const tap::TapeWalk walk = tap::walkTape(joined);
  if (!walk.damage.empty()) std::abort();
  const std::size_t screenBlocks = own.screen || game.screen ? 2 : 0;
  if (walk.blocks.size() != 4 + screenBlocks + 2 * game.blocks.size()) std::abort();
  // Ours pass their checksums; the game's are copied as they are.
  std::vector<std::size_t> ours = {0, 1, 2 + screenBlocks, 3 + screenBlocks};
  if (own.screen) ours.insert(ours.end(), {2, 3});
  for (std::size_t i : ours) {
    if (!walk.blocks[i].checksumPasses) std::abort();
  }
  // Every game block lies where the memory check looked and loads below the end of memory.
  for (const GameBlock& block : game.blocks) {
    if (block.length <= 0 || block.start + block.length > 65536) std::abort();
  }
  if (!isPlainFileName(finishedTapeName(game.name))) std::abort();
  return 0;
}
