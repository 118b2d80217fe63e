// The module builder: exact bytes of rows, streams and a whole small module.
#include <gtest/gtest.h>

#include "melody.h"
#include "module_kit.h"

namespace {

using pt3gen::Row;
using Bytes = std::vector<uint8_t>;

// A row as built by chained calls, and the exact bytes it must give.
struct RowCase {
  const char* what;
  Row row;
  Bytes bytes;
};

TEST(Row, EncodesEachCommand) {
  // Many commands add their argument to a base byte: note 95 is 0x50 + 95 = 0xAF, sample 31 is
  // 0xD0 + 31 = 0xEF. Combined commands store the sample doubled, so 4 becomes 0x08. Parameters of
  // the commands below 0x10 follow the note or rest byte, last command first: on/off, slide, speed
  // puts speed's 5 first and the on/off pair at the end. Envelope periods go high byte first, but
  // slides and steps low byte first, so -2 is 0xFE, 0xFF.
  const RowCase cases[] = {
      {"empty row", Row(), {0xD0}},
      {"note", Row().note(0), {0x50}},
      {"last note", Row().note(95), {0xAF}},
      {"off", Row().off(), {0xC0}},
      {"sample, ornament, volume",
       Row().sample(31).ornament(15).volume(1).rest(),
       {0xEF, 0x4F, 0xC1, 0xD0}},
      {"ornament and sample", Row().ornamentAndSample(2, 3).note(1), {0xF2, 0x06, 0x51}},
      {"envelope", Row().envelope(14, 0x1234).rest(), {0xBF, 0x12, 0x34, 0xD0}},
      {"envelope and sample",
       Row().envelopeAndSample(15, 0x0102, 4).rest(),
       {0x1F, 0x01, 0x02, 0x08, 0xD0}},
      {"envelope off",
       Row().envelopeOff().envelopeOffAndSample(5).rest(),
       {0xB0, 0x10, 0x0A, 0xD0}},
      {"noise base and skip", Row().noiseBase(31).skip(3).rest(), {0x3F, 0xB1, 0x03, 0xD0}},
      {"glissando", Row().glissando(2, -2).rest(), {0x01, 0xD0, 0x02, 0xFE, 0xFF}},
      {"portamento", Row().portamento(1, 300).note(2), {0x02, 0x52, 0x01, 0x00, 0x00, 0x2C, 0x01}},
      {"positions",
       Row().samplePosition(4).ornamentPosition(5).rest(),
       {0x03, 0x04, 0xD0, 0x05, 0x04}},
      {"on/off, slide, speed",
       Row().onOff(1, 2).envelopeSlide(3, 4).speed(5).rest(),
       {0x05, 0x08, 0x09, 0xD0, 0x05, 0x03, 0x04, 0x00, 0x01, 0x02}},
      {"inert marker", Row().inertMarker(0x0F).speed(2).rest(), {0x0F, 0x09, 0xD0, 0x02}},
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(c.row.bytes(), c.bytes) << c.what;
  }
}

TEST(Row, RejectsValuesOutsideTheirCommand) {
  // 0xD0 + 0 would be the byte of an empty row.
  EXPECT_THROW(Row().sample(0), std::invalid_argument);
  // 0xC0 + 16 would run into 0xD0, the byte that ends a row without a note.
  EXPECT_THROW(Row().volume(16), std::invalid_argument);
  // 0x50 + 96 would be 0xB0, which turns the envelope off.
  EXPECT_THROW(Row().note(96), std::invalid_argument);
  // Shape 14 is already 0xBF, so 15 would give 0xC0, the off byte. The combined envelope and
  // sample command does take 15, as 0x1F.
  EXPECT_THROW(Row().envelope(15, 0), std::invalid_argument);
  // 0x05 is the on/off command, which expects parameters, so it cannot stand as an inert marker.
  EXPECT_THROW(Row().inertMarker(0x05), std::invalid_argument);
}

// A skip is the distance to the next filled row, or to the end of the pattern, and holds until
// changed. Rows 0 and 1 both have distance 1, so only the first writes it; row 2 writes 6 - 2 = 4
// and row 6 writes 8 - 6 = 2. With no filled row at all, a single rest covers the whole pattern.
TEST(CompileChannel, SkipsEmptyRowsAndStartsWithASkip) {
  pt3gen::ChannelRows rows(8);
  rows[0] = Row().note(0);
  rows[1] = Row().note(1);
  rows[2] = Row().note(2);
  rows[6] = Row().note(3);
  EXPECT_EQ(pt3gen::compileChannel(rows),
            (Bytes{0xB1, 0x01, 0x50, 0x51, 0xB1, 0x04, 0x52, 0xB1, 0x02, 0x53, 0x00}));
  EXPECT_EQ(pt3gen::compileChannel(pt3gen::ChannelRows(3)), (Bytes{0xB1, 0x03, 0xD0, 0x00}));
}

// The skip count is one byte, so a gap of 256 rows becomes 255 after the note, then a rest that
// covers the last row.
TEST(CompileChannel, SplitsGapsLongerThanOneSkip) {
  pt3gen::ChannelRows rows(256);
  rows[0] = Row().note(0);
  EXPECT_EQ(pt3gen::compileChannel(rows), (Bytes{0xB1, 0xFF, 0x50, 0xB1, 0x01, 0xD0, 0x00}));
}

// Note numbers are (octave - 1) * 12 plus the semitone, so F#5 is 4 * 12 + 6 = 54. In the melody
// text a dot leaves the row empty and the bar makes no row, which leaves six.
TEST(Melody, ParsesNotesAndVoiceChanges) {
  EXPECT_EQ(pt3gen::noteNumber("C-1"), 0);
  EXPECT_EQ(pt3gen::noteNumber("F#5"), 54);
  EXPECT_EQ(pt3gen::noteNumber("B-8"), 95);
  EXPECT_THROW(pt3gen::noteNumber("H-4"), std::invalid_argument);
  const pt3gen::ChannelRows rows = pt3gen::melodyRows("C-4 . | D-4/3 x E-4@2v9 r", {1, 0, 15});
  ASSERT_EQ(rows.size(), 6u);
  // The first note carries the whole starting voice: sample 1, ornament 0, volume 15, then C-4 as
  // 0x50 + 36.
  EXPECT_EQ(rows[0]->bytes(), (Bytes{0xD1, 0x40, 0xCF, 0x74}));
  EXPECT_FALSE(rows[1]);
  EXPECT_EQ(rows[2]->bytes(), (Bytes{0xD3, 0x76}));
  EXPECT_EQ(rows[3]->bytes(), (Bytes{0xC0}));
  // Only what changes is written: ornament 2 and volume 9, but not sample 3, which still holds
  // from row 2.
  EXPECT_EQ(rows[4]->bytes(), (Bytes{0x42, 0xC9, 0x78}));
  // r gives a real row with a rest byte, unlike the dot, whose row has no value.
  EXPECT_EQ(rows[5]->bytes(), (Bytes{0xD0}));
}

TEST(Serialize, LaysOutASmallModule) {
  pt3gen::Module module = pt3gen::baseModule("Tune", '7', 2, 5);
  module.author = "Me";
  module.samples[1] = pt3gen::sampleOf(0, {{.amplitude = 15, .tone = -2}});
  module.ornaments[1] = pt3gen::ornamentOf(1, {0, 12});
  pt3gen::ChannelRows a(1);
  a[0] = Row().sample(1).note(48);
  module.patterns.push_back(pt3gen::patternOf(a, pt3gen::ChannelRows(1), pt3gen::ChannelRows(1)));
  module.positions = {0, 0};
  module.loopPosition = 1;
  const Bytes bytes = pt3gen::serialize(module);

  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 0x2E),
            "ProTracker 3.7 compilation of Tune            ");
  EXPECT_EQ(std::string(bytes.begin() + 0x3E, bytes.begin() + 0x44), " by Me");
  // Note table 2, speed 5, two positions, loop position 1, then the address of the pattern table.
  // The position list starts at 0xC9 and takes two entries and 0xFF, hence 0xCC.
  EXPECT_EQ(Bytes(bytes.begin() + 0x63, bytes.begin() + 0x69), (Bytes{2, 5, 2, 1, 0xCC, 0x00}));
  EXPECT_EQ(Bytes(bytes.begin() + 0xC9, bytes.begin() + 0xD2),
            (Bytes{0x00, 0x00, 0xFF, 0xD2, 0x00, 0xD7, 0x00, 0xDB, 0x00}));
  // Streams at 0xD2, 0xD7, 0xDB; then sample 1, the silent sample, ornaments 0 and 1.
  EXPECT_EQ(Bytes(bytes.begin() + 0xD2, bytes.end()),
            (Bytes{0xD1, 0xB1, 0x01, 0x80, 0x00,        // A
                   0xB1, 0x01, 0xD0, 0x00,              // B
                   0xB1, 0x01, 0xD0, 0x00,              // C
                   0x00, 0x01, 0x01, 0x8F, 0xFE, 0xFF,  // sample 1
                   0x00, 0x01, 0x01, 0x90, 0x00, 0x00,  // silent sample
                   0x00, 0x01, 0x00,                    // ornament 0
                   0x01, 0x02, 0x00, 0x0C}));           // ornament 1
  // Pointers are two bytes each, and these checks read the low one. The 32 sample pointers start
  // at 0x69, so the ornament pointers start at 0x69 + 64 = 0xA9.
  EXPECT_EQ(bytes[0x69], 0xE5);                         // sample 0 is the silent one
  EXPECT_EQ(bytes[0x6B], 0xDF);
  EXPECT_EQ(bytes[0xA9], 0xEB);
  EXPECT_EQ(bytes[0xAB], 0xEE);
  EXPECT_EQ(bytes[0xAD], 0xEB);  // unused ornaments point at ornament 0
}

TEST(Serialize, WritesTheVortexSignature) {
  pt3gen::Module module = pt3gen::baseModule("V", '5', 0, 3, pt3gen::Signature::vortex);
  module.positions = {0};
  module.patterns.push_back(
      pt3gen::patternOf(pt3gen::ChannelRows(1), pt3gen::ChannelRows(1), pt3gen::ChannelRows(1)));
  const Bytes bytes = pt3gen::serialize(module);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 31), "Vortex Tracker II 1.0 module: V");
  // This is offset 13, where a ProTracker header has its version digit. Here it is the last letter
  // of "Tracker", so the '5' given above does not show, and versionDigit reads it as 6.
  EXPECT_EQ(bytes[0x0D], 'r');
}

}  // namespace
