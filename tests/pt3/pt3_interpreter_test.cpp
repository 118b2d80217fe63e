// Frame-exact behaviour of the interpreter on small hand-built modules.
#include "pt3_interpreter.h"

#include <gtest/gtest.h>

#include "module_kit.h"

namespace {

using pt3gen::ChannelRows;
using pt3gen::Row;

// PT new note table periods used below.
constexpr int c5 = 48;  // 0xC2
constexpr int d5 = 50;  // 0xAD
constexpr int e5 = 52;  // 0x9A

// Builds a one-pattern song in which sample 1 is a single step at amplitude 15. Channel A sets the
// number of rows, and an omitted B or C gets as many empty rows, so the channels end together.
pt3gen::Module moduleWith(char version, int delay, const ChannelRows& a, const ChannelRows& b = {},
                          const ChannelRows& c = {}) {
  pt3gen::Module module = pt3gen::baseModule("t", version, 0, delay);
  module.samples[1] = pt3gen::sampleOf(0, {{.amplitude = 15}});
  const size_t rows = a.size();
  ChannelRows bRows = b.empty() ? ChannelRows(rows) : b;
  ChannelRows cRows = c.empty() ? ChannelRows(rows) : c;
  module.patterns.push_back(pt3gen::patternOf(a, bRows, cRows));
  module.positions = {0};
  return module;
}

std::vector<pt3::Registers> play(const pt3gen::Module& module, size_t frames) {
  return pt3::playFrames(pt3gen::serialize(module), frames);
}

// Joins R0 and R1 into the 12-bit tone period of channel A.
std::vector<int> toneA(const std::vector<pt3::Registers>& frames) {
  std::vector<int> tones;
  for (const pt3::Registers& r : frames) {
    tones.push_back(r[0] | (r[1] << 8));
  }
  return tones;
}

std::vector<int> registerValues(const std::vector<pt3::Registers>& frames, size_t index) {
  std::vector<int> values;
  for (const pt3::Registers& r : frames) {
    values.push_back(r[index]);
  }
  return values;
}

TEST(Interpreter, FirstFramePlaysTheFirstNote) {
  ChannelRows a(4);
  a[0] = Row().sample(1).volume(15).note(c5);
  const std::vector<pt3::Registers> frames = play(moduleWith('5', 2, a), 1);
  // The period 0x0C2 is split over R0 and R1. R7 is 0x08 because sample 1 has no noise, and a set
  // mixer bit switches a source off. Channels B and C are stopped and leave their bits at 0.
  EXPECT_EQ(frames[0], (pt3::Registers{0xC2, 0, 0, 0, 0, 0, 0, 0x08, 0x0F, 0, 0, 0, 0, 0xFF}));
}

TEST(Interpreter, WritesR13InEveryFrameWithAnEnvelopeCommandOnly) {
  // With a delay of 1 each row lasts one frame, so the frame index below is also the row number.
  // The empty pattern is only a placeholder until patterns[0] is replaced.
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(8));
  module.samples[2] = pt3gen::sampleOf(0, {{.amplitude = 15, .envelope = true}});
  ChannelRows a(8);
  a[0] = Row().sample(2).volume(15).envelope(8, 0x0123).note(c5);
  a[1] = Row().envelope(8, 0x0123).rest();
  ChannelRows b(8);
  b[3] = Row().envelope(12, 0x0040).rest();
  ChannelRows c(8);
  c[3] = Row().envelope(10, 0x0050).rest();
  module.patterns[0] = pt3gen::patternOf(a, b, c);
  const std::vector<pt3::Registers> frames = pt3::playFrames(pt3gen::serialize(module), 5);
  // Row 1 repeats the same envelope and still writes R13. In row 3 both B and C set one, and C
  // wins because it is decoded last. The other frames show the not-written marker.
  EXPECT_EQ(registerValues(frames, 13), (std::vector<int>{8, 8, 0xFF, 10, 0xFF}));
  // 0x1F is amplitude 15 plus bit 4, which hands the channel's level to the envelope.
  EXPECT_EQ(registerValues(frames, 8), (std::vector<int>{0x1F, 0x1F, 0x1F, 0x1F, 0x1F}));
  EXPECT_EQ(registerValues(frames, 11), (std::vector<int>{0x23, 0x23, 0x23, 0x50, 0x50}));
  EXPECT_EQ(registerValues(frames, 12), (std::vector<int>{0x01, 0x01, 0x01, 0x00, 0x00}));
}

