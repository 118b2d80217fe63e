/*
 * Packs a Module into the bytes of a PT3 file. serialize writes a fixed header, then the position
 * list, the pattern table with its channel data, the samples and the ornaments, appending to one
 * vector. Header and pattern table get their room first, and an offset is taken from the vector's
 * size just before its data is appended. Offsets count from the start of the file.
 */
#include "pt3_module.h"

#include <algorithm>
#include <stdexcept>

namespace pt3gen {
namespace {

constexpr size_t signatureSize = 30;
constexpr size_t titleOffset = 0x1E;
constexpr size_t byOffset = 0x3E;
constexpr size_t authorOffset = 0x42;
constexpr size_t nameSize = 32;
constexpr size_t noteTableOffset = 0x63;
constexpr size_t delayOffset = 0x64;
constexpr size_t positionCountOffset = 0x65;
constexpr size_t loopOffset = 0x66;
constexpr size_t patternTableOffset = 0x67;
// From here to the next table there is room for 32 words, and from there to the position list for
// 16, so module.samples and module.ornaments may not be longer.
constexpr size_t sampleTableOffset = 0x69;
constexpr size_t ornamentTableOffset = 0xA9;
constexpr size_t positionListOffset = 0xC9;
constexpr uint8_t positionEnd = 0xFF;

// Pads with spaces up to `size` and cuts longer text, with no terminating zero.
void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

// Stores the low byte first. The two bytes at `at` must exist already.
void putWord(std::vector<uint8_t>& out, size_t at, size_t value) {
  if (value > 0xFFFF) {
    throw std::length_error("PT3 module larger than 64 KB");
  }
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> sampleBytes(const Sample& sample) {
  std::vector<uint8_t> bytes{sample.loop, static_cast<uint8_t>(sample.lines.size())};
  for (const SampleLine& line : sample.lines) {
    // The unsigned copy gives two's complement bytes: -2 is 0xFFFE, stored as FE FF.
    const auto tone = static_cast<uint16_t>(line.tone);
    bytes.insert(bytes.end(), {line.b0, line.b1, static_cast<uint8_t>(tone & 0xFF),
                               static_cast<uint8_t>(tone >> 8)});
  }
  return bytes;
}

std::vector<uint8_t> ornamentBytes(const Ornament& ornament) {
  std::vector<uint8_t> bytes{ornament.loop, static_cast<uint8_t>(ornament.steps.size())};
  for (int8_t step : ornament.steps) {
    bytes.push_back(static_cast<uint8_t>(step));
  }
  return bytes;
}

}  // namespace

SampleLine encode(const LineShape& shape) {
  SampleLine line;
  // The offset keeps its low five bits, so -1 becomes 31; the amplitude is clamped instead.
  uint8_t b0 = static_cast<uint8_t>((shape.offset & 0x1F) << 1);
  if (shape.slide != AmplitudeSlide::none) {
    b0 |= 0x80;
  }
  if (shape.slide == AmplitudeSlide::up) {
    b0 |= 0x40;
  }
  // This bit, like those for noise and tone in b1, is set to switch its source off. Amplitude 15
  // with tone, without noise and with nothing accumulated makes b1 0x8F.
  if (!shape.envelope) {
    b0 |= 0x01;
  }
  uint8_t b1 = static_cast<uint8_t>(std::clamp(shape.amplitude, 0, 15));
  if (!shape.noiseOn) {
    b1 |= 0x80;
  }
  if (shape.accumulateTone) {
    b1 |= 0x40;
  }
  if (shape.accumulateOffset) {
    b1 |= 0x20;
  }
  if (!shape.toneOn) {
    b1 |= 0x10;
  }
  line.b0 = b0;
  line.b1 = b1;
  line.tone = static_cast<int16_t>(shape.tone);
  return line;
}

std::vector<uint8_t> serialize(const Module& module) {
  std::vector<uint8_t> out(positionListOffset, 0);
  if (module.signature == Signature::vortex) {
    putText(out, 0, "Vortex Tracker II 1.0 module: ", signatureSize);
  } else {
    putText(out, 0, std::string("ProTracker 3.") + module.version + " compilation of ",
            signatureSize);
  }
  putText(out, titleOffset, module.title, nameSize);
  putText(out, byOffset, " by ", 4);
  putText(out, authorOffset, module.author, nameSize);
  out[noteTableOffset] = module.noteTable;
  out[delayOffset] = module.delay;
  out[positionCountOffset] = static_cast<uint8_t>(module.positions.size());
  out[loopOffset] = module.loopPosition;

  // A position is stored as the pattern number times 3, so 84 is the highest usable pattern: 85 *
  // 3 = 255 would read as positionEnd.
  for (uint8_t pattern : module.positions) {
    out.push_back(static_cast<uint8_t>(pattern * 3));
  }
  out.push_back(positionEnd);

  const size_t patternTable = out.size();
  putWord(out, patternTableOffset, patternTable);
  // Six bytes per pattern, one word for each channel. With 4 positions and 3 patterns the table
  // starts at 201 + 4 + 1 = 206 and the channel data at 224.
  out.resize(patternTable + module.patterns.size() * 6, 0);
  for (size_t p = 0; p < module.patterns.size(); ++p) {
    for (size_t c = 0; c < 3; ++c) {
      putWord(out, patternTable + p * 6 + c * 2, out.size());
      append(out, module.patterns[p].channels[c]);
    }
  }

  std::optional<size_t> silentSample;
  for (size_t s = 0; s < module.samples.size(); ++s) {
    if (module.samples[s]) {
      putWord(out, sampleTableOffset + s * 2, out.size());
      append(out, sampleBytes(*module.samples[s]));
    }
  }
  // Missing samples share one silent line, written at the first gap, so that no table entry stays
  // 0.
  for (size_t s = 0; s < module.samples.size(); ++s) {
    if (!module.samples[s]) {
      if (!silentSample) {
        silentSample = out.size();
        append(out, sampleBytes(Sample{0, {encode(LineShape{.amplitude = 0, .toneOn = false})}}));
      }
      putWord(out, sampleTableOffset + s * 2, *silentSample);
    }
  }

  // Ornament 0 is written even if its slot is empty, as a single step of 0, because the missing
  // ornaments point to it.
  const size_t ornamentZero = out.size();
  append(out, ornamentBytes(module.ornaments[0].value_or(Ornament{0, {0}})));
  putWord(out, ornamentTableOffset, ornamentZero);
  for (size_t o = 1; o < module.ornaments.size(); ++o) {
    if (module.ornaments[o]) {
      putWord(out, ornamentTableOffset + o * 2, out.size());
      append(out, ornamentBytes(*module.ornaments[o]));
    } else {
      putWord(out, ornamentTableOffset + o * 2, ornamentZero);
    }
  }
  return out;
}

}  // namespace pt3gen
