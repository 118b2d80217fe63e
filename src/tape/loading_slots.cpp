/*
 * Hides room for music calls among a tape block's bits and reads such a block back. No marker
 * tells a slot from data: slottedBlock and unslottedBlock keep the same running count of bit time
 * and put or expect a slot when it reaches span(ones), so both need the same `ones`. onesFor
 * chooses that number from the length of a player's frame.
 */
#include "tape/loading_slots.h"

#include <stdexcept>

namespace slots {

namespace {

// A frame in 256ths of a unit, rounded: 10463.
constexpr int frameParts = (frameTStates * unitParts + unitTStates / 2) / unitTStates;

class BitWriter {
 public:
  // The first bit in ends up as the byte's highest. Up to seven bits wait in current_, where
  // bytes() does not show them, so pad to a whole byte before reading.
  void bit(bool one) {
    current_ = static_cast<std::uint8_t>((current_ << 1) | (one ? 1 : 0));
    if (++filled_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      filled_ = 0;
    }
  }
  void byte(std::uint8_t value) {
    for (int i = 7; i >= 0; --i) bit((value >> i) & 1);
  }
  bool whole() const { return filled_ == 0; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  int filled_ = 0;
};

}  // namespace

int span(int ones) { return frameParts - unitParts * (2 * ones + 1); }

int slotBudgetTStates(int ones) {
  // The slot's 1 bits are 2 * ones pulses of 1,710 T; the loader must be listening again
  // before the last of them starts, so as to hear one whole.
  const int pulses = 2 * ones - 1;
  // Integer division makes this 1547, so 4 ones allow 7 * 1547 - 400 = 10429 T.
  const int worstPulse = unitTStates * 95 / 105;  // 5% fast, then 5% short
  return pulses * worstPulse - loaderCallTStates;
}

int onesFor(int frameTStates) {
  // The budget grows with `ones`, so the first fit is the smallest: 5000 T exceeds the 4241 of 2
  // ones but fits the 7335 of 3.
  for (int ones = fewestOnes; ones <= mostOnes; ++ones)
    if (frameTStates <= slotBudgetTStates(ones)) return ones;
  return 0;
}

std::vector<std::uint8_t> slottedBlock(std::uint8_t flag, std::span<const std::uint8_t> data,
                                       int ones) {
  if (ones < fewestOnes || ones > mostOnes) throw std::invalid_argument("slot size out of range");
  BitWriter out;
  int count = 0;
  const int frame = span(ones);
  auto logicalByte = [&](std::uint8_t value) {
    for (int i = 7; i >= 0; --i) {
      const bool one = (value >> i) & 1;
      out.bit(one);
      count += one ? 2 * unitParts : unitParts;
      if (count >= frame) {
        // The excess is carried over so that slots do not drift. With 4 ones, 32 zero bits count
        // 8192 against a span of 8159, leaving 33. A bit adds 512 at most, far below any permitted
        // span, so one subtraction is enough.
        count -= frame;
        for (int k = 0; k < ones; ++k) out.bit(true);
        out.bit(false);
      }
    }
  };
  std::uint8_t check = flag;
  logicalByte(flag);
  for (std::uint8_t value : data) {
    logicalByte(value);
    check ^= value;
  }
  logicalByte(check);
  while (!out.whole()) out.bit(false);
  std::uint8_t sum = 0;
  for (std::uint8_t value : out.bytes()) sum ^= value;
  out.byte(sum);
  return std::move(out.bytes());
}

std::vector<std::uint8_t> unslottedBlock(std::span<const std::uint8_t> bytes, int ones,
                                         std::size_t length) {
  std::vector<std::uint8_t> read;
  std::size_t at = 0;
  const auto bit = [&](bool& one) {
    if (at >= bytes.size() * 8) return false;
    one = (bytes[at / 8] >> (7 - at % 8)) & 1;
    ++at;
    return true;
  };
  int count = 0;
  const int frame = span(ones);
  while (read.size() < length + 2) {
    std::uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
      bool one = false;
      if (!bit(one)) return read;
      value = static_cast<std::uint8_t>((value << 1) | (one ? 1 : 0));
      count += one ? 2 * unitParts : unitParts;
      if (count >= frame) {
        count -= frame;
        // The last pass, k == ones, expects the closing 0 bit. A mismatch also drops the byte
        // being assembled, even if its eighth bit was just read.
        for (int k = 0; k <= ones; ++k) {
          if (!bit(one) || one != (k < ones)) return read;
        }
      }
    }
    read.push_back(value);
  }
  return read;
}

}  // namespace slots
