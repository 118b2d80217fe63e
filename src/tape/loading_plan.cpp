#include "tape/loading_plan.h"

#include "core/run_end.h"
#include "tape/loading_slots.h"
#include "tape/tap_blocks.h"
#include "zx7/zx7.h"

#include <algorithm>

namespace musicLoad {

namespace {

constexpr int displayAddress = 16384;

// The data of a header + data pair as a tape holds them from `offset`: `length` bytes after
// the data block's length field and flag.
std::vector<std::uint8_t> pairData(std::span<const std::uint8_t> tape, std::size_t offset,
                                   int length) {
  const std::size_t from = offset + tap::dataOffset;
  return {tape.begin() + static_cast<std::ptrdiff_t>(from),
          tape.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(length))};
}

}  // namespace

std::vector<LoadedBlock> loadedBlocks(const std::optional<std::vector<std::uint8_t>>& screenTape,
                                      const GameTape& game, bool packScreen) {
  std::vector<LoadedBlock> blocks;
  std::optional<std::vector<std::uint8_t>> screen;
  if (screenTape) {
    const int length = static_cast<int>(screenTape->size()) - tap::dataOffset - 1;
    screen = pairData(*screenTape, 0, length);
  } else if (game.screen) {
    screen = pairData(game.bytes, game.screen->offset, game.screen->length);
  }
  if (screen) {
    LoadedBlock block{displayAddress, *screen, true, false, *screen};
    if (packScreen) {
      std::vector<std::uint8_t> packed = zx7::compress(*screen);
      if (packed.size() < screen->size()) {
        block.data = std::move(packed);
        block.packed = true;
      }
    }
    blocks.push_back(std::move(block));
  }
  for (const GameBlock& block : game.blocks)
    blocks.push_back({block.start, pairData(game.bytes, block.offset, block.length), false, false, {}});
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
    lines.push_back("\tdw " + std::to_string(block.address) + "," + std::to_string(block.data.size()));
  }
  lines.push_back("\tendm");
  return lines;
}

std::optional<std::vector<LoadedBlock>> withoutRoomForTheScreen(
    const std::vector<LoadedBlock>& blocks, const std::map<std::string, int>& symbols, bool fits) {
  if (blocks.empty() || !blocks.front().packed) return std::nullopt;
  const auto room = symbols.find("SCREENROOM");
  if (fits && room != symbols.end() && blocks.front().data.size() <= static_cast<std::size_t>(std::max(room->second, 0)))
    return std::nullopt;
  std::vector<LoadedBlock> raw = blocks;
  raw.front().data = raw.front().raw;
  raw.front().packed = false;
  return raw;
}

int slotOnes(BuildState& state, const std::map<std::string, int>& symbols) {
  const auto frame = symbols.find("MUSICFRAMET");
  if (frame == symbols.end()) {
    fatalExit(state, "ERROR!! --music-while-loading needs the player's worst frame: "
                     "cadenzor.asm defines no MUSICFRAMET");
  }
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
    const std::vector<std::uint8_t> bytes =
        slots::slottedBlock(tap::dataFlag, block.data, block.packed ? screenOnes : ones);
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
