// Any bytes as a game tape, read as the run reads one: its blocks, its own loader and start,
// the screen, and the game's name as the finished tape's file name and the loader's header
// take it. A tape that cannot be used ends the run (RunEnded), never anything worse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/console.h"
#include "core/run_end.h"
#include "tape/basic_loader.h"
#include "tape/game_tape.h"
#include "tape/tap_blocks.h"
#include "tape/tape_join.h"

namespace {

class SilentConsole final : public Console {
 public:
  void printLine(std::string_view) override {}
  void printText(std::string_view) override {}
  void setColour(int) override {}
  void pauseFor(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilentConsole console;
  BuildState state = BuildState::startUp(console);
  state.gameTape.assign(data, data + size);
  try {
    readGameBlocks(state);
    for (const GameBlock& block : state.gameBlocks) {
      if (block.offset + block.size > size) std::abort();
    }
  } catch (const RunEnded&) {
  }
  const std::string fileName = gameTapeName(state.gameTape);
  for (unsigned char c : fileName) {
    if (c < 32 || c == 127) std::abort();
  }
  // Ten characters at most, each up to four bytes of UTF-8.
  if (fileName.size() > 40) std::abort();
  if (size > static_cast<std::size_t>(tap::nameOffset)) {
    const std::string headerName =
        loaderNameFromGameTape(std::span(state.gameTape).subspan(tap::nameOffset));
    if (headerName.size() != fileName.size()) std::abort();
  }
  isPlainFileName("out_" + fileName + ".tap");
  return 0;
}
