// Modules for the hardware envelope, envelope slides and noise.
#include "module_kit.h"
#include "test_module_recipes.h"

namespace pt3gen {
namespace {

// Covers both signs of the envelope offset, down to its lower limit of -16. The fourth line has an
// offset but no envelope, and the accumulating pair, 3 and -1, does not cancel out over a loop.
Sample envelopeOffsets() {
  return sampleOf(0, {{.amplitude = 15, .envelope = true, .offset = 0},
                      {.amplitude = 14, .envelope = true, .offset = 5},
                      {.amplitude = 13, .envelope = true, .offset = -16},
                      {.amplitude = 12, .envelope = false, .offset = 15},
                      {.amplitude = 12, .envelope = true, .accumulateOffset = true, .offset = 3},
                      {.amplitude = 11, .envelope = true, .accumulateOffset = true, .offset = -1},
                      {.amplitude = 10, .toneOn = false, .envelope = true, .offset = -7}});
}

// Runs through all fifteen shapes on even rows 0 to 28, then tests turning the envelope off,
// repeating a shape and changing ornament and sample together.
ChannelRows envelopeLead() {
  ChannelRows a(40);
  for (int shape = 1; shape <= 15; ++shape) {
    // Shape 3 goes to row 4 with period 0x0333 and note 27; shape 15 reaches 0x0FFF.
    a[(shape - 1) * 2] = Row()
                             .envelopeAndSample(shape, static_cast<uint16_t>(shape * 0x111), 1)
                             .volume(15)
                             .note(24 + shape);
  }
  a[30] = Row().envelopeOffAndSample(1).note(40);
  a[32] = Row().envelopeAndSample(8, 0x0040, 2).note(41);
  // The same shape again still rewrites R13.
  a[34] = Row().envelopeAndSample(8, 0x0040, 2).rest();
  a[36] = Row().ornamentAndSample(1, 1).note(42);
  a[38] = Row().off();
  return a;
}

ChannelRows envelopeBass() {
  ChannelRows b(40);
  b[0] = Row().sample(1).volume(14).note(12);
  // Even shapes land on rows that A also uses, odd shapes one row later where A is empty: shape 2
  // goes to row 4, shape 3 to row 7. The loop ends at 14 because envelope() refuses 15.
  for (int shape = 1; shape <= 14; ++shape) {
    // Rows where A sets a shape too: B is decoded later and wins.
    b[shape * 2 + (shape % 2)] =
        Row().envelope(shape, static_cast<uint16_t>(0x0FFF - shape * 0x50)).note(12 + shape);
  }
  b[31] = Row().envelopeOff().rest();
  // A writes a fresh envelope on row 34, one row after this slide starts.
  b[33] = Row().envelope(10, 0x0123).envelopeSlide(2, -3).rest();
  b[37] = Row().envelope(12, 0x0020).rest();
  return b;
}

// The chip has a single envelope generator, so these slides work on a period that A and B keep
// rewriting. They cover delays 0 to 3 and steps of both signs.
ChannelRows envelopeSlides() {
  ChannelRows c(40);
  c[0] = Row().sample(2).volume(12).envelope(14, 0x0200).note(30);
  c[1] = Row().envelopeSlide(1, 7).rest();
  c[5] = Row().envelopeSlide(3, -20).rest();
  c[9] = Row().envelopeSlide(0, 100).rest();
  c[11] = Row().envelope(14, 0x0300).rest();  // stops the running slide
  // A step of 0x0200 has a zero low byte, so it only works if the player reads the high byte too.
  c[13] = Row().envelopeSlide(2, 0x0200).rest();
  c[20] = Row().envelopeOffAndSample(2).note(33);
  // Starts from a period of 8 and slides down, close to zero.
  c[22] = Row().envelopeAndSample(4, 0x0008, 2).envelopeSlide(1, -1).note(34);
  c[26] = Row().envelopeOff().rest();
  return c;
}

Module envelopes(char version, int noteTable, Signature signature) {
  Module module = baseModule("envelopes", version, noteTable, 2, signature);
  module.samples[1] = sampleOf(0, {{.amplitude = 15, .envelope = true}});
  module.samples[2] = envelopeOffsets();
  module.ornaments[1] = ornamentOf(1, {0, 7, 12});
  module.patterns.push_back(patternOf(envelopeLead(), envelopeBass(), envelopeSlides()));
  module.positions = {0};
  return module;
}

// The offsets include both ends of the range, 0 and 31. The two accumulating lines add 9 and 30,
// which makes 39 and passes the 5-bit noise period.
Sample noiseSweep() {
  return sampleOf(0, {{.amplitude = 13, .toneOn = false, .noiseOn = true, .offset = 0},
                      {.amplitude = 12, .toneOn = false, .noiseOn = true, .offset = 31},
                      {.amplitude = 11, .noiseOn = true, .accumulateOffset = true, .offset = 9},
                      {.amplitude = 10, .noiseOn = true, .accumulateOffset = true, .offset = 30},
                      {.amplitude = 9, .toneOn = false, .noiseOn = true, .offset = 17}});
}

ChannelRows noiseRows(int base, int sample, int firstNote) {
  ChannelRows rows(24);
  rows[0] = Row().sample(sample).volume(14).note(firstNote);
  // The remainder keeps the base within the 0-31 that noiseBase() accepts. In the first pattern
  // all three channels write it on the same rows: row 3 gets 10 from A, 16 from B and 8 from C.
  for (int i = 3; i < 24; i += 5) {
    rows[i] = Row().noiseBase((base + i * 3) % 32).note(firstNote + i);
  }
  rows[10] = Row().sample(3).rest();
  // The loop also fills row 23, so a note follows this off.
  rows[20] = Row().off();
  return rows;
}

// Two patterns: the second never sets a noise base, so it starts from 0 at the new position.
Module noise(char version, int noteTable) {
  Module module = baseModule("noise", version, noteTable, 2);
  module.samples[1] = noiseSweep();
  module.samples[2] =
      sampleOf(1, {{.amplitude = 15, .noiseOn = true, .offset = 4}, {.amplitude = 12}});
  module.samples[3] =
      sampleOf(0, {{.amplitude = 10, .tone = 4}, {.amplitude = 10, .noiseOn = true, .offset = 1}});
  module.patterns.push_back(
      patternOf(noiseRows(1, 1, 30), noiseRows(7, 2, 40), noiseRows(31, 1, 50)));
  // B and C have nothing on row 0 and enter on rows 4 and 8.
  ChannelRows a(16), b(16), c(16);
  a[0] = Row().sample(2).note(30);
  a[4] = Row().noiseBase(5).rest();
  a[8] = Row().noiseBase(0).rest();
  b[4] = Row().sample(1).note(45);
  c[8] = Row().sample(3).note(20);
  c[12] = Row().off();
  module.patterns.push_back(patternOf(a, b, c));
  // Pattern 1 is entered both from pattern 0 and from itself. Looping to position 1 then repeats
  // 1, 1, 0, so the opening position plays once.
  module.positions = {0, 1, 1, 0};
  module.loopPosition = 1;
  return module;
}

}  // namespace

// Between them the five modules use note tables 0 to 3.
void addEnvelopeAndNoiseModules(std::vector<GeneratedModule>& out) {
  out.push_back(generated("envelopes_v5", envelopes('5', 2, Signature::proTracker)));
  out.push_back(generated("envelopes_v7", envelopes('7', 1, Signature::proTracker)));
  out.push_back(generated("envelopes_vortex", envelopes('6', 3, Signature::vortex)));
  out.push_back(generated("noise_v6", noise('6', 1)));
  out.push_back(generated("noise_v4", noise('4', 0)));
}

}  // namespace pt3gen
