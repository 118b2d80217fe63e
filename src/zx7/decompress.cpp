/*
 * Rebuilds the original bytes from a ZX7 stream and works out how far the stream must sit above
 * its output to be unpacked in place. Both jobs run the same decoding loop, the second with a
 * callback that observes every write. Malformed input is reported through the result, with an
 * offset into the stream and whatever bytes were already produced.
 */
#include "zx7/format.h"
#include "zx7/zx7.h"

#include <algorithm>

namespace zx7 {
namespace {

using namespace format;

// Thrown when a read runs past the stream, and caught inside unpack so that it never reaches a
// caller.
struct Truncated {};

// Mirrors the writer: a bit is taken from the current flag byte, and when that is used up
// the next stream byte becomes the flag byte.
class StreamReader {
 public:
  explicit StreamReader(std::span<const std::uint8_t> stream) : stream_(stream) {}

  std::uint8_t byte() {
    if (position_ >= stream_.size()) throw Truncated{};
    return stream_[position_++];
  }

  bool bit() {
    if (mask_ == 0) {
      flags_ = byte();
      mask_ = 0x80;
    }
    const bool value = (flags_ & mask_) != 0;
    mask_ >>= 1;
    return value;
  }

  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> stream_;
  std::size_t position_ = 0;
  std::uint8_t flags_ = 0;
  std::uint8_t mask_ = 0;
};

// Called before each output byte is written with its index and the stream bytes read so far.
using WriteWatch = void (*)(void* context, std::size_t output, std::size_t streamRead);

UnpackResult unpack(std::span<const std::uint8_t> stream, std::size_t maxOutput,
                    WriteWatch watch, void* context) {
  UnpackResult result;
  StreamReader reader(stream);
  const auto put = [&](std::uint8_t byte) {
    if (watch) watch(context, result.bytes.size(), reader.position());
    result.bytes.push_back(byte);
  };
  const auto tooLarge = [&](std::size_t more) {
    if (result.bytes.size() + more <= maxOutput) return false;
    result.error = UnpackError::outputTooLarge;
    result.errorOffset = reader.position();
    return true;
  };
  try {
    // The limit is checked before each read or copy that adds output, so the result never grows
    // beyond maxOutput.
    if (tooLarge(1)) return result;
    put(reader.byte());
    for (;;) {
      if (!reader.bit()) {
        if (tooLarge(1)) return result;
        put(reader.byte());
        continue;
      }
      int zeros = 0;
      while (!reader.bit()) ++zeros;
      // Stopping here also keeps the loop below to fifteen bits, so value stays within 65535.
      if (zeros >= endMarkerZeros) break;
      // The one bit that ended the zeros is the top bit of value. After two zeros, the bits 0 and
      // 1 give 5, a length of 6.
      std::uint32_t value = 1;
      for (int b = 0; b < zeros; ++b) value = (value << 1) | (reader.bit() ? 1 : 0);
      const std::uint32_t length = value + 1;

      // Taken before the distance is read, so that an error points at its first byte.
      const std::size_t distanceOffset = reader.position();
      std::uint32_t offset = reader.byte();
      if ((offset & longDistanceFlag) != 0) {
        std::uint32_t high = 0;
        for (int b = 0; b < longDistanceHighBits; ++b) high = (high << 1) | (reader.bit() ? 1 : 0);
        offset = (offset & 0x7F) + (high << 7) + maxShortDistance;
      }
      const std::size_t distance = offset + 1;
      // Without this check the subtraction in the copy below would wrap around.
      if (distance > result.bytes.size()) {
        result.error = UnpackError::distanceBeforeStart;
        result.errorOffset = distanceOffset;
        return result;
      }
      if (tooLarge(length)) return result;
      // Copying one byte at a time lets a match overlap its own output: distance 1 repeats the
      // last byte length times.
      for (std::uint32_t n = 0; n < length; ++n) {
        put(result.bytes[result.bytes.size() - distance]);
      }
    }
  } catch (const Truncated&) {
    result.error = UnpackError::truncated;
    result.errorOffset = stream.size();
    return result;
  }
  // Only whole bytes count as left over; unused bits in the last flag byte are not examined.
  if (reader.position() != stream.size()) {
    result.error = UnpackError::bytesAfterEnd;
    result.errorOffset = reader.position();
  }
  return result;
}

}  // namespace

UnpackResult decompress(std::span<const std::uint8_t> stream, std::size_t maxOutput) {
  return unpack(stream, maxOutput, nullptr, nullptr);
}

// The result is the largest lead of output over input seen at any write. Writing index 9 after
// reading 4 stream bytes needs an offset of 6, which puts the next unread byte at 10. Decoding
// errors are not reported: the offset then covers only the writes made before the failure.
std::size_t inPlaceOffset(std::span<const std::uint8_t> stream) {
  std::size_t offset = 0;
  const WriteWatch watch = [](void* context, std::size_t output, std::size_t streamRead) {
    std::size_t& needed = *static_cast<std::size_t*>(context);
    // The byte written at output must lie below the first stream byte not yet read.
    if (output + 1 > streamRead) needed = std::max(needed, output + 1 - streamRead);
  };
  unpack(stream, maxInputSize, watch, &offset);
  return offset;
}

std::string_view describe(UnpackError error) {
  switch (error) {
    case UnpackError::none:
      return "no error";
    case UnpackError::truncated:
      return "truncated stream";
    case UnpackError::bytesAfterEnd:
      return "bytes after the end marker";
    case UnpackError::distanceBeforeStart:
      return "match distance before the start of the output";
    case UnpackError::outputTooLarge:
      return "it unpacks to more than the limit";
  }
  return "unknown error";
}

}  // namespace zx7
