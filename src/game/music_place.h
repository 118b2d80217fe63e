#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_map.h"

// Where the music's resident parts go in a game's memory: the fixed layout whenever the game
// fits around it, else a RAM bank the game never pages in (128K models) and the gap the run
// finds (48K). The resident entries, MUSICFRAME, the handler or the hook's stub and the
// vector table lie below C000h, where every model sees them whatever is paged; only a game
// that never pages may get the resident part from C000h up.
namespace musicPlace {

inline constexpr std::uint16_t fixedMusicCode = 25500;
inline constexpr std::uint16_t fixedTable = 0xBE00;      // 48640
inline constexpr std::uint16_t fixedTableJump = 0xBFBF;  // 49087, where every vector points
inline constexpr std::uint16_t playerStart = memoryMap::playerStart;  // in the music's bank
inline constexpr std::uint16_t fixedSongs = 51310;
inline constexpr int fixedSongRoom = 14225;  // 51310 up to 65535
// Below this the screen, the system variables and the finished tape's BASIC loader with its
// stack live while the tape loads (the loader's CLEAR 25499).
inline constexpr std::uint16_t loaderAreaEnd = 25500;
inline constexpr int tableBytes = 257;
// While an image loads with the music playing, the music code's tape loader and its stack run
// in the bytes below the vector table (the table's place even when the game keeps its own
// handler), and the table leads to the loader's frames.
inline constexpr int tapeLoaderBytes = 512;
inline constexpr int tableJumpBytes = 3;
// The minimal form's bank: the song routines after the player, the songs after them, and
// MUSICFRAME's stack of 64 bytes at the bank's top.
inline constexpr int bankCodeRoom = 512;
inline constexpr int bankStackBytes = 64;
inline constexpr std::uint16_t stubSongs = fixedSongs + bankCodeRoom;
inline constexpr int stubSongRoom = 0x10000 - bankStackBytes - stubSongs;

using BankBytes = std::bitset<0x4000>;

// What the game's run showed: every byte its blocks load or it writes, by RAM bank (a 48K
// game: bank 5 at 4000h, 2 at 8000h, 0 at C000h), and the banks it pages in at C000h.
struct GameUse {
  std::array<BankBytes, 8> used{};
  std::bitset<8> banksPaged;
};

struct MusicNeeds {
  int residentBytes = 0;  // entries, MUSICFRAME, the handler or the hook's stub, song routines
  bool ownTable = false;  // the game leaves its interrupts to the example's handler
  int playerBytes = 2158;
  // The player sources assemble the player for any page (PLAYERORG): on a 48K it then goes
  // wherever the game leaves room, else it must lie at 49152.
  bool playerMoves = false;
  int songBytes = 0;  // every song, unpacked
  // The music code's block, which holds the packed player and songs while they unpack: they
  // may not unpack over it.
  int codeBlockBytes = 0;
  // A game that never pages, and player sources that allow it: when no gap below 49152 holds
  // the resident part, it may lie from 49152 up, the player and the songs beside it in the
  // game's own 48K (no bank then: paging one in would take the resident part away).
  bool codeMayLieHigh = false;
  // A game that pages RAM banks in at C000h as it runs, when it finds a 128K: nothing of the
  // music may lie from 49152 up, in the game's 48K view or in a bank.
  bool pagesAsItRuns = false;
  std::string pagingWhy = "pages RAM banks in as it runs on a 128K";  // what the game does, said
  // The first byte the finished tape's loader leaves (its program, variables and stack lie
  // below); lower than loaderAreaEnd when the loader clears below a game that starts low.
  std::uint16_t loaderTop = loaderAreaEnd;
  // The music code loads the image itself (tapeLoaderBytes): the player and the songs stay
  // clear of the loader's room and of the table's, which the game gets back after the load.
  bool tapeLoaderRoom = false;
  // The minimal form: residentBytes are only the entries, a MUSICFRAME that pages the bank
  // in, the hooks and the image's last step; the player, the songs and the song routines go
  // to a bank the game never pages in, and the image's loader runs from the
  // `loadingOnlyBytes` after the resident part, over game bytes that load last.
  bool stub = false;
  int loadingOnlyBytes = 0;
  // With `stub`: a run of bytes of one value in the game's image (below 49152), where the
  // image's loader runs instead, from its first byte, the last step filling the run in again
  // (length 0: none). The music's other parts keep clear of the loader's `loadingOnlyBytes`.
  std::uint16_t runStart = 0;
  int runLength = 0;
  // With `stub` and `tapeLoaderRoom`: the image's loader, the tape loader and the vector
  // table they use run from a page of 8000h-BFFFh (the table's, `loadingOnlyBytes` long) over
  // game bytes that wait in the music's bank meanwhile, clear of the music code's block and
  // of `varm`, the game's song byte; the bank keeps room for those bytes below its stack.
  int varm = -1;
  // With `stub`, no run and no music while loading, and a game with its own handler: when no
  // gap from `loaderTop` up holds the stub, one from `stubLowest` up below `loaderTop`, where
  // the finished tape's BASIC loader lies while the tape loads. The block then loads at
  // `loaderTop`, the image's loader at its start, and the stub travels in it, which the
  // image's loader copies into the gap once the image is in (0: no such gap is offered).
  std::uint16_t stubLowest = 0;
};

enum class Where { fixedLayout, moved, none };

// The player and the songs on one family of models.
struct Home {
  bool found = false;
  int bank = 0;             // the RAM bank at C000h that holds them (0 on a 48K)
  std::uint16_t player = playerStart;  // PLAYERORG
  std::uint16_t songs = 0;  // MUSICSTART
  int songRoom = 0;         // bytes the songs may fill from `songs` on
  std::string why;
};

struct Placement {
  Where where = Where::none;
  std::uint16_t musicCode = 0;  // the resident part
  std::uint16_t table = 0;      // 0 when the game keeps its own handler
  std::uint16_t tableJump = 0;
  // A game that keeps its own handler with the music playing while the image loads: the
  // table only the music code's tape loader uses then, its room below it (0: the fixed one).
  std::uint16_t loaderTable = 0;
  std::uint16_t loaderTableJump = 0;
  Home on128;  // 128K, +2 and +2A/+3
  Home on48;   // 48K with an AY interface
  std::string why;  // why the resident part lies where it does, or why there is no room
  bool stub = false;  // the minimal form (MusicNeeds::stub)
  std::uint16_t loaderRun = 0;  // the image's loader runs from there, in the run (0: after the stub)
  // The stub lies under the BASIC loader: the music code's block loads there instead, the
  // stub parked in it until the image is in (0: the block loads at musicCode).
  std::uint16_t loadsAt = 0;
};

Placement place(const GameUse& game, const MusicNeeds& needs);

// The one home the player sources get: the 48K gap when there is one (every model then plays
// the music), else the 128K bank.
const Home& musicHome(const Placement& placement);

// The body of the generated include file that tells the player sources the place.
std::vector<std::string> placeIncludeLines(const Placement& placement);

// The report's lines: where the music lives, why there, and on which models it plays.
std::vector<std::string> reportLines(const Placement& placement);

}  // namespace musicPlace
