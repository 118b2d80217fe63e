/*
 * Turns the bytes of a PT3 module into AY register values, one frame at a time. When a row is due,
 * playFrame() decodes the channels in the order A, B, C, and a zero byte on channel A first moves
 * all three streams to the next position. Every frame then computes the channels, which share the
 * mixer, noise and envelope fields, and packs the result into registers. Envelope slides advance
 * after the packing, so they are heard from the next frame.
 */
#include "pt3_interpreter.h"

#include <algorithm>

#include "pt3_layout.h"

namespace pt3 {

bool sameOnChip(const Registers& a, const Registers& b) {
  for (size_t r = 0; r < 13; ++r) {
    if ((a[r] & registerWidths[r]) != (b[r] & registerWidths[r])) {
      return false;
    }
  }
  // The marker must be tested before masking, because 0xFF cut to four bits would equal a written
  // shape 15.
  if (a[13] == r13NotWritten || b[13] == r13NotWritten) {
    return a[13] == b[13];
  }
  return (a[13] & registerWidths[13]) == (b[13] & registerWidths[13]);
}

Interpreter::Interpreter(std::span<const uint8_t> module) : module_(module.begin(), module.end()) {
  version_ = versionDigit(byteAt(versionOffset));
  notes_ = noteTable(byteAt(noteTableOffset), version_);
  volumes_ = volumeTable(version_);
  delay_ = byteAt(delayOffset);
  for (Channel& channel : channels_) {
    channel.ornament = emptyOrnament;
    channel.sample = sampleOffset(0);
  }
  // Channel A starts on a pattern end, so that the first row starts position 0.
  channels_[0].stream = module_.size();
}

uint8_t Interpreter::byteAt(size_t offset) const {
  return offset < module_.size() ? module_[offset] : 0;
}

// Words are stored low byte first: 0x23, 0x01 reads as 0x0123.
uint16_t Interpreter::wordAt(size_t offset) const {
  return static_cast<uint16_t>(byteAt(offset) | (byteAt(offset + 1) << 8));
}

uint8_t Interpreter::next(Channel& channel) { return byteAt(channel.stream++); }

size_t Interpreter::sampleOffset(int number) const {
  return wordAt(sampleTableOffset + static_cast<size_t>(number) * 2);
}

size_t Interpreter::ornamentOffset(int number) const {
  return wordAt(ornamentTableOffset + static_cast<size_t>(number) * 2);
}

uint8_t Interpreter::ornamentLoop(const Channel& channel) const {
  return channel.ornament == emptyOrnament ? 0 : byteAt(channel.ornament);
}

uint8_t Interpreter::ornamentLength(const Channel& channel) const {
  return channel.ornament == emptyOrnament ? 1 : byteAt(channel.ornament + 1);
}

int8_t Interpreter::ornamentStep(const Channel& channel) const {
  if (channel.ornament == emptyOrnament) {
    return 0;
  }
  return static_cast<int8_t>(byteAt(channel.ornament + 2 + channel.ornamentPosition));
}

void Interpreter::startNextPosition() {
  // The position is -1 before the first row, when there is no finished pattern to record.
  if (position_ >= 0) {
    statistics_.codes.set(0x00);
    statistics_.longestPattern = std::max(statistics_.longestPattern, rowsInPosition_);
    // Channel A is handled first, so B and C have not counted this row yet. A countdown of 1 means
    // their next row is due now.
    for (size_t c = 1; c < 3; ++c) {
      statistics_.channelsAligned &=
          channels_[c].rowCountdown == 1 && byteAt(channels_[c].stream) == 0;
    }
  }
  rowsInPosition_ = 0;
  noiseBase_ = 0;
  ++position_;
  if (byteAt(positionListOffset + static_cast<size_t>(position_)) == positionListEnd) {
    position_ = byteAt(loopPositionOffset);
    looped_ = true;
  }
  // A pattern entry is three words, and the position byte counts words: 3 leads 6 bytes on, to the
  // second pattern.
  const size_t pattern =
      wordAt(patternTableOffset) + static_cast<size_t>(byteAt(positionListOffset + position_)) * 2;
  for (size_t c = 0; c < 3; ++c) {
    channels_[c].stream = wordAt(pattern + c * 2);
  }
}

Registers Interpreter::playFrame() {
  // These are rebuilt every frame, while addToNoise_ is left alone and keeps its last value.
  addToEnvelope_ = 0;
  mixer_ = 0;
  r13_ = r13NotWritten;
  if (--rowDelayCountdown_ == 0) {
    for (size_t c = 0; c < 3; ++c) {
      Channel& channel = channels_[c];
      if (--channel.rowCountdown != 0) {
        continue;
      }
      if (c == 0 && byteAt(channel.stream) == 0) {
        startNextPosition();
      }
      decodeRow(channel);
    }
    // Reloading after the decoding lets a speed command set the length of its own row.
    rowDelayCountdown_ = delay_;
    ++rowsInPosition_;
  }
  for (Channel& channel : channels_) {
    computeChannel(channel);
  }

  Registers registers{};
  for (size_t c = 0; c < 3; ++c) {
    registers[c * 2] = static_cast<uint8_t>(channels_[c].tone & 0xFF);
    registers[c * 2 + 1] = static_cast<uint8_t>((channels_[c].tone >> 8) & 0x0F);
    registers[8 + c] = channels_[c].amplitude;
  }
  registers[6] = static_cast<uint8_t>((noiseBase_ + addToNoise_) & 0x1F);
  registers[7] = static_cast<uint8_t>(mixer_ & 0x3F);
  // The cast makes the offset signed: 0xFD is -3, so a base of 0x0100 gives 0x00FD.
  const auto envelope =
      static_cast<uint16_t>(envelopeBase_ + static_cast<int8_t>(addToEnvelope_) + envelopeSlide_);
  registers[11] = static_cast<uint8_t>(envelope & 0xFF);
  registers[12] = static_cast<uint8_t>(envelope >> 8);
  registers[13] = r13_;

  if (envelopeSlideCountdown_ > 0 && --envelopeSlideCountdown_ == 0) {
    envelopeSlideCountdown_ = envelopeSlideDelay_;
    envelopeSlide_ = static_cast<int16_t>(envelopeSlide_ + envelopeSlideAdd_);
  }
  return registers;
}

std::vector<Registers> playFrames(std::span<const uint8_t> module, size_t frames) {
  Interpreter interpreter(module);
  std::vector<Registers> out;
  out.reserve(frames);
  for (size_t i = 0; i < frames; ++i) {
    out.push_back(interpreter.playFrame());
  }
  return out;
}

}  // namespace pt3
