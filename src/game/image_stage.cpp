#include "game/image_stage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "asmgen/include_writer.h"
#include "asmgen/playback_includes.h"
#include "core/memory_map.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "game/game_image.h"
#include "game/game_interrupts.h"
#include "game/game_watch.h"
#include "game/handler_hook.h"
#include "game/music_place.h"
#include "game/rom_files.h"
#include "platform/files.h"
#include "tape/game_memory.h"
#include "tape/loading_slots.h"
#include "tape/tap_blocks.h"
#include "tape/tap_walk.h"
#include "tape/tape_join.h"
#include "tools/assembly.h"

namespace {

using game::AddressRange;
using game::GameImage;
using game::LearnedGame;
using game::LoaderRun;
using game::RunOutcome;
using Bytes = std::vector<std::uint8_t>;

constexpr int watchSeconds = 10;
constexpr int maxAssemblies = 6;
constexpr int screenStart = 16384;
constexpr int framesPerSecond = 50;
// A game that takes no interrupt in the last seconds of the watch keeps them off for good.
constexpr int interruptsOffSeconds = 5;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

// Spectrum time in seconds, to hundredths.
std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

std::string secondsText(std::uint64_t tstates, zx::Model model) {
  return secondsText(static_cast<double>(tstates) / zx::facts(model).frameTstates / framesPerSecond);
}

std::string framesText(int frames) {
  return secondsText(static_cast<double>(frames) / framesPerSecond) + " s";
}

std::string blockName(const std::string& field) {
  return tap::headerName(std::span(reinterpret_cast<const std::uint8_t*>(field.data()), field.size()));
}

std::string typeName(std::uint8_t type) {
  switch (type) {
    case 0:
      return "PROGRAM";
    case 1:
      return "number array";
    case 2:
      return "character array";
    default:
      return "CODE";
  }
}

std::string blockList(const std::vector<int>& blocks) {
  std::string text;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    text += (i == 0 ? "" : i + 1 == blocks.size() ? " and " : ", ") + std::to_string(blocks[i]);
  return text;
}

void notice(BuildState& state, const std::string& text) {
  state.console->setColour(colour::yellow);
  state.console->printLine(text);
  state.console->setColour(colour::lightGreen);
}


[[noreturn]] void refuse(BuildState& state, const LoaderRun& run) {
  switch (run.outcome) {
    case RunOutcome::ownTapeRoutine:
      fatalExit(state, "ERROR!! The game's loader " + run.problem +
                           ": the built-in Spectrum hands blocks only to LD-BYTES. Give the game "
                           "a loader that loads its blocks with the ROM's LD-BYTES (LOAD \"\" "
                           "CODE, or a CALL to 0556h) and build again.");
    case RunOutcome::tapeRanOut:
      fatalExit(state, "ERROR!! The game's loader " + run.problem +
                           ". Put the whole game on the tape and build again.");
    case RunOutcome::bootFailed:
      fatalExit(state, "ERROR!! In the built-in Spectrum " + run.problem +
                           ": check that the ROM files are Debian's spectrum-roms.");
    case RunOutcome::notFinished:
    case RunOutcome::tookOver:
      break;
  }
  fatalExit(state, "ERROR!! The game's load " + run.problem +
                       ". A loader must get to the game from LOAD \"\" with no more help than a "
                       "key when it waits for one: check the tape in an emulator.");
}

std::string registersText(const zx::Registers& r) {
  const std::pair<const char*, unsigned> words[] = {
      {"AF", r.af},    {"BC", r.bc},    {"DE", r.de},    {"HL", r.hl},   {"IX", r.ix},
      {"IY", r.iy},    {"AF'", r.af2},  {"BC'", r.bc2},  {"DE'", r.de2}, {"HL'", r.hl2}};
  std::string text;
  for (const auto& [name, value] : words) text += std::string(text.empty() ? "" : " ") + name + " " + hex(value, 4);
  return text + " R " + hex(r.r, 2);
}

void reportRun(BuildState& state, const LearnedGame& learned, bool screenScr) {
  Console& console = *state.console;
  const LoaderRun& run = learned.run;
  const bool is128 = run.model != zx::Model::zx48;
  for (std::size_t i = 0; i < run.loads.size(); ++i) {
    const game::BlockLoad& load = run.loads[i];
    std::string what = "headerless";
    if (load.header) {
      what = typeName(load.header->type) + " \"" + blockName(load.header->name) + "\"";
      if (load.header->type == tap::bytesType && load.header->parameter1 != load.address)
        what += " (saved at " + std::to_string(load.header->parameter1) + ")";
    }
    std::string line = "Game block " + std::to_string(i + 1) + "\t\t: " + what + " " +
                       std::to_string(load.address) + ", " + std::to_string(load.length) + " bytes";
    if (is128 && load.address + load.length > 0xC000)
      line += ", bank " + std::to_string(load.bankAtC000) + " at C000h";
    console.printLine(line + " (tape block " + std::to_string(load.tapeBlock) + ")");
  }
  const auto screen = std::find_if(run.loads.begin(), run.loads.end(),
                                   [](const game::BlockLoad& load) { return load.isScreen(); });
  if (screen == run.loads.end()) {
    console.printLine(std::string("Loading screen\t\t: ") +
                      (screenScr ? "screen.scr" : "none"));
  } else {
    const std::string which = "game block " + std::to_string(screen - run.loads.begin() + 1);
    console.printLine(std::string("Loading screen\t\t: ") +
                      (screenScr ? "screen.scr (the game's own is " + which + ")"
                                                : "the game's own, " + which));
  }
  const zx::MachineState& machine = *run.takeover;
  const zx::Registers& r = machine.registers;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(run.takeoverTstates) /
                                                      zx::facts(run.model).frameTstates / 50.0);
  std::string takeover = "PC " + std::to_string(r.pc) + " after " + seconds +
                         " s of Spectrum time (the tape served at once), SP " +
                         std::to_string(r.sp) + ", IM " + std::to_string(r.im) + ", I " +
                         hex(r.i, 2) + ", interrupts " + (r.iff1 ? "on" : "off") +
                         (r.iff2 != r.iff1 ? std::string(" (IFF2 ") + (r.iff2 ? "on)" : "off)") : "") +
                         ", border " + std::to_string(machine.border);
  if (r.halted) takeover += ", in a HALT";
  if (run.basicOnly) takeover += " (a BASIC game: none of its own code ran)";
  console.printLine("Game takes over\t\t: " + takeover);
  console.printLine("Registers\t\t: " + registersText(r));
  if (is128)
    console.printLine("Paging\t\t\t: 7FFDh " + hex(machine.port7ffd, 2) + ", 1FFDh " +
                      hex(machine.port1ffd, 2) + ", bank " + std::to_string(machine.port7ffd & 7) +
                      " at C000h");
  console.printLine(std::string("Models\t\t\t: ") +
                    (learned.needs128k ? "128K, +2, +2A/+3 (its load pages RAM banks in)"
                     : learned.looksFor128k
                         ? "48K, 128K, +2, +2A/+3 (it writes to a 128K's paging port)"
                         : "48K, 128K, +2, +2A/+3"));
  if (!run.skippedBlocks.empty())
    notice(state, "Notice: game tape block(s) " + blockList(run.skippedBlocks) +
                      " passed over by the game's loader: left out");
  if (!run.unreadBlocks.empty())
    notice(state, "Notice: game tape block(s) " + blockList(run.unreadBlocks) +
                      " never read before the game took over: left out");
}

// A byte of the game's own at an address of the 48K view: loaded there from tape, or written
// by the game while it ran.
struct GameWrites {
  std::array<std::bitset<0x4000>, zx::ramBanks> written;
  std::bitset<zx::ramBanks> banksPaged;
};

int bankOf(int address, int pagedBank) {
  return address < 0x8000 ? 5 : address < 0xC000 ? 2 : pagedBank;
}

// How much of the stack at the takeover the music keeps clear of.
constexpr int takeoverStackBytes = 64;

GameWrites gameWrites(const LearnedGame& learned, const game::GameWatch& watch) {
  GameWrites writes;
  for (const game::BlockLoad& load : learned.run.loads) {
    for (int i = 0; i < load.length; ++i) {
      const int address = load.address + i;
      if (address < 0x4000 || address > 0xFFFF) continue;
      writes.written[bankOf(address, load.bankAtC000)].set(address & 0x3FFF);
    }
  }
  // What the game's loader wrote as it ran (bytes it copied or unpacked, its stack, BASIC's
  // stack under RAMTOP) is the image's as much as what the blocks loaded.
  for (int bank = 0; bank < zx::ramBanks; ++bank)
    writes.written[bank] |= watch.activity.written[bank] | learned.run.loadActivity.written[bank];
  writes.banksPaged = watch.activity.banksPaged | learned.run.loadActivity.banksPaged;
  // The top of the game's stack at the takeover holds what it may still return through (to
  // BASIC, for one) without writing it: the music leaves it alone.
  if (learned.run.takeover) {
    const zx::MachineState& takeover = *learned.run.takeover;
    const int paged = learned.run.model == zx::Model::zx48 ? 0 : takeover.port7ffd & 7;
    for (int i = 0; i < takeoverStackBytes; ++i) {
      const int address = takeover.registers.sp + i;
      if (address < 0x4000 || address > 0xFFFF) continue;
      writes.written[bankOf(address, paged)].set(address & 0x3FFF);
    }
  }
  return writes;
}

// What a 48K game does with a 128K's paging.
struct PagingSeen {
  bool pagesAsItRuns = false;  // nothing of the music may lie from C000h up
  std::string why;             // what the game does there, when it pages
  std::string report;          // the report's line; empty for a game that never writes 7FFDh
  std::optional<game::GameWatch> on128;  // the game run on a 128K
  // The game leaves the 128K ROMs' routines and variables alone (romRoutines): the image
  // leaves them as the machine has them, for the game to page as on a 128K of its own.
  bool leavesRomRoutines = false;
  // Its paging at those interrupts is not always 10h, but always what BANKM says: MUSICFRAME
  // gives BANKM's value back.
  bool inBankm = false;
};

