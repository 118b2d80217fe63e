/*
 * Lays all blocks out once, in the constructor, as ascending edge times; the queries then
 * binary-search those times or the block starts and change nothing.
 */
#include "pulse_tape.h"

#include <algorithm>

namespace spectrum {

PulseTape::PulseTape(const std::vector<TapBlock>& blocks, PlayOptions options)
    : options_(options), random_(options.seed) {
  for (const TapBlock& block : blocks) {
    starts_.push_back(time_);
    const int pilots = block.flag() < 0x80 ? headerPilotPulses : dataPilotPulses;
    for (int i = 0; i < pilots; ++i) pulse(pilotPulse);
    pulse(firstSyncPulse);
    pulse(secondSyncPulse);
    dataStarts_.push_back(time_);
    for (uint8_t byte : block.bytes)
      for (int bit = 7; bit >= 0; --bit) {
        const int length = (byte >> bit) & 1 ? oneBitPulse : zeroBitPulse;
        pulse(length);
        pulse(length);
      }
    // The edge that ends the last pulse.
    edges_.push_back(time_);
    ends_.push_back(time_);
    time_ += pauseAfterBlock;
  }
}

void PulseTape::pulse(int length) {
  edges_.push_back(time_);
  double played = length / options_.speed;
  if (options_.jitter > 0)
    played *= std::uniform_real_distribution<double>(1 - options_.jitter, 1 + options_.jitter)(random_);
  // Rounds to the nearest T-state: 855 at speed 0.95 without jitter lasts 900.
  time_ += static_cast<uint64_t>(played + 0.5);
}

bool PulseTape::level(uint64_t time) const {
  const size_t edgesPassed = std::upper_bound(edges_.begin(), edges_.end(), time) - edges_.begin();
  // Each block adds an even number of edges (for data 3223 + 2 + 16 per byte + 1), so the level is
  // low in every pause.
  return edgesPassed % 2 == 1;
}

// A block stays the answer through the pause after it.
int PulseTape::blockPlayingAt(uint64_t time) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), time) -
                          starts_.begin()) -
         1;
}

}  // namespace spectrum
