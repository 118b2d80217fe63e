/*
 * Checks the assembled PT3 player by running it on an emulated Z80 and looking at the values it
 * sends to the sound chip. The narrow tests build small modules with tinyModule, so that a period
 * or a volume can be read straight from the first frame. Most tests leave the running to
 * runPt3OnZ80 or playOnZ80; those about register A and mute use loadPlayer and drive the machine
 * themselves, because they set registers and hooks between calls. The last test plays real songs
 * against the dumps of a reference player.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pt3_z80_run.h"
#include "realworld_songs.h"
#include "support/register_text.h"
#include "z80_machine.h"

namespace {

using z80test::AyFrame;

// A one-position module whose channel A plays rowA once; B and C stay silent. Every
// sample is one line (b0, b1, tone offset 0), every ornament the empty one.
std::vector<uint8_t> tinyModule(char version, uint8_t noteTable, std::vector<uint8_t> rowA,
                                uint8_t b0, uint8_t b1) {
  // The parts lie back to back: three two-byte channel pointers fill 0xCB-0xD0, the sample's six
  // bytes 0xD1-0xD6 and the ornament's three 0xD7-0xD9. Changing the length of one means moving
  // all that follow. These offsets are below 256, so the high bytes of their pointers are 0.
  constexpr size_t kPatterns = 0xCB, kSample = 0xD1, kOrnament = 0xD7, kStreamA = 0xDA;
  std::vector<uint8_t> module(kStreamA, ' ');
  const char* signature = version == 'r' ? "Vortex Tracker II 1.0 module: " : "ProTracker 3.";
  std::memcpy(module.data(), signature, std::strlen(signature));
  // "ProTracker 3." fills indices 0-12, so the version digit lands right after it. In the Vortex
  // signature index 13 is already the last 'r' of "Tracker", and writing 'r' there changes
  // nothing.
  module[13] = static_cast<uint8_t>(version);
  module[0x63] = noteTable;
  module[0x64] = 3;  // frames per row
  module[0x65] = 1;
  module[0x66] = 0;
  module[0x67] = kPatterns;
  module[0x68] = 0;
  // All the sample and ornament pointers are filled, so whatever number a row selects leads to the
  // same data.
  for (int n = 0; n < 32; ++n) {
    module[0x69 + 2 * n] = kSample;
    module[0x6A + 2 * n] = 0;
  }
  for (int n = 0; n < 16; ++n) {
    module[0xA9 + 2 * n] = kOrnament;
    module[0xAA + 2 * n] = 0;
  }
  module[0xC9] = 0;     // pattern 0
  module[0xCA] = 0xFF;  // end of the positions
  // The + 1 skips the end byte that follows row A. With a four-byte row, B and C both start at
  // 0xDA + 4 + 1 = 0xDF.
  size_t streamBC = kStreamA + rowA.size() + 1;
  const size_t streams[3] = {kStreamA, streamBC, streamBC};
  for (int c = 0; c < 3; ++c) {
    module[kPatterns + 2 * c] = static_cast<uint8_t>(streams[c]);
    module[kPatterns + 2 * c + 1] = static_cast<uint8_t>(streams[c] >> 8);
  }
  // Loop position 0 and length 1 come first, then the single four-byte line, which therefore
  // repeats for as long as the note sounds.
  const uint8_t sample[] = {0, 1, b0, b1, 0, 0};
  std::memcpy(module.data() + kSample, sample, sizeof sample);
  const uint8_t ornament[] = {0, 1, 0};
  std::memcpy(module.data() + kOrnament, ornament, sizeof ornament);
  module.insert(module.end(), rowA.begin(), rowA.end());
  module.push_back(0x00);  // end of the pattern
  module.push_back(0xD0);  // B and C: an empty row
  module.push_back(0x00);
  return module;
}

constexpr uint8_t kNoEnvelope = 0x01;  // sample line b0: no envelope on this line
constexpr uint8_t kNoiseOff = 0x80;    // sample line b1: tone on, noise off

TEST(Pt3Player, FitsBelowTheSongs) {
  // playerLast is itself a usable address, so the room is one byte more than the difference.
  EXPECT_LE(z80test::pt3PlayerBinary().size(), size_t{layout::playerLast - layout::playerInit + 1});
}

// The load at 49152 has its operand at 49153, the word where the module's address is stored. The
// jump at offset 5 takes three bytes, so the next entry starts at offset 8.
TEST(Pt3Player, PlayEntryIsAJumpSoThatMuteFollows) {
  const auto& binary = z80test::pt3PlayerBinary();
  ASSERT_GE(binary.size(), 11u);
  EXPECT_EQ(binary[0], 0x21);                                            // ld hl,nn
  EXPECT_EQ(binary[layout::playerFrame - layout::playerInit], 0xC3);     // jp nn
}

// Note (0-95) of channel A, played with volume 15 and full amplitude: its period.
TEST(Pt3Player, NoteTablesFollowTableAndVersion) {
  struct Case {
    char version;
    uint8_t table;
    uint8_t note;
    uint16_t period;
  };
  // Neighbouring cases differ in rounding: an octave above 0xC21 (3105) is 1552.5, which the old
  // table cuts to 0x610 (1552).
  const Case cases[] = {
      {'3', 0, 0, 0xC21},  {'3', 0, 12, 0x610}, {'3', 0, 46, 0x0D9},  // old PT: truncated
      {'4', 0, 0, 0xC22},  {'4', 0, 14, 0x567}, {'4', 0, 46, 0x0DA},  // new PT: rounded
      {'3', 1, 23, 0x3FD}, {'6', 1, 46, 0x10A}, {'3', 1, 95, 0x00F},  // ST
      {'3', 2, 0, 0xD3E},  {'3', 2, 87, 0x018}, {'5', 2, 0, 0xD10},   // ASM old, new
      {'r', 2, 43, 0x117}, {'7', 2, 95, 0x00D},                       // Vortex counts as 6
      {'3', 3, 43, 0x113}, {'4', 3, 43, 0x112}, {'9', 3, 14, 0x5BA},  // REAL old, new
  };
  for (const Case& c : cases) {
    // The row selects ornament 0 and sample 1 (stored doubled, as 0x02), then volume 15, then the
    // note. Notes start at 0x50, so note 12 is 0x5C and note 95 is 0xAF.
    auto module = tinyModule(c.version, c.table, {0xF0, 0x02, 0xCF, uint8_t(0x50 + c.note)},
                             kNoEnvelope, kNoiseOff | 15);
    AyFrame frame = z80test::playOnZ80(module, 1)[0];
    // R0 holds the low byte of the period and R1 the high one: 0x21 and 0x0C make 0xC21.
    EXPECT_EQ(frame[0] | frame[1] << 8, c.period)
        << "version " << c.version << " table " << int(c.table) << " note " << int(c.note);
  }
}

TEST(Pt3Player, VolumeTablesFollowTheVersion) {
  struct Case {
    char version;
    uint8_t volume;
    uint8_t amplitude;
    uint8_t r8;
  };
  // For '5', '7' and 'r' the expected value is volume * amplitude / 15, rounded: 10 * 7 / 15 =
  // 4.67 gives 5. The older versions differ, with 4 for that same pair.
  const Case cases[] = {
      {'4', 15, 15, 15}, {'4', 10, 7, 4},   {'4', 2, 11, 2}, {'4', 8, 1, 0},
      {'4', 1, 15, 1},   {'5', 15, 15, 15}, {'5', 10, 7, 5}, {'5', 2, 11, 1},
      {'5', 8, 1, 1},    {'r', 12, 6, 5},   {'3', 12, 6, 4}, {'7', 7, 0, 0},
  };
  for (const Case& c : cases) {
    auto module = tinyModule(c.version, 0, {0xF0, 0x02, uint8_t(0xC0 + c.volume), 0x50},
                             kNoEnvelope, uint8_t(kNoiseOff | c.amplitude));
    AyFrame frame = z80test::playOnZ80(module, 1)[0];
    EXPECT_EQ(frame[8], c.r8) << "version " << c.version << " volume " << int(c.volume)
                              << " amplitude " << int(c.amplitude);
  }
}

TEST(Pt3Player, FirstFrameWritesEveryRegisterAndEnvelopeOnlyWhenSet) {
  // Row: envelope shape 0Eh with period 0123h and sample 1, ornament 0, note C-1.
  auto module = tinyModule('5', 0, {0x1E, 0x01, 0x23, 0x02, 0x40, 0x50}, 0x00, kNoiseOff | 15);
  // With 3 frames per row both frames belong to the same row, so the second one shows a held note.
  auto run = z80test::runPt3OnZ80(module, 2);
  EXPECT_EQ(run.unwrittenRegisters, 0);
  // R7 = 0x08 turns off only channel A's noise, and R8 = 0x1F is volume 15 plus the envelope bit
  // 0x10. The row gives the envelope period high byte first, while R11 takes the low byte.
  const AyFrame first = {0x22, 0x0C, 0, 0, 0, 0, 0, 0x08, 0x1F, 0, 0, 0x23, 0x01, 0x0E};
  EXPECT_EQ(registerText(run.frames[0]), registerText(first));
  AyFrame second = first;
  // On the AY a write to R13 restarts the envelope even when the value is unchanged, so sending
  // the shape again would be audible.
  second[13] = 0xFF;  // the same shape is not sent again
  EXPECT_EQ(registerText(run.frames[1]), registerText(second));
}

// The player at 49152 and `module` at the music start, its address stored where the player
// reads it, and a stack below the player.
void loadPlayer(z80test::Machine& machine, const std::vector<uint8_t>& module) {
  machine.load(layout::playerInit, z80test::pt3PlayerBinary());
  machine.load(layout::musicStart, module);
  // The address word lies inside the player's own image, so it must be stored after the player is
  // loaded, or the load would overwrite it.
  machine.memory()[layout::songAddressWord] = layout::musicStart & 0xFF;
  machine.memory()[layout::songAddressWord + 1] = layout::musicStart >> 8;
  machine.setReg(z80test::Reg::SP, 0xC000);
}

TEST(Pt3Player, StartKeepsA) {
  auto module = tinyModule('5', 0, {0xD0}, kNoEnvelope, kNoiseOff);
  for (uint8_t a : {0x00, 0x01, 0x0A, 0x5A, 0xFF}) {
    z80test::Machine machine;
    loadPlayer(machine, module);
    // A is the high byte of AF; the flags start at 0 and are not checked afterwards.
    machine.setReg(z80test::Reg::AF, a << 8);
    machine.call(layout::playerInit, 1'000'000);
    EXPECT_EQ(machine.reg(z80test::Reg::AF) >> 8, a);
  }
}

TEST(Pt3Player, MuteSendsZeroVolumesAndKeepsA) {
  auto module = tinyModule('5', 0, {0xF0, 0x02, 0xCF, 0x50}, kNoEnvelope, kNoiseOff | 15);
  z80test::Machine machine;
  loadPlayer(machine, module);
  machine.call(layout::playerInit, 1'000'000);
  // One frame is played first so that the registers hold a sounding note, which gives mute
  // something to silence.
  machine.call(layout::playerFrame, 100'000);

  AyFrame sent;
  // 0xEE marks a register that was not sent. The hook is set only after the frame call, so nothing
  // but mute's own writes is recorded.
  sent.fill(0xEE);
  uint8_t selected = 0;
  machine.onOut = [&](uint16_t port, uint8_t value) {
    if (port == 0xFFFD) selected = value;
    if (port == 0xBFFD && selected < 14) sent[selected] = value;
  };
  machine.setReg(z80test::Reg::AF, 0x7700);
  machine.call(layout::playerMute, 100'000);
  EXPECT_EQ(machine.reg(z80test::Reg::AF) >> 8, 0x77);
  // Mute sends the note's period and the mixer again and clears R8-R10. The 0xEE left in R13 shows
  // that it does not touch the envelope shape.
  const AyFrame silent = {0x22, 0x0C, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0xEE};
  EXPECT_EQ(registerText(sent), registerText(silent));
}

TEST(Pt3Player, RealSongsMatchTheReferenceEveryFrame) {
  auto songs = z80test::loadRealSongs();
  if (songs.empty()) GTEST_SKIP() << "no sample folder";
  int compared = 0;
  for (const auto& song : songs) {
    if (song.reference.empty()) continue;
    ++compared;
    // The run is as long as the dump, so the frame index below is valid for both.
    auto run = z80test::runPt3OnZ80(song.module, static_cast<int>(song.reference.size()));
    EXPECT_TRUE(run.preservedA) << song.name;
    EXPECT_EQ(run.unwrittenRegisters, 0) << song.name;
    for (size_t frame = 0; frame < song.reference.size(); ++frame) {
      AyFrame want = z80test::chipWidths(song.reference[frame]);
      AyFrame got = z80test::chipWidths(run.frames[frame]);
      if (want != got) {
        ADD_FAILURE() << song.name << " frame " << frame << "\n  want " << registerText(want) << "\n  got  "
                      << registerText(got);
        // One report per song is enough, since later frames tend to differ as well once the two
        // players have parted.
        break;
      }
    }
  }
  // With the sample folder present, exactly nine songs must have a dump, so a missing one fails
  // here instead of quietly shrinking the test.
  EXPECT_EQ(compared, 9);
}

}  // namespace
