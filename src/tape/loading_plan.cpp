/*
 * Plans and writes the loading screen and the game's blocks for the player's own tape loader.
 * loadedBlocks makes the list, loadTableLines describes it to the assembler, and
 * withoutRoomToUnpack uses the player's symbols to put packed blocks back to raw. The slot sizes
 * come from the same symbols, and slottedTape writes the list out. Table and tape must come from
 * the same list in the same order, because the blocks are written without headers; a changed list
 * needs new table lines.
 */
#include "tape/loading_plan.h"

#include "core/run_end.h"
#include "tape/loading_slots.h"
#include "tape/tap_blocks.h"
#include "zx7/zx7.h"

#include <algorithm>

namespace musicLoad {

namespace {

constexpr int displayAddress = 16384;
// A game block shorter than this goes as it stands: its slots cost more than packing saves.
constexpr std::size_t smallestPackedBlock = 64;

// The data of a header + data pair as a tape holds them from `offset`: `length` bytes after
// the data block's length field and flag.
std::vector<std::uint8_t> pairData(std::span<const std::uint8_t> tape, std::size_t offset,
                                   int length) {
  const std::size_t from = offset + tap::dataOffset;
  return {tape.begin() + static_cast<std::ptrdiff_t>(from),
          tape.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(length))};
}

}  // namespace

// The screen, when there is one, goes first, and loadTableLines looks for it nowhere else. A raw
// game block leaves `raw` empty, so its size has to be read from `data`.
std::vector<LoadedBlock> loadedBlocks(const std::optional<std::vector<std::uint8_t>>& screenTape,
                                      const GameTape& game, bool packScreen, bool packGame) {
  std::vector<LoadedBlock> blocks;
  std::optional<std::vector<std::uint8_t>> screen;
  if (screenTape) {
    // `screenTape` is a whole header + data pair: 6937 bytes of it, less the 24 before the data
    // and the checksum byte, leave 6912.
    const int length = static_cast<int>(screenTape->size()) - tap::dataOffset - 1;
    screen = pairData(*screenTape, 0, length);
  } else if (game.screen) {
    screen = pairData(game.bytes, game.screen->offset, game.screen->length);
  }
  if (screen) {
    LoadedBlock block{displayAddress, *screen, true, false, *screen};
    if (packScreen) {
      std::vector<std::uint8_t> packed = zx7::compress(*screen);
      // Any saving is enough here, and the address stays the display's: no in-place offset is
      // needed, as withoutRoomToUnpack measures the stream against SCREENROOM instead.
      if (packed.size() < screen->size()) {
        block.data = std::move(packed);
        block.packed = true;
      }
    }
    blocks.push_back(std::move(block));
  }
  for (const GameBlock& block : game.blocks) {
    std::vector<std::uint8_t> data = pairData(game.bytes, block.offset, block.length);
    LoadedBlock loaded{block.start, data, false, false, {}};
    if (packGame && data.size() >= smallestPackedBlock) {
      std::vector<std::uint8_t> packed = zx7::compress(data);
      // In place: the stream from inPlaceOffset above the block's start, on no earlier block
      // and within memory.
      const int address = block.start + static_cast<int>(zx7::inPlaceOffset(packed));
      const int end = address + static_cast<int>(packed.size());
      // Tests just the stream's tail past the block. A block of 1000 bytes at 30000 with an
      // 800-byte stream at 30205 has its tail at 31000-31004: an earlier block at 31000 rules
      // packing out, one at 31005 does not. Earlier packed blocks count at the place and size they
      // unpack to, not where their streams loaded.
      const bool clear = std::none_of(blocks.begin(), blocks.end(), [&](const LoadedBlock& earlier) {
        const int first = earlier.packed ? earlier.unpackTo : earlier.address;
        const int size = static_cast<int>(earlier.packed ? earlier.raw.size() : earlier.data.size());
        const int blockEnd = block.start + block.length;
        return !earlier.screen && end > blockEnd && blockEnd < first + size && first < end;
      });
      // Packing must save more than an eighth: 1000 bytes go packed at 874 (6992 < 7000) but not
      // at 875. `end` is one past the stream, so 0x10000 still lets its last byte load at 65535.
      if (packed.size() * 8 < data.size() * 7 && end <= 0x10000 && clear) {
        loaded = {address, std::move(packed), false, true, std::move(data), block.start};
      }
    }
    blocks.push_back(std::move(loaded));
  }
  return blocks;
}

std::vector<std::string> loadTableLines(const std::vector<LoadedBlock>& blocks) {
  const LoadedBlock* screen = !blocks.empty() && blocks.front().screen ? &blocks.front() : nullptr;
  std::vector<std::string> lines = {
      "LOADMUSIC\tequ 1",
      "SCREENLENGTH\tequ " + std::to_string(screen ? screen->data.size() : 0),
      "SCREENRAW\tequ " + std::to_string(screen ? screen->raw.size() : 0),
      std::string("SCREENPACKED\tequ ") + (screen && screen->packed ? "1" : "0"), "loadtable\tmacro"};
  for (const LoadedBlock& block : blocks) {
    if (block.screen) continue;
    // Each row holds load address, loaded length, unpack address and unpacked length, such as
    // 30205,800,30000,1000 for a packed block. A raw block has 0 in the last two, as in
    // 30000,1000,0,0.
    lines.push_back("\tdw " + std::to_string(block.address) + "," + std::to_string(block.data.size()) +
                    "," + std::to_string(block.packed ? block.unpackTo : 0) + "," +
                    std::to_string(block.packed ? block.raw.size() : 0));
  }
  lines.push_back("\tendm");
  return lines;
}