// The music's C000h ranges lie in `musicBank`, where a 128K player pages its code in (bank 0
// when the music shares the game's 48K view).
// `fixedWhy`: why the music stays in its fixed layout, said when the game uses it.
// The first kept range the game uses, and the bytes of it it uses.
struct KeptInUse {
  const ProtectedRange* range = nullptr;
  int first = -1, last = -1;
};

KeptInUse keptInUse(const GameWrites& writes, const std::vector<ProtectedRange>& kept,
                    int musicBank) {
  for (const ProtectedRange& range : kept) {
    KeptInUse use{&range};
    for (int address = std::max(range.first, 0x4000); address <= range.last; ++address) {
      if (!writes.written[bankOf(address, musicBank)][address & 0x3FFF]) continue;
      if (use.first < 0) use.first = address;
      use.last = address;
    }
    if (use.first >= 0) return use;
  }
  return {};
}

void checkKeptBytes(BuildState& state, const GameWrites& writes,
                    const std::vector<ProtectedRange>& kept, int musicBank,
                    const std::string& fixedWhy) {
  const KeptInUse use = keptInUse(writes, kept, musicBank);
  if (!use.range) return;
  const ProtectedRange& range = *use.range;
  const std::string where =
      use.first >= 0xC000 && musicBank != 0 ? " in bank " + std::to_string(musicBank) : "";
  fatalExit(state, "ERROR!! The game uses " + std::to_string(use.first) + "-" +
                       std::to_string(use.last) + where + " (its blocks load there or it writes "
                       "there within " + std::to_string(watchSeconds) + " s of taking over), where " +
                       range.what + " (" + std::to_string(range.first) + "-" +
                       std::to_string(range.last) +
                       ") lies: the game and the music cannot share that memory, and the "
                       "music found no other place (" + fixedWhy + "). Give the "
                       "music a place the game leaves free (the player's layout and KEEP "
                       "ranges), or keep the game clear of it.");
}

// The songs the symbol table names (MUSLEN1, MUSLEN2, ... up to the first missing), and their
// bytes, unpacked.
int songCountOf(const std::map<std::string, int>& symbols) {
  int count = 0;
  while (symbols.contains("MUSLEN" + std::to_string(count + 1))) ++count;
  return count;
}

int songBytesOf(const std::map<std::string, int>& symbols) {
  int bytes = 0;
  for (int n = 1; n <= songCountOf(symbols); ++n) bytes += symbols.at("MUSLEN" + std::to_string(n));
  return bytes;
}

std::vector<ProtectedRange> playerKeepRanges(BuildState& state) {
  const auto table = platform::readWholeFile(state.inBase(ownFiles::symbolTable));
  if (!table) fatalExit(state, "ERROR!! Could not read cadenzor.sym, maybe it didnt compile?");
  const auto symbols = readSymbolTable(
      std::string_view(reinterpret_cast<const char*>(table->data()), table->size()));
  std::string problem;
  std::vector<ProtectedRange> ranges = keepRanges(symbols, problem);
  if (!problem.empty()) fatalExit(state, problem);
  if (!symbols.contains("IMAGELOAD"))
    fatalExit(state, "ERROR!! The player sources have no imageload, the game image's loader: "
                     "see \"Game tapes\" in cadenzor's README for what the player must give.");
  // The songs unpack from MUSICSTART, one after the other, as long as they are.
  const int songBytes = songBytesOf(symbols);
  const auto songs = symbols.find("MUSICSTART");
  if (songs != symbols.end() && songBytes > 0)
    ranges.push_back({songs->second, songs->second + songBytes - 1, "the unpacked songs"});
  return ranges;
}

// No byte of `length` from `from` (in the 48K view below C000h) is the game's.
bool isFree(const GameWrites& writes, int from, int length) {
  for (int address = from; address < from + length; ++address)
    if (writes.written[bankOf(address, 0)][address & 0x3FFF]) return false;
  return true;
}

// Where BASIC's program starts (PROG, with no microdrive's channels).
constexpr int basicProgramStart = memoryMap::loaderStart;

// The longest run of addresses in [from, to) below C000h that are not the game's.
AddressRange longestFreeRun(const GameWrites& writes, int from, int to) {
  AddressRange best{0, -1};
  int first = from;
  for (int address = from; address <= to; ++address) {
    if (address < to && isFree(writes, address, 1)) continue;
    if (address - first > best.last + 1 - best.first) best = {first, address - 1};
    first = address + 1;
  }
  return best;
}

int symbolOr(const std::map<std::string, int>& symbols, const std::string& name, int otherwise) {
  const auto found = symbols.find(name);
  return found == symbols.end() ? otherwise : found->second;
}

// The bank the player sources put the player and the songs in: 0 (the game's own 48K view)
// unless they say another.
int musicBankOf(const BuildState& state) {
  return symbolOr(readPlayerSymbols(state), "MUSICBANK", 0) & 7;
}

// The kept ranges that lie in the game's 48K view; those from C000h up lie in the music's own
// bank when it has one, which the image never holds.
std::vector<ProtectedRange> inGameView(const std::vector<ProtectedRange>& kept, int musicBank) {
  if (musicBank == 0) return kept;
  std::vector<ProtectedRange> view;
  for (const ProtectedRange& range : kept) {
    if (range.first >= 0xC000) continue;
    view.push_back(range);
    view.back().last = std::min(range.last, 0xBFFF);
  }
  return view;
}

musicPlace::GameUse gameUse(const GameWrites& writes) {
  musicPlace::GameUse use;
  for (int bank = 0; bank < zx::ramBanks; ++bank) use.used[bank] = writes.written[bank];
  use.banksPaged = writes.banksPaged;
  return use;
}

void writePlaceFile(BuildState& state, const musicPlace::Placement& placement) {
  writeIncludeFile(state, ownFiles::musicPlaceAsm, musicPlace::placeIncludeLines(placement),
                   IncludeReport::none);
}

// The fixed layout, as every game that fits around it gets.
musicPlace::Placement fixedPlacement() {
  musicPlace::MusicNeeds needs;
  needs.ownTable = true;
  return musicPlace::place({}, needs);
}

// Below this the finished tape's BASIC loader keeps its program, variables and stack when it
// CLEARs below music code that moved under 25500.
constexpr int loaderTopWhenMoved = 24200;
// What the resident part grows by when the player and the songs live in a bank: the stack
// MUSICFRAME plays on there (the example's 64 bytes and the saved SP).
constexpr int bankFrameStackBytes = 66;
// What the image adds to the music code's block: its parts' table, their tails and the short
// streams that travel in it.
constexpr int imageLoaderAllowance = 2048;
// What the image's loader may grow by in a run of the game's bytes it runs from: the loader
// starts at the run's first byte, so that it grows into the rest (and should it outgrow the
// run, the game's bytes there come in a last block after all).
constexpr int runLoaderAllowance = 256;
// Where the minimal form's trial assembly puts the image's loader with the tape loader: a page
// above any music code block.
constexpr int trialLoaderRange = 0xA000;

// The longest run of bytes of one value in `machine`'s 48K view within [from, to), but VARM.
AddressRange constantRun(const zx::MachineState& machine, int from, int to, int varm) {
  const auto at = [&machine](int address) { return game::byteBelowC000(machine, address); };
  AddressRange best{0, -1};
  int first = from == varm ? from + 1 : from;
  for (int address = first + 1; address <= to; ++address) {
    if (address < to && address != varm && at(address) == at(first)) continue;
    if (address - first > best.last + 1 - best.first) best = {first, address - 1};
    first = address == varm ? address + 1 : address;
  }
  return best;
}

void unplaceMusic(BuildState& state);

