#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reading TAP images made elsewhere (the game tape) and the finished tape's loading time.
namespace tap {

// One block of a TAP image: a 2-byte length L, then L bytes (flag, payload, checksum).
struct TapeBlock {
  std::size_t offset = 0;  // of the length field
  std::size_t length = 0;  // L
  std::uint8_t flag = 0;
  bool checksumPasses = true;

  std::size_t size() const { return 2 + length; }  // on the tape, length field included
  std::span<const std::uint8_t> payload(std::span<const std::uint8_t> tape) const {
    return tape.subspan(offset + 3, length - 2);
  }
};

struct TapeWalk {
  std::vector<TapeBlock> blocks;
  // Empty for a sound tape; otherwise what is wrong, starting with "block N" (counted
  // from 1), and `blocks` ends before that block.
  std::string damage;
};

// Every block from offset 0; a block whose length runs past the end of the file, one
// shorter than a flag and a checksum, or a header (flag 0) that is not 19 bytes long ends
// the walk as damage.
TapeWalk walkTape(std::span<const std::uint8_t> tape);

inline constexpr std::uint8_t arrayOfNumbersType = 1;
inline constexpr std::uint8_t arrayOfCharactersType = 2;

// The fields of a standard header block's payload.
struct HeaderFields {
  std::uint8_t type = 0;
  std::string name;  // the 10 name bytes as they are
  int length = 0;
  int parameter1 = 0;
  int parameter2 = 0;
};
HeaderFields headerFields(std::span<const std::uint8_t> payload);

// The T-states the ROM's standard timings take to play every block of `tape`, with the
// pause of one second after each block, at 3.5 MHz. `tape` is a sound TAP image.
std::uint64_t loadingTStates(std::span<const std::uint8_t> tape);

inline constexpr std::uint64_t tStatesPerSecond = 3'500'000;

}  // namespace tap