// Works on a copy and gives nullopt when no block had to change, so a returned list always differs
// from the one passed in. With `fits` false every packed block goes back to raw, whatever room
// there is.
std::optional<std::vector<LoadedBlock>> withoutRoomToUnpack(
    const std::vector<LoadedBlock>& blocks, const std::map<std::string, int>& symbols,
    const std::vector<ProtectedRange>& kept, bool fits) {
  std::vector<LoadedBlock> raw = blocks;
  bool changed = false;
  const auto room = symbols.find("SCREENROOM");
  const std::vector<ProtectedRange> clear = withVarm(kept, symbols);
  for (LoadedBlock& block : raw) {
    if (!block.packed) continue;
    bool keep = fits;
    if (block.screen) {
      // Without SCREENROOM the screen goes raw. A negative room is raised to 0 before the cast,
      // which would otherwise turn it into a huge size that any stream fits.
      keep = keep && room != symbols.end() &&
             block.data.size() <= static_cast<std::size_t>(std::max(room->second, 0));
    } else {
      // What of the stream lies past the block's end, on nothing the music keeps.
      const int first = block.unpackTo + static_cast<int>(block.raw.size());
      // A stream that ends with its block or inside it gives `last` below `first`; the `first <=
      // last` test then lets it pass, whatever the ranges are.
      const int last = block.address + static_cast<int>(block.data.size()) - 1;
      keep = keep && std::none_of(clear.begin(), clear.end(), [&](const ProtectedRange& range) {
               return first <= last && range.first <= last && first <= range.last;
             });
    }
    if (keep) continue;
    // A raw game block loads straight to where it would have been unpacked; the screen's address
    // was the display's all along. The packed flag has to go as well, since loadTableLines and
    // slottedTape go by it.
    if (!block.screen) block.address = block.unpackTo;
    block.data = block.raw;
    block.packed = false;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return raw;
}

int slotOnes(BuildState& state, const std::map<std::string, int>& symbols) {
  const auto frame = symbols.find("MUSICFRAMET");
  if (frame == symbols.end()) {
    fatalExit(state, "ERROR!! --music-while-loading needs the player's worst frame: "
                     "cadenzor.asm defines no MUSICFRAMET");
  }
  // A result of 0 means that even the longest slot is too short for the frame.
  const int ones = slots::onesFor(frame->second);
  if (ones == 0) {
    fatalExit(state, "ERROR!! The player's worst frame (MUSICFRAMET " +
                         std::to_string(frame->second) + " T-states) is longer than a slot of " +
                         "the loading tape can hold (" +
                         std::to_string(slots::slotBudgetTStates(slots::mostOnes)) + ")");
  }
  const auto span = symbols.find("LOADSPAN");
  if (span == symbols.end()) {
    fatalExit(state, "ERROR!! --music-while-loading needs the player's own tape loader: "
                     "cadenzor.asm defines no LOADSPAN");
  }
  // The loader has its span assembled in, while the tape is written from `ones`: the two must
  // agree, or the loader would count slots of another length than the tape holds.
  if (span->second != slots::span(ones)) {
    fatalExit(state, "ERROR!! The player's tape loader counts slots of LOADSPAN " +
                         std::to_string(span->second) + ", but a frame of MUSICFRAMET " +
                         std::to_string(frame->second) + " needs " +
                         std::to_string(slots::span(ones)));
  }
  return ones;
}

int screenSlotOnes(BuildState& state, const std::map<std::string, int>& symbols) {
  const auto frame = symbols.find("MUSICFRAMET");
  const auto step = symbols.find("SCREENSTEPT");
  if (frame == symbols.end() || step == symbols.end()) return 0;
  // These slots must hold a music frame and a step of the unpacking together, so the two times are
  // added. A missing time or a sum too long for any slot gives 0 and, unlike in slotOnes, does not
  // end the run; SCREENSPAN is checked only once a size is found.
  const int ones = slots::onesFor(frame->second + step->second);
  if (ones == 0) return 0;
  const auto span = symbols.find("SCREENSPAN");
  if (span == symbols.end() || span->second != slots::span(ones)) {
    fatalExit(state, "ERROR!! The player's tape loader counts the packed screen's slots with "
                     "SCREENSPAN " +
                         (span == symbols.end() ? std::string("undefined") : std::to_string(span->second)) +
                         ", but a frame of MUSICFRAMET " + std::to_string(frame->second) +
                         " and SCREENSTEPT " + std::to_string(step->second) + " needs " +
                         std::to_string(slots::span(ones)));
  }
  return ones;
}

std::vector<std::uint8_t> slottedTape(BuildState& state, const std::vector<LoadedBlock>& blocks,
                                      int ones, int screenOnes) {
  std::vector<std::uint8_t> tape;
  for (const LoadedBlock& block : blocks) {
    // The last block, with no pilot after it to catch, unpacks once it has loaded.
    const bool unpacksAsItLoads = block.packed && (block.screen || &block != &blocks.back());
    const std::vector<std::uint8_t> bytes =
        slots::slottedBlock(tap::dataFlag, block.data, unpacksAsItLoads ? screenOnes : ones);
    // The length field has two bytes, low byte first (30000 is stored as 30h, 75h), so the limit
    // applies to the block with its slots, not to its data alone.
    if (bytes.size() > 0xFFFF) {
      fatalExit(state, "ERROR!! The block of " + std::to_string(block.data.size()) + " bytes at " +
                           std::to_string(block.address) + " is too long for a tape block " +
                           "once it has room for the music (" + std::to_string(bytes.size()) +
                           " bytes)");
    }
    tape.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
    tape.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    tape.insert(tape.end(), bytes.begin(), bytes.end());
  }
  return tape;
}

}  // namespace musicLoad
