/*
 * Computes the note periods and volume levels that a PT3 player looks up. A note table comes from
 * the twelve periods of its lowest octave, divided by two for each octave above, with small
 * corrections for the entries that differ from plain division. The module's version selects
 * between older and newer variants, and the change comes after version 3 for notes but after
 * version 4 for volumes.
 */
#include "pt3_tables.h"

#include <initializer_list>

namespace pt3 {
namespace {

using Base = std::array<uint16_t, 12>;

// The delta is added after the division, to the entry at this index of the finished 96-note table.
struct Correction {
  int index;
  int delta;
};

enum class Division { floor, round };

struct TableRecipe {
  Base base;
  Division division;
  std::initializer_list<Correction> corrections;
};

constexpr Base ptOldBase{0xC21, 0xB73, 0xACE, 0xA33, 0x9A0, 0x916,
                         0x893, 0x818, 0x7A4, 0x736, 0x6CE, 0x66D};
constexpr Base ptNewBase{0xC22, 0xB73, 0xACF, 0xA33, 0x9A1, 0x917,
                         0x894, 0x819, 0x7A4, 0x737, 0x6CF, 0x66D};
constexpr Base stBase{0xEF8, 0xE10, 0xD60, 0xC80, 0xBD8, 0xB28,
                      0xA88, 0x9F0, 0x960, 0x8E0, 0x858, 0x7E0};
constexpr Base asmOldBase{0xD3E, 0xC80, 0xBCC, 0xB22, 0xA82, 0x9EC,
                          0x95C, 0x8D6, 0x858, 0x7E0, 0x76E, 0x704};
constexpr Base asmNewBase{0xD10, 0xC55, 0xBA4, 0xAFC, 0xA5F, 0x9CA,
                          0x93D, 0x8B8, 0x83B, 0x7C5, 0x755, 0x6EC};
// From its second entry on this repeats ptNewBase from the first, so a note here sounds one
// semitone lower.
constexpr Base realBase{0xCDA, 0xC22, 0xB73, 0xACF, 0xA33, 0x9A1,
                        0x917, 0x894, 0x819, 0x7A4, 0x737, 0x6CF};

NoteTable build(const TableRecipe& recipe) {
  NoteTable table{};
  for (int i = 0; i < 96; ++i) {
    const unsigned x = recipe.base[i % 12];
    const int k = i / 12;
    if (recipe.division == Division::floor) {
      table[i] = static_cast<uint16_t>(x >> k);
    } else {
      // Adds the highest bit lost by the shift, which rounds halves up. Doubling first keeps the
      // shift valid in octave 0, where the added bit is 0. Note 14 has base 0xACF (2767) and k =
      // 1: 1383 + 1 = 1384.
      table[i] = static_cast<uint16_t>(((2 * x) >> (k + 1)) + (((2 * x) >> k) & 1));
    }
  }
  for (const Correction& correction : recipe.corrections) {
    table[correction.index] = static_cast<uint16_t>(table[correction.index] + correction.delta);
  }
  return table;
}

}  // namespace

int versionDigit(uint8_t character) {
  // A character that is not a digit counts as version 6. A Vortex Tracker II signature has the
  // letter r at this offset and so plays by the rules of version 6.
  return character >= '0' && character <= '9' ? character - '0' : 6;
}

NoteTable noteTable(int table, int version) {
  const bool old = version <= 3;
  // Only the low two bits count, so a table byte of 4 selects table 0.
  switch (table & 3) {
    case 0:
      if (old) {
        return build({ptOldBase, Division::floor, {}});
      }
      return build({ptNewBase,
                    Division::round,
                    {{14, -1},
                     {16, -1},
                     {17, -1},
                     {19, -1},
                     {21, -1},
                     {22, -1},
                     {24, -1},
                     {42, -1},
                     {94, -1},
                     {95, -1}}});
    case 1:
      // Both versions share this table. Entry 23 is 0x7E0 / 2 = 1008, and the correction makes it
      // 1021.
      return build({stBase, Division::floor, {{23, 13}, {46, -1}}});
    case 2:
      if (old) {
        return build({asmOldBase,
                      Division::round,
                      {{24, -1},
                       {27, -1},
                       {38, -1},
                       {41, -1},
                       {47, -1},
                       {56, -1},
                       {65, 1},
                       {70, 1},
                       {78, 1},
                       {79, 1},
                       {80, 1},
                       {83, 1},
                       {84, 1},
                       {85, 1},
                       {86, 1},
                       {87, 2}}});
      }
      return build({asmNewBase,
                    Division::round,
                    {{13, -1},
                     {16, -1},
                     {18, -1},
                     {20, -1},
                     {21, -1},
                     {29, -1},
                     {38, -1},
                     {47, -1},
                     {93, -1},
                     {94, -1},
                     {95, -1}}});
    default:
      if (old) {
        return build(
            {realBase,
             Division::round,
             {{15, -1}, {17, -1}, {18, -1}, {20, -1}, {22, -1}, {23, -1}, {25, -1}, {95, -1}}});
      }
      // Differs from the older variant only at entry 43, where 2196 / 8 rounds up to 275 and is
      // corrected to 274.
      return build({realBase,
                    Division::round,
                    {{15, -1},
                     {17, -1},
                     {18, -1},
                     {20, -1},
                     {22, -1},
                     {23, -1},
                     {25, -1},
                     {43, -1},
                     {95, -1}}});
  }
}

VolumeTable volumeTable(int version) {
  VolumeTable table{};
  // Starting at 1 leaves row 0 silent at every amplitude.
  for (int v = 1; v < 16; ++v) {
    for (int a = 0; a < 16; ++a) {
      if (version <= 4) {
        // Rounds down: amplitude 1 at volume 8 gives 144 >> 8 = 0, where the newer formula gives
        // 1.
        table[v][a] = static_cast<uint8_t>((a * (v + 1) * 16) >> 8);
      } else {
        // The extra 1 from volume 8 up makes the step for volume 15 exactly 256, which leaves
        // amplitudes unchanged.
        const int step = 0x11 * v + (v >= 8 ? 1 : 0);
        const int product = a * step;
        // Bit 7 of the product is the half, so this rounds to nearest: amplitude 15 at volume 7 is
        // 1785, giving 6 + 1 = 7.
        table[v][a] = static_cast<uint8_t>((product >> 8) + ((product >> 7) & 1));
      }
    }
  }
  return table;
}

}  // namespace pt3