// Finds where the music goes in what the game leaves and, when that is not the fixed layout,
// tells the player sources and assembles them again. The loader calls the resident part
// where it lies (MUSICCODE) and CLEARs below it; the whole music code block, which loads
// before the image, must end below the vector table (or C000h above it). A player whose place
// was fixed by hand is only checked. A 128K game's music goes to a bank of its own (the 48K
// gap is no use to it). `ownTable`: the game's interrupts come through the music's vector table,
// not a handler of its own. `paging`: what the game does with a 128K's paging; when it pages,
// nothing of the music may lie from C000h up. `residentAtLeast`: the resident part's size as an image settled it.
musicPlace::Placement placeMusic(BuildState& state, const GameWrites& writes, bool needs128k,
                                 const PagingSeen& paging, bool ownTable,
                                 const zx::MachineState& image, int residentAtLeast = 0) {
  const bool pagesAsItRuns = paging.pagesAsItRuns;
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  musicPlace::Placement fixed = fixedPlacement();
  if (needs128k) fixed.on48 = {};
  const int code = symbolOr(symbols, "MUSICCODE", -1);
  const int end = symbolOr(symbols, "RESIDENTEND", -1);
  if (code != fixed.musicCode || end <= code || symbolOr(symbols, "MUSICBANK", 0) != 0 ||
      symbolOr(symbols, "MUSICSTART", -1) != musicPlace::fixedSongs ||
      symbolOr(symbols, "MUSICTABLE", -1) != musicPlace::fixedTable) {
    fixed.why = "the player sources fix its place";
    return fixed;
  }
  musicPlace::MusicNeeds needs;
  needs.residentBytes = std::max(end - code, residentAtLeast);
  needs.ownTable = ownTable;
  needs.tapeLoaderRoom = state.musicWhileLoading;
  needs.songBytes = songBytesOf(symbols);
  // A player assembled here for the place found may go wherever the game leaves room.
  needs.playerMoves = symbols.contains("PLAYERORG") &&
                      platform::pathExists(state.inAsm(ownFiles::playerSource));
  const auto block = platform::readWholeFile(state.inBase(ownFiles::code));
  // The block grows by the image's parts: what it holds now, and room for them besides.
  needs.codeBlockBytes = (block ? static_cast<int>(block->size()) : 0) + imageLoaderAllowance;
  // Player sources that move the player take the resident part from 49152 up too, for a game
  // that never pages (not while the tape loader needs its room below the table).
  needs.pagesAsItRuns = pagesAsItRuns;
  if (!paging.why.empty()) needs.pagingWhy = paging.why;
  needs.codeMayLieHigh =
      needs.playerMoves && !needs128k && !pagesAsItRuns && !needs.tapeLoaderRoom;
  if (!isFree(writes, fixed.musicCode, needs.residentBytes)) needs.loaderTop = loaderTopWhenMoved;
  musicPlace::GameUse use = gameUse(writes);
  // The game's song byte stays out of the resident part.
  const int varm = symbolOr(symbols, "VARM", -1);
  if (varm >= 0x4000) use.used[bankOf(varm, 0)].set(static_cast<std::size_t>(varm & 0x3FFF));
  musicPlace::Placement placement = musicPlace::place(use, needs);
  if (placement.where == musicPlace::Where::moved && musicPlace::musicHome(placement).bank != 0) {
    // A frame played in the music's bank runs on a stack of its own in the resident part.
    needs.residentBytes += bankFrameStackBytes;
    placement = musicPlace::place(use, needs);
  }
  std::optional<std::vector<std::uint8_t>> stubBlock;
  std::string stubWhy;  // why the minimal form found no place either
  // With the music playing while the image loads, the minimal form needs the game's own
  // handler: the vector table serves the tape loader alone, in the range it runs from.
  const bool stubLoadsInRange = needs.tapeLoaderRoom;
  if (placement.where == musicPlace::Where::none && !pagesAsItRuns &&
      (!needs.tapeLoaderRoom || !ownTable)) {
    // Only the entries, a paging MUSICFRAME and the hooks in a gap, the music in a bank, the
    // image's loader over bytes that load last: its size as that form assembles.
    musicPlace::Placement trial = fixed;
    trial.where = musicPlace::Where::moved;
    trial.stub = true;
    trial.on128 = {true, 1, musicPlace::playerStart, musicPlace::stubSongs, musicPlace::stubSongRoom, ""};
    trial.on48 = {};
    if (stubLoadsInRange) {
      // Anywhere in 8000h-BFFFh clear of the block, for its size.
      trial.table = trial.tableJump = 0;
      trial.loaderTable = trial.loaderRun = trialLoaderRange;
      trial.loaderTableJump = (trialLoaderRange / 256 + 1) * 257;
    }
    writePlaceFile(state, trial);
    writeMusicPlaybackAsm(state, songCountOf(symbols), musicPlace::playerStart, false);
    assemblePlayer(state, AssemblyReport::quiet, musicPlace::playerStart);
    const std::map<std::string, int> stub = readPlayerSymbols(state);
    musicPlace::MusicNeeds stubNeeds = needs;
    stubNeeds.stub = true;
    stubNeeds.codeMayLieHigh = false;
    stubNeeds.residentBytes = symbolOr(stub, "RESIDENTEND", 0) - symbolOr(stub, "MUSICCODE", 0);
    const int loaderBytes = symbolOr(stub, "LASTLOADEND", 0) + 1 - symbolOr(stub, "LASTLOADSTART", 0);
    stubNeeds.loadingOnlyBytes = loaderBytes + imageLoaderAllowance;
    stubNeeds.varm = varm;
    // A game that keeps its own handler, with nothing played while the image loads, may have
    // the stub under the BASIC loader: nothing of it runs before the image's loader copies it
    // there.
    if (!needs.tapeLoaderRoom && !ownTable) stubNeeds.stubLowest = basicProgramStart;
    const auto trialBlock = platform::readWholeFile(state.inBase(ownFiles::code));
    const int trialBytes = trialBlock ? static_cast<int>(trialBlock->size()) : 0x10000;
    // The loader runs over a run of one value in the game where one holds it: the last step
    // only fills it in again, and no last block loads. The run keeps clear of the music code's
    // block, which the start-up copies the loader from, and which the image's parts table and
    // short streams still make longer.
    const auto placeInRun = [&](AddressRange run) {
      musicPlace::MusicNeeds inRun = stubNeeds;
      inRun.loadingOnlyBytes = loaderBytes + runLoaderAllowance;
      inRun.runStart = static_cast<std::uint16_t>(run.first);
      inRun.runLength = run.last + 1 - run.first;
      if (inRun.runLength < inRun.loadingOnlyBytes) return musicPlace::Placement{};
      // Whether `range` runs into the music code's block at `at`.
      const auto meetsBlock = [&](const AddressRange& range, const musicPlace::Placement& at) {
        return range.first < at.musicCode + trialBytes + imageLoaderAllowance &&
               range.last >= at.musicCode;
      };
      musicPlace::Placement inside = musicPlace::place(use, inRun);
      if (inside.loaderRun == 0) return musicPlace::Placement{};
      if (meetsBlock(run, inside)) {
        const int blockFrom = inside.musicCode,
                  blockTo = inside.musicCode + trialBytes + imageLoaderAllowance;
        const AddressRange above{std::max(run.first, blockTo), run.last};
        const AddressRange below{run.first, std::min(run.last, blockFrom - 1)};
        const AddressRange& rest = above.last - above.first >= below.last - below.first ? above : below;
        if (rest.last + 1 - rest.first < inRun.loadingOnlyBytes) return musicPlace::Placement{};
        inRun.runStart = static_cast<std::uint16_t>(rest.first);
        inRun.runLength = rest.last + 1 - rest.first;
        inside = musicPlace::place(use, inRun);
        if (inside.loaderRun == 0 || meetsBlock(rest, inside)) return musicPlace::Placement{};
      }
      return inside;
    };
    // Player sources that know the form say where the image's loader runs.
    musicPlace::Placement minimal;
    if (stub.contains("LASTLOADSTART") && stubLoadsInRange) {
      // The loaders' page keeps clear of this form's own block, which holds their bytes.
      stubNeeds.codeBlockBytes = trialBytes + imageLoaderAllowance;
      minimal = musicPlace::place(use, stubNeeds);
    } else if (stub.contains("LASTLOADSTART")) {
      minimal = placeInRun(constantRun(image, std::max<int>(needs.loaderTop, 0x5B00), 0xC000, varm));
      if (minimal.where != musicPlace::Where::moved || !minimal.on128.found)
        minimal = musicPlace::place(use, stubNeeds);
    }
    if (minimal.where == musicPlace::Where::moved && minimal.on128.found) {
      placement = minimal;
      stubBlock = trialBlock;
    } else {
      unplaceMusic(state);
      stubWhy = "; nor does the minimal form, a stub of " + std::to_string(stubNeeds.residentBytes) +
                " bytes with the music in a spare RAM bank: " +
                (minimal.why.empty() ? "its player sources do not say where the image's loader runs"
                                     : minimal.why);
      // A gap that would hold the stub, but where the finished tape's loader lies as it loads.
      const AddressRange gap = longestFreeRun(writes, basicProgramStart, needs.loaderTop);
      if (gap.last + 1 - gap.first >= stubNeeds.residentBytes)
        stubWhy += " (the game leaves " + std::to_string(gap.last + 1 - gap.first) + " bytes at " +
                   std::to_string(gap.first) + ", but below " + std::to_string(needs.loaderTop) +
                   " the finished tape's BASIC loader keeps its program and stack while the tape "
                   "loads, so the stub cannot load there" +
                   (stubNeeds.stubLowest != 0 ? std::string()
                    : needs.tapeLoaderRoom
                        ? ", nor wait in the music code's block until the image is in: the music "
                          "plays from it while the image loads"
                        : ", nor wait in the music code's block until the image is in: the music's "
                          "own interrupt handler serves the interrupts from it while the tape loads") +
                   ")";
    }
  }
  if (placement.where == musicPlace::Where::none) {
    fixed.why = placement.why + stubWhy;
    // The minimal form was not for it: say why.
    if (pagesAsItRuns && !needs.tapeLoaderRoom && placement.why.find(needs.pagingWhy) == std::string::npos)
      fixed.why += ", and no spare RAM bank takes the music: the game " + needs.pagingWhy;
    return fixed;
  }
  if (placement.where != musicPlace::Where::moved) return fixed;
  const auto& blockNow = stubBlock ? stubBlock : block;
  const int blockAt = placement.loadsAt != 0 ? placement.loadsAt : placement.musicCode;
  const int blockEnd = blockAt + (blockNow ? static_cast<int>(blockNow->size()) : 0x10000);
  const int blockLimit = blockAt >= 0xC000           ? 0x10000
                         : blockAt < placement.table ? placement.table
                                                     : 0xC000;
  if (blockEnd > blockLimit) {
    if (placement.stub) unplaceMusic(state);
    fixed.why = "the music code's block would run from " + std::to_string(blockAt) +
                (blockLimit == 0x10000 ? " past 65535" : " into the vector table or 49152");
    return fixed;
  }
  if (needs128k) placement.on48 = {};
  if (!musicPlace::musicHome(placement).found) {
    if (placement.stub) unplaceMusic(state);
    fixed.why = musicPlace::musicHome(placement).why;
    return fixed;
  }
  writePlaceFile(state, placement);
  // The song routines call the player where it now lies.
  const int playerOrg = musicPlace::musicHome(placement).player;
  writeMusicPlaybackAsm(state, songCountOf(symbols), playerOrg, false);
  assemblePlayer(state, AssemblyReport::quiet, playerOrg);
  return placement;
}

// The resident part's size in the last assembly.
int residentBytesOf(BuildState& state) {
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  return symbolOr(symbols, "RESIDENTEND", 0) - symbolOr(symbols, "MUSICCODE", 0);
}

// Back to the fixed layout, assembled, as the music is before placeMusic.
void unplaceMusic(BuildState& state) {
  writePlaceFile(state, fixedPlacement());
  writeMusicPlaybackAsm(state, songCountOf(readPlayerSymbols(state)), memoryMap::playerStart,
                        false);
  assemblePlayer(state, AssemblyReport::quiet);
}

