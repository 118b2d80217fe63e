// Modules for pattern lengths, row skips, speed changes, inert markers and the loop.
#include "module_kit.h"
#include "test_module_recipes.h"

namespace pt3gen {
namespace {

// 256 rows with the speed changing on the way; C waits 255 rows between its notes.
Pattern longPattern() {
  ChannelRows a(256), b(256), c(256);
  for (int row = 0; row < 256; row += 4) {
    // Row % 60 repeats every 60 rows and reaches 56 at most, so the notes run from 24 to 80.
    a[row] = Row().note(24 + row % 60);
  }
  // The rows with settings come after the loop because they replace what it stored: row 64 had
  // note 28 and gets 30.
  a[0] = Row().sample(1).volume(15).speed(1).note(24);
  a[64] = Row().speed(2).note(30);
  for (int row = 0; row < 256; row += 3) {
    // Notes 36 to 72; with steps of 3 rows the sequence repeats only after 111 rows.
    b[row] = Row().note(36 + row % 37);
  }
  b[0] = Row().sample(2).volume(12).note(36);
  // 129 is a multiple of 3, so this replaces the loop's note 54. It also changes the speed from B,
  // where the earlier changes came from A.
  b[129] = Row().speed(1).note(40);
  c[0] = Row().sample(1).volume(10).note(60);
  c[255] = Row().note(62);
  return patternOf(a, b, c);
}

// Rows that set their own skips, and inert markers mixed into effect rows.
Pattern markerPattern() {
  ChannelRows a(16), b(16), c(16);
  // Each skip equals the gap to the channel's next used row: 2 up to rows 2 and 4, then 4 up to
  // row 8, then 8 up to the end at 16. Moving a row means changing its skip too. Together the rows
  // of A and B use the inert markers 0x06, 0x07 and 0x0A to 0x0F.
  a[0] = Row().skip(2).inertMarker(0x06).note(40);
  a[2] = Row().inertMarker(0x0A).glissando(1, 2).inertMarker(0x0F).samplePosition(0).note(42);
  a[4] = Row().skip(4).inertMarker(0x07).rest();
  a[8] = Row().skip(8).inertMarker(0x0B).inertMarker(0x0C).onOff(1, 2).inertMarker(0x0D).note(43);
  b[0] = Row().sample(2).note(30);
  b[5] = Row().inertMarker(0x0E).portamento(1, 9).speed(3).note(33);
  b[9] = Row().ornamentPosition(0).inertMarker(0x06).note(31);
  c[0] = Row().sample(1).volume(8).note(50);
  c[15] = Row().off();
  return patternOf(a, b, c);
}

// C gets no row at all here, as B gets none in twoRowPattern.
Pattern oneRowPattern() {
  ChannelRows a(1), b(1), c(1);
  a[0] = Row().speed(5).note(45);
  b[0] = Row().note(47);
  return patternOf(a, b, c);
}

Pattern twoRowPattern() {
  ChannelRows a(2), b(2), c(2);
  a[0] = Row().note(52);
  a[1] = Row().off();
  c[1] = Row().speed(2).note(64);
  return patternOf(a, b, c);
}

Module structure(char version, int noteTable, Signature signature) {
  Module module = baseModule("structure", version, noteTable, 3, signature);
  module.samples[1] = sampleOf(0, {{.amplitude = 15}, {.amplitude = 13}});
  module.samples[2] = sampleOf(1, {{.amplitude = 14}, {.amplitude = 11, .tone = 1}});
  module.patterns = {longPattern(), markerPattern(), oneRowPattern(), twoRowPattern()};
  // These are indexes into patterns, in the order of the line above. The loop goes back to entry
  // 3, markerPattern, so longPattern is heard once and the repeated part is 16 + 2 + 1 + 1 + 2 =
  // 22 rows.
  module.positions = {0, 1, 2, 1, 3, 2, 2, 3};
  module.loopPosition = 3;
  return module;
}

}  // namespace

void addStructureModules(std::vector<GeneratedModule>& out) {
  out.push_back(generated("structure_v8", structure('8', 0, Signature::proTracker)));
  out.push_back(generated("structure_vortex", structure('6', 2, Signature::vortex)));
}

}  // namespace pt3gen
