/*
 * Walks a ZX7 stream token by token and adds up what it would unpack to, without building the
 * output. Flag bits and whole bytes come from one shared position, so they must be asked for in
 * the order an unpacker would.
 */
#include "zx7_stream_facts.h"

#include <algorithm>
#include <stdexcept>

namespace spectrum {
namespace {

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> stream) : stream_(stream) {}

  uint8_t byte() {
    if (position_ >= stream_.size()) throw std::runtime_error("ZX7 stream ends early");
    return stream_[position_++];
  }
  int bit() {
    if (bitsLeft_ == 0) {
      flags_ = byte();
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    return (flags_ >> bitsLeft_) & 1;
  }

 private:
  std::span<const uint8_t> stream_;
  size_t position_ = 0;
  uint8_t flags_ = 0;
  int bitsLeft_ = 0;
};

}  // namespace

Zx7StreamFacts readZx7StreamFacts(std::span<const uint8_t> stream) {
  BitReader reader(stream);
  Zx7StreamFacts facts;
  reader.byte();
  facts.outputSize = 1;
  for (;;) {
    if (reader.bit() == 0) {
      reader.byte();
      ++facts.outputSize;
      continue;
    }
    int zeros = 0;
    // The zeros give the number of value bits that follow: 001 then 01 makes 5, a match of 6
    // bytes. Fifteen zeros reach 65,536 bytes; a sixteenth is the end marker.
    while (reader.bit() == 0)
      if (++zeros > 15) return facts;
    size_t value = 1;
    for (int i = 0; i < zeros; ++i) value = value * 2 + reader.bit();
    size_t offset = reader.byte();
    if (offset & 0x80) {
      size_t high = 0;
      for (int i = 0; i < 4; ++i) high = high * 2 + reader.bit();
      // Four more bits extend the offset: 80h with 0000 is distance 129, FFh with 1111 is 2,176.
      offset = (offset & 0x7F) + (high << 7) + 128;
    }
    const size_t length = value + 1;
    facts.outputSize += length;
    ++facts.matches;
    facts.longestMatch = std::max(facts.longestMatch, length);
    facts.farthestDistance = std::max(facts.farthestDistance, offset + 1);
  }
}

}  // namespace spectrum