// How often the music is placed for the size its resident part settles at.
constexpr int maxPlacings = 3;

bool covers(const std::vector<AddressRange>& used, const std::vector<ProtectedRange>& ranges) {
  for (const ProtectedRange& range : ranges) {
    for (int address = range.first; address <= range.last; ++address) {
      const bool inside = std::any_of(used.begin(), used.end(), [&](const AddressRange& r) {
        return address >= r.first && address <= r.last;
      });
      if (!inside) return false;
    }
  }
  return true;
}

// `sharedFrom`: the music code's address; below it the finished tape's BASIC keeps its program
// and stack while the image loads. `alsoWritten`: banks the game wrote after the takeover,
// before a later moment of `machine`.
GameImage imageOf(const LearnedGame& learned, const zx::MachineState& machine,
                  std::vector<AddressRange> kept, int sharedFrom,
                  std::bitset<zx::ramBanks> alsoWritten = {},
                  const std::vector<AddressRange>& givenBack = {},
                  AddressRange lastLoad = {0, -1}, int lastBank = -1) {
  std::bitset<zx::ramBanks> banks = alsoWritten;
  for (int bank = 0; bank < zx::ramBanks; ++bank)
    if (learned.run.loadActivity.written[bank].any()) banks.set(bank);
  // In the bank, the bytes end below MUSICFRAME's stack at its top.
  const int lastBankAt =
      0x10000 - musicPlace::bankStackBytes - (lastLoad.last + 1 - lastLoad.first);
  return game::buildImage(machine, learned.run.model != zx::Model::zx48, banks, std::move(kept),
                          sharedFrom, givenBack, lastLoad, lastBank,
                          static_cast<std::uint16_t>(lastBankAt));
}

// Where the music's image loader runs over game bytes that load last (LASTLOADSTART to
// LASTLOADEND); last < first: nowhere.
AddressRange lastLoadRange(const std::map<std::string, int>& symbols) {
  const int first = symbolOr(symbols, "LASTLOADSTART", 0);
  const int last = symbolOr(symbols, "LASTLOADEND", -1);
  return last < first ? AddressRange{0, -1} : AddressRange{first, last};
}

bool holds(const AddressRange& outer, const AddressRange& inner) {
  if (inner.last < inner.first) return outer.last < outer.first;
  return outer.first == inner.first && outer.last >= inner.last;
}

// What the music code needs only while it loads the image (its tape loader, with the music
// playing): the LOADKEEP1START/LOADKEEP1END, ... pairs, up to the first missing.
std::vector<ProtectedRange> loadingOnlyRanges(const std::map<std::string, int>& symbols) {
  std::vector<ProtectedRange> ranges;
  for (int n = 1;; ++n) {
    const std::string name = "LOADKEEP" + std::to_string(n);
    const auto start = symbols.find(name + "START");
    const auto end = symbols.find(name + "END");
    if (start == symbols.end() || end == symbols.end() || end->second < start->second) return ranges;
    ranges.push_back({start->second, end->second, "the tape loader"});
  }
}

GameImage imageOf(const LearnedGame& learned, std::vector<AddressRange> kept, int sharedFrom) {
  return imageOf(learned, *learned.run.takeover, std::move(kept), sharedFrom);
}

// Where the music code's block loads: MUSICCODE, or MUSICLOADAT when the stub travels in it.
int musicCodeOf(BuildState& state) {
  return musicBlockAddress(readPlayerSymbols(state), memoryMap::musicCodeStart);
}

// The music code's block as the last assembly made it, in bytes.
int codeBlockBytes(BuildState& state) {
  const auto block = platform::readWholeFile(state.inBase(ownFiles::code));
  return block ? static_cast<int>(block->size()) : 0;
}

// The game's own interrupt handlers as the watch saw them, and what joins the music to them.
struct Joining {
  std::vector<handlerHook::Hook> hooks;  // one per handler of the game's own (IM 2)
  bool ownHandler = false;  // the game's interrupts never reach the music's own handler
  int pagedBank = 0;  // at C000h where the hooks were found (the watch's end, or the moment)
  std::string report;
  // The game image starts from here instead of the takeover: the game writes its handler's
  // first bytes until the handler first runs. None: from the takeover.
  const game::HandlerMoment* moment = nullptr;
};

Joining joinInterrupts(BuildState& state, const LearnedGame& learned, const game::GameWatch& watch) {
  const std::vector<zx::InterruptTaken>& taken = watch.activity.interrupts;
  const std::uint64_t lastFrames = static_cast<std::uint64_t>(interruptsOffSeconds) * framesPerSecond;
  const bool late = std::any_of(taken.begin(), taken.end(), [&](const zx::InterruptTaken& t) {
    return t.frame + lastFrames >= watch.end.frame;
  });
  if (!late)
    fatalExit(state, "ERROR!! The game keeps interrupts off: the music has no time to run (no "
                     "interrupt in the last " + std::to_string(interruptsOffSeconds) + " s of the " +
                     std::to_string(watchSeconds) + " s the game ran after taking over). The "
                     "game's own code must call MUSICFRAME once a frame (set GAMECALLSMUSIC to "
                     "1 in asm/gamesettings.asm), or let the interrupts in.");
  std::vector<std::pair<std::uint16_t, std::uint8_t>> handlers;  // the vector's word and I
  for (const zx::InterruptTaken& t : taken) {
    if (t.mode != 2) continue;
    if (std::none_of(handlers.begin(), handlers.end(),
                     [&](const auto& h) { return h.first == t.handler; }))
      handlers.push_back({t.handler, t.i});
  }
  Joining joining;
  if (handlers.empty()) {
    joining.report = "the game's are IM 1: the music's own IM 2 handler, which chains the ROM's";
    return joining;
  }
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  const auto calls = symbols.find(gameCallsMusicSymbol);
  joining.ownHandler = true;
  if (calls != symbols.end() && calls->second != 0) {
    joining.report = "the game's own IM 2 handler at " + hex(handlers.front().first, 4) +
                     " (I " + hex(handlers.front().second, 2) + ") calls MUSICFRAME itself "
                     "(GAMECALLSMUSIC)";
    return joining;
  }
  // The handler as the game left it: the jumps it starts with are often written as the game
  // starts (a JP at the vector's address), and are followed; the bytes the hook moves must be
  // the same in the image, which holds them as the load left them. A game that writes them
  // (copies its handler into place) before the handler first runs gets its image from that
  // first interrupt instead, with the handler as it stands then; what it writes after that
  // still stops the hook.
  const auto pagedAt = [&](const zx::MachineState& machine) {
    return learned.run.model != zx::Model::zx48 ? machine.port7ffd & 7 : 0;
  };
  const auto tryHooks = [&](const zx::MachineState& machine,
                            const std::array<std::bitset<0x4000>, zx::ramBanks>& writtenAfter,
                            Joining& into) -> std::optional<handlerHook::Analysis> {
    into.pagedBank = pagedAt(machine);
    into.hooks.clear();
    into.report.clear();
    handlerHook::GameCode code;
    code.peek = [&](std::uint16_t address) -> std::uint8_t {
      if (address < 0x4000) return 0xFF;
      return machine.banks[bankOf(address, into.pagedBank)][address & 0x3FFF];
    };
    code.writtenLater = [&](std::uint16_t address) {
      return address >= 0x4000 && writtenAfter[bankOf(address, into.pagedBank)][address & 0x3FFF];
    };
    for (const auto& [handler, i] : handlers) {
      const handlerHook::Analysis analysis = handlerHook::analyse(code, handler);
      if (!analysis.ok) return analysis;
      const bool again = std::any_of(into.hooks.begin(), into.hooks.end(),
                                     [&](const handlerHook::Hook& h) { return h.at == analysis.hook.at; });
      if (again) continue;
      into.hooks.push_back(analysis.hook);
      into.report += std::string(into.report.empty() ? "" : "; ") + "the game's own IM 2 handler at " +
                     hex(handler, 4) + " (I " + hex(i, 2) + ") calls MUSICFRAME first: a JP at " +
                     hex(analysis.hook.at, 4) + " over its first " +
                     std::to_string(analysis.hook.moved.size()) + " bytes";
    }
    return std::nullopt;
  };
  std::optional<handlerHook::Analysis> refused = tryHooks(watch.end, watch.activity.written, joining);
  const game::HandlerMoment* moment =
      watch.firstOwnInterrupt ? &*watch.firstOwnInterrupt : nullptr;
  if (refused && refused->writtenLater && moment) {
    refused = tryHooks(moment->machine, moment->writtenAfter, joining);
    if (!refused) joining.moment = moment;
  }
  if (refused) {
    std::string why = refused->refusal;
    if (refused->writtenLater && moment)
      why += ", after the handler has served its first interrupt (" +
             secondsText(moment->machine.tstates - learned.run.takeover->tstates, learned.run.model) +
             " s after the takeover): the game keeps changing its handler";
    fatalExit(state, "ERROR!! The music cannot join the game's own interrupt handler: " + why +
                         ". When the handler calls MUSICFRAME itself, set " + gameCallsMusicSymbol +
                         " to 1 in asm/gamesettings.asm.");
  }
  return joining;
}

// What each stub adds around its CALL MUSICFRAME: it plays on the image loader's stack, free
// once the game runs, since the game's own stack may lie at C000h up, which goes out while
// MUSICFRAME pages the music's bank in. LD (imagepointer),SP and LD SP,imagestack before,
// LD SP,(imagepointer) after.
constexpr int stackSwitchBytes = 4 + 3 + 4;

int stubSize(const handlerHook::Hook& hook, int musicFrame) {
  return static_cast<int>(hook.stub(static_cast<std::uint16_t>(musicFrame)).size()) + stackSwitchBytes;
}

std::string byteLine(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  std::string line = "\tdb ";
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) line += ',';
    line += std::to_string(bytes[i]);
  }
  return line;
}