// The effect written first in the row is handled last, and here the last one handled stays in
// force. With on/off first, the volume is on for 2 frames and off for 3 while the tone holds at
// 194. With the glissando first, the volume stays at 15 and the tone rises by 5 a frame.
TEST(Interpreter, HandlesEffectParametersNearestTheNoteFirst) {
  ChannelRows onOffLast(1);
  onOffLast[0] = Row().sample(1).volume(15).onOff(2, 3).glissando(1, 5).note(c5);
  const std::vector<pt3::Registers> withOnOff = play(moduleWith('5', 20, onOffLast), 7);
  EXPECT_EQ(registerValues(withOnOff, 8), (std::vector<int>{15, 15, 0, 0, 0, 15, 15}));
  EXPECT_EQ(toneA(withOnOff), (std::vector<int>{194, 194, 194, 194, 194, 194, 194}));

  ChannelRows glissandoLast(1);
  glissandoLast[0] = Row().sample(1).volume(15).glissando(1, 5).onOff(2, 3).note(c5);
  const std::vector<pt3::Registers> withGlissando = play(moduleWith('5', 20, glissandoLast), 4);
  EXPECT_EQ(registerValues(withGlissando, 8), (std::vector<int>{15, 15, 15, 15}));
  EXPECT_EQ(toneA(withGlissando), (std::vector<int>{194, 199, 204, 209}));
}

// Also used by the glissando test: the version digit of the module and the channel A periods
// expected from it.
struct PortamentoCase {
  char version;
  std::vector<int> tones;
};

// The glissando of row 1 has moved the tone from 194 to 204 when the portamento begins. Version 5
// drops that slide and starts again from 194, while version 6 goes on from 204. Both then fall by
// 8 a frame and stop exactly on 173, the period of d5, where a full step would overshoot: 178 - 8
// is 170 and 180 - 8 is 172.
TEST(Interpreter, PortamentoKeepsThePreviousSlideFromVersionSix) {
  const PortamentoCase cases[] = {
      {'5', {194, 194, 194, 186, 178, 173, 173}},
      {'6', {194, 194, 204, 196, 188, 180, 173}},
  };
  for (const PortamentoCase& c : cases) {
    ChannelRows a(8);
    a[0] = Row().sample(1).volume(15).note(c5);
    a[1] = Row().glissando(1, 10).rest();
    a[2] = Row().portamento(1, 8).note(d5);
    const std::vector<pt3::Registers> frames = play(moduleWith(c.version, 1, a), 7);
    EXPECT_EQ(toneA(frames), c.tones) << "version " << c.version;
  }
}

// With a delay of 0, version 6 does not slide at all. Version 7 makes a single step after the
// first frame, 194 + 7 = 201, and then holds it.
TEST(Interpreter, GlissandoWithoutDelaySlidesOnceFromVersionSeven) {
  const PortamentoCase cases[] = {{'6', {194, 194, 194}}, {'7', {194, 201, 201}}};
  for (const PortamentoCase& c : cases) {
    ChannelRows a(1);
    a[0] = Row().sample(1).volume(15).glissando(0, 7).note(c5);
    EXPECT_EQ(toneA(play(moduleWith(c.version, 10, a), 3)), c.tones) << "version " << c.version;
  }
}

