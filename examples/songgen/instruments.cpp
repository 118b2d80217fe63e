/*
 * Builds the samples and ornaments as tables with one entry per frame, plus the index of the entry
 * where the table starts over once it has ended. fromShapes packs each readable LineShape with
 * encode; arpeggio fills its steps directly. A loop index counts from 0 and must lie below the
 * number of entries.
 */
#include "instruments.h"

namespace pt3gen {
namespace {

Sample fromShapes(uint8_t loop, std::initializer_list<LineShape> shapes) {
  Sample sample{loop, {}};
  for (const LineShape& shape : shapes) {
    sample.lines.push_back(encode(shape));
  }
  return sample;
}

}  // namespace

// The loop runs over the last eight entries, whose tone offsets 0, 1, 2, 1, 0, -1, -2, -1 add up
// to 0 and so swing evenly about the note.
Sample leadSample() {
  return fromShapes(6, {{.amplitude = 15},
                       {.amplitude = 14},
                       {.amplitude = 13},
                       {.amplitude = 12},
                       {.amplitude = 12},
                       {.amplitude = 11},
                       {.amplitude = 11, .tone = 0},
                       {.amplitude = 11, .tone = 1},
                       {.amplitude = 11, .tone = 2},
                       {.amplitude = 11, .tone = 1},
                       {.amplitude = 11, .tone = 0},
                       {.amplitude = 11, .tone = -1},
                       {.amplitude = 11, .tone = -2},
                       {.amplitude = 11, .tone = -1}});
}

// Index 9 is the last entry, so the note holds at amplitude 7.
Sample bassSample() {
  return fromShapes(9, {{.amplitude = 15},
                       {.amplitude = 14},
                       {.amplitude = 13},
                       {.amplitude = 12},
                       {.amplitude = 11},
                       {.amplitude = 10},
                       {.amplitude = 9},
                       {.amplitude = 8},
                       {.amplitude = 8},
                       {.amplitude = 7}});
}

// With accumulateTone the offsets add up to 40, 100, 180, 280 and 400; a longer period is a lower
// pitch. The loop then stays on the silent last entry.
Sample kickSample() {
  return fromShapes(6, {{.amplitude = 15, .tone = 0, .noiseOn = true, .offset = 1},
                       {.amplitude = 14, .tone = 40, .accumulateTone = true},
                       {.amplitude = 12, .tone = 60, .accumulateTone = true},
                       {.amplitude = 9, .tone = 80, .accumulateTone = true},
                       {.amplitude = 6, .tone = 100, .accumulateTone = true},
                       {.amplitude = 3, .tone = 120, .accumulateTone = true},
                       {.amplitude = 0, .toneOn = false}});
}

Sample hatSample() {
  return fromShapes(5, {{.amplitude = 11, .toneOn = false, .noiseOn = true, .offset = 2},
                       {.amplitude = 8, .toneOn = false, .noiseOn = true, .offset = 2},
                       {.amplitude = 5, .toneOn = false, .noiseOn = true, .offset = 3},
                       {.amplitude = 3, .toneOn = false, .noiseOn = true, .offset = 3},
                       {.amplitude = 1, .toneOn = false, .noiseOn = true, .offset = 4},
                       {.amplitude = 0, .toneOn = false}});
}

Sample padSample() {
  return fromShapes(2, {{.amplitude = 13}, {.amplitude = 12}, {.amplitude = 11}, {.amplitude = 11}});
}

Sample buzzSample() { return fromShapes(0, {{.amplitude = 15, .envelope = true}}); }

// {0, 4, 7} with 2 frames gives 0 0 4 4 7 7, repeated from the start. framesPerStep must be at
// least 1, or no steps come out.
Ornament arpeggio(std::initializer_list<int> semitones, int framesPerStep) {
  Ornament ornament{0, {}};
  for (int semitone : semitones) {
    for (int i = 0; i < framesPerStep; ++i) {
      ornament.steps.push_back(static_cast<int8_t>(semitone));
    }
  }
  return ornament;
}

}  // namespace pt3gen
