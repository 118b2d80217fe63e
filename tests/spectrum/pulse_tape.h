#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "support/tap_image.h"

namespace spectrum {

// The blocks of a TAP image as the EAR input hears them from a tape recorder: each block
// at the ROM's standard speed (pilot, two sync pulses, two pulses per bit, most
// significant bit first), then a second of silence. Times are T-states from the moment
// the tape starts playing.
//
// A real recorder plays a little fast or slow and no two pulses alike: `speed` 0.95 makes
// every pulse 1/0.95 as long, and every pulse is then off by up to `jitter` of its length
// either way, at random (the same for the same seed).
struct PlayOptions {
  double speed = 1.0;
  double jitter = 0.0;
  unsigned seed = 1;
};

class PulseTape {
 public:
  static constexpr int pilotPulse = 2168;
  static constexpr int headerPilotPulses = 8063;
  static constexpr int dataPilotPulses = 3223;
  static constexpr int firstSyncPulse = 667;
  static constexpr int secondSyncPulse = 735;
  static constexpr int zeroBitPulse = 855;
  static constexpr int oneBitPulse = 1710;
  static constexpr int pauseAfterBlock = 3500000;

  explicit PulseTape(const std::vector<TapBlock>& blocks, PlayOptions options = {});

  // The EAR level at `time` (the signal flips at the start of every pulse).
  bool level(uint64_t time) const;
  // The first and last edge of block `index`.
  uint64_t blockStart(size_t index) const { return starts_[index]; }
  uint64_t blockEnd(size_t index) const { return ends_[index]; }
  // The edge that ends block `index`'s second sync pulse: its first data bit starts there.
  uint64_t dataStart(size_t index) const { return dataStarts_[index]; }
  size_t blockCount() const { return starts_.size(); }
  // The last block whose pilot had begun by `time`; -1 before the first.
  int blockPlayingAt(uint64_t time) const;

 private:
  void pulse(int length);

  PlayOptions options_;
  std::mt19937 random_;
  std::vector<uint64_t> edges_;
  std::vector<uint64_t> starts_;
  std::vector<uint64_t> ends_;
  std::vector<uint64_t> dataStarts_;
  uint64_t time_ = 0;
};

}  // namespace spectrum