TEST(Interpreter, EnvelopeSlideAffectsTheFollowingFrames) {
  ChannelRows a(1);
  a[0] = Row().sample(1).volume(15).envelope(10, 0x0100).envelopeSlide(2, -3).note(c5);
  const std::vector<pt3::Registers> frames = play(moduleWith('5', 10, a), 5);
  std::vector<int> periods;
  for (const pt3::Registers& r : frames) {
    periods.push_back(r[11] | (r[12] << 8));
  }
  // The slide runs after the registers are taken. With a delay of 2, frames 0 and 1 still show
  // 0x100, and the first step of -3 appears in frame 2.
  EXPECT_EQ(periods, (std::vector<int>{0x100, 0x100, 0xFD, 0xFD, 0xFA}));
  EXPECT_EQ(registerValues(frames, 13), (std::vector<int>{10, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Interpreter, NoiseOffsetPersistsAfterItsChannelStops) {
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(3));
  module.samples[2] = pt3gen::sampleOf(0, {{.amplitude = 15, .noiseOn = true, .offset = 5}});
  ChannelRows a(3);
  a[0] = Row().sample(2).volume(15).noiseBase(3).note(c5);
  a[1] = Row().off();
  ChannelRows b(3);
  b[2] = Row().sample(1).volume(15).note(e5);
  module.patterns[0] = pt3gen::patternOf(a, b, ChannelRows(3));
  const std::vector<pt3::Registers> frames = pt3::playFrames(pt3gen::serialize(module), 3);
  // Noise base 3 plus sample offset 5 gives 8. The offset stays after A stops in row 1, and the
  // noiseless sample that B starts in row 2 does not replace it.
  EXPECT_EQ(registerValues(frames, 6), (std::vector<int>{8, 8, 8}));
  // A stopped channel sets no mixer bits. In row 2 only bit 4 is set, which switches off the noise
  // of B.
  EXPECT_EQ(registerValues(frames, 7), (std::vector<int>{0x00, 0x00, 0x10}));
  // A stopped channel is silent but its tone register keeps the last period.
  EXPECT_EQ(toneA(frames), (std::vector<int>{194, 194, 194}));
  EXPECT_EQ(registerValues(frames, 8), (std::vector<int>{15, 0, 0}));
}

TEST(Interpreter, NoiseBaseStartsFromZeroAtEachPosition) {
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(1));
  module.samples[2] = pt3gen::sampleOf(0, {{.amplitude = 15, .noiseOn = true, .offset = 2}});
  ChannelRows first(1), second(1);
  first[0] = Row().sample(2).noiseBase(7).note(c5);
  second[0] = Row().rest();
  module.patterns = {pt3gen::patternOf(first, ChannelRows(1), ChannelRows(1)),
                     pt3gen::patternOf(second, ChannelRows(1), ChannelRows(1))};
  module.positions = {0, 1};
  // The first position gives 7 + 2 = 9. The second does not set a base, so only the sample's
  // offset of 2 remains. The third frame has looped back to the first pattern, which sets 7 again.
  EXPECT_EQ(registerValues(pt3::playFrames(pt3gen::serialize(module), 3), 6),
            (std::vector<int>{9, 2, 9}));
}

TEST(Interpreter, SignedEnvelopeOffsetsAccumulate) {
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(1));
  module.samples[2] = pt3gen::sampleOf(
      0, {{.amplitude = 15, .envelope = true, .accumulateOffset = true, .offset = -3}});
  ChannelRows a(1);
  a[0] = Row().sample(2).envelope(8, 0x0100).note(c5);
  module.patterns[0] = pt3gen::patternOf(a, ChannelRows(1), ChannelRows(1));
  // A long row keeps the three frames free of new notes and envelope commands, so only the
  // accumulation changes the period.
  module.delay = 10;
  const std::vector<pt3::Registers> frames = pt3::playFrames(pt3gen::serialize(module), 3);
  // The offset grows by -3 a frame, starting in the first: 0x100 becomes 0xFD, 0xFA, 0xF7. The
  // borrow clears the high byte, as the next check shows.
  EXPECT_EQ(registerValues(frames, 11), (std::vector<int>{0xFD, 0xFA, 0xF7}));
  EXPECT_EQ(registerValues(frames, 12), (std::vector<int>{0, 0, 0}));
}

TEST(Interpreter, MixerHasToneAndNoiseBitsPerChannel) {
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(1));
  module.samples[2] = pt3gen::sampleOf(0, {{.amplitude = 9, .toneOn = false, .noiseOn = true}});
  module.samples[3] = pt3gen::sampleOf(0, {{.amplitude = 9, .noiseOn = true}});
  ChannelRows a(1), b(1), c(1);
  a[0] = Row().sample(2).note(c5);
  b[0] = Row().sample(3).note(c5);
  c[0] = Row().sample(1).note(c5);
  module.patterns[0] = pt3gen::patternOf(a, b, c);
  // Bit 0 is set because A has its tone off, and bit 5 because C has its noise off. B plays both
  // and adds nothing, which gives 0x21.
  EXPECT_EQ(pt3::playFrames(pt3gen::serialize(module), 1)[0][7], 0x21);
}

TEST(Interpreter, OrnamentsClampTheNoteIntoTheTable) {
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(2));
  module.ornaments[1] = pt3gen::ornamentOf(0, {10});
  module.ornaments[2] = pt3gen::ornamentOf(0, {-10});
  ChannelRows a(2);
  a[0] = Row().sample(1).ornament(1).note(90);
  a[1] = Row().ornament(2).note(3);
  module.patterns[0] = pt3gen::patternOf(a, ChannelRows(2), ChannelRows(2));
  // Note 90 + 10 is held at 95, the last table entry, and 3 - 10 is held at 0, the first.
  EXPECT_EQ(toneA(pt3::playFrames(pt3gen::serialize(module), 2)), (std::vector<int>{0x0C, 0xC22}));
}