// The hooks' stubs, one after the other from the label `gamehooks` (each may lie anywhere).
void writeHookFile(BuildState& state, const std::vector<handlerHook::Hook>& hooks, int musicFrame) {
  std::vector<std::string> lines = {"gamehooks:"};
  for (const handlerHook::Hook& hook : hooks) {
    const std::vector<std::uint8_t> bytes = hook.stub(static_cast<std::uint16_t>(musicFrame));
    constexpr std::size_t call = 3;
    lines.push_back("\tld (imagepointer),sp\t; for the handler at " + hex(hook.handler, 4));
    lines.push_back("\tld sp,imagestack");
    lines.push_back(byteLine(bytes, 0, call));
    lines.push_back("\tld sp,(imagepointer)");
    lines.push_back(byteLine(bytes, call, bytes.size()));
  }
  writeIncludeFile(state, ownFiles::gameHookAsm, lines, IncludeReport::none);
}

// The image starts later than the takeover: when, and the machine there.
void reportMoment(BuildState& state, const LearnedGame& learned, const game::HandlerMoment& moment) {
  const zx::MachineState& machine = moment.machine;
  const zx::Registers& r = machine.registers;
  const auto peek = [&](int address) {
    address &= 0xFFFF;
    return machine.banks[bankOf(address, machine.port7ffd & 7)][address & 0x3FFF];
  };
  std::string line = "the first interrupt the game's own handler serves, " +
                     secondsText(machine.tstates - learned.run.takeover->tstates, learned.run.model) +
                     " s after the takeover (the game writes the handler's first bytes until "
                     "then): PC " + hex(r.pc, 4) + " (the handler), SP " + std::to_string(r.sp) +
                     " (the interrupt's return address " +
                     std::to_string(peek(r.sp) | peek(r.sp + 1) << 8) +
                     "), IM " + std::to_string(r.im) + ", I " + hex(r.i, 2) +
                     ", interrupts off, border " + std::to_string(machine.border);
  if (learned.run.model != zx::Model::zx48) line += ", 7FFDh " + hex(machine.port7ffd, 2);
  state.console->printLine("Image moment\t\t: " + line);
  state.console->printLine("Registers\t\t: " + registersText(r));
}

// The machine the image holds: the takeover, or the moment the joining starts from.
const zx::MachineState& imageMachine(const LearnedGame& learned, const Joining& joining) {
  return joining.moment ? joining.moment->machine : *learned.run.takeover;
}

std::bitset<zx::ramBanks> banksBeforeMoment(const Joining& joining) {
  return joining.moment ? joining.moment->banksWritten : std::bitset<zx::ramBanks>{};
}

// The image's machine with a JP at each hooked handler to its stub, from `first` on.
zx::MachineState hooked(const LearnedGame& learned, const Joining& joining, int first,
                        int musicFrame) {
  zx::MachineState machine = imageMachine(learned, joining);
  int stub = first;
  for (const handlerHook::Hook& hook : joining.hooks) {
    const std::vector<std::uint8_t> jump = hook.jump(static_cast<std::uint16_t>(stub));
    for (std::size_t i = 0; i < jump.size(); ++i) {
      const int address = hook.at + static_cast<int>(i);
      machine.banks[bankOf(address, joining.pagedBank)][address & 0x3FFF] = jump[i];
    }
    stub += stubSize(hook, musicFrame);
  }
  return machine;
}

// What a 48K game's image gets on a 128K, and what MUSICFRAME gives it back after a frame
// played in the music's bank: the 48 BASIC ROM, screen 5, bank 0.
constexpr std::uint8_t image48kPaging = 0x10;

// The interrupt found `paging` in 7FFDh, or came just before an OUT that sends it there (the
// game then only gets it a moment early).
bool pagingAt(const zx::InterruptTaken& taken, int paging) {
  return taken.port7ffd == paging || taken.pagingOut == paging;
}

// The values the music code puts in 1FFDh and 7FFDh on a machine that pages: a 48K game gets
// the 48 BASIC ROM, a 128K game its own paging (on a +2A/+3 the ROM of the same kind).
// `ownHandler`: the game's interrupts go to a handler of its own, joined to the music (or
// calling MUSICFRAME itself), so that the music's vector table is not needed. `pagingInBankm`:
// a 48K game that keeps its paging on a 128K in BANKM, which MUSICFRAME gives back.
void writeImageFiles(BuildState& state, const GameImage* image, bool ownHandler = false,
                     bool pagingInBankm = false) {
  std::vector<std::string> machine = game::imageIncludeLines(image);
  const auto table = std::find(machine.begin(), machine.end(), "imageparts:");
  std::vector<std::string> parts(table, machine.end());
  machine.erase(table, machine.end());
  if (image) {
    const std::uint8_t port7ffd = image->is128k ? image->machine.port7ffd : image48kPaging;
    for (std::string& line : machine) {
      if (line.rfind("IMAGE7FFD\t", 0) == 0) line = "IMAGE7FFD\tequ " + std::to_string(port7ffd);
      if (line.rfind("IMAGE1FFD\t", 0) == 0)
        line = "IMAGE1FFD\tequ " + std::to_string(port7ffd & 0x10 ? 4 : 0);
    }
  } else {
    for (const char* name : {"IMAGE128K", "IMAGEPC", "IMAGESP", "IMAGEAF", "IMAGEBC", "IMAGEDE",
                             "IMAGEHL", "IMAGEAF2", "IMAGEBC2", "IMAGEDE2", "IMAGEHL2", "IMAGEIX",
                             "IMAGEIY", "IMAGEI", "IMAGER", "IMAGEIM", "IMAGEIFF", "IMAGEBORDER",
                             "IMAGE7FFD", "IMAGE1FFD", "IMAGEBASICGONE"})
      machine.push_back(std::string(name) + "\tequ 0");
  }
  machine.push_back(std::string("IMAGEOWNHANDLER\tequ ") + (ownHandler ? "1" : "0"));
  machine.push_back(std::string("IMAGEBANKM\tequ ") + (pagingInBankm ? "1" : "0"));
  writeIncludeFile(state, ownFiles::gameImageAsm, machine, IncludeReport::none);
  writeIncludeFile(state, ownFiles::imagePartsAsm, parts, IncludeReport::none);
}

// A part's stream as a headerless TAP block: a standard one, or with room for the music in its
// bits when `slotOnes` is not 0.
Bytes tapBlock(const Bytes& stream, int slotOnes) {
  Bytes data;
  if (slotOnes == 0) {
    data.push_back(tap::dataFlag);
    data.insert(data.end(), stream.begin(), stream.end());
    data.push_back(tap::dataChecksum(stream));
  } else {
    data = slots::slottedBlock(tap::dataFlag, stream, slotOnes);
  }
  Bytes block;
  block.reserve(2 + data.size());
  block.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
  block.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

}  // namespace

std::optional<Bytes> gameScreenTape(const GameTape& game, const LoaderRun& run) {
  const auto screen = std::find_if(run.loads.begin(), run.loads.end(),
                                   [](const game::BlockLoad& load) { return load.isScreen(); });
  if (screen == run.loads.end()) return std::nullopt;
  const zx::TapeBlock block = game::tapeBlocks(game.bytes)[screen->tapeBlock - 1];
  return tap::codeTape("screen", std::span(block.payload(), screen->length), screenStart);
}

namespace {

// What the finished tape loads at 16384 before the image: screen.scr, or the game's own screen.
Bytes loadedScreen(BuildState& state, const GameTape& game, const LoaderRun& run, bool screenScr) {
  if (screenScr) {
    const auto screen = platform::readWholeFile(state.inBase("screen.scr"));
    return screen ? *screen : Bytes{};
  }
  const std::optional<Bytes> tape = gameScreenTape(game, run);
  // A CODE tape: the header block, then the data block's length and flag, the data, the checksum.
  constexpr std::size_t before = 2 + tap::headerBlockLength + 3;
  if (!tape || tape->size() <= before) return {};
  return Bytes(tape->begin() + before, tape->end() - 1);
}

// The runs of the loaded screen that hold what the image's machine holds there, outside the
// music's own ranges: the finished tape loads the screen before the music code and the image,
// neither of which loads or unpacks there, so the image need not carry those bytes again.
// Users mostly give their game's own screen, which the game's load left as it was.
std::vector<AddressRange> screenInPlace(const Bytes& screen, const zx::MachineState& machine,
                                        const std::vector<AddressRange>& kept) {
  // A shorter run saves less than the part it splits off costs in the music code.
  constexpr std::size_t shortestRun = 64;
  const std::size_t n = std::min<std::size_t>(screen.size(), 6912);
  const zx::RamBank& shown = machine.banks[5];
  const auto same = [&](std::size_t i) {
    const int address = screenStart + static_cast<int>(i);
    return screen[i] == shown[i] &&
           std::none_of(kept.begin(), kept.end(), [&](const AddressRange& range) {
             return address >= range.first && address <= range.last;
           });
  };
  std::vector<AddressRange> runs;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j < n && same(j)) ++j;
    if (j - i >= shortestRun)
      runs.push_back({screenStart + static_cast<int>(i), screenStart + static_cast<int>(j) - 1});
    i = j + 1;
  }
  return runs;
}

std::string rangesText(const std::vector<AddressRange>& ranges) {
  std::string text;
  for (const AddressRange& range : ranges)
    text += (text.empty() ? "" : ", ") + std::to_string(range.first) + "-" + std::to_string(range.last);
  return text;
}

}  // namespace

std::string gameToolsFolder(const BuildState& state) {
  return state.inBase("tools") + std::string(1, platform::pathSeparator());
}

