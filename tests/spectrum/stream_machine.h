#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace spectrum {

// A bare Z80 for running zx7bin on outputs longer than the address space (a 65,536-byte
// match needs at least 65,537 output bytes). It keeps two memories: the program's (code,
// stack, the compressed stream) and the output's. zx7bin writes its output only with LDI
// (a literal, read from the stream) and LDIR (a match, read from earlier output), so the
// bytes those two move go to the output memory, and the match's reads come from it; every
// other access is the program's. The output is also recorded in order, so nothing of it
// is lost when it wraps.
class StreamMachine {
 public:
  // `code` is placed at `codeAddress` in the program memory.
  StreamMachine(uint16_t codeAddress, std::span<const uint8_t> code);
  ~StreamMachine();

  struct Result {
    std::vector<uint8_t> output;
    bool writesInOrder;  // every output byte went to the address after the one before
    uint64_t tstates;
  };
  // Calls the routine at codeAddress with HL = the stream (placed at streamAddress in the
  // program memory) and DE = outputAddress. Throws std::runtime_error past maxTstates.
  Result unpack(std::span<const uint8_t> stream, uint16_t streamAddress, uint16_t outputAddress,
                uint64_t maxTstates);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace spectrum
