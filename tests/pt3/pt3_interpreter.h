// A PT3 player in C++: from a module's bytes, the AY register values of each frame.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pt3_tables.h"

namespace pt3 {

// R0..R13 of one frame, each at the width the chip keeps; R13 is `r13NotWritten` in
// frames in which the player does not write it.
using Registers = std::array<uint8_t, 14>;
inline constexpr uint8_t r13NotWritten = 0xFF;

// The bits of each register the AY keeps; a player's values are compared through these.
inline constexpr Registers registerWidths{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                          0x3F, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};

// True when a and b agree on the chip: same R13 "written" state and equal kept bits.
bool sameOnChip(const Registers& a, const Registers& b);

// What a module made the player do so far, so that tests can tell what a set of modules
// exercises.
struct Statistics {
  std::bitset<256> codes;       // channel byte codes decoded; 0x00 counts at a pattern end
  int longestPattern = 0;       // most rows played in one position
  bool sampleLooped = false;    // a sample position went back to its loop
  bool ornamentLooped = false;  // an ornament position went back to its loop
  // False once a pattern ended while channel B or C was not at its own end.
  bool channelsAligned = true;
};

class Interpreter {
 public:
  // Initialises for the module; the first playFrame() starts position 0. Reads beyond
  // the module's end give 0, so a damaged module plays nonsense but stays in bounds.
  explicit Interpreter(std::span<const uint8_t> module);

  // Plays one 50 Hz frame.
  Registers playFrame();

  // True once the song has passed its end and gone back to the loop position.
  bool hasLooped() const { return looped_; }

  const Statistics& statistics() const { return statistics_; }

 private:
  struct Channel {
    size_t stream = 0;
    size_t sample = 0;    // offset of the selected sample
    size_t ornament = 0;  // offset of the selected ornament, or emptyOrnament
    uint8_t samplePosition = 0;
    uint8_t ornamentPosition = 0;
    uint8_t volume = 15;
    uint8_t note = 0;
    uint8_t previousNote = 0;
    uint8_t slideTarget = 0;
    uint8_t rowCountdown = 1;
    uint8_t rowsPerStep = 0;
    bool enabled = false;
    bool envelopeOn = false;
    bool simpleGlissando = false;
    int16_t toneAccumulator = 0;
    int16_t toneSlide = 0;
    int16_t previousSlide = 0;
    int16_t slideDelta = 0;
    int16_t slideStep = 0;
    uint8_t slideCountdown = 0;
    uint8_t slideDelay = 0;
    int8_t amplitudeSlide = 0;
    uint8_t noiseSlide = 0;
    uint8_t envelopeSlide = 0;
    uint8_t onDuration = 0;
    uint8_t offDuration = 0;
    uint8_t onOffCountdown = 0;
    uint16_t tone = 0;
    uint8_t amplitude = 0;
  };

  static constexpr size_t emptyOrnament = SIZE_MAX;

  uint8_t byteAt(size_t offset) const;
  uint16_t wordAt(size_t offset) const;
  uint8_t next(Channel& channel);
  size_t sampleOffset(int number) const;
  size_t ornamentOffset(int number) const;
  uint8_t ornamentLoop(const Channel& channel) const;
  uint8_t ornamentLength(const Channel& channel) const;
  int8_t ornamentStep(const Channel& channel) const;

  void startNextPosition();
  void decodeRow(Channel& channel);
  void setEnvelope(Channel& channel, uint8_t shape);
  void resetForNote(Channel& channel);
  void applyEffect(Channel& channel, uint8_t marker);
  void computeChannel(Channel& channel);
  void runOnOff(Channel& channel);

  std::vector<uint8_t> module_;
  int version_ = 6;
  NoteTable notes_{};
  VolumeTable volumes_{};
  std::array<Channel, 3> channels_{};
  Statistics statistics_;
  int rowsInPosition_ = 0;
  int position_ = -1;
  bool looped_ = false;
  uint8_t delay_ = 0;
  uint8_t rowDelayCountdown_ = 1;
  uint8_t noiseBase_ = 0;
  uint8_t addToNoise_ = 0;
  uint8_t addToEnvelope_ = 0;
  uint8_t mixer_ = 0;
  uint8_t r13_ = r13NotWritten;
  uint16_t envelopeBase_ = 0;
  int16_t envelopeSlide_ = 0;
  uint8_t envelopeSlideCountdown_ = 0;
  uint8_t envelopeSlideDelay_ = 0;
  int16_t envelopeSlideAdd_ = 0;
};

// The first `frames` frames of the module.
std::vector<Registers> playFrames(std::span<const uint8_t> module, size_t frames);

}  // namespace pt3