namespace {
std::string toolsFolder(const BuildState& state) { return gameToolsFolder(state); }

// Where a 128K's ROMs keep the routines that page between them, which the 128K's ROM 0 calls
// (from its interrupt routine, for one), and their variables (BANKM among them); a 48K's
// printer buffer.
constexpr AddressRange romRoutines{0x5B00, 0x5BFF};

// RAM as a 128K's ROMs leave it once the menu is up.
std::optional<zx::RamBank> bootedBank5(const game::RomImages& roms) {
  zx::Machine machine(zx::Model::zx128, roms);
  if (!game::bootToRom(machine)) return std::nullopt;
  return machine.bank(5);
}

// A 48K game that writes to a 128K's paging port, run on a 128K from its takeover as its
// finished tape hands it over there (the 48 BASIC ROM, bank 0, BANKM saying so; the ROMs'
// routines in place when the game leaves them alone). It pages, for the music, when it pages
// another RAM bank in at C000h, or when at an interrupt that plays a frame of the music
// (every one for a game in IM 1, else those of its own handlers) its paging is not the one
// MUSICFRAME gives back. An OUT of the paging already in place, or a change put back before
// the next such interrupt, is no paging, nor is an interrupt just before an OUT of the paging
// given back (BANKM stored first, then sent). `writes`: the game's bytes on a 48K.
PagingSeen pagingOn128k(BuildState& state, const LearnedGame& learned, const game::GameWatch& watch,
                        const Joining& joining, const GameWrites& writes) {
  PagingSeen seen;
  if (learned.run.model != zx::Model::zx48 || (!learned.looksFor128k && !watch.writesPagingPort))
    return seen;
  seen.pagesAsItRuns = true;
  game::RomSearch roms = game::findRoms(zx::Model::zx128, toolsFolder(state));
  std::optional<zx::RamBank> booted;
  if (roms.images) booted = bootedBank5(*roms.images);
  if (!booted) {
    seen.why = "writes to a 128K's paging port, and the built-in Spectrum cannot show what it "
               "pages there without the 128K's ROMs";
    seen.report = "not seen: the 128K's ROMs are missing";
    return seen;
  }
  zx::MachineState start = *learned.run.takeover;
  start.port7ffd = image48kPaging;
  start.port1ffd = 0;
  seen.leavesRomRoutines = true;
  for (int address = romRoutines.first; address <= romRoutines.last; ++address)
    if (writes.written[5][address & 0x3FFF]) seen.leavesRomRoutines = false;
  if (seen.leavesRomRoutines)
    std::copy(booted->begin() + (romRoutines.first & 0x3FFF),
              booted->begin() + (romRoutines.last & 0x3FFF) + 1,
              start.banks[5].begin() + (romRoutines.first & 0x3FFF));
  start.banks[5][zx::bankmSysvar & 0x3FFF] = image48kPaging;
  seen.on128 = game::watchGame(zx::Model::zx128, *roms.images, start, watchSeconds);
  const zx::Activity& activity = seen.on128->activity;
  const std::string outs = std::to_string(activity.port7ffdWrites.size()) + " write" +
                           (activity.port7ffdWrites.size() == 1 ? "" : "s") + " to 7FFDh";
  for (int bank = 1; bank < zx::ramBanks; ++bank) {
    if (!activity.banksPaged[static_cast<std::size_t>(bank)]) continue;
    seen.why = "pages RAM bank " + std::to_string(bank) + " in at C000h as it runs on a 128K";
    seen.report = outs + "; it " + seen.why;
    return seen;
  }
  // A game that locks the paging leaves the music's frame no way to page its bank in.
  const auto lock = std::find_if(activity.port7ffdWrites.begin(), activity.port7ffdWrites.end(),
                                 [](std::uint8_t value) { return (value & zx::pagingLockBit) != 0; });
  if (lock != activity.port7ffdWrites.end()) {
    seen.why = "locks a 128K's paging as it runs (7FFDh " + hex(*lock, 2) +
               "), so that the music's frame could not page the music's bank in";
    seen.report = outs + "; it " + seen.why;
    return seen;
  }
  // A game that goes astray on a 128K pages nothing of its own will.
  const std::size_t on48 = watch.activity.interrupts.size();
  if (activity.interrupts.size() * 4 < on48 * 3) {
    seen.why = "writes to a 128K's paging port, and runs otherwise there: it takes " +
               std::to_string(activity.interrupts.size()) + " interrupts in " +
               std::to_string(watchSeconds) + " s, against " + std::to_string(on48) + " on a 48K";
    seen.report = outs + "; it " + seen.why.substr(seen.why.find("runs otherwise"));
    return seen;
  }
  // The first interrupt that plays the music with another paging than `givenBack`'s, then or
  // as the interrupted OUT sends it.
  const auto playsMusic = [&](const zx::InterruptTaken& taken) {
    return !joining.ownHandler || (taken.mode == 2 && taken.handler >= 0x4000);
  };
  const auto firstOther = [&](const auto& givenBack) -> const zx::InterruptTaken* {
    for (const zx::InterruptTaken& taken : activity.interrupts)
      if (playsMusic(taken) && !pagingAt(taken, givenBack(taken))) return &taken;
    return nullptr;
  };
  const zx::InterruptTaken* not10h = firstOther([](const zx::InterruptTaken&) { return image48kPaging; });
  const zx::InterruptTaken* notBankm = firstOther([](const zx::InterruptTaken& t) { return t.bankm; });
  const auto at = [&](const zx::InterruptTaken& taken) {
    return "at an interrupt " +
           secondsText(static_cast<double>(taken.frame - start.frame) / framesPerSecond) +
           " s after the takeover its paging there is " + hex(taken.port7ffd, 2) + " (BANKM " +
           hex(taken.bankm, 2) + ")";
  };
  if (not10h && notBankm) {
    seen.why = "writes to a 128K's paging port, and " + at(*notBankm) +
               (notBankm->port7ffd == image48kPaging ? ", and " + at(*not10h) : "") +
               ", not the " + hex(image48kPaging, 2) +
               " the music's frame gives back after it pages the music's bank in, nor BANKM's";
    seen.report = outs + "; " + seen.why.substr(seen.why.find("at an interrupt"));
    return seen;
  }
  seen.pagesAsItRuns = false;
  seen.inBankm = not10h != nullptr;
  // The interrupts that find it so only once the OUT they come just before has sent it.
  const auto late = std::count_if(
      activity.interrupts.begin(), activity.interrupts.end(), [&](const zx::InterruptTaken& t) {
        const int given = seen.inBankm ? t.bankm : image48kPaging;
        return playsMusic(t) && t.port7ffd != given && t.pagingOut == given;
      });
  seen.report = outs + ", but no RAM bank paged in at C000h but bank 0, and at every interrupt "
                "that plays the music the paging is " +
                (seen.inBankm ? "what BANKM says, if not always " + hex(image48kPaging, 2) +
                                    " (" + at(*not10h) + "), which the music's frame then gives back"
                              : hex(image48kPaging, 2) + ", which the music's frame gives back") +
                (late > 0 ? " (at " + std::to_string(late) + " of them as the OUT they come "
                                "just before sends it)"
                          : "") +
                ": the game does not page";
  return seen;
}
}  // namespace

std::optional<LearnedGame> runGameTape(BuildState& state, const GameTape& game, bool screenScr) {
  if (game.runReason.empty() || state.basicMode != 0) return std::nullopt;
  state.console->printText("Running game tape\t: ");
  game::Learning learning = game::learnGame(game::tapeBlocks(game.bytes), toolsFolder(state));
  if (!learning.missingRoms.empty()) {
    state.console->printLine("");
    fatalExit(state, "ERROR!! The game tape must run in the built-in Spectrum (" +
                         game.runReason + "), and " +
                         [&] {
                           std::string names;
                           for (std::size_t i = 0; i < learning.missingRoms.size(); ++i)
                             names += (i ? ", " : "") + learning.missingRoms[i];
                           return names;
                         }() +
                         " is missing: put the ROM files of Debian's spectrum-roms package "
                         "(48.rom, 128-0.rom, 128-1.rom) in " + toolsFolder(state) +
                         ", or install the package (it puts them in " + game::systemRomFolder +
                         ").");
  }
  if (learning.refused) {
    state.console->printLine("");
    refuse(state, *learning.refused);
  }
  state.console->printLine(zx::facts(learning.game->run.model).name + " (" + game.runReason + ")");
  reportRun(state, *learning.game, screenScr);
  return std::move(learning.game);
}

void writeGameImageAsm(BuildState& state, const LearnedGame* learned) {
  writeHookFile(state, {}, 0);
  writePlaceFile(state, fixedPlacement());
  if (!learned) return writeImageFiles(state, nullptr);
  const GameImage image = imageOf(*learned, {}, memoryMap::musicCodeStart);
  writeImageFiles(state, &image);
}

