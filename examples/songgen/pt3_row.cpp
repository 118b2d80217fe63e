/*
 * Turns chained calls on a row into PT3 channel bytes and joins rows into a stream. Commands
 * collect in one list, effect parameters in a second, and the note, off or rest in a single slot,
 * so that bytes() can put them out in the order a player reads them. compileChannel() works on
 * copies of the rows, adds the skips that cover empty rows and closes the stream. Checked
 * arguments that are out of range throw before the row changes.
 */
#include "pt3_row.h"

#include <stdexcept>

namespace pt3gen {
namespace {

uint8_t lowByte(int value) { return static_cast<uint8_t>(value & 0xFF); }
uint8_t highByte(int value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }

void require(bool condition, const char* what) {
  if (!condition) {
    throw std::invalid_argument(what);
  }
}

constexpr int maxSkip = 255;

}  // namespace

// Sample 0 is refused because D0 is the code for a rest; 31 gives EF.
Row& Row::sample(int number) {
  require(number >= 1 && number <= 31, "sample 1-31");
  commands_.push_back(lowByte(0xD0 + number));
  return *this;
}

Row& Row::ornament(int number) {
  require(number >= 0 && number <= 15, "ornament 0-15");
  commands_.push_back(lowByte(0x40 + number));
  return *this;
}

// The sample number is stored doubled, so sample 5 becomes 0A. It has its own byte here, which is
// why 0 is allowed.
Row& Row::ornamentAndSample(int ornament, int sample) {
  require(ornament >= 0 && ornament <= 15 && sample >= 0 && sample <= 31,
          "ornament 0-15, sample 0-31");
  commands_.insert(commands_.end(), {lowByte(0xF0 + ornament), lowByte(sample * 2)});
  return *this;
}

// Volume 0 would give C0, which ends the row as an off.
Row& Row::volume(int volume) {
  require(volume >= 1 && volume <= 15, "volume 1-15");
  commands_.push_back(lowByte(0xC0 + volume));
  return *this;
}

Row& Row::noiseBase(int base) {
  require(base >= 0 && base <= 31, "noise base 0-31");
  commands_.push_back(lowByte(0x20 + base));
  return *this;
}

// The shape starts at B2 because B0 and B1 are taken, and shape 15 would give C0, the off. The
// period goes high byte first, unlike the effect steps.
Row& Row::envelope(int shape, uint16_t period) {
  require(shape >= 1 && shape <= 14, "envelope shape 1-14");
  commands_.insert(commands_.end(), {lowByte(0xB1 + shape), highByte(period), lowByte(period)});
  return *this;
}

Row& Row::envelopeAndSample(int shape, uint16_t period, int sample) {
  require(shape >= 1 && shape <= 15 && sample >= 0 && sample <= 31,
          "envelope shape 1-15, sample 0-31");
  commands_.insert(commands_.end(),
                   {lowByte(0x10 + shape), highByte(period), lowByte(period), lowByte(sample * 2)});
  return *this;
}

Row& Row::envelopeOff() {
  commands_.push_back(0xB0);
  return *this;
}

Row& Row::envelopeOffAndSample(int sample) {
  require(sample >= 0 && sample <= 31, "sample 0-31");
  commands_.insert(commands_.end(), {0x10, lowByte(sample * 2)});
  return *this;
}

Row& Row::skip(int rows) {
  require(rows >= 1 && rows <= maxSkip, "skip 1-255");
  commands_.insert(commands_.end(), {0xB1, lowByte(rows)});
  hasSkip_ = true;
  return *this;
}

// The code takes its place among the commands while its parameters wait for bytes().
Row& Row::marker(uint8_t code, std::vector<uint8_t> parameters) {
  commands_.push_back(code);
  parameters_.push_back(std::move(parameters));
  return *this;
}

// Negative steps go out in two's complement, low byte first: -3 becomes FD FF.
Row& Row::glissando(int delay, int step) {
  return marker(0x01, {lowByte(delay), lowByte(step), highByte(step)});
}

Row& Row::portamento(int delay, int step) {
  return marker(0x02, {lowByte(delay), 0, 0, lowByte(step), highByte(step)});
}

Row& Row::samplePosition(int position) { return marker(0x03, {lowByte(position)}); }

Row& Row::ornamentPosition(int position) { return marker(0x04, {lowByte(position)}); }

Row& Row::onOff(int on, int off) { return marker(0x05, {lowByte(on), lowByte(off)}); }

Row& Row::envelopeSlide(int delay, int add) {
  return marker(0x08, {lowByte(delay), lowByte(add), highByte(add)});
}

Row& Row::speed(int delay) {
  require(delay >= 1 && delay <= 255, "speed 1-255");
  return marker(0x09, {lowByte(delay)});
}

Row& Row::inertMarker(int marker) {
  require(marker == 0x06 || marker == 0x07 || (marker >= 0x0A && marker <= 0x0F),
          "inert marker 06, 07, 0A-0F");
  commands_.push_back(lowByte(marker));
  return *this;
}

// note(), off() and rest() share one slot, so the last call wins.
Row& Row::note(int note) {
  require(note >= 0 && note <= 95, "note 0-95");
  terminator_ = lowByte(0x50 + note);
  return *this;
}

Row& Row::off() {
  terminator_ = 0xC0;
  return *this;
}

Row& Row::rest() {
  terminator_ = 0xD0;
  return *this;
}

std::vector<uint8_t> Row::bytes() const {
  std::vector<uint8_t> out = commands_;
  out.push_back(terminator_.value_or(0xD0));
  // Groups go out last to first, but bytes inside a group keep their order: glissando then speed
  // gives 01 09, the terminator, the speed byte, then the three glissando bytes.
  for (auto it = parameters_.rbegin(); it != parameters_.rend(); ++it) {
    out.insert(out.end(), it->begin(), it->end());
  }
  return out;
}

std::vector<uint8_t> compileChannel(const ChannelRows& rows) {
  std::vector<uint8_t> out;
  // No gap is 0, so the first row has to write its skip.
  int currentSkip = 0;
  size_t index = 0;
  while (index < rows.size()) {
    size_t next = index + 1;
    // The gap counts the row itself and stops at 255, the most one byte holds. With 300 rows and
    // only row 0 filled, row 0 skips 255 and row 255 becomes a rest that skips 45.
    while (next < rows.size() && !rows[next] && next - index < maxSkip) {
      ++next;
    }
    const int gap = static_cast<int>(next - index);
    Row row = rows[index].value_or(Row{});
    if (row.hasSkip()) {
      // A row that sets its own skip governs the timing itself.
      currentSkip = -1;
    } else if (gap != currentSkip) {
      row.skip(gap);
      currentSkip = gap;
    }
    const std::vector<uint8_t> bytes = row.bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    index = next;
  }
  out.push_back(0x00);
  return out;
}

}  // namespace pt3gen
