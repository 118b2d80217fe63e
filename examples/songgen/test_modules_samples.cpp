// Modules for sample and ornament loops, positions and amplitude and tone accumulation.
#include "module_kit.h"
#include "test_module_recipes.h"

namespace pt3gen {
namespace {

// Both runs are longer than the amplitude scale: 20 steps up exceed 15 levels, and 34 steps down
// exceed the 30 from +15 to -15, so a player has to limit the slide.
Sample amplitudeSlides() {
  Sample sample{0, {}};
  for (int i = 0; i < 20; ++i) {
    sample.lines.push_back(encode({.amplitude = 2, .slide = AmplitudeSlide::up}));
  }
  for (int i = 0; i < 34; ++i) {
    sample.lines.push_back(encode({.amplitude = 13, .slide = AmplitudeSlide::down}));
  }
  return sample;
}

// The loop point is the last of the 32 lines, which then repeats alone. Amplitude falls from 15 to
// 5 while the tone climbs from -40 to 53.
Sample longLoopAtEnd() {
  Sample sample{31, {}};
  for (int i = 0; i < 32; ++i) {
    sample.lines.push_back(encode({.amplitude = 15 - i / 3, .tone = i * 3 - 40}));
  }
  return sample;
}

ChannelRows sampleLead() {
  ChannelRows a(64);
  a[0] = Row().sample(1).volume(15).note(48);
  a[4] = Row().sample(2).rest();  // the sample position carries on
  a[8] = Row().sample(3).note(50);
  a[16] = Row().samplePosition(2).rest();
  a[18] = Row().sample(4).note(52);
  a[34] = Row().sample(5).note(53);
  // Sets both positions before the ornament command, while row 44 gives the ornament first. The
  // parameters follow the rest in reverse, ornament position 3 and then sample position 1.
  a[40] = Row().samplePosition(1).ornamentPosition(3).ornament(3).rest();
  a[44] = Row().ornament(3).ornamentPosition(2).note(55);
  a[50] = Row().sample(1).ornament(0).note(56);
  a[56] = Row().volume(7).rest();
  a[60] = Row().off();
  return a;
}

ChannelRows ornamentLine() {
  ChannelRows b(64);
  b[0] = Row().sample(6).ornament(1).volume(13).note(36);
  b[6] = Row().ornament(2).rest();  // restarts the ornament, keeps the note
  b[10] = Row().ornamentAndSample(3, 6).note(38);
  // Ornament 3 has sixteen steps, so this enters at the one before last.
  b[20] = Row().ornamentPosition(14).rest();
  b[24] = Row().ornamentAndSample(4, 1).note(40);
  // The fourth step already gives 90 + 9 = 99, above the top note 95, and the last gives 130.
  b[32] = Row().ornamentAndSample(5, 6).note(90);  // climbs past B-8
  // The third step gives 3 - 4 = -1, and the last goes down to -117.
  b[40] = Row().ornamentAndSample(6, 6).note(3);   // falls below C-1
  b[48] = Row().ornament(0).samplePosition(1).note(41);
  b[56] = Row().sample(7).ornament(7).note(44);
  return b;
}

// Keeps to samples whose tone or amplitude changes from pass to pass, and comes back to sample 8
// at a lower note and volume.
ChannelRows accumulation() {
  ChannelRows c(64);
  c[0] = Row().sample(7).volume(12).note(60);
  c[16] = Row().sample(8).note(62);
  c[32] = Row().sample(2).note(64);
  c[48] = Row().sample(8).volume(9).note(20);
  return c;
}

Module samples(char version, int noteTable, Signature signature) {
  Module module = baseModule("samples", version, noteTable, 1, signature);
  module.samples[1] = sampleOf(0, {{.amplitude = 15}});
  module.samples[2] = amplitudeSlides();
  // Each line's tone is its index plus 1, so the sound shows which line is playing:
  // samplePosition(2) on row 16 of A leads to tone 3.
  module.samples[3] = sampleOf(3, {{.amplitude = 15, .tone = 1},
                                   {.amplitude = 14, .tone = 2},
                                   {.amplitude = 13, .tone = 3},
                                   {.amplitude = 12, .tone = 4},
                                   {.amplitude = 11, .tone = 5},
                                   {.amplitude = 10, .tone = 6},
                                   {.amplitude = 9, .tone = 7},
                                   {.amplitude = 8, .tone = 8}});
  module.samples[4] = longLoopAtEnd();
  module.samples[5] = sampleOf(1, {{.amplitude = 15, .toneOn = false}, {.amplitude = 8}});
  module.samples[6] = sampleOf(0, {{.amplitude = 14}, {.amplitude = 12}});
  // The accumulating lines add 1 and -3, so the tone drifts by -2 on each pass through the loop.
  module.samples[7] = sampleOf(0, {{.amplitude = 12, .tone = 1, .accumulateTone = true},
                                   {.amplitude = 12, .tone = -3, .accumulateTone = true},
                                   {.amplitude = 11, .tone = 5}});
  // The second line adds 7 to the tone and lowers the amplitude each time it plays.
  module.samples[8] = sampleOf(
      1, {{.amplitude = 15, .tone = -100},
          {.amplitude = 10, .tone = 7, .accumulateTone = true, .slide = AmplitudeSlide::down}});
  module.ornaments[1] = ornamentOf(2, {0, 3, 7, 12, 15});
  module.ornaments[2] = ornamentOf(0, {5});
  // Step values equal their index, which makes a wrong ornament position audible.
  module.ornaments[3] = ornamentOf(15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  module.ornaments[4] = ornamentOf(3, {-1, -2, -3, -4, -5});
  module.ornaments[5] = ornamentOf(0, {0, 3, 6, 9, 12, 40});
  module.ornaments[6] = ornamentOf(0, {0, -2, -4, -6, -120});
  module.ornaments[7] = ornamentOf(1, {12, 0, 0, 12, -12});
  module.patterns.push_back(patternOf(sampleLead(), ornamentLine(), accumulation()));
  module.positions = {0};
  return module;
}

}  // namespace

// The three modules share the same music and differ in version, signature and note table.
void addSampleModules(std::vector<GeneratedModule>& out) {
  out.push_back(generated("samples_v7", samples('7', 2, Signature::proTracker)));
  out.push_back(generated("samples_v3", samples('3', 3, Signature::proTracker)));
  out.push_back(generated("samples_vortex", samples('6', 1, Signature::vortex)));
}

}  // namespace pt3gen
