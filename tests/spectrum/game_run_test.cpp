// The game's own tape run in the built-in Spectrum on the real ROMs: what the run learns of
// small game tapes made here (pasmo, zmakebas and bytes), what it refuses, and the finished
// tape of a game image, which must reach the same machine as the original load.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "entry_path.h"
#include "example_pipeline.h"
#include "game/game_watch.h"
#include "game/loader_run.h"
#include "game/rom_files.h"
#include "rom_image.h"
#include "support/random_bytes.h"
#include "support/read_file.h"
#include "support/run_command.h"
#include "support/spectrum_addresses.h"
#include "support/tap_bytes.h"
#include "support/tap_image.h"
#include "support/write_file.h"
#include "tape/tap_walk.h"
#include "test_songs.h"

namespace spectrum {
namespace {

// `code`, then bytes that do not pack up to `size`: a game that packs too little.
Bytes withNoiseUpTo(Bytes code, std::size_t size, unsigned seed) {
  return code.size() < size ? code + randomBytes(size - code.size(), seed) : code;
}

namespace fs = std::filesystem;

// The 48K's and the 128K's ROMs into the working folder's tools folder, where the run looks
// first.
void copyRoms(const fs::path& folder) {
  for (const char* rom : {"48", "128-0", "128-1"})
    fs::copy_file(fs::path(SPECTRUM_ROM_CACHE) / (std::string(rom) + ".rom"),
                  folder / "tools" / (std::string(rom) + ".rom"),
                  fs::copy_options::overwrite_existing);
}

game::RomImages roms(zx::Model model) {
  game::RomImages images;
  for (const std::string& name : zx::facts(model).roms) images.push_back(romImage(name));
  return images;
}

// A game that shows the first byte at 45000 in the border and waits for interrupts.
const char* const borderGame =
    "\tld a,(45000)\n\tout (254),a\nloop:\tei\n\thalt\n\tjr loop\n";

// A machine-code loader at 32768 that loads two headerless blocks with LD-BYTES (40000, 300
// bytes: the game; 45000, 200 bytes: its data) and jumps to the game.
const char* const codeLoader =
    "\torg 32768\n"
    "\tld ix,40000\n\tld de,300\n\tld a,0FFh\n\tscf\n\tcall 0556h\n\tjr nc,failed\n"
    "\tld ix,45000\n\tld de,200\n\tld a,0FFh\n\tscf\n\tcall 0556h\n\tjr nc,failed\n"
    "\tjp 40000\n"
    "failed:\trst 8\n\tdb 1Ah\n";

// A paging routine at 32768 (the byte at 32770 goes to 7FFDh and BANKM) and at 32800 a game
// that pages bank 4 in and shows its first byte in the border.
const char* const pager =
    "\torg 32768\n\tjr pager\nbankbyte:\tdb 10h\n"
    "pager:\tld a,(bankbyte)\n\tld bc,7FFDh\n\tld (23388),a\n\tout (c),a\n\tret\n"
    "\tds 32800-$\n"
    "\tld a,14h\n\tld bc,7FFDh\n\tld (23388),a\n\tout (c),a\n\tld a,(49152)\n\tout (254),a\n"
    "loop:\tei\n\thalt\n\tjr loop\n";

// The same loader, which first unpacks its data to 25500-26299 (where the music lies in its
// fixed layout), as loaders do before they load the rest: the game never writes there again.
const char* const unpackingLoader =
    "\torg 32768\n"
    "\tld hl,25500\n\tld bc,800\nunpack:\tld a,l\n\txor h\n\tadd a,c\n\tld (hl),a\n\tinc hl\n"
    "\tdec bc\n\tld a,b\n\tor c\n\tjr nz,unpack\n"
    "\tld ix,40000\n\tld de,300\n\tld a,0FFh\n\tscf\n\tcall 0556h\n\tjr nc,failed\n"
    "\tld ix,45000\n\tld de,200\n\tld a,0FFh\n\tscf\n\tcall 0556h\n\tjr nc,failed\n"
    "\tjp 40000\n"
    "failed:\trst 8\n\tdb 1Ah\n";
constexpr int unpackedFrom = 25500;
constexpr int unpackedTo = 26299;

// Waits for the EAR bit with interrupts off, as a loader's own edge routine does.
const char* const edgeLoader =
    "\torg 32768\n\tdi\nedge:\tld a,7Fh\n\tin a,(0FEh)\n\tand 40h\n\tjr z,edge\n\tjr edge\n";

// Jumps into the ROM's tape routine past LD-BYTES' entry.
const char* const intoTheRom =
    "\torg 32768\n\tld ix,40000\n\tld de,10\n\tld a,0FFh\n\tscf\n\tcall 05CAh\n\tret\n";

class Fixture {
 public:
  explicit Fixture(const std::string& name) : folder_(fs::path(PIPELINE_WORK_DIR) / "runs" / name) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  Bytes assemble(const std::string& name, const std::string& source) {
    writeFileText(folder_ / (name + ".asm"), source);
    const CommandResult result =
        runProgram({PASMO_PROGRAM, "--err", name + ".asm", name + ".bin"}, folder_);
    if (result.exitCode != 0) throw std::runtime_error("pasmo: " + result.output);
    return readFileBytes(folder_ / (name + ".bin"));
  }

  // The tokenised loader as zmakebas makes it, started at line 10.
  Bytes loader(const std::string& listing) {
    writeFileText(folder_ / "loader.bas", listing);
    const CommandResult result = runProgram(
        {"zmakebas", "-a", "10", "-n", "loader", "-o", "loader.tap", "loader.bas"}, folder_);
    if (result.exitCode != 0) throw std::runtime_error("zmakebas: " + result.output);
    return readFileBytes(folder_ / "loader.tap");
  }

  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
};

Bytes gameAt(Fixture& fixture, int address) {
  return fixture.assemble("game", "\torg " + std::to_string(address) + "\n" + borderGame);
}

Bytes filled(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 7);
  bytes[0] = first;
  return bytes;
}

game::LoaderRun run(const Bytes& tape, zx::Model model = zx::Model::zx48) {
  return game::runLoader(model, roms(model), game::tapeBlocks(tape));
}

struct Seen {
  int tapeBlock;
  bool header;
  int address;
  int length;  // -1: any (a program's, which zmakebas decides)
  int bank;
};

void expectLoads(const game::LoaderRun& run, const std::vector<Seen>& expected) {
  ASSERT_EQ(run.loads.size(), expected.size()) << run.problem;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("load " + std::to_string(i + 1));
    EXPECT_EQ(run.loads[i].tapeBlock, expected[i].tapeBlock);
    EXPECT_EQ(run.loads[i].header.has_value(), expected[i].header);
    EXPECT_EQ(run.loads[i].address, expected[i].address);
    if (expected[i].length >= 0) {
      EXPECT_EQ(run.loads[i].length, expected[i].length);
    }
    EXPECT_EQ(run.loads[i].bankAtC000, expected[i].bank);
  }
}

Bytes codeLoaderTape(Fixture& f, Bytes& data) {
  data = filled(200, 5);
  Bytes game = gameAt(f, 40000);
  game.resize(300, 0);
  return f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
         codeBlocks("mcload", f.assemble("mcload", codeLoader), 32768) + tapBlock(0xFF, game) +
         tapBlock(0xFF, data);
}

Bytes unpackingLoaderTape(Fixture& f) {
  Bytes game = gameAt(f, 40000);
  game.resize(300, 0);
  return f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
         codeBlocks("mcload", f.assemble("mcload", unpackingLoader), 32768) +
         tapBlock(0xFF, game) + tapBlock(0xFF, filled(200, 5));
}

Bytes bankLoopTape(Fixture& f) {
  Bytes tape = f.loader(
      "10 CLEAR 32767: LOAD \"\" CODE\n"
      "20 FOR i=1 TO 3: READ b: POKE 32770,16+b: RANDOMIZE USR 32768: LOAD \"\" CODE: NEXT i\n"
      "30 POKE 32770,16: RANDOMIZE USR 32768: RANDOMIZE USR 32800\n"
      "40 DATA 1,3,4\n") +
               codeBlocks("pager", f.assemble("pager", pager), 32768);
  for (int bank : {1, 3, 4})
    tape = tape + codeBlocks("bank" + std::to_string(bank), filled(100, 0x10 + bank), 49152);
  return tape;
}

TEST(GameRun, AMachineCodeLoaderOfTwoHeaderlessBlocks) {
  Fixture f("code-loader");
  Bytes data;
  const game::LoaderRun result = run(codeLoaderTape(f, data));
  ASSERT_EQ(result.outcome, game::RunOutcome::tookOver) << result.problem;
  expectLoads(result, {{2, true, 23755, -1, 0}, {4, true, 32768, -1, 0}, {5, false, 40000, 300, 0},
                       {6, false, 45000, 200, 0}});
  EXPECT_TRUE(result.unreadBlocks.empty());
  EXPECT_FALSE(result.basicOnly);
  const zx::MachineState& takeover = *result.takeover;
  EXPECT_GE(takeover.registers.pc, 32768);  // back in the loader from its last LD-BYTES
  EXPECT_LT(takeover.registers.pc, 32768 + result.loads[1].length);
  EXPECT_EQ(takeover.registers.af, 0x0093) << "what LD-BYTES leaves after a good load";
  EXPECT_EQ(takeover.banks[2][45000 - 0x8000], 5);
  const game::GameWatch watch =
      game::watchGame(zx::Model::zx48, roms(zx::Model::zx48), takeover, 1);
  EXPECT_EQ(watch.end.border, 5) << "the game ran on from the takeover";
}

TEST(GameRun, ABasicLoopLoadsOneBlockPerBankOnA128K) {
  Fixture f("bank-loop");
  const Bytes tape = bankLoopTape(f);
  const game::LoaderRun on48 = run(tape);
  ASSERT_EQ(on48.outcome, game::RunOutcome::tookOver) << on48.problem;
  EXPECT_TRUE(on48.pagesWhileLoading()) << "its load pages: a 128K game";

  const game::LoaderRun on128 = run(tape, zx::Model::zx128);
  ASSERT_EQ(on128.outcome, game::RunOutcome::tookOver) << on128.problem;
  ASSERT_EQ(on128.loads.size(), 5u);
  const int banks[] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(on128.loads[2 + i].address, 49152);
    EXPECT_EQ(on128.loads[2 + i].bankAtC000, banks[i]);
  }
  for (int bank : {1, 3, 4}) EXPECT_EQ(on128.takeover->banks[bank][0], 0x10 + bank) << bank;
}

TEST(GameRun, LoadScreenOfABlockSavedAt32768) {
  Fixture f("screen-elsewhere");
  const Bytes screen = filled(6912, 0x42);
  const game::LoaderRun result =
      run(f.loader("10 CLEAR 32767: LOAD \"\" SCREEN$: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
          codeBlocks("pic", screen, 32768) + codeBlocks("game", gameAt(f, 32768), 32768));
  ASSERT_EQ(result.outcome, game::RunOutcome::tookOver) << result.problem;
  ASSERT_EQ(result.loads.size(), 3u);
  EXPECT_TRUE(result.loads[1].isScreen());
  EXPECT_EQ(result.loads[1].header->parameter1, 32768);
  EXPECT_EQ(result.takeover->registers.pc, 32768);
  // All but one line of text: the ROM prints "Bytes: game" over it.
  int same = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) same += screen[i] == result.takeover->banks[5][i];
  EXPECT_GE(same, 6912 - 32 * 9);
}

