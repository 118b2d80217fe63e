#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zx7 {

// The largest input compress() accepts; the parser indexes positions in 32 bits and keeps
// about 20 bytes of state per input byte.
inline constexpr std::size_t maxInputSize = std::size_t{16} << 20;

// Returns a forward ZX7 stream that unpacks to exactly `input`, and no valid stream for the
// same input is shorter. Throws std::invalid_argument when `input` is empty or larger than
// maxInputSize. Takes time close to linear in the input size.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input);

// The longest stream compress() makes for `size` (>= 1) bytes: every byte a literal (the
// first 8 bits, each other 9), then the 18-bit end marker. No shorter limit on a stream
// lets every packed file of up to maxInputSize bytes unpack again.
inline constexpr std::size_t maxStreamSize(std::size_t size) {
  return (8 + 9 * (size - 1) + 18 + 7) / 8;
}

enum class UnpackError {
  none,
  truncated,            // the stream ends before its end marker is complete
  bytesAfterEnd,        // stream bytes follow the end marker
  distanceBeforeStart,  // a match reaches back before the first output byte
  outputTooLarge,       // the stream unpacks to more than the limit
};

struct UnpackResult {
  std::vector<std::uint8_t> bytes;  // what was unpacked before any error
  UnpackError error = UnpackError::none;
  std::size_t errorOffset = 0;  // stream offset at which the error was found
};

// Unpacks a forward ZX7 stream into at most `maxOutput` bytes (a 1 KB stream can describe
// gigabytes). Never throws on bad data: the result names the first fault.
UnpackResult decompress(std::span<const std::uint8_t> stream,
                        std::size_t maxOutput = maxInputSize);

// Where `stream` may lie to unpack in place: placed `inPlaceOffset` bytes above the start of
// its own output, the unpacking never writes over a stream byte it has still to read. The
// stream then ends inPlaceOffset + stream.size() - output size bytes past the output's end.
// `stream` must be one that decompress() accepts.
std::size_t inPlaceOffset(std::span<const std::uint8_t> stream);

// A short lower-case description of `error` for messages, e.g. "truncated stream".
std::string_view describe(UnpackError error);

}  // namespace zx7
