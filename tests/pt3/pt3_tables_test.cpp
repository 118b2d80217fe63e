/*
 * Compares the tables declared in pt3_tables.h with fixed expected values, some taken where two
 * versions differ by a single step. The note and volume tests walk arrays of cases, ask for a
 * table afresh for each case and print its inputs on a mismatch. The table functions take a
 * version number, while versionDigit is tested on the raw character.
 */
#include "pt3_tables.h"

#include <gtest/gtest.h>

namespace {

struct NoteCase {
  int table;
  int version;
  // Goes to std::array's unchecked operator[], so a new case must keep it within 0-95.
  int index;
  uint16_t period;
};

// Plain entries and corrected ones of each variant.
const NoteCase noteCases[] = {
    {0, 3, 0, 0xC21},  {0, 3, 12, 0x610}, {0, 3, 95, 0x00C}, {0, 4, 0, 0xC22}, {0, 4, 14, 0x567},
    {0, 4, 48, 0x0C2}, {0, 4, 50, 0x0AD}, {0, 4, 95, 0x00C}, {1, 3, 0, 0xEF8}, {1, 9, 23, 0x3FD},
    {1, 5, 46, 0x10A}, {2, 3, 0, 0xD3E},  {2, 3, 87, 0x018}, {2, 4, 0, 0xD10}, {2, 6, 13, 0x62A},
    {3, 3, 15, 0x567}, {3, 3, 43, 0x113}, {3, 4, 43, 0x112}, {3, 7, 0, 0xCDA},
};

TEST(NoteTables, GiveThePeriodOfEachVariant) {
  for (const NoteCase& c : noteCases) {
    EXPECT_EQ(pt3::noteTable(c.table, c.version)[c.index], c.period)
        << "table " << c.table << " version " << c.version << " note " << c.index;
  }
}

struct VolumeCase {
  int version;
  int volume;
  int amplitude;
  uint8_t value;
};

// Volume 9 with amplitude 1 tells the variants apart: 0 in version 4, 1 in version 5. The version
// 5 values equal volume * amplitude / 15 rounded to nearest, so 9 / 15 gives 1 and 7 / 15 gives 0.
const VolumeCase volumeCases[] = {
    {4, 15, 15, 15}, {4, 1, 15, 1}, {4, 8, 8, 4}, {4, 9, 1, 0}, {4, 3, 13, 3},
    {5, 15, 15, 15}, {5, 1, 8, 1},  {5, 1, 7, 0}, {5, 9, 1, 1}, {5, 3, 13, 3},
    {6, 7, 9, 4},    {6, 2, 15, 2}, {3, 1, 8, 1}, {3, 1, 7, 0}, {7, 15, 0, 0},
};

TEST(VolumeTables, FollowTheVersion) {
  for (const VolumeCase& c : volumeCases) {
    EXPECT_EQ(pt3::volumeTable(c.version)[c.volume][c.amplitude], c.value)
        << "version " << c.version << " VT[" << c.volume << "][" << c.amplitude << "]";
  }
}

TEST(VolumeTables, MaximumVolumeIsTheAmplitudeItself) {
  for (int version : {4, 5}) {
    for (int a = 0; a < 16; ++a) {
      EXPECT_EQ(pt3::volumeTable(version)[15][a], a);
    }
  }
}

TEST(VersionDigit, NonDigitsCountAsSix) {
  const std::pair<char, int> cases[] = {{'0', 0}, {'3', 3}, {'9', 9}, {'r', 6}, {' ', 6}, {'A', 6}};
  for (const auto& [character, version] : cases) {
    EXPECT_EQ(pt3::versionDigit(static_cast<uint8_t>(character)), version) << character;
  }
}

}  // namespace
