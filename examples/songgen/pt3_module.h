// A PT3 module as data, and its serialisation to bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pt3gen {

// One 4-byte sample line, already in module form.
struct SampleLine {
  uint8_t b0 = 1;
  uint8_t b1 = 0x90;
  int16_t tone = 0;
};

enum class AmplitudeSlide { none, up, down };

// The meaning of a sample line's fields, from which `encode` builds the bytes.
struct LineShape {
  int amplitude = 15;
  int tone = 0;
  bool toneOn = true;
  bool noiseOn = false;
  // The hardware envelope is used on this line when the channel's envelope is on.
  bool envelope = false;
  bool accumulateTone = false;
  bool accumulateOffset = false;
  // A noise offset (0-31) with noise on, otherwise an envelope offset (-16..15).
  int offset = 0;
  AmplitudeSlide slide = AmplitudeSlide::none;
};

SampleLine encode(const LineShape& shape);

struct Sample {
  uint8_t loop = 0;
  std::vector<SampleLine> lines;
};

struct Ornament {
  uint8_t loop = 0;
  std::vector<int8_t> steps;
};

struct Pattern {
  // Channel A, B and C byte streams, each ending with 0x00.
  std::array<std::vector<uint8_t>, 3> channels;
};

enum class Signature { proTracker, vortex };

struct Module {
  Signature signature = Signature::proTracker;
  // The character at offset 13 for a "ProTracker 3." module; a Vortex signature fixes it.
  char version = '5';
  std::string title;
  std::string author;
  uint8_t noteTable = 0;
  uint8_t delay = 6;
  uint8_t loopPosition = 0;
  std::vector<uint8_t> positions;  // pattern numbers, in play order
  std::vector<Pattern> patterns;
  // Unset samples point at a silent one; unset ornament 0 is the empty ornament and
  // other unset ornaments point at ornament 0.
  std::array<std::optional<Sample>, 32> samples;
  std::array<std::optional<Ornament>, 16> ornaments;
};

// Lays the module out as header, positions, pattern table, streams, samples, ornaments.
std::vector<uint8_t> serialize(const Module& module);

}  // namespace pt3gen
