// The interpreter against a reference player's registers for nine real songs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pt3_interpreter.h"
#include "reference_dump.h"
#include "support/register_text.h"

namespace {

const std::string realWorld = CADENZOR_REALWORLD_DIR;

// The parameter is a song's base name, shared by its module and its register dump.
class ReferenceSong : public testing::TestWithParam<const char*> {};

TEST_P(ReferenceSong, EveryFrameMatchesTheReferencePlayer) {
  const std::string name = GetParam();
  const auto module = readFileIfPresent(realWorld + "/pt3/" + name + ".pt3");
  const auto expected = pt3test::readDump(realWorld + "/pt3-ay/" + name + ".ay14.gz");
  // Either file being absent skips the song, so the suite can run without the reference data.
  if (!module || !expected) {
    GTEST_SKIP() << "reference files for " << name << " are not present";
  }
  // 3000 frames are one minute at 50 frames a second.
  ASSERT_EQ(expected->size(), 3000u);
  pt3::Interpreter interpreter(*module);
  for (size_t frame = 0; frame < expected->size(); ++frame) {
    const pt3::Registers actual = interpreter.playFrame();
    // Stops at the first difference, because later frames build on the player's state and would
    // mostly repeat the same error. Bits the chip drops are ignored.
    ASSERT_TRUE(pt3::sameOnChip(actual, (*expected)[frame]))
        << name << " frame " << frame << "\n  expected" << registerText((*expected)[frame])
        << "\n  actual  " << registerText(actual);
  }
}

INSTANTIATE_TEST_SUITE_P(RealSongs, ReferenceSong,
                         testing::Values("a_little_journey", "autumn_colors", "em00k_music03",
                                         "enchanted_woods", "pgpanic_four_elements",
                                         "pgpanic_music", "pgpanic_rob1", "rage1_music1",
                                         "zxboilerplate_music"));

}  // namespace
