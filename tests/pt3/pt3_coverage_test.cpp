// The generated test modules together exercise every part of a PT3 player.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pt3_interpreter.h"
#include "pt3_layout.h"
#include "test_modules.h"

namespace {

// At 50 frames a second this is 40 seconds of play. A code, loop or long pattern that a module
// reaches only after this point does not count as covered.
constexpr size_t framesPerModule = 2000;

struct Coverage {
  pt3::Statistics statistics;
  std::set<int> versions;
  std::set<std::string> noteTables;  // "<table>/<old|new>"
  bool vortex = false;
  bool loopedToLaterPosition = false;
};

// Each module gets a fresh interpreter, and the results are merged by OR, maximum or set
// insertion, so one module reaching a feature is enough.
Coverage measure() {
  Coverage coverage;
  for (const pt3gen::GeneratedModule& module : pt3gen::testModules()) {
    pt3::Interpreter interpreter(module.bytes);
    for (size_t frame = 0; frame < framesPerModule; ++frame) {
      interpreter.playFrame();
    }
    const pt3::Statistics& s = interpreter.statistics();
    coverage.statistics.codes |= s.codes;
    coverage.statistics.longestPattern =
        std::max(coverage.statistics.longestPattern, s.longestPattern);
    coverage.statistics.sampleLooped |= s.sampleLooped;
    coverage.statistics.ornamentLooped |= s.ornamentLooped;
    const int version = pt3::versionDigit(module.bytes[pt3::versionOffset]);
    coverage.versions.insert(version);
    // The raw header byte goes into the name, although noteTable() looks only at its low two bits.
    // A byte above 3 would add an unexpected name and fail the exact set comparison.
    std::string table = std::to_string(module.bytes[pt3::noteTableOffset]);
    table.append(version <= 3 ? "/old" : "/new");
    coverage.noteTables.insert(table);
    coverage.vortex |=
        std::string(module.bytes.begin(), module.bytes.begin() + 17) == "Vortex Tracker II";
    // Only a loop position other than 0 shows that the player reads that header byte instead of
    // simply restarting the song.
    coverage.loopedToLaterPosition |=
        interpreter.hasLooped() && module.bytes[pt3::loopPositionOffset] != 0;
  }
  return coverage;
}

// The static local plays the modules on the first call and shares the result between the tests.
const Coverage& coverage() {
  static const Coverage measured = measure();
  return measured;
}

TEST(GeneratedModules, DecodeEveryByteCode) {
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    if (!coverage().statistics.codes.test(static_cast<size_t>(code))) {
      missing.push_back(' ');
      missing.append(std::to_string(code));
    }
  }
  EXPECT_EQ(missing, "");
}

TEST(GeneratedModules, UseEveryNoteTableVariantAndVersionRule) {
  const std::set<std::string> tables{"0/old", "0/new", "1/old", "1/new",
                                     "2/old", "2/new", "3/old", "3/new"};
  // The table names must match exactly, while the version check below lets further versions
  // appear.
  EXPECT_EQ(coverage().noteTables, tables);
  const std::set<int>& versions = coverage().versions;
  EXPECT_TRUE(versions.count(3) && versions.count(4) && versions.count(5) && versions.count(6) &&
              versions.count(7) && versions.count(9));
  EXPECT_TRUE(coverage().vortex);
}

TEST(GeneratedModules, ReachLoopsAndLongPatterns) {
  // The row count is recorded when a position ends, so a 256-row pattern must finish within the
  // frame limit to be seen.
  EXPECT_EQ(coverage().statistics.longestPattern, 256);
  EXPECT_TRUE(coverage().statistics.sampleLooped);
  EXPECT_TRUE(coverage().statistics.ornamentLooped);
  EXPECT_TRUE(coverage().loopedToLaterPosition);
}

TEST(GeneratedModules, AreTheSameOnEveryCall) {
  const std::vector<pt3gen::GeneratedModule> first = pt3gen::testModules();
  const std::vector<pt3gen::GeneratedModule> second = pt3gen::testModules();
  ASSERT_EQ(first.size(), second.size());
  std::set<std::string> names;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].name, second[i].name);
    EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].name;
    EXPECT_TRUE(names.insert(first[i].name).second) << "duplicate " << first[i].name;
  }
}

}  // namespace
