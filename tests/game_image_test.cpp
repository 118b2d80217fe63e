// The game image's parts and include files, and where the Spectrum's ROMs are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/game_image.h"
#include "game/image_stage.h"
#include "core/run_end.h"
#include "game/rom_files.h"
#include "platform/files.h"
#include "support/recording_console.h"
#include "support/tap_bytes.h"
#include "support/work_folder.h"
#include "zx7/zx7.h"

namespace {

using game::AddressRange;

// RAM with code-like runs, zeros and noise, so that parts of every kind come out.
zx::MachineState sampleMachine() {
  zx::MachineState machine;
  std::mt19937 random(7);
  for (int bank = 0; bank < zx::ramBanks; ++bank) {
    for (int i = 0; i < 0x4000; ++i) {
      const int kind = (i / 1024 + bank) % 3;
      machine.banks[bank][i] = kind == 0 ? 0 : kind == 1 ? static_cast<std::uint8_t>(i % 37)
                                                         : static_cast<std::uint8_t>(random());
    }
  }
  machine.registers.pc = 0x8000;
  machine.port7ffd = 0x13;
  return machine;
}

int bankAt(int address, int pagedBank) {
  return address < 0x8000 ? 5 : address < 0xC000 ? 2 : pagedBank;
}

bool isKept(const std::vector<AddressRange>& kept, int address) {
  return std::any_of(kept.begin(), kept.end(),
                     [&](const AddressRange& r) { return address >= r.first && address <= r.last; });
}

// Unpacked and with its tail, every part gives back its bytes of the machine; together the
// parts cover every byte but the kept ones, once. The streams lie where the music code finds
// them: in the shared block, which lies at the end of the part unpacked last, in place, or in
// a block of its own over the part's own room. No block loads after a part has unpacked over
// BASIC's memory (below the music code), so a failed load still returns to BASIC.
TEST(GameImage, PartsRebuildEveryByteButTheKeptOnes) {
  const zx::MachineState machine = sampleMachine();
  const std::vector<AddressRange> kept = {{25500, 26000}, {48640, 48896}, {49087, 49089},
                                          {49152, 65535}};
  constexpr int sharedFrom = 25500;
  for (bool is128k : {false, true}) {
    SCOPED_TRACE(is128k ? "128K" : "48K");
    const std::bitset<zx::ramBanks> used(is128k ? 0b11011010 : 0);
    const game::GameImage image = game::buildImage(machine, is128k, used, kept, sharedFrom);
    const int paged = is128k ? 3 : 0;
    std::vector<std::array<int, 0x4000>> covered(zx::ramBanks);
    for (auto& bank : covered) bank.fill(0);
    ASSERT_FALSE(image.shared.empty());
    const game::ImagePart& holder = image.parts.back();
    EXPECT_TRUE(holder.inShared);
    EXPECT_GE(image.sharedAddress, std::max<int>(holder.destination, sharedFrom));
    EXPECT_EQ(image.sharedAddress + image.shared.size(), holder.destination + holder.length);
    EXPECT_GE(holder.loadAddress, holder.destination + zx7::inPlaceOffset(holder.stream));
    EXPECT_LT(holder.destination + holder.length, 0xC000);
    bool basicOverwritten = false;
    std::size_t ownBlocks = 0;
    for (const game::ImagePart& part : image.parts) {
      const bool ownBlock = !part.stream.empty() && !part.inlineStream && !part.inShared;
      EXPECT_FALSE(ownBlock && basicOverwritten) << "a block loads after BASIC's memory went";
      if (part.bank < 0 && part.destination < sharedFrom) basicOverwritten = true;
      std::vector<std::uint8_t> bytes;
      if (!part.stream.empty()) {
        const zx7::UnpackResult unpacked = zx7::decompress(part.stream);
        ASSERT_EQ(unpacked.error, zx7::UnpackError::none);
        bytes = unpacked.bytes;
        if (part.inShared) {
          const std::size_t at = part.loadAddress - image.sharedAddress;
          ASSERT_LE(at + part.stream.size(), image.shared.size());
          EXPECT_TRUE(std::equal(part.stream.begin(), part.stream.end(), image.shared.begin() + at));
          if (&part != &holder) {
            EXPECT_TRUE(part.tail.empty());
          }
        } else if (part.inlineStream) {
          EXPECT_LE(part.stream.size(), 384u);
          EXPECT_TRUE(part.tail.empty());
        } else {
          ++ownBlocks;
          EXPECT_EQ(part.loadAddress, part.destination + zx7::inPlaceOffset(part.stream));
          EXPECT_LE(part.loadAddress + part.stream.size(), part.destination + part.length);
        }
      }
      bytes.insert(bytes.end(), part.tail.begin(), part.tail.end());
      ASSERT_EQ(bytes.size(), part.length);
      for (int i = 0; i < part.length; ++i) {
        const int address = part.destination + i;
        const int bank = part.bank >= 0 ? part.bank : bankAt(address, paged);
        ASSERT_EQ(bytes[i], machine.banks[bank][address & 0x3FFF]) << "address " << address;
        ++covered[bank][address & 0x3FFF];
      }
    }
    EXPECT_EQ(image.blocks().size(), 1 + ownBlocks);
    for (int address = 0x4000; address < 0x10000; ++address) {
      const int bank = bankAt(address, paged);
      const bool keptHere = isKept(kept, address) && (address < 0xC000 || bank == 0);
      EXPECT_EQ(covered[bank][address & 0x3FFF], keptHere ? 0 : 1) << "address " << address;
    }
    for (int bank : {1, 4, 6, 7}) {
      const int expected = is128k && used[bank] && bank != paged ? 1 : 0;
      EXPECT_EQ(covered[bank][100], expected) << "bank " << bank;
    }
  }
}

// Streams that do not all fit in the shared block's room get blocks of their own, loaded
// before anything unpacks over BASIC's memory; the part in BASIC's memory shares.
TEST(GameImage, StreamsBeyondTheSharedRoomLoadInBlocksOfTheirOwn) {
  zx::MachineState machine;
  std::mt19937 random(11);
  // Every random byte four times: about two thirds packed, so the largest room above the music
  // code (26001-48639) holds its own stream and that of 4000h-639Bh, not that of C000h-FFFFh.
  for (int bank = 0; bank < zx::ramBanks; ++bank) {
    std::uint8_t byte = 0;
    for (int i = 0; i < 0x4000; ++i) {
      if (i % 4 == 0) byte = static_cast<std::uint8_t>(random());
      machine.banks[bank][i] = byte;
    }
  }
  const game::GameImage image =
      game::buildImage(machine, false, {}, {{25500, 26000}, {48640, 49151}}, 25500);
  ASSERT_FALSE(image.shared.empty());
  EXPECT_GT(image.blocks().size(), 1u);
  bool basicShares = false;
  for (const game::ImagePart& part : image.parts)
    if (part.destination == 0x4000) basicShares = part.inShared;
  EXPECT_TRUE(basicShares);
  EXPECT_EQ(image.blocks().front(), image.shared);
}

// A shared block that rides in the music code's block is no block of the image's own; its
// entry in the table does nothing (the loader has moved it into place), and keeps the table's
// length, so that the music code keeps its own.
TEST(GameImage, ASharedBlockWithTheMusicCodeKeepsItsEntryWithNothingToDo) {
  game::GameImage image = game::buildImage(sampleMachine(), false, {}, {{25500, 26000}}, 25500);
  ASSERT_FALSE(image.shared.empty());
  const std::vector<std::string> alone = game::imageIncludeLines(&image);
  const std::size_t blocks = image.blocks().size();
  image.sharedAfterCode = true;
  const std::vector<std::string> riding = game::imageIncludeLines(&image);
  EXPECT_EQ(image.blocks().size(), blocks - 1);
  EXPECT_TRUE(std::none_of(image.blocks().begin(), image.blocks().end(),
                           [&](const std::vector<std::uint8_t>& block) { return block == image.shared; }));
  ASSERT_EQ(riding.size(), alone.size());
  const auto table = std::find(alone.begin(), alone.end(), "imageparts:") - alone.begin();
  EXPECT_EQ(alone[table + 1], "\t\tdb\t0FDh,0");
  EXPECT_EQ(riding[table + 1], "\t\tdb\t0FFh,1");
  EXPECT_EQ(riding[table + 2], "\t\tdw\t0,0,0,0,0");
  for (std::size_t i = 0; i < alone.size(); ++i) {
    if (i != static_cast<std::size_t>(table) + 1 && i != static_cast<std::size_t>(table) + 2) {
      EXPECT_EQ(riding[i], alone[i]) << "line " << i;
    }
  }
}

// The range the music's loader runs from is in no part: the game's bytes there come as they
// are in the last block, which the include lines name.
TEST(GameImage, TheLoadersRangeComesInTheLastBlock) {
  const zx::MachineState machine = sampleMachine();
  const AddressRange loader{25200, 25999};
  const game::GameImage image =
      game::buildImage(machine, false, {}, {{25000, 25199}, {49152, 65535}}, 25000, {}, loader);
  for (const game::ImagePart& part : image.parts)
    EXPECT_TRUE(part.destination + part.length <= loader.first || part.destination > loader.last)
        << "a part at " << part.destination;
  ASSERT_EQ(image.last.size(), 800u);
  EXPECT_TRUE(std::equal(image.last.begin(), image.last.end(),
                         machine.banks[5].begin() + (loader.first - 0x4000)));
  EXPECT_EQ(image.blocks().back(), image.last);
  const std::vector<std::string> lines = game::imageIncludeLines(&image);
  for (const char* line : {"IMAGELASTSTART\tequ 25200", "IMAGELASTLENGTH\tequ 800"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// A range whose game bytes are all one value needs no block: the last step fills it in.
TEST(GameImage, ALoadersRangeOfOneValueIsFilledIn) {
  const zx::MachineState machine = sampleMachine();
  const AddressRange loader{0x8400, 0x87FF};  // zeros in the sample
  const game::GameImage image =
      game::buildImage(machine, false, {}, {{25000, 25199}, {49152, 65535}}, 25000, {}, loader);
  ASSERT_EQ(image.last.size(), 1024u);
  EXPECT_TRUE(image.lastFills());
  for (const std::vector<std::uint8_t>& block : image.blocks())
    EXPECT_NE(block.size(), 1024u) << "a block for the range";
  const std::vector<std::string> lines = game::imageIncludeLines(&image);
  for (const char* line : {"IMAGELASTSTART\tequ 33792", "IMAGELASTLENGTH\tequ 1024", "IMAGEFILLVALUE\tequ 0"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  const game::GameImage mixed = game::buildImage(machine, false, {}, {{25000, 25199}, {49152, 65535}},
                                                 25000, {}, {0x87FF, 0x8800});
  EXPECT_FALSE(mixed.lastFills()) << "a zero and the next kind's first byte";
  EXPECT_EQ(mixed.blocks().back(), mixed.last);
}

TEST(GameImage, IncludeLinesWithoutAnImageDefineAnEmptyTable) {
  EXPECT_EQ(game::imageIncludeLines(nullptr),
            (std::vector<std::string>{"GAMEIMAGE\tequ 0", "imageparts:", "\t\tdb\t0FEh"}));
}

TEST(GameImage, IncludeLinesNameTheMachineAndEveryPart) {
  zx::MachineState machine;
  machine.registers.pc = 0x9000;
  machine.registers.sp = 0x7FF0;
  machine.registers.im = 2;
  machine.registers.i = 0xD0;
  machine.registers.iff1 = true;
  machine.border = 3;
  const game::GameImage image = game::buildImage(machine, false, {}, {{16384, 16384 + 255}}, 25500);
  const std::vector<std::string> lines = game::imageIncludeLines(&image);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char* line : {"GAMEIMAGE\tequ 1", "IMAGE128K\tequ 0", "IMAGEPC\tequ 09000h",
                           "IMAGESP\tequ 07FF0h", "IMAGEIM\tequ 2", "IMAGEI\tequ 208",
                           "IMAGEIFF\tequ 1", "IMAGEBORDER\tequ 3", "imageparts:", "\t\tdb\t0FEh"})
    EXPECT_TRUE(has(line)) << line;
  // No block at all, so none over BASIC's memory: the label ends the table.
  EXPECT_TRUE(has("IMAGEBASICGONE\tequ 0"));
  const auto end = std::find(lines.begin(), lines.end(), "\t\tdb\t0FEh");
  ASSERT_NE(end, lines.begin());
  EXPECT_EQ(*(end - 1), "imagebasicgone:");
  // Zeros from 16640 to 65535: two parts, each a short stream carried in the music code, the
  // first at C000h, and no block at all.
  ASSERT_EQ(image.parts.size(), 2u);
  EXPECT_TRUE(image.blocks().empty());
  EXPECT_TRUE(has("\t\tdb\t0,1"));
  EXPECT_TRUE(has("\t\tdb\t255,1"));
  EXPECT_TRUE(has("\t\tdw\timagestream1," + std::to_string(image.parts[0].stream.size()) +
                  ",49152,imagetail1,0"));
  EXPECT_TRUE(has("imagestream1:"));
  EXPECT_TRUE(has("imagetail1:"));
}

TEST(RomFiles, FoundInToolsByTheirDebianNamesAndSixteenKilobytesEach) {
  if (platform::pathExists(std::string(game::systemRomFolder) + "/128-0.rom"))
    GTEST_SKIP() << "the system's spectrum-roms would be found too";
  WorkFolder work;
  work.write("tools/48.rom", Bytes(16384, 0x48));
  work.write("tools/128-1.rom", Bytes(16383, 0x12));
  const game::RomSearch found = game::findRoms(zx::Model::zx48, work.file("tools/"));
  ASSERT_TRUE(found.images);
  EXPECT_EQ(found.images->at(0), Bytes(16384, 0x48));
  const game::RomSearch missing = game::findRoms(zx::Model::zx128, work.file("tools/"));
  EXPECT_FALSE(missing.images);
  EXPECT_EQ(missing.missing, (std::vector<std::string>{"128-0.rom", "128-1.rom"}));
}

TEST(RomFiles, AGameTapeThatMustRunWithoutRomsEndsTheRunSayingWhereToPutThem) {
  if (platform::pathExists(std::string(game::systemRomFolder) + "/48.rom"))
    GTEST_SKIP() << "the system's spectrum-roms would be found";
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  GameTape tape;
  tape.bytes = tapBlock(0xFF, Bytes(10, 1));
  tape.runReason = "tape block 1 is a data block with no header";
  EXPECT_THROW(runGameTape(state, tape, false), RunEnded);
  const std::string transcript = console.transcript();
  EXPECT_NE(transcript.find("Running game tape\t: \n{12}ERROR!! The game tape must run in the "
                            "built-in Spectrum (tape block 1 is a data block with no header), "
                            "and 48.rom is missing: put the ROM files of Debian's spectrum-roms "
                            "package (48.rom, 128-0.rom, 128-1.rom) in " +
                            work.file("tools") + std::string(1, platform::pathSeparator()) +
                            ", or install the package (it puts them in /usr/share/spectrum-roms)."),
            std::string::npos)
      << transcript;
}

}  // namespace
