// Builds the byte code of channel rows and of whole channel streams.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pt3gen {

// One row of one channel. Commands are emitted in call order; effect parameters follow
// the terminator in reverse order of their markers, as the player reads them.
class Row {
 public:
  Row& sample(int number);                                         // D1-EF
  Row& ornament(int number);                                       // 40-4F
  Row& ornamentAndSample(int ornament, int sample);                // F0-FF s
  Row& volume(int volume);                                         // C1-CF
  Row& noiseBase(int base);                                        // 20-3F
  Row& envelope(int shape, uint16_t period);                       // B2-BF (shape 1-14)
  Row& envelopeAndSample(int shape, uint16_t period, int sample);  // 11-1F s
  Row& envelopeOff();                                              // B0
  Row& envelopeOffAndSample(int sample);                           // 10 s
  Row& skip(int rows);                                             // B1 n
  Row& glissando(int delay, int step);                             // 01
  Row& portamento(int delay, int step);                            // 02
  Row& samplePosition(int position);                               // 03
  Row& ornamentPosition(int position);                             // 04
  Row& onOff(int on, int off);                                     // 05
  Row& envelopeSlide(int delay, int add);                          // 08
  Row& speed(int delay);                                           // 09
  Row& inertMarker(int marker);  // 06, 07, 0A-0F: markers without parameters
  Row& note(int note);           // 50-AF
  Row& off();                    // C0
  Row& rest();                   // D0

  // The row's bytes; a row without a note, off or rest ends with D0.
  std::vector<uint8_t> bytes() const;
  bool hasSkip() const { return hasSkip_; }

 private:
  Row& marker(uint8_t code, std::vector<uint8_t> parameters);

  std::vector<uint8_t> commands_;
  std::vector<std::vector<uint8_t>> parameters_;
  std::optional<uint8_t> terminator_;
  bool hasSkip_ = false;
};

// A channel of a pattern as one optional row per pattern row.
using ChannelRows = std::vector<std::optional<Row>>;

// Compiles rows into a stream ending with 0x00, with B1 skips over empty rows. Every
// stream starts with a skip, since the skip a channel carries in from the previous
// pattern depends on the play order.
std::vector<uint8_t> compileChannel(const ChannelRows& rows);

}  // namespace pt3gen
