// The example's Z80 player and this interpreter agree, frame by frame, on every
// generated test module and on the example songs.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "example_songs.h"
#include "pt3_interpreter.h"
#include "pt3_z80_run.h"
#include "support/read_file.h"
#include "support/register_text.h"
#include "test_modules.h"

namespace {

constexpr int framesPerModule = 2000;
constexpr int realSongFrames = 3000;

// One test parameter. The name ends up in the test's own name, so it must be unique and hold only
// letters, digits and underscores.
struct NamedModule {
  std::string name;
  std::vector<uint8_t> bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NamedModule. Without it a failure would print the parameter's contents rather than its name.
void PrintTo(const NamedModule& module, std::ostream* out) { *out << module.name; }

std::vector<NamedModule> allModules() {
  std::vector<NamedModule> modules;
  // A non-const reference, because the bytes are moved out of each generated module while its name
  // is copied.
  for (pt3gen::GeneratedModule& module : pt3gen::testModules()) {
    modules.push_back({module.name, std::move(module.bytes)});
  }
  int number = 1;
  for (const pt3gen::Module& song : pt3gen::exampleSongs()) {
    char name[16];
    // The buffer fits any positive int: 5 letters, at most 10 digits and the terminating null make
    // 16. The first song becomes music01.
    std::snprintf(name, sizeof name, "music%02d", number++);
    modules.push_back({name, pt3gen::serialize(song)});
  }
  return modules;
}

class Z80Agreement : public testing::TestWithParam<NamedModule> {};

TEST_P(Z80Agreement, EveryFrameIsTheSame) {
  const NamedModule& module = GetParam();
  const std::vector<z80test::AyFrame> z80 = z80test::playOnZ80(module.bytes, framesPerModule);
  // Guards the indexing below, which counts to framesPerModule and not to the size of the vector.
  ASSERT_EQ(z80.size(), static_cast<size_t>(framesPerModule));
  pt3::Interpreter interpreter(module.bytes);
  for (int frame = 0; frame < framesPerModule; ++frame) {
    // The interpreter carries its state from frame to frame, so it must be called exactly once per
    // Z80 frame, in order. The ASSERT then stops at the first frame that differs, the one worth
    // looking at.
    const pt3::Registers expected = interpreter.playFrame();
    ASSERT_TRUE(pt3::sameOnChip(expected, z80[static_cast<size_t>(frame)]))
        << module.name << " frame " << frame << "\n  interpreter" << registerText(expected)
        << "\n  Z80 player " << registerText(z80[static_cast<size_t>(frame)]);
  }
}

// The real songs, the nine without reference dumps among them, when they are present.
class Z80AgreementOnRealSongs : public testing::TestWithParam<const char*> {};

TEST_P(Z80AgreementOnRealSongs, EveryFrameIsTheSame) {
  const std::string name = GetParam();
  const auto bytes =
      readFileIfPresent(std::string(CADENZOR_REALWORLD_DIR) + "/pt3/" + name + ".pt3");
  if (!bytes) {
    // GTEST_SKIP returns from the test body, so bytes is known to hold a value from here on.
    GTEST_SKIP() << name << ".pt3 is not present";
  }
  const std::vector<z80test::AyFrame> z80 = z80test::playOnZ80(*bytes, realSongFrames);
  pt3::Interpreter interpreter(*bytes);
  // Bounded by the frames the Z80 run returned, which keeps z80[frame] in range.
  for (size_t frame = 0; frame < z80.size(); ++frame) {
    const pt3::Registers expected = interpreter.playFrame();
    ASSERT_TRUE(pt3::sameOnChip(expected, z80[frame]))
        << name << " frame " << frame << "\n  interpreter" << registerText(expected)
        << "\n  Z80 player " << registerText(z80[frame]);
  }
}

// Each value is a file name without .pt3, looked up in the pt3 folder under
// CADENZOR_REALWORLD_DIR.
INSTANTIATE_TEST_SUITE_P(RealSongs, Z80AgreementOnRealSongs,
                         testing::Values("a_little_journey", "autumn_colors", "chinesewatch",
                                         "ea_epilogue", "em00k_music", "em00k_music03",
                                         "enchanted_woods", "keyjee", "oldlove",
                                         "pgpanic_four_elements", "pgpanic_music", "pgpanic_rob1",
                                         "pgpanic_thunder", "rage1_music1", "rage1_music2",
                                         "snowball_game", "timeup", "zxboilerplate_music"));

// GoogleTest calls allModules() while it registers the tests, before any test body runs, and makes
// one test per module.
INSTANTIATE_TEST_SUITE_P(AllModules, Z80Agreement, testing::ValuesIn(allModules()),
                         [](const testing::TestParamInfo<NamedModule>& info) {
                           return info.param.name;
                         });

}  // namespace
