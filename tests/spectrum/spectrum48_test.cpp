// The harness itself: the real ROM boots, takes typed keys and loads tapes through the
// LD-BYTES trap with the results a real load would give.
#include "spectrum48.h"

#include <gtest/gtest.h>

#include "rom_image.h"
#include "support/read_file.h"

namespace spectrum {
namespace {

constexpr uint16_t sysvarErrNr = 23610;  // report code - 1; 255 means none
constexpr uint16_t sysvarRamtop = 23730;
constexpr uint8_t reportTapeLoadingError = 26;  // "R Tape loading error"
constexpr uint16_t markerAddress = 40000;

std::vector<TapBlock> markerTape() { return parseTap(readFileBytes(FIXTURE_DIR "/marker.tap")); }

// In keyword mode J enters LOAD, and symbol shift with P types a quote, giving LOAD "" for the
// next program on tape. The four strokes take 44 frames.
void typeLoadQuotes(Spectrum48& spectrum) {
  spectrum.type(
      {{keys::j}, {keys::symbolShift, keys::p}, {keys::symbolShift, keys::p}, {keys::enter}});
}

// Changes the length a header announces, not the data block after it. In a header block byte 0 is
// the flag, 1 the type, 2-11 the name and 12-13 the length, low byte first.
void setBlockLength(TapBlock& header, uint16_t length) {
  header.bytes[12] = length & 0xFF;
  header.bytes[13] = length >> 8;
  // The last byte is the XOR of all the others; without a new one the header itself would be
  // refused and the data block never asked for.
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < header.bytes.size(); ++i) sum ^= header.bytes[i];
  header.bytes.back() = sum;
}

TEST(Spectrum48, BootsIntoBasicWithTheRomsOwnSettings) {
  Spectrum48 spectrum(rom48());
  spectrum.boot();
  EXPECT_EQ(spectrum.peekWord(sysvarRamtop), 65367);
  EXPECT_EQ(spectrum.memory()[0], 0xF3) << "the ROM is write-protected and in place";
}

TEST(Spectrum48, TypedLoadRunsATapeMadeByPasmo) {
  Spectrum48 spectrum(rom48());
  spectrum.insertTape(markerTape());
  spectrum.boot();
  typeLoadQuotes(spectrum);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.memory()[markerAddress] == 0x5A; }, 300));
  // The marker can appear while the program is still running, so a second wait lets it finish and
  // report no error.
  ASSERT_TRUE(spectrum.runUntil(
      [&] { return spectrum.memory()[sysvarErrNr] == 255 && spectrum.blocksLeft() == 0; }, 50));

  const std::vector<TapeLoad>& loads = spectrum.tapeLoads();
  ASSERT_EQ(loads.size(), 4u);
  struct Expected {
    uint8_t flag;
    uint16_t length;
  };
  // Two pairs of header (flag 0x00, 17 bytes) and data (flag 0xFF): first the BASIC loader, then 6
  // bytes of code.
  const Expected expected[] = {{0x00, 17}, {0xFF, 71}, {0x00, 17}, {0xFF, 6}};
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loads[i].block, static_cast<int>(i));
    EXPECT_EQ(loads[i].flagAsked, expected[i].flag);
    EXPECT_EQ(loads[i].lengthAsked, expected[i].length);
    EXPECT_TRUE(loads[i].loaded);
  }
  EXPECT_EQ(loads[3].address, 32768);
  // RAMTOP lies one byte below the code loaded at 32768.
  EXPECT_EQ(spectrum.peekWord(sysvarRamtop), 32767) << "the loader's CLEAR ran";
  EXPECT_FALSE(spectrum.tapeRanOut());
}

TEST(Spectrum48, ABlockThatWouldNotLoadGivesTheRomsTapeError) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<TapBlock>&);
  };
  // Each entry breaks one condition of the trap for the last block. The length cases alter the
  // header in tape[2], so the ROM asks for 5 or 7 bytes while the block still holds 6.
  const Case cases[] = {
      {"checksum", [](std::vector<TapBlock>& tape) { tape[3].bytes.back() ^= 1; }},
      {"longer than asked", [](std::vector<TapBlock>& tape) { setBlockLength(tape[2], 5); }},
      {"shorter than asked", [](std::vector<TapBlock>& tape) { setBlockLength(tape[2], 7); }},
      {"flag",
       [](std::vector<TapBlock>& tape) {
         tape[3].bytes.front() = 0x7F;
         // Flipping the same bits in the checksum (0x7F ^ 0xFF = 0x80) keeps it valid, so only the
         // flag can cause the failure.
         tape[3].bytes.back() ^= 0x7F ^ 0xFF;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, as memory and the load record would otherwise carry over.
    Spectrum48 spectrum(rom48());
    std::vector<TapBlock> tape = markerTape();
    c.spoil(tape);
    spectrum.insertTape(tape);
    spectrum.boot();
    typeLoadQuotes(spectrum);
    ASSERT_TRUE(spectrum.runUntil(
        [&] { return spectrum.memory()[sysvarErrNr] == reportTapeLoadingError; }, 300));
    // Four loads show that the headers and the BASIC part got through and the error came from the
    // code block.
    ASSERT_EQ(spectrum.tapeLoads().size(), 4u);
    EXPECT_FALSE(spectrum.tapeLoads()[3].loaded);
    EXPECT_NE(spectrum.memory()[markerAddress], 0x5A);
  }
}

TEST(Spectrum48, AnEmptyTapeLeavesTheRomAskingForMore) {
  Spectrum48 spectrum(rom48());
  spectrum.boot();
  typeLoadQuotes(spectrum);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.tapeRanOut(); }, 100));
  ASSERT_FALSE(spectrum.tapeLoads().empty());
  // The ROM keeps looking for a header after each failure, so there may be several requests, all
  // alike.
  for (const TapeLoad& load : spectrum.tapeLoads()) {
    EXPECT_EQ(load.block, -1);
    EXPECT_EQ(load.flagAsked, 0x00);
    EXPECT_EQ(load.lengthAsked, 17);
    EXPECT_FALSE(load.loaded);
  }
}

TEST(Spectrum48, FramesAreInterruptedAtFiftyHertz) {
  Spectrum48 spectrum(rom48());
  spectrum.boot();
  // Moves to just after a frame start, so that the 50 frames measured next are whole ones.
  spectrum.runFrames(1);
  const uint32_t before = spectrum.romFrames();
  const uint64_t tstatesBefore = spectrum.cpu().tstates();
  spectrum.runFrames(50);
  EXPECT_EQ(spectrum.romFrames() - before, 50u);
  // Both readings fall on instruction boundaries slightly past a frame start, so the span can
  // differ from 50 × 69,888 = 3,494,400 by a few instructions' time.
  EXPECT_NEAR(static_cast<double>(spectrum.cpu().tstates() - tstatesBefore), 50.0 * frameTstates,
              60);
}

}  // namespace
}  // namespace spectrum
