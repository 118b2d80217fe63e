// Modules for glissando, portamento and on/off under each version rule.
#include "module_kit.h"
#include "test_module_recipes.h"

namespace pt3gen {
namespace {

// Rows never assigned stay as ChannelRows made them, so the gaps between the numbered rows let
// each effect run on before the next one meets it.
ChannelRows slideLead() {
  ChannelRows a(48);
  a[0] = Row().sample(1).volume(15).note(36);
  a[2] = Row().glissando(2, 5).note(38);
  a[6] = Row().glissando(0, -7).rest();
  a[8] = Row().note(40);
  a[9] = Row().portamento(1, 12).note(43);
  // The step stays positive although this slide goes down, from note 43 to 36.
  a[14] = Row().portamento(2, 20).note(36);
  a[16] = Row().glissando(1, 3).rest();
  // A portamento while a glissando runs: the version decides whether the slide is kept.
  a[18] = Row().portamento(1, 10).note(45);
  a[22] = Row().onOff(2, 3).rest();
  a[26] = Row().onOff(1, 1).note(47);
  a[30] = Row().glissando(1, 4).rest();
  // A portamento on a row without a note slides to the note already playing.
  a[32] = Row().glissando(1, -9).rest();
  // The playing note is 47, from row 26. The glissandos of rows 30 and 32 have moved the tone off
  // it, with steps of 4 and then -9, which gives this portamento a way to go.
  a[34] = Row().portamento(1, 6).rest();
  a[36] = Row().glissando(0, 30).note(50);
  a[38] = Row().portamento(0, 5).note(55);
  // A step of 300 does not fit in one byte, so both bytes of the parameter count here.
  a[40] = Row().portamento(3, 300).note(20);
  a[44] = Row().off();
  // Row 44 switched the channel off, so this portamento starts from silence.
  a[46] = Row().portamento(1, 40).note(60);
  return a;
}

ChannelRows slideBass() {
  ChannelRows b(48);
  b[0] = Row().sample(2).volume(13).note(24);
  b[4] = Row().portamento(1, 100).note(12);
  b[8] = Row().portamento(1, 100).note(30);
  b[12] = Row().glissando(3, -2).note(24);
  // Two effects in one row: their parameters come in reverse order of the markers.
  b[20] = Row().onOff(1, 2).glissando(1, 8).note(26);
  // The same two effects as in row 20, called the other way round, so that both marker orders get
  // written.
  b[24] = Row().glissando(2, -3).onOff(3, 1).note(28);
  // Step 1 over a single semitone, 28 to 29, with nothing else on the channel until row 40.
  b[30] = Row().portamento(2, 1).note(29);
  b[40] = Row().onOff(4, 4).rest();
  b[44] = Row().note(31);
  return b;
}

ChannelRows slideHarmony() {
  ChannelRows c(48);
  c[0] = Row().sample(3).ornament(1).volume(11).note(48);
  c[3] = Row().onOff(3, 2).rest();
  // The ornament and the sample position change under the note of row 0, since this row has no
  // note of its own.
  c[11] = Row().glissando(1, 1).samplePosition(1).ornament(2).rest();
  c[17] = Row().portamento(1, 15).ornamentAndSample(0, 2).note(52);
  c[27] = Row().glissando(0, -1).note(53);
  c[29] = Row().glissando(0, 2).rest();
  c[35] = Row().onOff(2, 2).glissando(2, -6).note(57);
  c[42] = Row().portamento(1, 50).note(40);
  return c;
}

// The channels select samples 1 to 3 and ornaments 1 and 2, which are filled in here; keep the
// numbers in step with the rows.
Module slides(char version, int noteTable, Signature signature) {
  Module module = baseModule("slides", version, noteTable, 3, signature);
  module.samples[1] = sampleOf(2, {{.amplitude = 15}, {.amplitude = 14}, {.amplitude = 13}});
  module.samples[2] = sampleOf(0, {{.amplitude = 14, .tone = 0}, {.amplitude = 13, .tone = 2}});
  module.samples[3] = sampleOf(1, {{.amplitude = 12}, {.amplitude = 11, .tone = -1}});
  module.ornaments[1] = ornamentOf(0, {0, 4, 7});
  module.ornaments[2] = ornamentOf(0, {0, -12});
  module.patterns.push_back(patternOf(slideLead(), slideBass(), slideHarmony()));
  module.positions = {0};
  return module;
}

}  // namespace

// The rows are the same in all six modules. Version 6 comes under both signatures, but with note
// tables 2 and 0, so those two modules differ in more than the signature.
void addSlideModules(std::vector<GeneratedModule>& out) {
  out.push_back(generated("slides_v3", slides('3', 1, Signature::proTracker)));
  out.push_back(generated("slides_v5", slides('5', 1, Signature::proTracker)));
  out.push_back(generated("slides_v6", slides('6', 2, Signature::proTracker)));
  out.push_back(generated("slides_v7", slides('7', 3, Signature::proTracker)));
  out.push_back(generated("slides_v9", slides('9', 0, Signature::proTracker)));
  out.push_back(generated("slides_vortex", slides('6', 0, Signature::vortex)));
}

}  // namespace pt3gen
