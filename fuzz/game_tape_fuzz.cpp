// Any bytes as a game tape, read as the run reads one: its blocks, its own loader and start,
// the screen, and the game's name as the finished tape's file name and the loader's header
// take it. A tape that cannot be used ends the run (RunEnded), never anything worse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/run_end.h"
#include "silent_console.h"
#include "tape/game_tape.h"
#include "tape/tap_blocks.h"
#include "tape/tape_join.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilentConsole console;
  BuildState state = BuildState::startUp(console);
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    const GameTape game = gameTapeFromBytes(state, bytes, false);
    for (const GameBlock& block : game.blocks) {
      if (block.offset + block.size > size) std::abort();
    }
  } catch (const RunEnded&) {
  }
  const std::string name = gameNameOf(bytes);
  const std::string fileName = finishedTapeName(name);
  for (unsigned char c : fileName) {
    if (c < 32 || c == 127) std::abort();
  }
  // Ten characters at most, each up to four bytes of UTF-8.
  if (name.size() > 40 || fileName.size() != name.size() + 8) std::abort();
  const std::vector<std::uint8_t> loader = tap::programTape(name, bytes);
  if (loader.size() != size + 25) std::abort();
  isPlainFileName(fileName);
  return 0;
}
