// Modules that walk the note and volume tables.
#include "module_kit.h"
#include "test_module_recipes.h"

namespace pt3gen {
namespace {

// Every note on A, every note downwards on B with an ornament that leaves the note range
// both ways, and leaps on C through a sample with tone offsets.
Module scale(char version, int noteTable, Signature signature) {
  Module module = baseModule("scale", version, noteTable, 1, signature);
  module.samples[1] = sampleOf(0, {{.amplitude = 15}});
  module.samples[2] = sampleOf(1, {{.amplitude = 12, .tone = 3},
                                   {.amplitude = 11, .tone = -5},
                                   {.amplitude = 10, .tone = 200}});
  module.ornaments[1] = ornamentOf(2, {0, 12, -12, 24, -24, 60, -60, 100});
  ChannelRows a(96), b(96), c(96);
  for (int i = 0; i < 96; ++i) {
    Row up;
    Row down;
    if (i == 0) {
      up.sample(1).ornament(0).volume(15);
      down.sample(1).ornament(1).volume(14);
    }
    a[i] = up.note(i);
    b[i] = down.note(95 - i);
    if (i % 2 == 0) {
      Row leap;
      if (i == 0) {
        leap.sample(2).volume(13);
      }
      c[i] = leap.note((i * 37) % 96);
    }
  }
  module.patterns.push_back(patternOf(a, b, c));
  module.positions = {0};
  return module;
}

// Each volume 1-15 for sixteen frames through a sample that sweeps every amplitude.
Module volumes(char version) {
  Module module = baseModule("volumes", version, 0, 16);
  Sample sweep{0, {}};
  for (int amplitude = 0; amplitude < 16; ++amplitude) {
    sweep.lines.push_back(encode({.amplitude = amplitude}));
  }
  module.samples[1] = sweep;
  Sample reverse{0, {}};
  for (int amplitude = 15; amplitude >= 0; --amplitude) {
    reverse.lines.push_back(encode({.amplitude = amplitude, .toneOn = amplitude % 2 == 0}));
  }
  module.samples[2] = reverse;
  ChannelRows a(15), b(15), c(15);
  for (int volume = 1; volume <= 15; ++volume) {
    a[volume - 1] = Row().sample(1).volume(volume).note(48);
    b[volume - 1] = Row().sample(2).volume(16 - volume).note(36 + volume);
    c[volume - 1] = Row().sample(volume % 2 + 1).volume(volume).rest();
  }
  c[0] = Row().sample(1).volume(1).note(60);
  module.patterns.push_back(patternOf(a, b, c));
  module.positions = {0};
  return module;
}

}  // namespace

void addTableModules(std::vector<GeneratedModule>& out) {
  for (int table = 0; table < 4; ++table) {
    for (char version : {'3', '4'}) {
      out.push_back(generated("scale_nt" + std::to_string(table) + "_v" + version,
                              scale(version, table, Signature::proTracker)));
    }
  }
  out.push_back(generated("scale_nt3_vortex", scale('6', 3, Signature::vortex)));
  out.push_back(generated("volumes_v4", volumes('4')));
  out.push_back(generated("volumes_v5", volumes('5')));
}

}  // namespace pt3gen
