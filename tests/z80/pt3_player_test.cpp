#include "pt3_z80_run.h"
#include "realworld_songs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using z80test::AyFrame;

std::string hex(const AyFrame& frame) {
    std::string text;
    char cell[4];
    for (uint8_t value : frame) {
        std::snprintf(cell, sizeof cell, "%02X ", value);
        text += cell;
    }
    return text;
}

TEST(Pt3Player, FitsBelowTheSongs) {
    const auto& binary = z80test::pt3PlayerBinary();
    EXPECT_LE(binary.size(), size_t{z80test::kPlayerLast - z80test::kPlayerInit + 1});
}

TEST(Pt3Player, StartsWithLdHlAndTheEntryJumps) {
    const auto& binary = z80test::pt3PlayerBinary();
    ASSERT_GE(binary.size(), 11u);
    EXPECT_EQ(binary[0], 0x21);                                // ld hl,nn
    EXPECT_EQ(binary[z80test::kPlayerPlay - 49152], 0xC3);     // jp play
}

TEST(Pt3Player, RealSongsMatchTheReferenceEveryFrame) {
    auto songs = z80test::loadRealSongs();
    if (songs.empty()) GTEST_SKIP() << "no sample folder";
    int compared = 0;
    for (const auto& song : songs) {
        if (song.reference.empty()) continue;
        ++compared;
        auto run = z80test::runPt3OnZ80(song.module, static_cast<int>(song.reference.size()));
        EXPECT_TRUE(run.preservedA) << song.name;
        EXPECT_EQ(run.unwrittenRegisters, 0) << song.name;
        for (size_t frame = 0; frame < song.reference.size(); ++frame) {
            AyFrame want = z80test::chipWidths(song.reference[frame]);
            AyFrame got = z80test::chipWidths(run.frames[frame]);
            if (want != got) {
                ADD_FAILURE() << song.name << " frame " << frame << "\n  want " << hex(want)
                              << "\n  got  " << hex(got);
                break;
            }
        }
    }
    EXPECT_EQ(compared, 9);
}

}  // namespace