TEST(GameRun, LoadCode40000OfABlockSavedAt50000) {
  Fixture f("code-elsewhere");
  const Bytes level = filled(300, 9);
  const game::LoaderRun result = run(
      f.loader("10 CLEAR 32767: LOAD \"\" CODE 40000: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
      codeBlocks("level", level, 50000) + codeBlocks("game", gameAt(f, 32768), 32768));
  ASSERT_EQ(result.outcome, game::RunOutcome::tookOver) << result.problem;
  expectLoads(result, {{2, true, 23755, -1, 0}, {4, true, 40000, 300, 0}, {6, true, 32768, -1, 0}});
  EXPECT_EQ(result.loads[1].header->parameter1, 50000);
  EXPECT_TRUE(std::equal(level.begin(), level.end(), result.takeover->banks[2].begin() + 40000 - 0x8000));
}

TEST(GameRun, ABasicOnlyGameTakesOverInTheRom) {
  Fixture f("basic-only");
  const game::LoaderRun result = run(f.loader("10 BORDER 2: PAUSE 1: GO TO 10\n"));
  ASSERT_EQ(result.outcome, game::RunOutcome::tookOver) << result.problem;
  EXPECT_TRUE(result.basicOnly);
  EXPECT_LT(result.takeover->registers.pc, 0x4000);
}

TEST(GameRun, ALoaderWaitingForAKeyGetsOne) {
  const char* const waits[] = {
      "10 CLEAR 32767: LOAD \"\" CODE: PAUSE 0: RANDOMIZE USR 32768\n",
      "10 CLEAR 32767: LOAD \"\" CODE\n20 IF INKEY$=\"\" THEN GO TO 20\n30 RANDOMIZE USR 32768\n",
  };
  for (const char* listing : waits) {
    SCOPED_TRACE(listing);
    Fixture f("key-wait");
    const game::LoaderRun result =
        run(f.loader(listing) + codeBlocks("game", gameAt(f, 32768), 32768));
    ASSERT_EQ(result.outcome, game::RunOutcome::tookOver) << result.problem;
    EXPECT_EQ(result.takeover->registers.pc, 32768);
    EXPECT_GE(result.takeoverTstates, 3'500'000u) << "it waited a second for its key";
  }
}

struct Refusal {
  const char* name;
  const char* source;
  game::RunOutcome outcome;
  const char* says;
};

class GameRunRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(GameRunRefusals, NameWhatStopsTheRun) {
  const Refusal& c = GetParam();
  Fixture f(std::string("refused-") + c.name);
  const Bytes tape = f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
                     codeBlocks("loader", f.assemble("own", c.source), 32768) +
                     tapBlock(0xFF, Bytes(10, 1));
  const game::LoaderRun result = run(tape);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_NE(result.problem.find(c.says), std::string::npos) << result.problem;
  EXPECT_FALSE(result.takeover);
}

INSTANTIATE_TEST_SUITE_P(
    GameRun, GameRunRefusals,
    testing::Values(Refusal{"EdgeRoutine", edgeLoader, game::RunOutcome::ownTapeRoutine,
                            "reads the tape with its own edge routine (at 8003h)"},
                    Refusal{"PastTheEntry", intoTheRom, game::RunOutcome::ownTapeRoutine,
                            "jumps into the ROM's tape routine at 05CAh"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(GameRun, ALoadThatStopsWithAnErrorIsNotFinishedIn60Seconds) {
  Fixture f("tape-error");
  const Bytes tape = f.loader("10 LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
                     tapBlock(0x00, headerPayload(3, "game", 100)) + tapBlock(0xFF, Bytes(99, 0));
  const game::LoaderRun result = run(tape);
  EXPECT_EQ(result.outcome, game::RunOutcome::notFinished) << result.problem;
  EXPECT_NE(result.problem.find("had not ended after 60 s of Spectrum time: 4 of 4 tape blocks "
                                "read, and BASIC stopped with report R"),
            std::string::npos)
      << result.problem;
}

// The finished tape of a game image: loaded from LOAD "" (the 128K's Tape Loader), it reaches
// the original's takeover with the same registers and the same RAM but for what the music
// keeps, and a second later, with the same keys pressed, the screen is the same. A 48K game
// on a 128K gets the 48 BASIC ROM paged in (and BANKM saying so) and its 48K of RAM.
struct ImageCase {
  const char* name;
  zx::Model model;  // the original's
  Bytes (*tape)(Fixture&);
  zx::Model finishedOn;  // a 48K game's finished tape also loads on a 128K
  bool screenScr = true;  // the example's screen.scr stays in the working folder
  bool image = false;     // --image: a tape today's loader would serve goes the image's way
  // A game of 8 KB or more: the finished tape, with the example's three songs, loads no
  // slower than the game's own (the pilot tones, bits and pauses of every block).
  bool noSlower = false;
  // The loaded screen holds the game's screen bytes: the report names them, the image leaves
  // them out, and the RAM is still the original's.
  bool screenInPlace = false;
  // The screen goes on the finished tape as it is (6,912 bytes), not packed: packing it
  // would not pay.
  bool screenAsItIs = false;
  // The game's loader wrote 25500-26299 before its last block loaded: the music keeps none
  // of it, and the image holds the game's bytes there.
  bool loaderWritesMusicPlace = false;
  // The image's shared block goes where VARM and the music code's own block lie: it cannot
  // ride in the music code's block, and has one of its own, which the music code loads.
  bool sharedAlone = false;
};

class FinishedImage : public testing::TestWithParam<ImageCase> {};

Bytes ordinaryGameWithScreen(Fixture& f);
Bytes ordinaryGameNoiseScreen(Fixture& f);
Bytes ordinaryGameBusyScreen(Fixture& f);
Bytes noiseGameLow(Fixture& f);

// Switches on, waits for BASIC (or the menu), inserts `blocks` and gives LOAD "" (on the
// 128K the Tape Loader).
bool startLoading(zx::Machine& machine, const std::vector<zx::TapeBlock>& blocks) {
  machine.insertTape(blocks);
  const auto frames = [&] {
    return machine.peek(23672) | (machine.peek(23673) << 8) | (machine.peek(23674) << 16);
  };
  if (!machine.runUntil([&] { return frames() >= 25 && frames() < 1000; }, 500)) return false;
  const auto type = [&](std::initializer_list<zx::Key> keys) {
    for (zx::Key key : keys) machine.keyboard().press(key);
    machine.runFrames(3);
    machine.keyboard().releaseAll();
    machine.runFrames(8);
  };
  using namespace zx::keys;
  if (machine.model() == zx::Model::zx48) {
    type({j});
    type({symbolShift, p});
    type({symbolShift, p});
  }
  type({enter});
  return true;
}

TEST_P(FinishedImage, ReachesTheOriginalsMachine) {
  const ImageCase& c = GetParam();
  Fixture f(std::string("image-") + c.name);
  const Bytes tape = c.tape(f);
  PipelineRun example = runExamplePipeline(std::string("image-") + c.name,
                                           generatedSongs(c.noSlower ? 3 : 2), false);
  ASSERT_TRUE(example.problem.empty()) << example.problem;
  writeFileBytes(example.folder / "game.tap", tape);
  copyRoms(example.folder);
  if (!c.screenScr) fs::remove(example.folder / "screen.scr");
  for (const fs::path& old : finishedTapes(example.folder)) fs::remove(old);
  std::vector<std::string> command{CADENZOR_PROGRAM};
  if (c.image) command.push_back("--image");
  const CommandResult cadenzor = runProgram(command, example.folder);
  ASSERT_EQ(cadenzor.exitCode, 0) << cadenzor.output;
  const std::vector<fs::path> finished = finishedTapes(example.folder);
  ASSERT_EQ(finished.size(), 1u) << cadenzor.output;
  if (c.noSlower) {
    EXPECT_LE(tap::loadingTStates(readFileBytes(finished[0])), tap::loadingTStates(tape))
        << cadenzor.output;
  }
  EXPECT_EQ(cadenzor.output.find("Screen in place\t\t: ") != std::string::npos, c.screenInPlace)
      << cadenzor.output;
  // Every block a standard one with a true checksum.
  const std::vector<TapBlock> finishedBlocks = parseTap(readFileBytes(finished[0]));
  for (const TapBlock& block : finishedBlocks) EXPECT_TRUE(block.checksumMatches());
  const bool screenLoaded = c.screenScr || c.tape == ordinaryGameWithScreen ||
                            c.tape == ordinaryGameNoiseScreen || c.tape == ordinaryGameBusyScreen;
  // The loading screen travels packed in the loader's own line, a screen that packs to more
  // than the room below the music code's machine stack too (it leaves the program before the
  // loader CLEARs there), but for a screen that does not pack and one below music code moved
  // to 24200 (the program would not leave the stack its room): those come in a block of their
  // own right after the loader. Then the music code, the image's shared block riding in its
  // block: no block of the image's own.
  const bool musicAt24200 = cadenzor.output.find("Music lives\t\t: 24200 ") != std::string::npos;
  const bool screenBlock = screenLoaded && (c.screenAsItIs || musicAt24200);
  ASSERT_EQ(finishedBlocks.size(), (screenBlock ? 4u : 3u) + (c.sharedAlone ? 1u : 0u))
      << cadenzor.output;
  if (screenBlock) {
    EXPECT_EQ(finishedBlocks[2].payload().size() == 6912, c.screenAsItIs);
  }
  if (c.tape == ordinaryGameBusyScreen) {
    EXPECT_GT(finishedBlocks[1].payload().size(), 1500u) << "the screen's stream in the loader";
  }
  EXPECT_EQ(cadenzor.output.find("bytes packed, in the music code's block\n") == std::string::npos,
            c.sharedAlone)
      << cadenzor.output;
  const std::vector<std::pair<int, int>> kept = keptRanges(cadenzor.output);
  ASSERT_FALSE(kept.empty()) << cadenzor.output;
  if (c.loaderWritesMusicPlace) {
    for (auto [first, last] : kept)
      EXPECT_TRUE(last < unpackedFrom || first > unpackedTo)
          << "the music keeps " << first << "-" << last << ", which the game's loader wrote\n"
          << cadenzor.output;
  }

  const game::LoaderRun original = run(tape, c.model);
  ASSERT_EQ(original.outcome, game::RunOutcome::tookOver) << original.problem;
  const zx::MachineState& want = *original.takeover;

  const bool on128 = c.finishedOn != c.model;
  zx::Machine machine(c.finishedOn, roms(c.finishedOn));
  const std::vector<zx::TapeBlock> blocks = game::tapeBlocks(readFileBytes(finished[0]));
  ASSERT_TRUE(startLoading(machine, blocks));
  ASSERT_TRUE(machine.runUntil(
      [&] { return machine.blocksServed() == blocks.size() && machine.registers().pc == want.registers.pc; },
      3000))
      << "the finished tape never got to the game";
  for (const zx::TapeLoad& load : machine.tapeLoads()) EXPECT_TRUE(load.loaded) << load.block;

  const zx::Registers got = machine.registers();
  const zx::Registers& r = want.registers;
  for (auto [a, b] : {std::pair{got.af, r.af}, {got.bc, r.bc}, {got.de, r.de}, {got.hl, r.hl},
                      {got.af2, r.af2}, {got.bc2, r.bc2}, {got.de2, r.de2}, {got.hl2, r.hl2},
                      {got.ix, r.ix}, {got.iy, r.iy}, {got.sp, r.sp}})
    EXPECT_EQ(a, b);
  EXPECT_EQ(got.iff1, r.iff1);
  EXPECT_EQ(got.r & 0x7F, r.r & 0x7F);
  EXPECT_EQ(machine.port7ffd(), on128 ? 0x10 : want.port7ffd);
  const auto keptAt = [&](int address) {
    if (on128 && address == 23388) return true;  // BANKM
    for (auto [first, last] : kept)
      if (address >= first && address <= last) return true;
    return false;
  };
  int differences = 0;
  for (int bank = 0; bank < zx::ramBanks; ++bank) {
    if (on128 && bank != 5 && bank != 2 && bank != 0) continue;  // no RAM of the 48K game
    const int base = bank == 5 ? 0x4000 : bank == 2 ? 0x8000 : 0xC000;
    const bool musicBank = bank == 5 || bank == 2 || bank == 0;
    for (int offset = 0; offset < 0x4000; ++offset) {
      if (musicBank && keptAt(base + offset)) continue;
      if (machine.bank(bank)[offset] != want.banks[bank][offset] && ++differences < 10)
        ADD_FAILURE() << "bank " << bank << " address " << base + offset << " got " << int(machine.bank(bank)[offset]) << " want " << int(want.banks[bank][offset]);
    }
  }
  EXPECT_EQ(differences, 0);
  // The songs, packed together in one stream, lie unpacked one after the other from 51310
  // (the fixed layout), as the song routines find them.
  if (cadenzor.output.find("Music lives\t\t: 25500 (") != std::string::npos) {
    EXPECT_NE(cadenzor.output.find("Songs packed together\t: "), std::string::npos)
        << cadenzor.output;
    Bytes songs;
    for (int n = 1; fs::exists(example.folder / "bin" / ("music0" + std::to_string(n) + ".pt3")); ++n) {
      const Bytes song = readFileBytes(example.folder / "bin" / ("music0" + std::to_string(n) + ".pt3"));
      songs.insert(songs.end(), song.begin(), song.end());
    }
    ASSERT_FALSE(songs.empty());
    constexpr int songsAt = 51310 - 0xC000;
    EXPECT_TRUE(std::equal(songs.begin(), songs.end(), machine.bank(0).begin() + songsAt));
  }

  const game::GameWatch ours =
      game::watchGame(c.finishedOn, roms(c.finishedOn), machine.state(), 1);
  const game::GameWatch theirs = game::watchGame(c.model, roms(c.model), want, 1);
  EXPECT_TRUE(std::equal(ours.end.banks[5].begin(), ours.end.banks[5].begin() + 6912,
                         theirs.end.banks[5].begin()));
  EXPECT_EQ(ours.end.border, theirs.end.border);
}

// A game of noise, its screen too (screen.scr is the loading screen): the part below the
// music code (the game's screen, BASIC's variables, program and stack) packs too little to
// share the image's block, and loads in a block of its own over BASIC's memory, the last of
// the tape. When that block fails its checksum there is no BASIC left to report to: the
// machine stops with its border red, and neither the game nor a partly loaded part of it
// runs. A block that fails before (the music code's, the image's shared block in it) gives
// BASIC's "R Tape loading error".
TEST(GameRun, ABlockThatFailsStopsTheLoadAndNeverRunsTheGame) {
  Fixture f("fails-over-basic");
  std::mt19937 random(48);
  Bytes screen(6912);
  for (std::uint8_t& byte : screen) byte = static_cast<std::uint8_t>(random());
  Bytes code = f.assemble("noise", "\torg 32768\n\tei\nloop:\thalt\n\tjr loop\n");
  while (code.size() < 15000) code.push_back(static_cast<std::uint8_t>(random()));
  const Bytes tape =
      f.loader("10 CLEAR 32767: LOAD \"\" SCREEN$: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
      codeBlocks("screen", screen, 16384) + codeBlocks("noise", code, 32768);
  PipelineRun example = runExamplePipeline("fails-over-basic", generatedSongs(2), false);
  ASSERT_TRUE(example.problem.empty()) << example.problem;
  writeFileBytes(example.folder / "game.tap", tape);
  copyRoms(example.folder);
  for (const fs::path& old : finishedTapes(example.folder)) fs::remove(old);
  const CommandResult cadenzor = runProgram({CADENZOR_PROGRAM, "--image"}, example.folder);
  ASSERT_EQ(cadenzor.exitCode, 0) << cadenzor.output;
  const std::vector<fs::path> finished = finishedTapes(example.folder);
  ASSERT_EQ(finished.size(), 1u) << cadenzor.output;
  const std::vector<zx::TapeBlock> good = game::tapeBlocks(readFileBytes(finished[0]));
  ASSERT_EQ(good.size(), 4u) << "the loader, the music code, the part over BASIC's memory\n"
                             << cadenzor.output;
  constexpr std::uint8_t tapeLoadingError = 0x1A;
  for (const auto& [name, flipped, basicReports] :
       {std::tuple{"over BASIC's memory", 3, false}, std::tuple{"the music code's", 2, true}}) {
    SCOPED_TRACE(name);
    std::vector<zx::TapeBlock> blocks = good;
    std::vector<std::uint8_t>& bad = blocks[flipped].bytes;
    bad[bad.size() / 2] ^= 0x55;
    zx::Machine machine(zx::Model::zx48, roms(zx::Model::zx48));
    bool gameRan = false;
    machine.onInstruction = [&](std::uint16_t pc) { gameRan = gameRan || pc == 32769; };
    ASSERT_TRUE(startLoading(machine, blocks));
    ASSERT_TRUE(machine.runUntil([&] { return machine.blocksServed() == flipped + 1u; }, 3000))
        << "the tape never got to the flipped block";
    machine.runFrames(100);
    EXPECT_FALSE(machine.tapeLoads().back().loaded);
    EXPECT_EQ(machine.blocksServed(), flipped + 1u) << "the load went on";
    EXPECT_FALSE(gameRan) << "the game ran, partly loaded";
    if (basicReports) {
      EXPECT_EQ(machine.peek(23610), tapeLoadingError) << "ERR_NR";
      continue;
    }
    EXPECT_EQ(machine.border(), 2);
    const zx::Registers stopped = machine.registers();
    machine.runFrames(50);
    EXPECT_EQ(machine.registers().pc, stopped.pc) << "the machine goes on running";
    EXPECT_FALSE(machine.registers().iff1);
  }
}

// The watch after the takeover sees what the game writes: a game that leaves no gap for the
// resident music code (it fills 24200-32700, 33000-49151 and 49152-65535 as it starts) is
// refused, naming the range at the music's fixed place. (A game that leaves a gap moves the
// music instead: MovedMusic below.)
TEST(GameRun, AGameThatWritesWhereTheMusicLivesIsRefused) {
  Fixture f("writes-music");
  const Bytes game = f.assemble(
      "game",
      "\torg 32768\n\tdi\n"
      "\tld hl,24200\n\tld de,24201\n\tld bc,32700-24200\n\tld (hl),l\n\tldir\n"
      "\tld hl,33000\n\tld de,33001\n\tld bc,49151-33000\n\tld (hl),l\n\tldir\n"
      "\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),l\n\tldir\n"
      "loop:\tei\n\thalt\n\tjr loop\n");
  PipelineRun example = runExamplePipeline("image-writes-music", generatedSongs(2), false);
  ASSERT_TRUE(example.problem.empty()) << example.problem;
  writeFileBytes(example.folder / "game.tap",
                 f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
                     codeBlocks("game", game, 32768));
  fs::copy_file(fs::path(SPECTRUM_ROM_CACHE) / "48.rom", example.folder / "tools" / "48.rom",
                fs::copy_options::overwrite_existing);
  for (const fs::path& old : finishedTapes(example.folder)) fs::remove(old);
  const CommandResult cadenzor = runProgram({CADENZOR_PROGRAM, "--image"}, example.folder);
  EXPECT_EQ(cadenzor.exitCode, 1);
  EXPECT_NE(cadenzor.output.find("ERROR!! The game uses 25500-"), std::string::npos)
      << cadenzor.output;
  EXPECT_NE(cadenzor.output.find("(its blocks load there or it writes there within 10 s of "
                                 "taking over), where the music code's KEEP1 range (25500-"),
            std::string::npos)
      << cadenzor.output;
  EXPECT_NE(cadenzor.output.find("and the music found no other place (no gap of "),
            std::string::npos)
      << cadenzor.output;
  EXPECT_TRUE(finishedTapes(example.folder).empty());
}

// A game with its own IM 2 handler, which counts frames at 0D1F0h: its 257-byte vector table
// at 0D000h (filled with 0D1h as the game starts, at 0D101h) sends every interrupt to 0D1D1h,
// where the game writes a JP to the counting at 0D1D4h, as games mostly do. It loads above the
// songs, into the memory the player leaves, and writes at 0BE00h, where the music's own vector
// table lies when the music's handler is used.
// `high`: besides, the game keeps its stack at 0FF00h and writes a byte every 1,024 from 28672
// up (before it builds its table), so that no gap of its 48K holds the player: on a 128K the
// music goes to a bank of its own, paged in at C000h while it plays.
// `low`: besides, the game clears 25400-26599, over the music code's own place, which then
// moves below, and MUSICFRAME with it.
// `quitsOnX`: its loop resets the machine (RST 0) when X is held, as games quit to BASIC.
std::string ownHandlerGame(bool high, bool low = false, bool quitsOnX = false) {
  return std::string("\torg 0D000h\n\tds 257\n\tdi\n") +
         (high ? "\tld sp,0FF00h\n\tld hl,28672\n\tld de,1024\nspread:\tld (hl),a\n"
                "\tadd hl,de\n\tjr nc,spread\n"
              : "") +
         (low ? "\tld hl,25400\n\tld de,25401\n\tld bc,1199\n\tld (hl),0\n\tldir\n" : "") +
         "\tld hl,0D000h\n\tld de,0D001h\n\tld bc,256\n\tld (hl),0D1h\n\tldir\n"
         "\tld a,0C3h\n\tld (0D1D1h),a\n\tld hl,0D1D4h\n\tld (0D1D2h),hl\n\tld (0BE00h),hl\n"
         "\tld a,0D0h\n\tld i,a\n\tim 2\n\tei\nloop:\thalt\n" +
         (quitsOnX ? "\tld a,0FEh\n\tin a,(0FEh)\n\tand 4\n\tjr nz,loop\n\trst 0\n" : "\tjr loop\n") +
         "\tds 0D1D4h-$\n"
         "\tpush af\n\tpush hl\n\tld hl,(0D1F0h)\n\tinc hl\n\tld (0D1F0h),hl\n\tpop hl\n\tpop af\n"
         "\tei\n\treti\n\tds 0D1F0h-$\n\tdw 0\n";
}
constexpr int ownHandlerStart = 0xD000;
constexpr int ownHandlerEntry = 0xD101;

// The same counting handler, which the game copies to 0D1D1h as it starts, before it sets up
// IM 2 (no byte of it is at 0D1D1h on the tape): the image starts at the first interrupt the
// handler serves. `rewrites`: besides, the game's loop writes the handler's first byte again
// every frame, so that no hook would last.
std::string copiedHandlerGame(bool rewrites = false) {
  return std::string("\torg 0D000h\n\tds 257\n\tdi\n") +
         "\tld hl,0D000h\n\tld de,0D001h\n\tld bc,256\n\tld (hl),0D1h\n\tldir\n"
         "\tld hl,handler\n\tld de,0D1D1h\n\tld bc,handlerend-handler\n\tldir\n"
         "\tld hl,0\n\tld (0D1F0h),hl\n"
         "\tld a,0D0h\n\tld i,a\n\tim 2\n\tei\nloop:\thalt\n" +
         (rewrites ? "\tld a,0F5h\n\tld (0D1D1h),a\n" : "") +
         "\tjr loop\n"
         "handler:\tpush af\n\tpush hl\n\tld hl,(0D1F0h)\n\tinc hl\n\tld (0D1F0h),hl\n\tpop hl\n"
         "\tpop af\n\tei\n\treti\nhandlerend:\n";
}

struct FolderRun {
  PipelineRun example;
  CommandResult cadenzor;
};

// The example with `game` (loaded at `start` by LOAD "" CODE, entered at `entry`) as its game
// tape and the ROMs in its tools folder.
FolderRun buildWithGame(const std::string& name, const Bytes& game, int start = 32768,
                        int entry = 32768, bool image = false) {
  Fixture f(name);
  FolderRun run{runExamplePipeline("image-" + name, generatedSongs(2), false), {}};
  if (!run.example.problem.empty()) return run;
  writeFileBytes(run.example.folder / "game.tap",
                 f.loader("10 CLEAR " + std::to_string(std::min(start, 32768) - 1) +
                          ": LOAD \"\" CODE: RANDOMIZE USR " + std::to_string(entry) + "\n") +
                     codeBlocks("game", game, start));
  copyRoms(run.example.folder);
  for (const fs::path& old : finishedTapes(run.example.folder)) fs::remove(old);
  run.cadenzor = image ? runProgram({CADENZOR_PROGRAM, "--image"}, run.example.folder)
                       : runProgram({CADENZOR_PROGRAM}, run.example.folder);
  return run;
}

// A game whose blocks set up IM 2 runs in the built-in Spectrum, and its handler is joined:
// once the finished tape has loaded, every frame the music writes to the AY, the game's
// handler counts the frame, and I is still the game's.
struct OwnHandlerCase {
  const char* name;
  zx::Model model;
  bool high;  // the stack and a byte among the songs: the music in a bank of its own
  bool low = false;  // the game's bytes over the music code's own place: the code moves
  bool copied = false;  // copiedHandlerGame: the handler is copied into place as the game starts
  bool quitsOnX = false;  // the game resets the machine when the watch holds X
};

class OwnHandler : public testing::TestWithParam<OwnHandlerCase> {};

TEST_P(OwnHandler, PlaysTheMusicEveryFrameAndCountsEveryFrame) {
  const OwnHandlerCase& c = GetParam();
  const zx::Model model = c.model;
  const std::string name = std::string("own-handler-") + c.name;
  Fixture f(name + "-game");
  const std::string source =
      c.copied ? copiedHandlerGame() : ownHandlerGame(c.high, c.low, c.quitsOnX);
  const FolderRun run =
      buildWithGame(name, f.assemble("game", source), ownHandlerStart, ownHandlerEntry);
  ASSERT_TRUE(run.example.problem.empty()) << run.example.problem;
  ASSERT_EQ(run.cadenzor.exitCode, 0) << run.cadenzor.output;
  EXPECT_NE(run.cadenzor.output.find(std::string("Interrupts\t\t: the game's own IM 2 handler at "
                                                 "D1D1h (I D0h) calls MUSICFRAME first: a JP at ") +
                                     (c.copied ? "D1D1h" : "D1D4h") + " over its first 5 bytes"),
            std::string::npos)
      << run.cadenzor.output;
  // The image of a game that copies its handler starts inside the handler, at its first
  // interrupt: the return address into the game's HALT loop on the stack, interrupts off.
  const std::regex moment("Image moment\t\t: the first interrupt the game's own handler serves, "
                          "[0-9.]+ s after the takeover \\(the game writes the handler's first "
                          "bytes until then\\): PC D1D1h \\(the handler\\), SP [0-9]+ \\(the "
                          "interrupt's return address [0-9]+\\), IM 2, I D0h, interrupts off");
  EXPECT_EQ(std::regex_search(run.cadenzor.output, moment), c.copied) << run.cadenzor.output;
  // The watch and the finished tape's own check end where the game resets (the eighth key of
  // the watch's turns is X, held from 3.5 s on): what the ROM writes after is not the game's.
  EXPECT_EQ(run.cadenzor.output.find("Notice: the game resets the machine (it goes to 0000h) "
                                     "3.50 s after taking over, with X held: it has ended there, "
                                     "and the watch ends with it") != std::string::npos,
            c.quitsOnX)
      << run.cadenzor.output;
  EXPECT_EQ(run.cadenzor.output.find("48640-48896"), std::string::npos)
      << "the game's own handler needs no table of the music's";
  if (c.high) {
    EXPECT_NE(run.cadenzor.output.find("Music plays on\t\t: 128K, +2, +2A/+3 (a 48K has no bank"),
              std::string::npos)
        << run.cadenzor.output;
  }
  const std::vector<fs::path> finished = finishedTapes(run.example.folder);
  ASSERT_EQ(finished.size(), 1u);

  zx::Machine machine(model, roms(model));
  const std::vector<zx::TapeBlock> blocks = game::tapeBlocks(readFileBytes(finished[0]));
  ASSERT_TRUE(startLoading(machine, blocks));
  ASSERT_TRUE(machine.runUntil([&] { return machine.blocksServed() == blocks.size(); }, 3000));
  machine.runFrames(50);
  ASSERT_EQ(machine.registers().im, 2);
  std::set<std::uint64_t> framesWithAy;
  machine.onOut = [&](std::uint16_t port, std::uint8_t) {
    if ((port & 0xC002) == 0x8000) framesWithAy.insert(machine.frame());
  };
  const int counted = machine.peekWord(0xD1F0);
  const std::uint64_t from = machine.frame();
  machine.runFrames(100);
  EXPECT_EQ(machine.peekWord(0xD1F0) - counted, 100);
  for (std::uint64_t frame = from; frame < from + 100; ++frame)
    EXPECT_TRUE(framesWithAy.contains(frame)) << "no music in frame " << frame - from;
  EXPECT_EQ(machine.registers().i, 0xD0);
  if (!c.copied) {
    EXPECT_EQ(machine.peekWord(0xBE00), 0xD1D4) << "the game's own byte";
  }
}

INSTANTIATE_TEST_SUITE_P(
    GameRun, OwnHandler,
    testing::Values(OwnHandlerCase{"On48K", zx::Model::zx48, false},
                    OwnHandlerCase{"On128K", zx::Model::zx128, false},
                    OwnHandlerCase{"On128KWithTheMusicInABank", zx::Model::zx128, true},
                    OwnHandlerCase{"On128KWithTheMusicCodeMoved", zx::Model::zx128, true, true},
                    OwnHandlerCase{"CopiedIntoPlaceOn48K", zx::Model::zx48, false, false, true},
                    OwnHandlerCase{"CopiedIntoPlaceOn128K", zx::Model::zx128, false, false, true},
                    OwnHandlerCase{"QuitsOnXOn48K", zx::Model::zx48, false, false, false, true}),
    [](const testing::TestParamInfo<OwnHandlerCase>& info) { return info.param.name; });

// A finished tape whose music does not play is refused before it is written: here the
// player's MUSICFRAME returns at once, so that the joined handler calls it in vain; so too
// when the music code loads the image itself, the song playing, and on a 48K when the 128K's
// ROMs are missing (the music lies in the game's own 48K). An earlier run's finished tape
// stays as it was.
TEST(GameRun, AFinishedTapeWhoseMusicDoesNotPlayIsRefused) {
  struct Case {
    const char* name;
    bool whileLoading;
    std::vector<std::string> roms;
    bool high;  // ownHandlerGame's: the music in a bank of its own
    const char* model;
  };
  const Case cases[] = {
      {"silent-music-game", false, {"48", "128-0", "128-1"}, true, "128K"},
      {"silent-music-game-loading", true, {"48", "128-0", "128-1"}, true, "128K"},
      {"silent-music-game-48k-rom", false, {"48"}, false, "48K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.roms.size() == 1 && fs::exists(fs::path(game::systemRomFolder) / "128-0.rom")) {
      ADD_FAILURE() << "the system's ROM folder holds the 128K's ROMs: case left out";
      continue;
    }
    Fixture f(c.name);
    const Bytes game = f.assemble("game", ownHandlerGame(c.high));
    PipelineRun example = runExamplePipeline(std::string("image-") + c.name, generatedSongs(2), false);
    ASSERT_TRUE(example.problem.empty()) << example.problem;
    const fs::path player = example.folder / "asm" / "cadenzor.asm";
    const Bytes text = readFileBytes(player);
    std::string source(text.begin(), text.end());
    const std::string entry = "MUSICFRAME:\n";
    const std::size_t at = source.find(entry);
    ASSERT_NE(at, std::string::npos);
    source.insert(at + entry.size(), "        ret\n");
    writeFileText(player, source);
    writeFileBytes(example.folder / "game.tap",
                   f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR " +
                            std::to_string(ownHandlerEntry) + "\n") +
                       codeBlocks("game", game, ownHandlerStart));
    for (const std::string& rom : c.roms)
      fs::copy_file(fs::path(SPECTRUM_ROM_CACHE) / (rom + ".rom"),
                    example.folder / "tools" / (rom + ".rom"), fs::copy_options::overwrite_existing);
    for (const fs::path& old : finishedTapes(example.folder)) fs::remove(old);
    const fs::path earlier = example.folder / "out_loader.tap";
    const Bytes earlierTape = {0x13, 0x00, 0x00, 0x03, 'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeFileBytes(earlier, earlierTape);
    std::vector<std::string> command{CADENZOR_PROGRAM};
    if (c.whileLoading) command.push_back("--music-while-loading");
    const CommandResult cadenzor = runProgram(command, example.folder);
    EXPECT_NE(cadenzor.exitCode, 0);
    EXPECT_NE(cadenzor.output.find(std::string("ERROR!! The finished tape would play no music: "
                                               "loaded on a ") +
                                   c.model +
                                   " in the built-in Spectrum and the game run for 30 s with "
                                   "keys, the music stops: AY writes in only 0 of 1500 frames. The "
                                   "tape is not written."),
              std::string::npos)
        << cadenzor.output;
    EXPECT_EQ(finishedTapes(example.folder), std::vector<fs::path>{earlier});
    EXPECT_EQ(readFileBytes(earlier), earlierTape);
    EXPECT_FALSE(fs::exists(example.folder / "out_loader.tap.tmp"));
  }
}

// A game whose loop races the frame: after 768 frames (15 s, past the 10 s watch) it works
// for all but about 1,000 T of each 48K frame after its HALT, and when its handler's count
// shows that an interrupt came meanwhile, it stops with interrupts off for good, as a game
// does whose handler runs a table the loop is still writing. Its own run takes every
// interrupt; with the music's frame in each interrupt the finished game stops taking them.
std::string frameRacingGame() {
  return std::string("\torg 0D000h\n\tds 257\n\tdi\n") +
         "\tld hl,0D000h\n\tld de,0D001h\n\tld bc,256\n\tld (hl),0D1h\n\tldir\n"
         "\tld a,0C3h\n\tld (0D1D1h),a\n\tld hl,0D1D4h\n\tld (0D1D2h),hl\n"
         "\tld a,0D0h\n\tld i,a\n\tim 2\n\tei\n"
         "loop:\thalt\n\tld a,(0D1F1h)\n\tcp 3\n\tjr c,loop\n"
         "\tld hl,(0D1F0h)\n\tld (0D1F2h),hl\n\tld bc,2640\n"
         "work:\tdec bc\n\tld a,b\n\tor c\n\tjr nz,work\n"
         "\tld hl,(0D1F0h)\n\tld de,(0D1F2h)\n\tor a\n\tsbc hl,de\n\tjr z,loop\n"
         "\tdi\n\thalt\n"
         "\tds 0D1D4h-$\n"
         "\tpush af\n\tpush hl\n\tld hl,(0D1F0h)\n\tinc hl\n\tld (0D1F0h),hl\n\tpop hl\n\tpop af\n"
         "\tei\n\treti\n\tds 0D1F0h-$\n\tdw 0\n\tdw 0\n";
}

// A game whose handler works for all but about 900 T of each 48K frame (a delay loop): on a
// 128K, with the music's frame in each interrupt besides, it ends after the next frame's
// interrupt has come and gone, and the game takes every other one.
std::string slowHandlerGame() {
  return std::string("\torg 0D000h\n\tds 257\n\tdi\n") +
         "\tld hl,0D000h\n\tld de,0D001h\n\tld bc,256\n\tld (hl),0D1h\n\tldir\n"
         "\tld a,0C3h\n\tld (0D1D1h),a\n\tld hl,0D1D4h\n\tld (0D1D2h),hl\n"
         "\tld a,0D0h\n\tld i,a\n\tim 2\n\tei\nloop:\thalt\n\tjr loop\n"
         "\tds 0D1D4h-$\n"
         "\tpush af\n\tpush bc\n\tld bc,2650\nwork:\tdec bc\n\tld a,b\n\tor c\n\tjr nz,work\n"
         "\tpop bc\n\tpop af\n\tei\n\treti\n";
}

// A finished tape on which the game stops taking interrupts, or takes far fewer, while its
// original, run as long, takes every one, is refused before it is written, though the music
// plays until then.
TEST(GameRun, AFinishedTapeThatBreaksTheGameIsRefused) {
  struct Case {
    const char* name;
    std::string game;
    const char* change;  // what the report says the finished game does
  };
  const Case cases[] = {
      {"frame-racing", frameRacingGame(),
       "it takes no interrupt after 1[56]\\.[0-9]+ s \\([0-9]+ taken\\), while the original game "
       "takes them to the end \\(1500 in 30\\.00 s\\)"},
      {"slow-handler", slowHandlerGame(),
       "it takes 7[0-9][0-9] interrupts in 30\\.00 s, the original game 1500 in 30\\.00 s: it "
       "runs slower"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(std::string(c.name) + "-game");
    const FolderRun run = buildWithGame(c.name, f.assemble("game", c.game), ownHandlerStart,
                                        ownHandlerEntry);
    ASSERT_TRUE(run.example.problem.empty()) << run.example.problem;
    EXPECT_EQ(run.cadenzor.exitCode, 1) << run.cadenzor.output;
    const std::regex refusal(std::string("ERROR!! The finished tape would break the game: loaded "
                                         "on a 128K in the built-in Spectrum and the game run for "
                                         "30 s with keys, ") +
                             c.change +
                             ": [^\n]*the music's frame adds to each interrupt \\(up to 10000 "
                             "T\\)\\. The tape is not written\\.");
    EXPECT_TRUE(std::regex_search(run.cadenzor.output, refusal)) << run.cadenzor.output;
    EXPECT_TRUE(finishedTapes(run.example.folder).empty());
  }
}

std::string ownHandlerSetup(int page = 0xD0);

// Games the music cannot join are refused with the reason, and no finished tape: a handler
// that the game keeps writing after it has served interrupts (it would overwrite the hook),
// a game that keeps interrupts off (the music would get no time), and games the music's stub
// cannot join, saying why: its paging at an interrupt is not the one the stub gives back, or
// its one gap lies under the finished tape's BASIC loader.
TEST(GameRun, AGameTheMusicCannotJoinIsRefused) {
  struct Case {
    const char* name;
    std::string source;
    int start;
    const char* says;
    int entry = 0;  // 0: just past the 257-byte table at the start
    bool image = false;  // run with --image (an IM 1 game)
  };
  const Case cases[] = {
      {"rewritten-handler", copiedHandlerGame(true), ownHandlerStart,
       "ERROR!! The music cannot join the game's own interrupt handler: the game writes D1D1h as "
       "it runs, among the first bytes at D1D1h (the game's interrupt handler at D1D1h), after "
       "the handler has served its first interrupt (0.0"},
      {"interrupts-off", "\torg 32768\n\tds 257\n\tdi\n\tim 2\nloop:\tjr loop\n", 32768,
       "ERROR!! The game keeps interrupts off: the music has no time to run"},
      // The game of StubInA240ByteGapOn128K showing screen 7 for good on a 128K, while BANKM
      // says screen 5: a frame of the music in a bank would give it the wrong screen back. It
      // fills 49152-65535 and all but a few bytes below, so that only a bank would hold the music.
      {"screen-7-for-good",
       "\torg 25124\n\tjp 32768\n" + ownHandlerSetup(0x90) + "\tds 32768-$\n" +
           "\tcall setup\n\tld a,18h\n\tld bc,7FFDh\n\tout (c),a\n\tld hl,49152\n"
           "\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n\tldir\n\tld hl,24200\n"
           "\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\nloop:\tei\n\thalt\n"
           "\tjr loop\n\tds 53154-$\n",
       25124,
       "no spare RAM bank takes the music: the game writes to a 128K's paging port, and at an "
       "interrupt 0.12 s after the takeover its paging there is 18h (BANKM 10h), not the 10h "
       "the music's frame gives back after it pages the music's bank in, nor BANKM's",
       25124},
      // The same game locking the paging with screen 5 and the 48 BASIC ROM in place, which it
      // keeps in BANKM: the music's frame could page its bank in no more.
      {"locks-its-paging",
       "\torg 25124\n\tjp 32768\n" + ownHandlerSetup(0x90) + "\tds 32768-$\n" +
           "\tcall setup\n\tld a,30h\n\tld (5B5Ch),a\n\tld bc,7FFDh\n\tout (c),a\n"
           "\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n\tldir\n"
           "\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\nloop:\tei\n"
           "\thalt\n\tjr loop\n\tds 53154-$\n",
       25124,
       "no spare RAM bank takes the music: the game locks a 128K's paging as it runs (7FFDh 30h), "
       "so that the music's frame could not page the music's bank in",
       25124},
      // The game of Im1StubOn128K filling 24200-25123 as well: the one gap that would hold the
      // stub lies where the finished tape's BASIC loader runs, and the stub cannot wait in the
      // music code's block either, as the music's own handler runs while the tape loads.
      {"stub-gap-under-the-loader",
       "\torg 25124\n\tjp 32768\n\tds 32768-$\n"
       "\tld hl,0A1A4h\n\tld de,0A1A5h\n\tld bc,0FFFFh-0A1A4h\n\tld (hl),5Ah\n\tldir\n"
       "\tld hl,24200\n\tld de,24201\n\tld bc,923\n\tld (hl),0\n\tldir\n"
       "loop:\tei\n\thalt\n\tjr loop\n\tds 40960-$\n",
       25124,
       "below 24200 the finished tape's BASIC loader keeps its program and stack while the "
       "tape loads, so the stub cannot load there, nor wait in the music code's block until the "
       "image is in: the music's own interrupt handler serves the interrupts from it while the "
       "tape loads",
       25124, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(std::string(c.name) + "-game");
    const FolderRun run =
        buildWithGame(c.name, f.assemble("game", c.source), c.start,
                      c.entry != 0 ? c.entry : c.start + 257, c.image);
    ASSERT_TRUE(run.example.problem.empty()) << run.example.problem;
    EXPECT_EQ(run.cadenzor.exitCode, 1);
    EXPECT_NE(run.cadenzor.output.find(c.says), std::string::npos) << run.cadenzor.output;
    EXPECT_TRUE(finishedTapes(run.example.folder).empty());
  }
}

// The game of StubInA240ByteGapOn128K, which after some 15 s (past the 10 s the tool watches
// it) shows screen 7 without a word to BANKM: the music got bank 6, and the finished tape,
// played for 30 s, is refused, since each frame of the music would give it screen 5 back.
TEST(GameRun, AFinishedTapeThatBreaksTheGamesPagingIsRefused) {
  const std::string source =
      "\torg 25124\n\tjp 32768\n" + ownHandlerSetup(0x90) + "\tds 32768-$\n" +
      "\tcall setup\n\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n\tldir\n"
      "\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n"
      "loop:\tei\n\thalt\n\tld hl,(7FF2h)\n\tinc hl\n\tld (7FF2h),hl\n\tld a,h\n\tcp 3\n"
      "\tjr nz,loop\n\tld a,18h\n\tld bc,7FFDh\n\tout (c),a\n\tjr loop\n\tds 53154-$\n";
  Fixture f("late-screen-7-game");
  const FolderRun run = buildWithGame("late-screen-7", f.assemble("game", source), 25124, 25124);
  ASSERT_TRUE(run.example.problem.empty()) << run.example.problem;
  EXPECT_EQ(run.cadenzor.exitCode, 1) << run.cadenzor.output;
  const std::regex refusal(
      "ERROR!! The finished tape would break the game's paging: loaded on a 128K in the built-in "
      "Spectrum and the game run for 30 s with keys, at an interrupt 1[5-9]\\.[0-9]+ s after the "
      "load the game has 7FFDh 18h \\(BANKM 10h\\), and the music's frame, which pages the "
      "music's bank in at C000h, gives it 10h back\\. The tape is not written\\.");
  EXPECT_TRUE(std::regex_search(run.cadenzor.output, refusal)) << run.cadenzor.output;
  EXPECT_TRUE(finishedTapes(run.example.folder).empty());
}

// The music stays in its fixed layout when the game writes above the songs (at 60000: every
// model plays), and moves where the game leaves no room for it: the player and the songs go
// to bank 6 when the game fills 49152-65535 (the 128K models play; a 48K runs the game
// without music). The finished tape plays every frame on a 128K, the game's bytes at C000h
// stay its own, and on a 48K the game runs.
struct MovedCase {
  const char* name;
  const char* body;
  const char* report;
  int bank;
  int start = 32768;  // the game's block loads from here (jumping to 32768 first)
  int end = 0;        // and up to here; 0: the game's code alone
  std::string prelude = {};  // code between that jump and 32768
  int bankAtC000 = 0;        // the bank the game keeps at C000h on a 128K
  // The game's bytes from its start up to 32768 (where the image's loader may have run) are
  // its own once the finished tape has loaded, but for the handler's count.
  bool lowBytesChecked = false;
  // One in every 128 of the game's zeros (those its source leaves with ds) is 5Ah: the image
  // has no run of one value long enough for its loader.
  bool patterned = false;
  int paging = -1;  // 7FFDh as the game keeps it on a 128K; -1: not checked
  bool onPlus2a = false;  // loaded on a +2A too, where it plays as on the 128K
};

// A game's own IM 2 handler that counts frames at 7FF0h (among the zeros before 32768),
// through its vector table at `page` * 256 (D000h) and a JP at (`page` + 1) * 257 (D1D1h), set
// up by `call setup`.
std::string ownHandlerSetup(int page) {
  const std::string table = std::to_string(page * 256), jump = std::to_string((page + 1) * 257);
  return "setup:\tdi\n\tld hl," + table + "\n\tld de," + table + "+1\n\tld bc,256\n\tld (hl)," +
         std::to_string(page + 1) + "\n\tldir\n\tld a,0C3h\n\tld (" + jump +
         "),a\n\tld hl,handler\n\tld (" + jump + "+1),hl\n\tld a," + std::to_string(page) +
         "\n\tld i,a\n\tim 2\n\tret\n"
         "handler:\tpush af\n\tpush hl\n\tld hl,(7FF0h)\n\tinc hl\n\tld (7FF0h),hl\n"
         "\tpop hl\n\tpop af\n\tei\n\treti\n";
}
constexpr std::uint16_t ownHandlerCount = 0x7FF0;

// The frames that 50 counts of that handler take, from one count to the 50th after it (-1
// when it stops counting).
int framesForFiftyCounts(Spectrum& spectrum) {
  const int before = spectrum.peekWord(ownHandlerCount);
  if (!spectrum.runUntil([&] { return spectrum.peekWord(ownHandlerCount) != before; }, 2)) return -1;
  const uint64_t from = spectrum.frame();
  const int first = spectrum.peekWord(ownHandlerCount);
  if (!spectrum.runUntil([&] { return spectrum.peekWord(ownHandlerCount) == first + 50; }, 60))
    return -1;
  return static_cast<int>(spectrum.frame() - from);
}

// Ten frames into the game, then 50 frames in each of which the music sets every tone and
// volume register.
void expectMusicEveryFrame(Spectrum& spectrum) {
  spectrum.runFrames(10);
  const uint64_t from = spectrum.frame();
  spectrum.runFrames(50);
  for (uint64_t frame = from; frame < from + 50; ++frame)
    EXPECT_EQ(spectrum.ayRegistersWritten(frame) & ay::toneAndVolumeRegisters,
              ay::toneAndVolumeRegisters)
        << "no music in frame " << frame - from;
}

class MovedMusic : public testing::TestWithParam<MovedCase> {};

TEST_P(MovedMusic, PlaysWhereTheGameIsNot) {
  const MovedCase& c = GetParam();
  const std::string name = std::string("moved-") + c.name;
  Fixture f(name + "-game");
  std::string source = "\torg " + std::to_string(c.start) + "\n";
  if (c.start < 32768) source += "\tjp 32768\n" + c.prelude + "\tds 32768-$\n";
  source += std::string(c.body) + "loop:\tei\n\thalt\n\tjr loop\n";
  if (c.end != 0) source += "\tds " + std::to_string(c.end + 1) + "-$\n";
  Bytes game = f.assemble("game", source);
  if (c.patterned) {
    for (std::size_t i = 0; i < game.size(); ++i) {
      const int address = c.start + static_cast<int>(i);
      if (game[i] == 0 && address % 128 == 64) game[i] = 0x5A;
    }
  }
  const FolderRun run = buildWithGame(name, game, c.start, c.start, true);
  ASSERT_TRUE(run.example.problem.empty()) << run.example.problem;
  const CommandResult& cadenzor = run.cadenzor;
  const fs::path& folder = run.example.folder;
  ASSERT_EQ(cadenzor.exitCode, 0) << cadenzor.output;
  EXPECT_NE(cadenzor.output.find(c.report), std::string::npos) << cadenzor.output;
  const std::vector<fs::path> finished = finishedTapes(folder);
  ASSERT_EQ(finished.size(), 1u);
  const std::vector<TapBlock> tape = parseTap(readFileBytes(finished[0]));

  // The image's loader runs over a run of the game's zeros, which the last step fills in
  // again: no block brings them. Without such a run they come in the last block.
  std::smatch runs;
  const bool inRun = std::regex_search(
      cadenzor.output, runs,
      std::regex("Loader runs\t\t: ([0-9]+)-([0-9]+) \\(a run of [0-9]+ zero bytes in the image"));
  if (c.lowBytesChecked) {
    EXPECT_EQ(inRun, !c.patterned) << cadenzor.output;
    EXPECT_EQ(cadenzor.output.find("Loads last") != std::string::npos, c.patterned) << cadenzor.output;
  }
  const int runFirst = inRun ? std::stoi(runs[1].str()) : 0;
  const int runLast = inRun ? std::stoi(runs[2].str()) : -1;
  // The game's loop, from 32768 on (the image's loader may run just after it).
  const auto inGame = [&](Spectrum& machine) {
    const uint16_t pc = machine.cpu().reg(z80test::Reg::PC);
    return pc >= 32768 && pc < 32816 && (pc < runFirst || pc > runLast);
  };
  if (inRun) {
    for (const TapBlock& block : tape)
      EXPECT_NE(block.payload().size(), static_cast<std::size_t>(runLast + 1 - runFirst))
          << "a block of the run's length";
  }

  Spectrum spectrum(Model::zx128);
  startLoading(spectrum, EntryPath::tapeLoader, tape, TapeMode::trap);
  ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.blocksLeft() == 0 && inGame(spectrum); }, 3000))
      << "the finished tape never got to the game";
  expectMusicEveryFrame(spectrum);
  if (!c.prelude.empty()) {
    EXPECT_EQ(framesForFiftyCounts(spectrum), 50) << "the game's handler";
  }
  EXPECT_EQ(spectrum.bankAtC000(), c.bankAtC000) << "the game's paging";
  if (c.paging >= 0) {
    EXPECT_EQ(spectrum.port7ffd(), c.paging) << "the game's paging";
  }
  if (c.bank != 0) {
    for (int offset = 0; offset < 0x4000; ++offset)
      ASSERT_EQ(spectrum.bank(0)[offset], 0x5A) << "the game's byte at " << 0xC000 + offset;
  }
  if (c.lowBytesChecked) {
    // The hook's JP lies over the handler's first bytes (an IM 1 game has none).
    std::smatch hook;
    int hookAt = 0, hookEnd = 0;
    if (std::regex_search(cadenzor.output, hook,
                          std::regex("a JP at ([0-9A-F]{4})h over its first ([0-9]+) bytes"))) {
      hookAt = std::stoi(hook[1].str(), nullptr, 16);
      hookEnd = hookAt + std::stoi(hook[2].str());
    }
    for (int address = c.start; address < 32768; ++address) {
      if (address == ownHandlerCount || address == ownHandlerCount + 1) continue;
      if (address >= hookAt && address < hookEnd) continue;
      ASSERT_EQ(spectrum.memory()[address], game[address - c.start]) << "the game's byte at " << address;
    }
    // (A run below the game's block holds the zeros the game wrote there as it started.)
    for (int address = runFirst; address <= runLast; ++address) {
      ASSERT_EQ(spectrum.memory()[address], 0) << "the run's byte at " << address;
      if (address >= c.start) {
        ASSERT_EQ(game[address - c.start], 0) << "the game's byte at " << address;
      }
    }
  }

  if (c.onPlus2a) {
    Spectrum plus2a(Model::plus2a);
    startLoading(plus2a, EntryPath::tapeLoader, tape, TapeMode::trap);
    ASSERT_TRUE(plus2a.runUntil([&] { return plus2a.blocksLeft() == 0 && inGame(plus2a); }, 3000))
        << "the finished tape never got to the game on the +2A";
    expectMusicEveryFrame(plus2a);
    EXPECT_EQ(framesForFiftyCounts(plus2a), 50) << "the game's handler on the +2A";
  }

  Spectrum small(Model::zx48);
  startLoading(small, EntryPath::typedLoad, tape, TapeMode::trap);
  ASSERT_TRUE(small.runUntil([&] { return small.blocksLeft() == 0 && inGame(small); }, 3000));
  const size_t writes = small.ayWrites().size();
  small.runFrames(50);
  if (!c.prelude.empty()) {
    EXPECT_EQ(framesForFiftyCounts(small), 50) << "the game's handler";
  }
  EXPECT_TRUE(small.runUntil([&] { return inGame(small); }, 2)) << "the game goes on";
  if (c.bank != 0) EXPECT_EQ(small.ayWrites().size(), writes) << "no music on a 48K";
  else EXPECT_GE(small.ayWrites().size(), writes + 50 * 13) << "R0-R12 every frame";
}

INSTANTIATE_TEST_SUITE_P(
    GameRun, MovedMusic,
    testing::Values(
        MovedCase{"GapOn48K", "\tld hl,60000\n\tinc (hl)\n",
                  "Music plays on\t\t: 48K with an AY, 128K, +2, +2A/+3", 0},
        // The game fills 49152-65535 and 32800-48639: no gap holds the player and the songs.
        MovedCase{"Bank6On128K",
                  "\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n\tldir\n"
                  "\tld hl,32800\n\tld de,32801\n\tld bc,15839\n\tld (hl),l\n\tldir\n",
                  "Music player\t\t: bank 6, player 49152, songs 51310", 6},
        // A game over 25500-48000 that fills 49152-65535: the loader CLEARs below it and calls
        // the music code there, and the player and the songs go to bank 6.
        MovedCase{"Low25500To48000On128K",
                  "\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n\tldir\n",
                  "Music lives\t\t: 24200 (the first gap below 49152 the game leaves)", 6, 25500,
                  48000},
        // A game over 26800-53153 whose own IM 2 handler counts frames, through its vector
        // table at D000h and a JP at D1D1h: the player and the songs go above it, and a 48K
        // plays too.
        MovedCase{"Low26800To53153OnBothModels", "\tcall setup\n",
                  "Music player\t\t: player 53760, songs 55918", 0, 26800, 53153, ownHandlerSetup()},
        // The same game from 25124: no gap below 49152 holds the music's entries (the image's
        // table and tails among them), which go above the game and its handler's JP, with the
        // player and the songs (it never pages).
        MovedCase{"Low25124To53153OnBothModels", "\tcall setup\n",
                  "Music lives\t\t: 53716 (the first gap the game leaves: none below 49152 holds "
                  "it)",
                  0, 25124, 53153, ownHandlerSetup()},
        // A game that pages bank 3 in as it runs, when it finds a 128K: the music stays
        // below 49152 and leaves the paging alone.
        MovedCase{"PagesAsItRunsOnBothModels", "\tld a,13h\n\tld bc,7FFDh\n\tout (c),a\n",
                  "Music player\t\t: player 4", 0, 32768, 0, "", 3},
        // The same in interrupt mode 1: the music's own vector table goes there too.
        MovedCase{"Im1Low25124To53153OnBothModels", "",
                  "Music lives\t\t: 53154 (the first gap the game leaves: none below 49152 holds "
                  "it)",
                  0, 25124, 53153},
        // The game at 25124-53153 with its handler's table at 9000h (the JP at 9191h) fills
        // 49152-65535 and 24200-24840 as it starts: a gap of about 240 bytes (below the ROM's
        // interrupts on its stack) is all it leaves. The hooks and a paging stub lie there, the
        // music in bank 6 (a 48K runs the game silent), and the image's loader runs over the
        // game's first bytes, which load last.
        MovedCase{"StubInA240ByteGapOn128K",
                  "\tcall setup\n\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n",
                  "(the hooks and a paging stub alone, in the first gap below 49152 the game "
                  "leaves; the music itself lives in bank 6, which the game never pages in)",
                  6, 25124, 53153, ownHandlerSetup(0x90), 0, true},
        // The same in interrupt mode 1, loaded at 25124-40959, filling 24200-24810 and
        // A1A4h-FFFFh as it starts: the stub and the music's handler go to the gap of 300
        // bytes, its vector table to A000h.
        MovedCase{"Im1StubOn128K",
                  "\tld hl,0A1A4h\n\tld de,0A1A5h\n\tld bc,0FFFFh-0A1A4h\n\tld (hl),5Ah\n\tldir\n"
                  "\tld hl,24200\n\tld de,24201\n\tld bc,610\n\tld (hl),0\n\tldir\n",
                  "(the hooks and a paging stub alone, in the first gap below 49152 the game "
                  "leaves; the music itself lives in bank 6, which the game never pages in)",
                  6, 25124, 40959, "", 0, true},
        // The same game writing 7FFDh on a 128K without paging: the paging already in place,
        // and, with interrupts off, the other ROM and screen then BANKM's value back. Neither
        // is paging: the music gets bank 6 all the same.
        MovedCase{"StubWritesThePagingInPlaceOn128K",
                  "\tcall setup\n\tld a,10h\n\tld bc,7FFDh\n\tout (c),a\n"
                  "\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n",
                  "the music itself lives in bank 6, which the game never pages in)", 6, 25124,
                  53153, ownHandlerSetup(0x90), 0, true},
        MovedCase{"StubFlipsRomAndScreenBackOn128K",
                  "\tcall setup\n\tld bc,7FFDh\n\tld a,08h\n\tout (c),a\n\tld a,(5B5Ch)\n"
                  "\tout (c),a\n\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n",
                  "the music itself lives in bank 6, which the game never pages in)", 6, 25124,
                  53153, ownHandlerSetup(0x90), 0, true},
        // The same game showing screen 7 on a 128K for good, which it keeps in BANKM: the
        // stub's frame gives BANKM's value back.
        MovedCase{"StubKeepsItsScreenInBankmOn128K",
                  "\tcall setup\n\tld a,18h\n\tld (5B5Ch),a\n\tld bc,7FFDh\n\tout (c),a\n"
                  "\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n",
                  "the music itself lives in bank 6, which the game never pages in)", 6, 25124,
                  53153, ownHandlerSetup(0x90), 0, true, false, 0x18},
        // The same game flipping between screens 5 and 7 all the time, each value stored in
        // BANKM before its OUT: an interrupt between the two finds BANKM a step ahead of the
        // paging, which the OUT then catches up with. That is no paging either: the stub's
        // frame gives BANKM's value back.
        MovedCase{"StubFlipsItsScreenThroughBankmOn128K",
                  "\tcall setup\n\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n"
                  "\tei\n\tld bc,7FFDh\nflip:\tld a,18h\n\tld (5B5Ch),a\n\tout (c),a\n\tld a,10h\n"
                  "\tld (5B5Ch),a\n\tout (c),a\n\tjr flip\n",
                  "of them as the OUT they come just before sends it): the game does not page", 6,
                  25124, 53153, ownHandlerSetup(0x90), 0, true},
        // The game of StubInA240ByteGapOn128K with no run of one value in its bytes: the
        // image's loader runs after the stub, and the game's bytes there come in the last block.
        MovedCase{"StubNoRunOn128K",
                  "\tcall setup\n\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,640\n\tld (hl),0\n\tldir\n",
                  "(the hooks and a paging stub alone, in the first gap below 49152 the game "
                  "leaves; the music itself lives in bank 6, which the game never pages in)",
                  6, 25124, 53153, ownHandlerSetup(0x90), 0, true, true},
        // The same game filling 24200-25123 as well: the one gap that holds the stub lies under
        // the finished tape's BASIC loader. The music code's block loads at 24200, the image's
        // loader first, the stub parked in it, and the image's loader copies the stub into the
        // gap once the image is in; the game's zeros at 24200 up, where the image's loader ran,
        // are filled in again.
        MovedCase{"StubUnderTheLoaderOn128K",
                  "\tcall setup\n\tld hl,49152\n\tld de,49153\n\tld bc,16383\n\tld (hl),5Ah\n"
                  "\tldir\n\tld hl,24200\n\tld de,24201\n\tld bc,923\n\tld (hl),0\n\tldir\n",
                  "in the gap the game leaves under the finished tape's BASIC loader, where the "
                  "image's loader copies it from the music code's block (loaded at 24200) once the "
                  "image is in; the music itself lives in bank 6, which the game never pages in)",
                  6, 25124, 53153, ownHandlerSetup(0x90), 0, true, false, -1, true}),
    [](const testing::TestParamInfo<MovedCase>& info) { return info.param.name; });

// A game of noise (bytes that do not pack) from 27000 to 47000, entered at a loop that waits
// for interrupts: the music code goes above it, to 49152, and once the finished tape has
// loaded the music plays every frame, on the 48K with an AY and on the 128K, while the game
// goes on waiting.
TEST(GameRun, ANoiseGameAt27000To47000PlaysTheMusicAbove) {
  Fixture f("noise-27000-game");
  const Bytes game =
      withNoiseUpTo(f.assemble("game", "\torg 27000\n\tei\nloop:\thalt\n\tjr loop\n"), 47001 - 27000, 27000);
  const FolderRun run = buildWithGame("noise-27000", game, 27000, 27000, true);
  ASSERT_TRUE(run.example.problem.empty()) << run.example.problem;
  ASSERT_EQ(run.cadenzor.exitCode, 0) << run.cadenzor.output;
  EXPECT_NE(run.cadenzor.output.find("Music lives\t\t: 49152 "), std::string::npos)
      << run.cadenzor.output;
  const std::vector<fs::path> finished = finishedTapes(run.example.folder);
  ASSERT_EQ(finished.size(), 1u);
  const std::vector<TapBlock> tape = parseTap(readFileBytes(finished[0]));
  for (const auto& [model, path] : {std::pair{Model::zx48, EntryPath::typedLoad},
                                    std::pair{Model::zx128, EntryPath::tapeLoader}}) {
    SCOPED_TRACE(model == Model::zx48 ? "48K" : "128K");
    Spectrum spectrum(model);
    startLoading(spectrum, path, tape, TapeMode::trap);
    const auto inTheGame = [&] {
      const uint16_t pc = spectrum.cpu().reg(z80test::Reg::PC);
      return pc >= 27000 && pc < 27004;
    };
    ASSERT_TRUE(spectrum.runUntil([&] { return spectrum.blocksLeft() == 0 && inTheGame(); }, 3000))
        << "the finished tape never got to the game";
    expectMusicEveryFrame(spectrum);
    EXPECT_TRUE(spectrum.runUntil(inTheGame, 2)) << "the game goes on";
  }
}

// Some 10 KB of ordinary game code, made here with a fixed seed: routines of the usual
// instructions and idioms over a few dozen variables and calls to each other, sprites
// (mirrored rows, blank edges) and messages, entered at 32768, where the game waits for
// interrupts. It fits below the music's vector table and packs to under half, as game code
// does.
Bytes ordinaryGame(Fixture& f) {
  std::mt19937 random(2017);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto variable = [&] { return std::to_string(40000 + 2 * pick(24)); };
  const auto constant = [&] {
    static const int usual[] = {0, 1, 2, 3, 4, 8, 16, 24, 32, 64, 128, 255, 7, 15, 31};
    return std::to_string(pick(8) ? usual[pick(15)] : pick(256));
  };
  // What every game does again and again, with its own variables.
  std::vector<std::string> idioms;
  for (int i = 0; i < 24; ++i) {
    const std::string v = variable();
    switch (i % 6) {
      case 0: idioms.push_back("\tld hl," + v + "\n\tld a,(hl)\n\tinc a\n\tld (hl),a\n"); break;
      case 1: idioms.push_back("\tpush bc\n\tpush de\n\tpush hl\n\tld a,(" + v + ")\n\tpop hl\n\tpop de\n\tpop bc\n"); break;
      case 2: idioms.push_back("\tld b,8\n\trlca\n\tdjnz $-1\n\tld (" + v + "),a\n"); break;
      case 3: idioms.push_back("\tld a,(" + v + ")\n\tor a\n\tret z\n\tdec a\n\tld (" + v + "),a\n"); break;
      case 4: idioms.push_back("\tld de," + v + "\n\tld hl,(" + v + ")\n\tadd hl,de\n\tld (" + v + "),hl\n"); break;
      default: idioms.push_back("\tld ix," + v + "\n\tld a,(ix+0)\n\tadd a,(ix+1)\n\tld (ix+2),a\n"); break;
    }
  }
  std::string source = "\torg 32768\n\tei\nloop:\thalt\n\tjr loop\n";
  const char* const registers[] = {"a", "b", "c", "d", "e", "h", "l"};
  const char* const pairs[] = {"hl", "de", "bc"};
  int routines = 0;
  for (; routines < 64; ++routines) {
    source += "r" + std::to_string(routines) + ":\n";
    const int length = 12 + pick(30);
    for (int i = 0; i < length; ++i) {
      const std::string r = registers[pick(7)], q = registers[pick(7)], p = pairs[pick(3)];
      if (pick(3) == 0) {
        source += idioms[pick(24)];
        continue;
      }
      switch (pick(16)) {
        case 0: source += "\tld a,(" + variable() + ")\n"; break;
        case 1: source += "\tld (" + variable() + "),a\n"; break;
        case 2: source += "\tld " + p + "," + (pick(2) ? variable() : constant()) + "\n"; break;
        case 3: source += "\tld " + r + "," + q + "\n"; break;
        case 4: source += "\tld " + r + "," + constant() + "\n"; break;
        case 5: source += routines ? "\tcall r" + std::to_string(pick(routines)) + "\n" : "\tnop\n"; break;
        case 6: source += "\tcp " + constant() + "\n\tjr " + (pick(2) ? "z" : "nc") + ",$+4\n"; break;
        case 7: source += "\tld a,(hl)\n\tinc hl\n"; break;
        case 8: source += "\tld (" + p + "),a\n"; break;
        case 9: source += "\tadd a," + r + "\n"; break;
        case 10: source += std::string("\t") + (pick(2) ? "and " : "or ") + constant() + "\n"; break;
        case 11: source += "\tpush " + p + "\n\tpop " + p + "\n"; break;
        case 12: source += "\tld a,(ix+" + std::to_string(pick(8)) + ")\n"; break;
        case 13: source += "\tdec " + r + "\n\tjr nz,$-" + std::to_string(3 + pick(6)) + "\n"; break;
        case 14: source += "\tadd hl," + p + "\n"; break;
        default: source += "\tex de,hl\n"; break;
      }
    }
    source += "\tret\n";
  }
  for (int sprite = 0; sprite < 48; ++sprite) {
    source += "\tdb ";
    for (int row = 0; row < 16; ++row) {
      const int left = row < 2 || row > 13 || pick(4) == 0 ? 0 : pick(256);
      int mirrored = 0;
      for (int bit = 0; bit < 8; ++bit) mirrored |= ((left >> bit) & 1) << (7 - bit);
      source += std::to_string(left) + "," + std::to_string(mirrored) + (row < 15 ? "," : "\n");
    }
  }
  const char* const words[] = {"THE", "KEY", "DOOR", "LEVEL", "SCORE", "LIVES", "PRESS", "FIRE",
                               "TO", "START", "GAME", "OVER", "YOU", "FOUND", "A", "ROOM"};
  for (int message = 0; message < 60; ++message) {
    source += "\tdb \"";
    for (int word = 0, n = 3 + pick(5); word < n; ++word) source += std::string(word ? " " : "") + words[pick(16)];
    source += "\",255\n";
  }
  const Bytes code = f.assemble("ordinary", source);
  if (code.size() < 8192) throw std::runtime_error("the ordinary game is under 8 KB");
  return code;
}

Bytes ordinaryGameWithScreen(Fixture& f) {
  return f.loader("10 CLEAR 32767: LOAD \"\" SCREEN$: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
         codeBlocks("screen", readFileBytes(fs::path(DEMO_DIR) / "screen.scr"), 16384) +
         codeBlocks("ordinary", ordinaryGame(f), 32768);
}

// The same game with a screen of noise, which does not pack.
Bytes ordinaryGameNoiseScreen(Fixture& f) {
  const Bytes noise = randomBytes(6912, 6912);
  return f.loader("10 CLEAR 32767: LOAD \"\" SCREEN$: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
         codeBlocks("screen", noise, 16384) + codeBlocks("ordinary", ordinaryGame(f), 32768);
}

// The same game with a busy screen, which packs to about 3 KB: more than the loader's line
// holds below the music code's machine stack.
Bytes ordinaryGameBusyScreen(Fixture& f) {
  std::mt19937 random(3000);
  Bytes busy(6912);
  for (std::uint8_t& byte : busy) byte = random() % 3 ? static_cast<std::uint8_t>(random()) : 0;
  return f.loader("10 CLEAR 32767: LOAD \"\" SCREEN$: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
         codeBlocks("screen", busy, 16384) + codeBlocks("ordinary", ordinaryGame(f), 32768);
}

// A game of noise from 28000 to 48000: its image's shared block reaches down over VARM
// (32041) and the music code's own block, which moves to 24200.
Bytes noiseGameLow(Fixture& f) {
  const Bytes code =
      withNoiseUpTo(f.assemble("noise-low", "\torg 28000\n\tei\nloop:\thalt\n\tjr loop\n"), 20000, 28000);
  return f.loader("10 CLEAR 27999: LOAD \"\" CODE: RANDOMIZE USR 28000\n") +
         codeBlocks("noise", code, 28000);
}

Bytes ordinaryGameAlone(Fixture& f) {
  return f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
         codeBlocks("ordinary", ordinaryGame(f), 32768);
}

Bytes codeLoaderImage(Fixture& f) {
  Bytes data;
  return codeLoaderTape(f, data);
}

INSTANTIATE_TEST_SUITE_P(
    GameRun, FinishedImage,
    // screen.scr's blank rows are the blank screen these games leave: left in place.
    testing::Values(ImageCase{.name = "CodeLoader48K", .model = zx::Model::zx48,
                              .tape = codeLoaderImage, .finishedOn = zx::Model::zx48,
                              .screenInPlace = true},
                    ImageCase{.name = "CodeLoader48KOn128K", .model = zx::Model::zx48,
                              .tape = codeLoaderImage, .finishedOn = zx::Model::zx128,
                              .screenInPlace = true},
                    ImageCase{.name = "UnpackingLoader48K", .model = zx::Model::zx48,
                              .tape = unpackingLoaderTape, .finishedOn = zx::Model::zx48,
                              .screenInPlace = true, .loaderWritesMusicPlace = true},
                    ImageCase{.name = "BankLoop128K", .model = zx::Model::zx128,
                              .tape = bankLoopTape, .finishedOn = zx::Model::zx128,
                              .screenInPlace = true},
                    // The game's own screen (no screen.scr), then screen.scr the same: the
                    // loaded screen is left in place. Then a game without a screen.
                    ImageCase{.name = "OrdinaryGameOwnScreen", .model = zx::Model::zx48,
                              .tape = ordinaryGameWithScreen, .finishedOn = zx::Model::zx48,
                              .screenScr = false, .image = true, .noSlower = true,
                              .screenInPlace = true},
                    ImageCase{.name = "OrdinaryGameSameScreenScrOn128K", .model = zx::Model::zx48,
                              .tape = ordinaryGameWithScreen, .finishedOn = zx::Model::zx128,
                              .image = true, .noSlower = true, .screenInPlace = true},
                    ImageCase{.name = "OrdinaryGameNoiseScreen", .model = zx::Model::zx48,
                              .tape = ordinaryGameNoiseScreen, .finishedOn = zx::Model::zx48,
                              .screenScr = false, .image = true, .noSlower = true,
                              .screenInPlace = true, .screenAsItIs = true},
                    ImageCase{.name = "OrdinaryGameBusyScreen", .model = zx::Model::zx48,
                              .tape = ordinaryGameBusyScreen, .finishedOn = zx::Model::zx48,
                              .screenScr = false, .image = true, .screenInPlace = true},
                    ImageCase{.name = "OrdinaryGameBusyScreenOn128K", .model = zx::Model::zx48,
                              .tape = ordinaryGameBusyScreen, .finishedOn = zx::Model::zx128,
                              .screenScr = false, .image = true, .screenInPlace = true},
                    ImageCase{.name = "NoiseGameSharedAlone", .model = zx::Model::zx48,
                              .tape = noiseGameLow, .finishedOn = zx::Model::zx48,
                              .image = true, .screenInPlace = true, .sharedAlone = true},
                    ImageCase{.name = "NoiseGameSharedAloneOn128K", .model = zx::Model::zx48,
                              .tape = noiseGameLow, .finishedOn = zx::Model::zx128,
                              .image = true, .screenInPlace = true, .sharedAlone = true},
                    ImageCase{.name = "OrdinaryGameNoScreen", .model = zx::Model::zx48,
                              .tape = ordinaryGameAlone, .finishedOn = zx::Model::zx48,
                              .screenScr = false, .image = true, .noSlower = true}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// A game of 8 KB or more that today's loader serves keeps that path, which packs the game's
// blocks: one that packs as games do loads, music and all, no slower than its own tape. One
// that does not pack (random bytes) is told that its finished tape is slower, on that path
// (with the hint of --image) and as a game image; a short game is not (the music code costs
// it the time).
TEST(GameRun, AGameLoadsNoSlowerThanItsOwnTapeOrIsTold) {
  const std::string notice = "Notice: the finished tape loads slower than the game's own";
  const std::string hint = "(--image packs the game";
  Fixture f("todays-path");
  const Bytes ordinary = ordinaryGame(f);
  ASSERT_GE(ordinary.size(), 8192u);
  const Bytes noise = withNoiseUpTo(f.assemble("noise", "\torg 32768\n\tret\n"), 9000, 25);
  const Bytes shortGame = f.assemble("short", "\torg 32768\n\tret\n");
  for (const auto& [name, code, image, faster] :
       {std::tuple{"ordinary", ordinary, false, true}, std::tuple{"noise", noise, false, false},
        std::tuple{"short", shortGame, false, false}, std::tuple{"noise-image", noise, true, false},
        std::tuple{"short-image", shortGame, true, false}}) {
    SCOPED_TRACE(name);
    PipelineRun example =
        runExamplePipeline(std::string("todays-path-") + name, generatedSongs(3), false);
    ASSERT_TRUE(example.problem.empty()) << example.problem;
    fs::remove(example.folder / "screen.scr");
    const Bytes tape = f.loader("10 CLEAR 32767: LOAD \"\" CODE: RANDOMIZE USR 32768\n") +
                       codeBlocks("game", code, 32768);
    writeFileBytes(example.folder / "game.tap", tape);
    copyRoms(example.folder);
    for (const fs::path& old : finishedTapes(example.folder)) fs::remove(old);
    std::vector<std::string> command{CADENZOR_PROGRAM};
    if (image) command.push_back("--image");
    const CommandResult cadenzor = runProgram(command, example.folder);
    ASSERT_EQ(cadenzor.exitCode, 0) << cadenzor.output;
    EXPECT_EQ(cadenzor.output.find("Running game tape") != std::string::npos, image)
        << cadenzor.output;
    const std::vector<fs::path> finished = finishedTapes(example.folder);
    ASSERT_EQ(finished.size(), 1u) << cadenzor.output;
    const std::uint64_t finishedTime = tap::loadingTStates(readFileBytes(finished[0]));
    EXPECT_EQ(finishedTime <= tap::loadingTStates(tape), faster)
        << finishedTime << " T-states against " << tap::loadingTStates(tape);
    const bool told = !faster && code.size() >= 8192;
    EXPECT_EQ(cadenzor.output.find(notice) != std::string::npos, told) << cadenzor.output;
    EXPECT_EQ(cadenzor.output.find(hint) != std::string::npos, told && !image) << cadenzor.output;
  }
}

}  // namespace
}  // namespace spectrum
