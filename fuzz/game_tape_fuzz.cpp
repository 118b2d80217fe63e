// Any bytes as a game tape: how much of it is the game's own loader, and the game's name as
// the finished tape's file name and the loader's header take it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tape/basic_loader.h"
#include "tape/tape_join.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> tape(data, size);
  const std::size_t loader = gameLoaderLength(tape);
  // A header block, and a data block of flag and checksum at the least; at most the longest
  // block a 16-bit length allows.
  if (loader < 2 + 19 + 2 + 2 || loader > 2 + 19 + 2 + 65535) std::abort();
  const std::string fileName = gameTapeName(tape);
  for (unsigned char c : fileName) {
    if (c < 32 || c == 127) std::abort();
  }
  // Ten characters at most, each up to four bytes of UTF-8.
  if (fileName.size() > 40) std::abort();
  if (size > 4) {
    const std::string headerName = loaderNameFromGameTape(tape.subspan(4));
    if (headerName.size() != fileName.size()) std::abort();
  }
  isPlainFileName("out_" + fileName + ".tap");
  return 0;
}
