// Any bytes as a ZX7 stream: unpacking never reads or writes out of bounds, never makes more
// than its limit, and what a valid stream unpacks to packs again no longer than the stream
// (the packer finds the shortest stream there is).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zx7/zx7.h"

namespace {
// Small enough that every input runs in milliseconds; the 16 MiB of the command is the same
// code with another number.
constexpr std::size_t limit = std::size_t{1} << 20;
constexpr std::size_t repackLimit = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const zx7::UnpackResult result = zx7::decompress(stream, limit);
  if (result.bytes.size() > limit) std::abort();
  if (result.error != zx7::UnpackError::none) {
    if (result.errorOffset > size) std::abort();
    return 0;
  }
  if (result.bytes.empty()) std::abort();
  if (result.bytes.size() <= repackLimit) {
    const std::vector<std::uint8_t> packed = zx7::compress(result.bytes);
    if (packed.size() > size) std::abort();
    if (zx7::decompress(packed).bytes != result.bytes) std::abort();
  }
  return 0;
}
