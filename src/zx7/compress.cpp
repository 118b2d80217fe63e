/*
 * Packs a block of bytes into a ZX7 stream. The parse supplies the cheapest sequence of literals
 * and matches, and the writer turns each step into flag bits and whole bytes. Both kinds share one
 * buffer, so they must be written in exactly the order the reader takes them.
 */
#include <stdexcept>

#include "zx7/format.h"
#include "zx7/optimal_parse.h"
#include "zx7/zx7.h"

namespace zx7 {
namespace {

using namespace format;

// Whole bytes go straight to the output; bits fill a flag byte that is reserved at the
// output position reached when its first bit is written, which is where the reader will
// look for it.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void byte(std::uint8_t value) { out_.push_back(value); }

  void bit(bool value) {
    if (mask_ == 0) {
      // An index stays valid when push_back moves the buffer; a pointer would not.
      flagIndex_ = out_.size();
      out_.push_back(0);
      mask_ = 0x80;
    }
    if (value) out_[flagIndex_] |= mask_;
    mask_ >>= 1;
  }

  void bits(std::uint32_t value, int count) {
    for (int b = count - 1; b >= 0; --b) bit(((value >> b) & 1) != 0);
  }

  // The top set bit of value ends the run of zeros, so 5 becomes 00 followed by 101.
  void gamma(std::uint32_t value) {
    const int prefix = gammaPrefix(value);
    bits(0, prefix);
    bits(value, prefix + 1);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t flagIndex_ = 0;
  std::uint8_t mask_ = 0;
};

void writeMatch(StreamWriter& writer, const Step& step) {
  writer.bit(true);
  writer.gamma(step.length - 1);
  const std::uint32_t offset = step.distance - 1;
  if (offset < maxShortDistance) {
    writer.byte(static_cast<std::uint8_t>(offset));
  } else {
    // Distance 300 leaves a rest of 171: the byte is 0xAB and the four flag bits are 0001.
    const std::uint32_t rest = offset - maxShortDistance;
    writer.byte(static_cast<std::uint8_t>((rest & 0x7F) | longDistanceFlag));
    writer.bits(rest >> 7, longDistanceHighBits);
  }
}

}  // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input) {
  if (input.empty()) throw std::invalid_argument("zx7::compress: empty input");
  if (input.size() > maxInputSize) throw std::invalid_argument("zx7::compress: input too large");

  const Parse parse = parseOptimal(input);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>((parse.bits + 7) / 8));
  StreamWriter writer(out);
  writer.byte(input[0]);
  std::size_t position = 1;
  for (const Step& step : parse.steps) {
    if (step.distance == 0) {
      writer.bit(false);
      writer.byte(input[position]);
    } else {
      writeMatch(writer, step);
    }
    position += step.length;
  }
  // No match can be mistaken for this: the longest, 65536, is coded as 65535, which has only
  // fifteen leading zeros.
  writer.bit(true);
  writer.bits(0, endMarkerZeros);
  writer.bit(true);
  return out;
}

}  // namespace zx7