GameImageTape settleGameImage(BuildState& state, const LearnedGame& learned, const GameTape& game,
                              bool screenScr, int slotOnes) {
  const game::GameWatch watch =
      game::watchGame(learned.run.model, learned.roms, *learned.run.takeover, watchSeconds);
  if (watch.reset)
    notice(state, "Notice: the game resets the machine (it goes to 0000h) " +
                      framesText(watch.reset->frames) + " after taking over" +
                      (watch.reset->key.empty() ? "" : ", with " + watch.reset->key + " held") +
                      ": it has ended there, and the watch ends with it");
  const Joining joining = joinInterrupts(state, learned, watch);
  int musicFrame = 0;
  if (!joining.hooks.empty()) {
    const std::map<std::string, int> symbols = readPlayerSymbols(state);
    if (!symbols.contains("MUSICFRAME") || !symbols.contains("GAMEHOOKS"))
      fatalExit(state, "ERROR!! The player sources have no MUSICFRAME or no gamehooks (the "
                       "include of gamehook.asm), which joining the game's own interrupt handler "
                       "needs: see \"Game tapes\" in cadenzor's README for what the player must give.");
    musicFrame = symbols.at("MUSICFRAME");
    writeHookFile(state, joining.hooks, musicFrame);
  }
  GameWrites writes = gameWrites(learned, watch);
  const PagingSeen paging = pagingOn128k(state, learned, watch, joining, writes);
  if (!paging.report.empty()) state.console->printLine("Paging on a 128K\t: " + paging.report);
  if (joining.ownHandler || paging.inBankm) {
    const GameImage unhooked = imageOf(learned, imageMachine(learned, joining), {},
                                       musicCodeOf(state), banksBeforeMoment(joining));
    writeImageFiles(state, &unhooked, joining.ownHandler, paging.inBankm);
    assemblePlayer(state, AssemblyReport::quiet);
  }
  const Bytes screen = loadedScreen(state, game, learned.run, screenScr);
  std::vector<AddressRange> inPlace;
  if (paging.on128) {
    // What it writes there is the game's too.
    for (int bank = 0; bank < zx::ramBanks; ++bank)
      writes.written[bank] |= paging.on128->activity.written[bank];
    writes.banksPaged |= paging.on128->activity.banksPaged;
  }
  musicPlace::Placement placement;
  int playerOrg = 0;
  const auto hooksAt = [&] {
    const std::map<std::string, int> symbols = readPlayerSymbols(state);
    const auto found = symbols.find("GAMEHOOKS");
    return found == symbols.end() ? 0 : found->second;
  };
  std::vector<AddressRange> used;
  int musicBank = 0;
  std::vector<ProtectedRange> kept;
  GameImage image;
  // The placement may move the music code, MUSICFRAME with it: the stubs call it where the
  // last assembly put it, and the hook file is written again until it stays there.
  const auto musicFrameAt = [&] {
    if (joining.hooks.empty()) return musicFrame;
    const std::map<std::string, int> symbols = readPlayerSymbols(state);
    const auto found = symbols.find("MUSICFRAME");
    return found == symbols.end() ? 0 : found->second;
  };
  int hooksUsed = -1;
  // The tape loader's room while the image loads, which the game gets back after.
  std::vector<AddressRange> givenBack;
  const auto loadingOnly = [&] { return loadingOnlyRanges(readPlayerSymbols(state)); };
  // The game's bytes where the image's loader runs, in the last block.
  AddressRange lastLoad{0, -1};
  const auto settled = [&] {
    return covers(used, kept) && covers(givenBack, loadingOnly()) && hooksUsed == hooksAt() &&
           musicFrame == musicFrameAt() && holds(lastLoad, lastLoadRange(readPlayerSymbols(state)));
  };
  int residentAtLeast = 0;
  for (int placing = 0;; ++placing) {
    placement = placeMusic(state, writes, learned.needs128k, paging, !joining.ownHandler,
                           imageMachine(learned, joining), residentAtLeast);
    playerOrg = musicPlace::musicHome(placement).player;
    used.clear();
    givenBack.clear();
    lastLoad = {0, -1};
    hooksUsed = -1;
    musicBank = musicBankOf(state);
    kept = inGameView(playerKeepRanges(state), musicBank);
    for (int pass = 0; pass < maxAssemblies && !settled(); ++pass) {
      for (const ProtectedRange& range : kept) used.push_back({range.first, range.last});
      for (const ProtectedRange& range : loadingOnly())
        if (!covers(givenBack, {range})) givenBack.push_back({range.first, range.last});
      hooksUsed = hooksAt();
      // The range only grows, so that the image and the loader's size settle together.
      const AddressRange loaderNow = lastLoadRange(readPlayerSymbols(state));
      if (loaderNow.last < loaderNow.first || lastLoad.last < lastLoad.first ||
          lastLoad.first != loaderNow.first)
        lastLoad = loaderNow;
      else
        lastLoad.last = std::max(lastLoad.last, loaderNow.last);
      if (musicFrame != musicFrameAt()) {
        musicFrame = musicFrameAt();
        writeHookFile(state, joining.hooks, musicFrame);
      }
      // The hooks' jumps are the image's own bytes, wherever they lie.
      const zx::MachineState machine = hooked(learned, joining, hooksUsed, musicFrame);
      // The music's tape loader lies over the game's bytes it gives back: not in place.
      std::vector<AddressRange> notInPlace = used;
      notInPlace.insert(notInPlace.end(), givenBack.begin(), givenBack.end());
      inPlace = screenInPlace(screen, machine, notInPlace);
      std::vector<AddressRange> leftOut = used;
      leftOut.insert(leftOut.end(), inPlace.begin(), inPlace.end());
      if (paging.leavesRomRoutines) leftOut.push_back(romRoutines);
      // In the minimal form with the music playing as the image loads, the game's bytes
      // under the loader wait in the music's bank.
      const int lastBank = placement.stub && state.musicWhileLoading ? musicBank : -1;
      image = imageOf(learned, machine, std::move(leftOut), musicCodeOf(state),
                      banksBeforeMoment(joining), givenBack, lastLoad, lastBank);
      writeImageFiles(state, &image, joining.ownHandler, paging.inBankm);
      assemblePlayer(state, AssemblyReport::quiet, playerOrg);
      musicBank = musicBankOf(state);
      kept = inGameView(playerKeepRanges(state), musicBank);
    }
    if (!settled())
      fatalExit(state, "ERROR!! The player's KEEP ranges change with every assembly of the image");
    // The image's table, tails and short streams lie in the resident part, which grows as the
    // image settles: when it grew over bytes the game uses, the music is placed again for the
    // size it settled at, from the fixed layout.
    if (placing == maxPlacings - 1 || placement.where != musicPlace::Where::moved ||
        !keptInUse(writes, playerKeepRanges(state), musicBank).range)
      break;
    residentAtLeast = residentBytesOf(state);
    unplaceMusic(state);
  }
  if (!joining.hooks.empty()) {
    int stubBytes = 0;
    for (const handlerHook::Hook& hook : joining.hooks)
      stubBytes += stubSize(hook, musicFrame);
    std::vector<AddressRange> keptRanges;
    for (const ProtectedRange& range : kept) keptRanges.push_back({range.first, range.last});
    if (!covers(keptRanges, {ProtectedRange{hooksUsed, hooksUsed + stubBytes - 1, "the hooks"}}))
      fatalExit(state, "ERROR!! The player's gamehooks lie outside its KEEP ranges: the game "
                       "could overwrite the hook on its interrupt handler");
  }
  checkKeptBytes(state, writes, playerKeepRanges(state), musicBank, placement.why);
  if (image.lastBank >= 0) {
    const std::map<std::string, int> symbols = readPlayerSymbols(state);
    const int songsEnd = symbolOr(symbols, "MUSICSTART", 0) + songBytesOf(symbols);
    if (songsEnd > image.lastBankAt)
      fatalExit(state, "ERROR!! The songs (up to " + std::to_string(songsEnd - 1) + " in bank " +
                           std::to_string(image.lastBank) + ") run into the game's bytes that wait "
                           "there while the image loads (from " + std::to_string(image.lastBankAt) +
                           "): fewer or shorter songs leave them room");
  }
  // The last block loads over the image's loader and must leave what the music keeps alone.
  for (const AddressRange& range : used)
    if (lastLoad.last >= lastLoad.first && range.first <= lastLoad.last && range.last >= lastLoad.first)
      fatalExit(state, "ERROR!! The image's loader (" + rangesText({lastLoad}) +
                           ") runs into what the music keeps (" + rangesText({range}) +
                           "): the last block would load over it");
  // The shared block rides in the music code's tape block, just past its end, below C000h,
  // and the loader moves it to its place before the music code starts: there nothing the
  // start-up writes lies (the ranges the music keeps, and VARM, which it clears), nor the
  // music code. Each tape block costs a pilot tone and a pause.
  if (slotOnes == 0 && !image.shared.empty()) {
    const int code = musicCodeOf(state);
    const int end = code + codeBlockBytes(state);
    const int home = image.sharedAddress;
    const int size = static_cast<int>(image.shared.size());
    const int varm = symbolOr(readPlayerSymbols(state), "VARM", -1);
    if (end + size <= 0xC000 && (home >= end || home + size <= code) &&
        (varm < home || varm >= home + size)) {
      image.sharedAfterCode = true;
      writeImageFiles(state, &image, joining.ownHandler, paging.inBankm);
      assemblePlayer(state, AssemblyReport::quiet, playerOrg);
      if (musicCodeOf(state) + codeBlockBytes(state) != end)
        fatalExit(state, "ERROR!! The music code's block changed its length when the image's "
                         "shared block was put after it");
    }
  }
  GameImageTape tape;
  tape.gameResets = watch.reset;
  if (image.sharedAfterCode) {
    tape.afterCode = image.shared;
    tape.afterCodeTo = image.sharedAddress;
  }
  for (const Bytes& data : image.blocks()) tape.blocks.push_back(tapBlock(data, slotOnes));
  if (!screenScr) tape.screen = gameScreenTape(game, learned.run);
  std::sort(used.begin(), used.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
  std::vector<AddressRange> merged;
  for (const AddressRange& range : used) {
    if (!merged.empty() && range.first <= merged.back().last + 1)
      merged.back().last = std::max(merged.back().last, range.last);
    else
      merged.push_back(range);
  }
  const auto blocksText = [](std::size_t count) {
    return std::to_string(count) + (count == 1 ? " block" : " blocks");
  };
  if (image.sharedAfterCode)
    state.console->printLine("Game image\t\t: " + std::to_string(image.storedBytes()) +
                             " bytes packed, in the music code's block" +
                             (tape.blocks.empty()
                                  ? std::string()
                                  : " and " + blocksText(tape.blocks.size()) + " of its own"));
  else
    state.console->printLine("Game image\t\t: " + blocksText(tape.blocks.size()) + ", " +
                             std::to_string(image.storedBytes()) + " bytes packed");
  state.console->printLine("Music keeps\t\t: " + rangesText(merged) +
                           " (the game's bytes there are left out)");
  if (lastLoad.last >= lastLoad.first && image.lastFills())
    state.console->printLine("Loader runs\t\t: " + rangesText({lastLoad}) + " (a run of " +
                             std::to_string(image.last.size()) + " " +
                             (image.last.front() == 0 ? std::string("zero") : "equal") +
                             " bytes in the image, filled in again before the game starts)");
  else if (lastLoad.last >= lastLoad.first && image.lastBank >= 0)
    state.console->printLine("Loader runs\t\t: " + rangesText({lastLoad}) +
                             " (the image's loader and the tape loader: the game's bytes there "
                             "wait in bank " + std::to_string(image.lastBank) + " at " +
                             std::to_string(image.lastBankAt) +
                             " and are copied back before the game starts)");
  else if (lastLoad.last >= lastLoad.first)
    state.console->printLine("Loads last\t\t: " + rangesText({lastLoad}) +
                             " (the image's loader runs there: the game's bytes there come in "
                             "the last block)");
  if (!inPlace.empty())
    state.console->printLine("Screen in place\t\t: " + rangesText(inPlace) +
                             " (the loading screen holds the game's bytes there: not in the image)");
  state.console->printLine("Interrupts\t\t: " + joining.report);
  if (joining.moment) reportMoment(state, learned, *joining.moment);
  for (const std::string& line : musicPlace::reportLines(placement)) state.console->printLine(line);
  return tape;
}

namespace {
// Long enough for a game that plays a while before it shows a fault (one game stops after
// 14 s when its interrupt takes longer).
constexpr int playSeconds = 30;
// The finished tape starts its game later in the keys' turns than the watch did.
constexpr int resetSlackFrames = 2 * framesPerSecond;

// The game took no interrupt in the last interruptsOffSeconds of a run of `frames` frames.
bool stopsTakingInterrupts(int lastFrameWithInterrupt, int frames) {
  return frames - lastFrameWithInterrupt > interruptsOffSeconds * framesPerSecond;
}
}  // namespace

zx::OwnTapeLoader musicTapeLoader(BuildState& state, const std::map<std::string, int>& symbols,
                                  int ones, int screenOnes) {
  const auto entry = symbols.find("TAPELOAD");
  if (entry == symbols.end()) {
    fatalExit(state, "ERROR!! --music-while-loading with a game image needs the entry of the "
                     "player's tape loader: cadenzor.asm defines no TAPELOAD");
  }
  zx::OwnTapeLoader loader;
  loader.address = static_cast<std::uint16_t>(entry->second);
  // A packed screen's block has slots of its own size: the block is read as the one size that
  // gives all its bytes with a true check byte, as the loader would load it.
  loader.read = [ones, screenOnes](const zx::TapeBlock& block, std::uint16_t length) {
    const auto readAs = [&](int size) {
      return zx::TapeBlock{slots::unslottedBlock(block.bytes, size, length)};
    };
    zx::TapeBlock read = readAs(ones);
    const auto whole = [length](const zx::TapeBlock& b) {
      return b.payloadSize() == length && b.checksumMatches();
    };
    if (!whole(read) && screenOnes != 0 && screenOnes != ones) {
      zx::TapeBlock screen = readAs(screenOnes);
      if (whole(screen)) read = std::move(screen);
    }
    return read;
  };
  return loader;
}

void checkFinishedTapePlays(BuildState& state, const game::LearnedGame& learned,
                            const Bytes& tape,
                            const std::optional<game::GameReset>& gameResets,
                            const zx::OwnTapeLoader* ownLoader) {
  zx::Model model = learned.run.model;
  game::RomImages roms = learned.roms;
  if (model == zx::Model::zx48) {
    // The music plays on a 128K wherever it lives; on a 48K it may be left out (a bank).
    // Without the 128K's ROMs a 48K plays the tape, when the music lies in its own 48K.
    game::RomSearch search = game::findRoms(zx::Model::zx128, toolsFolder(state));
    if (search.images) {
      model = zx::Model::zx128;
      roms = std::move(*search.images);
    } else if (musicBankOf(state) != 0) {
      notice(state, "Notice: the finished tape is not played before it is written: its music "
                    "plays on the 128K models alone, and their ROMs are missing (" +
                        search.missing.front() + ")");
      return;
    }
  }
  const game::TapePlay play =
      game::playTape(model, roms, game::tapeBlocks(tape), playSeconds, ownLoader);
  // The original game run as long, from its takeover, for what the finished one does that the
  // 10 s watch could not show: only when the finished game resets or stops taking interrupts.
  std::optional<game::GameWatch> original;
  const auto originalRun = [&]() -> const game::GameWatch& {
    if (!original)
      original = game::watchGame(learned.run.model, learned.roms, *learned.run.takeover, playSeconds);
    return *original;
  };
  const auto originalResets = [&]() -> std::optional<game::GameReset> {
    if (gameResets) return gameResets;
    return originalRun().reset;
  };
  // The music writes to the AY every frame it plays; a game may hold interrupts off for a
  // while, but not for most of the time. (A machine that crashed into the 128K's editor ROM
  // still writes to the AY now and then, for its key clicks.)
  std::string fault;
  if (!play.loaded)
    fault = "the tape does not load to its end";
  else if (play.reset && !originalResets())
    fault = "the machine resets after " + framesText(play.reset->frames) +
            ", which the original game does not do";
  else if (play.reset && play.reset->frames + resetSlackFrames < originalResets()->frames)
    fault = "the machine resets after " + framesText(play.reset->frames) + ", the original game only after " +
            framesText(originalResets()->frames);
  // A game that takes fewer interrupts than it has frames, by a quarter, or none at the end:
  // compared with its original, run as long.
  const int interrupts = static_cast<int>(play.taken.size());
  const int lastWithInterrupt = game::lastInterruptFrame(play.taken, play.firstFrame);
  const bool stops = stopsTakingInterrupts(lastWithInterrupt, play.frames);
  if (fault.empty() && !play.reset && (stops || interrupts * 4 < play.frames * 3)) {
    const game::GameWatch& watch = originalRun();
    const std::uint64_t from = learned.run.takeover->frame;
    const int frames = static_cast<int>(watch.end.frame - from);
    const std::vector<zx::InterruptTaken>& taken = watch.activity.interrupts;
    const int last = game::lastInterruptFrame(taken, from);
    std::string change;
    if (stops && !stopsTakingInterrupts(last, frames)) {
      change = (lastWithInterrupt < 0
                    ? "it takes no interrupt at all"
                    : "it takes no interrupt after " + framesText(lastWithInterrupt + 1) +
                          " (" + std::to_string(interrupts) + " taken)") +
               ", while the original game takes them to the end (" + std::to_string(taken.size()) +
               " in " + framesText(frames) + ")";
    } else if (!stops && static_cast<std::int64_t>(interrupts) * frames * 4 <
                             static_cast<std::int64_t>(taken.size()) * play.frames * 3) {
      change = "it takes " + std::to_string(interrupts) + " interrupts in " +
               framesText(play.frames) + ", the original game " + std::to_string(taken.size()) +
               " in " + framesText(frames) + ": it runs slower";
    }
    if (!watch.reset && !change.empty()) {
      // The player's own worst frame, as it declares it.
      const int frameT = symbolOr(readPlayerSymbols(state), "MUSICFRAMET", 0);
      const std::string upTo = frameT > 0 ? " (up to " + std::to_string(frameT) + " T)" : "";
      fatalExit(state, "ERROR!! The finished tape would break the game: loaded on a " +
                           zx::facts(model).name + " in the built-in Spectrum and the game run for " +
                           std::to_string(playSeconds) + " s with keys, " + change +
                           ": most likely its code does not bear the time the music's frame adds "
                           "to each interrupt" +
                           upTo + ". The tape is not written.");
    }
  }
  // MUSICFRAME pages the music in at C000h and gives the game back the paging it holds for
  // it (a 48K game's image, 10h; a 128K game's, or GAMEPAGES, BANKM): at an interrupt that plays the music
  // (IM 2, the music's table or the game's own handler, hooked) any other paging would change.
  const std::map<std::string, int> symbols = readPlayerSymbols(state);
  const bool musicPages = symbolOr(symbols, "MUSICBANK", 0) != 0 ||
                          symbolOr(symbols, "PLAYERORG", 0) >= 0xC000 ||
                          symbolOr(symbols, "MUSICSTART", 0) >= 0xC000;
  // (The music code's own loader may still be unpacking the image's last parts, a bank of
  // them paged in, with the song playing from its interrupts through its own table: those
  // are not the game's.)
  const AddressRange loader = lastLoadRange(symbols);
  const int loaderJump = symbolOr(symbols, "MUSICTABLEJUMP", -1);
  const auto inLoader = [&](const zx::InterruptTaken& taken) {
    return taken.interruptedPc >= loader.first && taken.interruptedPc <= loader.last &&
           taken.handler == loaderJump;
  };
  if (musicPages && zx::facts(model).hasPort7ffd) {
    for (const zx::InterruptTaken& taken : play.taken) {
      const std::uint8_t givenBack =
          symbolOr(symbols, "GAMEPAGES", 1) != 0 ? taken.bankm : image48kPaging;
      if (taken.mode != 2 || pagingAt(taken, givenBack) || inLoader(taken)) continue;
      fatalExit(state, "ERROR!! The finished tape would break the game's paging: loaded on a " +
                           zx::facts(model).name + " in the built-in Spectrum and the game run for " +
                           std::to_string(playSeconds) + " s with keys, at an interrupt " +
                           framesText(static_cast<int>(taken.frame - play.firstFrame)) +
                           " after the load the game has 7FFDh " + hex(taken.port7ffd, 2) +
                           " (BANKM " + hex(taken.bankm, 2) + "), and the music's frame, which "
                           "pages the music's bank in at C000h, gives it " + hex(givenBack, 2) +
                           " back. The tape is not written.");
    }
  }
  if (fault.empty() && play.framesWithAy * 2 < play.frames)
    fault = "the music stops: AY writes in only " + std::to_string(play.framesWithAy) + " of " +
            std::to_string(play.frames) + " frames" +
            (play.lastFrameWithAy >= 0
                 ? " (the last in frame " + std::to_string(play.lastFrameWithAy + 1) + ")"
                 : "");
  if (fault.empty()) return;
  fatalExit(state, "ERROR!! The finished tape would play no music: loaded on a " +
                       zx::facts(model).name + " in the built-in Spectrum and the game run for " +
                       std::to_string(playSeconds) + " s with keys, " + fault +
                       ". The tape is not written.");
}