TEST(Interpreter, SpeedCommandCountsForItsOwnRow) {
  ChannelRows a(2);
  a[0] = Row().sample(1).speed(1).note(c5);
  a[1] = Row().note(d5);
  // The header's delay of 3 would keep the first note for three frames. The speed command already
  // shortens its own row to one, so frame 1 plays d5.
  EXPECT_EQ(toneA(play(moduleWith('5', 3, a), 2)), (std::vector<int>{0xC2, 0xAD}));
}

TEST(Interpreter, SelectingASampleKeepsItsPosition) {
  pt3gen::Module module = moduleWith('5', 2, ChannelRows(4));
  module.samples[1] = pt3gen::sampleOf(
      3, {{.amplitude = 15}, {.amplitude = 14}, {.amplitude = 13}, {.amplitude = 12}});
  module.samples[2] =
      pt3gen::sampleOf(3, {{.amplitude = 5}, {.amplitude = 6}, {.amplitude = 7}, {.amplitude = 8}});
  ChannelRows a(4);
  a[0] = Row().sample(1).volume(15).note(c5);
  a[1] = Row().sample(2).rest();
  module.patterns[0] = pt3gen::patternOf(a, ChannelRows(4), ChannelRows(4));
  // Sample 1 plays steps 0 and 1. The rest in row 1 does not restart the position, so sample 2
  // comes in at step 2 with 7, then 8, and its loop to step 3 holds 8.
  EXPECT_EQ(registerValues(pt3::playFrames(pt3gen::serialize(module), 5), 8),
            (std::vector<int>{15, 14, 7, 8, 8}));
}

TEST(Interpreter, LoopsToTheLoopPosition) {
  pt3gen::Module module = moduleWith('5', 1, ChannelRows(1));
  module.patterns.clear();
  // Each pattern has its own note, so the tone shows which position is playing.
  for (int note : {c5, d5, e5}) {
    ChannelRows a(1);
    a[0] = Row().sample(1).note(note);
    module.patterns.push_back(pt3gen::patternOf(a, ChannelRows(1), ChannelRows(1)));
  }
  module.positions = {0, 1, 2};
  module.loopPosition = 1;
  pt3::Interpreter interpreter(pt3gen::serialize(module));
  std::vector<int> tones;
  std::vector<bool> looped;
  for (int frame = 0; frame < 6; ++frame) {
    const pt3::Registers r = interpreter.playFrame();
    tones.push_back(r[0] | (r[1] << 8));
    looped.push_back(interpreter.hasLooped());
  }
  EXPECT_EQ(tones, (std::vector<int>{0xC2, 0xAD, 0x9A, 0xAD, 0x9A, 0xAD}));
  // Three one-frame positions play before the list ends. The flag turns true in the frame that
  // starts position 1 again, not in the last frame before it.
  EXPECT_EQ(looped, (std::vector<bool>{false, false, false, true, true, true}));
}

// The 0xCA bytes stop just after the first entry of the position list, and the table offsets in
// the header all read as 0x4141, far beyond them.
TEST(Interpreter, StaysInsideADamagedModule) {
  // Every offset points past the end, where a row would never end.
  const std::vector<uint8_t> truncated(0xCA, 0x41);
  const std::vector<pt3::Registers> frames = pt3::playFrames(truncated, 3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2][8], 0);
}

TEST(SameOnChip, ComparesKeptBitsAndR13WrittenState) {
  pt3::Registers a{};
  pt3::Registers b{};
  a[13] = b[13] = pt3::r13NotWritten;
  a[1] = 0xF3;
  b[1] = 0x03;
  a[7] = 0xC5;
  b[7] = 0x05;
  EXPECT_TRUE(pt3::sameOnChip(a, b));
  // A written shape differs from the marker, even though the other registers still agree.
  b[13] = 0x0E;
  EXPECT_FALSE(pt3::sameOnChip(a, b));
  // 0xFE is not the marker. Only its low four bits count, and they equal 0x0E.
  a[13] = 0xFE;
  EXPECT_TRUE(pt3::sameOnChip(a, b));
  a[13] = 0x1F;
  EXPECT_FALSE(pt3::sameOnChip(a, b));
  a[13] = 0x1E;
  EXPECT_TRUE(pt3::sameOnChip(a, b));
  // R0 keeps all eight bits, so a difference of 1 is enough.
  b[0] = 1;
  EXPECT_FALSE(pt3::sameOnChip(a, b));
}

}  // namespace
