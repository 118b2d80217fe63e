#include "game/music_place.h"

#include <algorithm>
#include <optional>

namespace musicPlace {

namespace {

constexpr int addressSpace = 0x10000;
constexpr int bankBytes = 0x4000;
constexpr int top = 0xFFFF;
constexpr int pagedSlotStart = 0xC000;
constexpr int tablePagesFrom = 0x80;  // 8000h-BFFFh: bank 2, never paged out, never contended
constexpr int tablePagesTo = 0xBE;
constexpr int tableBytesTo = 0xBF;
constexpr int highTablePagesTo = 0xFE;
// The banks a 48K game leaves on a 128K, those uncontended on the original 128K first.
constexpr int spareBanks[] = {6, 4, 3, 1, 7};
constexpr int banksIn48kView[] = {5, 2, 0};  // at 4000h, 8000h and C000h

// Every address of the 48K view: true where the music may not go.
using Taken = std::vector<bool>;

Taken takenIn48kView(const GameUse& game, const MusicNeeds& needs) {
  Taken taken(addressSpace, false);
  std::fill(taken.begin(), taken.begin() + needs.loaderTop, true);
  if (needs.pagesAsItRuns) std::fill(taken.begin() + pagedSlotStart, taken.end(), true);
  for (int slot = 1; slot < 4; ++slot)
    for (int i = 0; i < bankBytes; ++i)
      if (game.used[static_cast<size_t>(banksIn48kView[slot - 1])][static_cast<size_t>(i)])
        taken[static_cast<size_t>(slot * bankBytes + i)] = true;
  return taken;
}

bool isFree(const Taken& taken, int from, int length) {
  if (from < 0 || from + length > addressSpace) return false;
  return std::none_of(taken.begin() + from, taken.begin() + from + length, [](bool t) { return t; });
}

void take(Taken& taken, int from, int length) {
  std::fill(taken.begin() + from, taken.begin() + from + length, true);
}

// The first address of a free run of `length` bytes within [from, to), or -1.
int firstRun(const Taken& taken, int from, int to, int length) {
  int run = 0;
  for (int a = from; a < to; ++a) {
    run = taken[static_cast<size_t>(a)] ? 0 : run + 1;
    if (run >= length) return a - length + 1;
  }
  return length == 0 ? from : -1;
}

// Free bytes from `from` on, counted to 65535 as the song budget does.
int roomFrom(const Taken& taken, int from) {
  int end = from;
  while (end < top && !taken[static_cast<size_t>(end)]) ++end;
  return end - from;
}

// True when [from, from + length) stays clear of [blockFrom, blockTo).
bool clearOf(int from, int length, int blockFrom, int blockTo) {
  return from + length <= blockFrom || from >= blockTo;
}

// The finished tape's loader CLEARs right below the music code: its machine stack lies in the
// bytes under the resident part until the music code takes over, and the interrupts that come
// meanwhile push there too, so that none of the music's own parts may lie there. (The game's
// bytes there load later, when the image loads on a stack of its own.)
void takeLoaderStack(Taken& taken, int code) {
  const int from = std::max(0, code - memoryMap::machineStackBytes);
  take(taken, from, code - from);
}

// The tape loader's room below a table at `page` keeps clear of the resident part and stays
// in 8000h-BFFFh.
bool loaderRoomFits(const MusicNeeds& needs, int code, int page) {
  if (!needs.tapeLoaderRoom) return true;
  return page - tapeLoaderBytes >= tablePagesFrom * 256 &&
         clearOf(code, needs.residentBytes, page - tapeLoaderBytes, page + tableBytes);
}

// The pages the vector table and its jump may take, from the highest: 8000h-BFFFh, and for a
// game that never pages C000h-FFFFh after them (bank 0 on a 128K, uncontended too).
std::vector<int> tablePages(int to, bool high) {
  std::vector<int> pages;
  for (int page = to; page >= tablePagesFrom; --page) pages.push_back(page);
  if (high)
    for (int page = highTablePagesTo; page >= pagedSlotStart / 256; --page) pages.push_back(page);
  return pages;
}

struct TableSpot {
  std::uint16_t table;
  std::uint16_t jump;
};

// The fixed table and jump when both fit, else the highest page whose table fits with the
// highest jump that fits beside it.
template <typename TableFits, typename JumpFits>
std::optional<TableSpot> findTable(bool high, TableFits tableFits, JumpFits jumpFits) {
  if (tableFits(fixedTable) && jumpFits(fixedTable, fixedTableJump))
    return TableSpot{fixedTable, fixedTableJump};
  for (int page : tablePages(tablePagesTo, high)) {
    if (!tableFits(page * 256)) continue;
    for (int n : tablePages(tableBytesTo, high))
      if (jumpFits(page * 256, n * 257))
        return TableSpot{static_cast<std::uint16_t>(page * 256), static_cast<std::uint16_t>(n * 257)};
  }
  return std::nullopt;
}

bool placeTable(Taken& taken, Placement& p, const MusicNeeds& needs, int code, bool high) {
  const auto spot = findTable(
      high,
      [&](int table) { return isFree(taken, table, tableBytes) && loaderRoomFits(needs, code, table); },
      [&](int table, int jump) {
        return isFree(taken, jump, tableJumpBytes) &&
               clearOf(jump, tableJumpBytes, table, table + tableBytes);
      });
  if (!spot) return false;
  p.table = spot->table;
  p.tableJump = spot->jump;
  take(taken, p.table, tableBytes);
  take(taken, p.tableJump, tableJumpBytes);
  return true;
}

// The music code's block at `code` (or its resident part, when longer) and the loader's stack
// under it, which the tape loader's room keeps clear of.
Taken codeBlockTaken(const MusicNeeds& needs, int code) {
  Taken music(addressSpace, false);
  take(music, code,
       std::min(std::max(needs.residentBytes, needs.codeBlockBytes), addressSpace - code));
  takeLoaderStack(music, code);
  return music;
}

// A table for the tape loader alone, and the loader's room below it, clear of the music's own
// parts (the game's bytes there come back after the load).
bool placeLoaderTable(Placement& p, const MusicNeeds& needs, int code) {
  Taken music = codeBlockTaken(needs, code);
  const auto takeUpTo = [&](int from, int length) {
    take(music, from, std::min(length, addressSpace - from));
  };
  if (p.on48.found && p.on48.bank == 0) {
    // The player and the songs, which may lie apart.
    takeUpTo(p.on48.player, needs.playerBytes);
    takeUpTo(p.on48.songs, needs.songBytes);
  }
  const auto spot = findTable(
      false,
      [&](int table) {
        const int from = table - tapeLoaderBytes;
        return from >= tablePagesFrom * 256 && isFree(music, from, tapeLoaderBytes + tableBytes);
      },
      [&](int table, int jump) {
        return isFree(music, jump, tableJumpBytes) &&
               clearOf(jump, tableJumpBytes, table - tapeLoaderBytes, table + tableBytes);
      });
  if (!spot) return false;
  p.loaderTable = spot->table;
  p.loaderTableJump = spot->jump;
  return true;
}

// The minimal form's loading range with the music playing: from the highest page of
// 8000h-BFFFh whose `loadingOnlyBytes` stay below C000h and clear of the resident part, the
// loader's stack under it, the music code's block and VARM. The vector table lies at the
// page, its jump at the next multiple of 257.
bool placeLoaderRange(Placement& p, const MusicNeeds& needs, int code) {
  Taken music = codeBlockTaken(needs, code);
  if (needs.varm >= 0 && needs.varm < addressSpace) take(music, needs.varm, 1);
  for (int page = tablePagesTo; page >= tablePagesFrom; --page) {
    const int from = page * 256;
    if (from + needs.loadingOnlyBytes > pagedSlotStart ||
        !isFree(music, from, needs.loadingOnlyBytes))
      continue;
    p.loaderTable = static_cast<std::uint16_t>(from);
    p.loaderTableJump = static_cast<std::uint16_t>((page + 1) * 257);
    p.loaderRun = p.loaderTable;
    return true;
  }
  return false;
}

Home homeIn128kBank(const GameUse& game, const Taken& taken, const MusicNeeds& needs) {
  if (needs.pagesAsItRuns)
    return {false, 0, playerStart, 0, 0, "the game " + needs.pagingWhy};
  for (int bank : spareBanks) {
    if (game.banksPaged[static_cast<size_t>(bank)] || game.used[static_cast<size_t>(bank)].any())
      continue;
    return {true, bank, playerStart, fixedSongs, fixedSongRoom,
            "bank " + std::to_string(bank) + ", which the game never pages in"};
  }
  if (isFree(taken, playerStart, fixedSongs - playerStart + needs.songBytes))
    return {true, 0, playerStart, fixedSongs, roomFrom(taken, fixedSongs),
            "bank 0, which the game leaves alone"};
  return {false, 0, playerStart, 0, 0, "the game pages in or fills every RAM bank"};
}

// The player at 49152 and the songs after it or in the first gap that holds them; else, when
// the player moves, the player and the songs back to back from the first page above 49152
// that holds both, or the highest below it. Neither unpacks over the music code's block.
Home homeIn48k(Taken taken, const MusicNeeds& needs, int blockFrom) {
  const int blockTo = blockFrom + needs.codeBlockBytes;
  const int songBytes = std::max(needs.songBytes, 1);
  if (isFree(taken, playerStart, needs.playerBytes)) {
    Taken withPlayer = taken;
    take(withPlayer, playerStart, needs.playerBytes);
    int songs = isFree(withPlayer, fixedSongs, songBytes) ? fixedSongs : -1;
    for (int from = needs.loaderTop; songs < 0 && from < top; ++from) {
      const int run = firstRun(withPlayer, from, top, songBytes);
      if (run < 0) break;
      if (clearOf(run, songBytes, blockFrom, blockTo)) songs = run;
      else from = std::max(run, blockTo - 1);
    }
    if (songs >= 0)
      return {true, 0, playerStart, static_cast<std::uint16_t>(songs), roomFrom(withPlayer, songs),
              "the gap the game leaves"};
    if (!needs.playerMoves)
      return {false, 0, playerStart, 0, 0,
              "no gap of " + std::to_string(needs.songBytes) + " bytes is left for the songs"};
  } else if (!needs.playerMoves) {
    return {false, 0, playerStart, 0, 0, "the game uses 49152 up, where the player must lie"};
  }
  const int length = needs.playerBytes + songBytes;
  std::vector<int> pages;
  for (int page = playerStart; page + length <= addressSpace; page += 256) pages.push_back(page);
  for (int page = playerStart - 256; page >= needs.loaderTop; page -= 256) pages.push_back(page);
  for (int page : pages) {
    if (!isFree(taken, page, length) || !clearOf(page, length, blockFrom, blockTo)) continue;
    const int songs = page + needs.playerBytes;
    return {true, 0, static_cast<std::uint16_t>(page), static_cast<std::uint16_t>(songs),
            roomFrom(taken, songs), "the gap the game leaves"};
  }
  return {false, 0, playerStart, 0, 0,
          "no gap of " + std::to_string(length) +
              " bytes from a 256-byte boundary is left for the player and the songs"};
}

std::string equate(const std::string& name, int value) {
  return name + "\tequ " + std::to_string(value);
}

std::string homeLine(const Home& home) {
  if (!home.found) return "none: " + home.why;
  std::string text;
  if (home.bank != 0) text = "bank " + std::to_string(home.bank) + ", ";
  return text + "player " + std::to_string(home.player) + ", songs " + std::to_string(home.songs) + " (up to " +
         std::to_string(home.songRoom) + " bytes): " + home.why;
}

}  // namespace

Placement place(const GameUse& game, const MusicNeeds& needs) {
  Placement p;
  Taken taken = takenIn48kView(game, needs);
  const bool fixedFits = isFree(taken, fixedMusicCode, needs.residentBytes) &&
                         (!needs.ownTable || (isFree(taken, fixedTable, tableBytes) &&
                                              isFree(taken, fixedTableJump, tableJumpBytes))) &&
                         isFree(taken, playerStart, fixedSongs - playerStart + needs.songBytes);
  if (fixedFits && !needs.stub) {
    p.where = Where::fixedLayout;
    p.musicCode = fixedMusicCode;
    if (needs.ownTable) {
      p.table = fixedTable;
      p.tableJump = fixedTableJump;
    }
    const Home bank0{true, 0, playerStart, fixedSongs, fixedSongRoom, "the fixed layout"};
    p.on128 = bank0;
    p.on48 = bank0;
    p.why = "the fixed layout, which the game leaves alone";
    return p;
  }

  // The image's loader, in the minimal form, runs from the bytes after the resident part,
  // below 49152.
  const bool inRun = needs.stub && needs.runLength >= needs.loadingOnlyBytes;
  if (inRun) take(taken, needs.runStart, needs.loadingOnlyBytes);
  const bool loadsInRange = needs.stub && needs.tapeLoaderRoom;
  const int after = needs.stub && !inRun && !loadsInRange ? needs.loadingOnlyBytes : 0;
  int code = isFree(taken, fixedMusicCode, needs.residentBytes)
                 ? fixedMusicCode
                 : firstRun(taken, needs.loaderTop, pagedSlotStart - after, needs.residentBytes);
  const bool high = code < 0 && needs.codeMayLieHigh && !needs.stub;
  if (high) code = firstRun(taken, pagedSlotStart, addressSpace, needs.residentBytes);
  // The stub in a gap under the BASIC loader, the block with the image's loader from
  // loaderTop, clear of VARM.
  const int loaderEnd = needs.loaderTop + needs.loadingOnlyBytes;
  if (code < 0 && needs.stub && needs.stubLowest != 0 && !inRun && !loadsInRange &&
      loaderEnd <= pagedSlotStart && (needs.varm < needs.loaderTop || needs.varm >= loaderEnd)) {
    MusicNeeds low = needs;
    low.loaderTop = needs.stubLowest;
    const Taken underLoader = takenIn48kView(game, low);
    code = firstRun(underLoader, needs.stubLowest, needs.loaderTop, needs.residentBytes);
    if (code >= 0) {
      p.loadsAt = needs.loaderTop;
      take(taken, needs.loaderTop, needs.loadingOnlyBytes);
    }
  }
  if (code < 0) {
    p.why = "no gap of " + std::to_string(needs.residentBytes) +
            (needs.codeMayLieHigh ? " bytes" : " bytes below 49152") + " for the music's entries";
    return p;
  }
  p.musicCode = static_cast<std::uint16_t>(code);
  if (p.loadsAt == 0) take(taken, code, needs.residentBytes + after);
  takeLoaderStack(taken, code);
  if (needs.ownTable && !placeTable(taken, p, needs, code, high)) {
    p.musicCode = 0;
    p.why = std::string("no room in ") + (high ? "32768-65535" : "32768-49151") +
            " for the interrupt vector table (257 bytes from a 256-byte boundary)";
    return p;
  }
  // The loader's room below the music's own table: the player and the songs keep clear of
  // it. Without a table of the music's (the game keeps its own handler) the room goes where
  // the music's parts leave it, once they are placed.
  if (needs.tapeLoaderRoom && needs.ownTable) {
    // placeTable chose a table whose room keeps clear of the entries.
    take(taken, p.table - tapeLoaderBytes, tapeLoaderBytes + tableBytes);
    take(taken, p.tableJump, tableJumpBytes);
  }
  p.on128 = high ? Home{false, 0, playerStart, 0, 0,
                         "the music's entries lie from 49152 up, where a bank would page them out"}
                  : homeIn128kBank(game, taken, needs);
  if (needs.stub) {
    p.stub = true;
    if (inRun) p.loaderRun = needs.runStart;
    // With the loading range the game's bytes there wait below the bank's stack.
    const int songRoom = stubSongRoom - (loadsInRange ? needs.loadingOnlyBytes : 0);
    if (p.on128.found && p.on128.bank != 0 && needs.songBytes <= songRoom) {
      p.on128.songs = stubSongs;
      p.on128.songRoom = songRoom;
    } else {
      p.on128 = {false, 0, playerStart, 0, 0,
                 !p.on128.found      ? p.on128.why
                 : p.on128.bank == 0 ? "no RAM bank is left"
                                     : "the songs take more than the " +
                                           std::to_string(songRoom) +
                                           " bytes the bank leaves them beside the song routines"};
    }
    p.on48 = {false, 0, playerStart, 0, 0, "only the music's entries lie in the game's 48K"};
  } else {
    p.on48 = homeIn48k(taken, needs, code);
  }
  if (!p.on128.found && !p.on48.found) {
    p.musicCode = 0;
    p.table = p.tableJump = 0;
    p.why = needs.pagesAsItRuns ? "the game leaves no room for the player and the songs below "
                                  "49152, and it " + needs.pagingWhy
                                : "the game leaves no room for the player and the songs";
    return p;
  }
  if (loadsInRange && !placeLoaderRange(p, needs, code)) {
    p.musicCode = 0;
    p.why = "no page in 32768-49151 for the image's loader and the tape loader (" +
            std::to_string(needs.loadingOnlyBytes) + " bytes) clear of the music code's block";
    return p;
  }
  if (needs.tapeLoaderRoom && !needs.ownTable && !loadsInRange &&
      !placeLoaderTable(p, needs, code)) {
    p.musicCode = 0;
    p.why = "no room in 32768-49151 for the tape loader that loads the image (512 bytes below "
            "a 257-byte table) clear of the music";
    return p;
  }
  p.where = Where::moved;
  if (needs.stub) {
    p.why = std::string("the hooks and a paging stub alone, in ") +
            (code == fixedMusicCode ? "its fixed place"
             : p.loadsAt != 0
                 ? "the gap the game leaves under the finished tape's BASIC loader, where the "
                   "image's loader copies it from the music code's block (loaded at " +
                       std::to_string(p.loadsAt) + ") once the image is in"
                 : "the first gap below 49152 the game leaves") +
            "; the music itself lives in " + p.on128.why;
    return p;
  }
  p.why = code == fixedMusicCode ? "its fixed place"
          : high                  ? "the first gap the game leaves: none below 49152 holds it"
                                  : "the first gap below 49152 the game leaves";
  return p;
}

const Home& musicHome(const Placement& p) { return p.on48.found ? p.on48 : p.on128; }

std::vector<std::string> placeIncludeLines(const Placement& p) {
  const Home& home = musicHome(p);
  // A game that keeps its own handler leaves the table unused: it keeps today's place.
  const bool table = p.table != 0;
  std::vector<std::string> lines{
      equate("MUSICCODE", p.musicCode),
      equate("MUSICTABLE", table ? p.table : p.loaderTable ? p.loaderTable : fixedTable),
      equate("MUSICTABLEJUMP",
             table ? p.tableJump : p.loaderTable ? p.loaderTableJump : fixedTableJump),
      equate("MUSICBANK", home.found ? home.bank : 0),
      equate("MUSICSTART", home.found ? home.songs : fixedSongs),
      equate("MUSICROOM", home.found ? home.songRoom : 0),
      equate("PLAYERORG", home.found ? home.player : playerStart),
  };
  if (p.stub) lines.push_back(equate("MUSICSTUB", 1));
  if (p.loaderRun != 0) lines.push_back(equate("IMAGERUNAT", p.loaderRun));
  if (p.loadsAt != 0) lines.push_back(equate("MUSICLOADAT", p.loadsAt));
  return lines;
}

std::vector<std::string> reportLines(const Placement& p) {
  if (p.where == Where::none) return {"Music lives\t\t: nowhere: " + p.why};
  std::vector<std::string> lines{"Music lives\t\t: " + std::to_string(p.musicCode) + " (" + p.why +
                                 ")"};
  const Home& home = musicHome(p);
  if (p.where == Where::moved) lines.push_back("Music player\t\t: " + homeLine(home));
  if (home.bank != 0 && p.stub && p.loaderTable != 0)
    lines.push_back("Music plays on\t\t: 128K, +2, +2A/+3 (a 48K has no bank " +
                    std::to_string(home.bank) +
                    " to keep the game's bytes in while the image loads: the tape stops there, "
                    "saying that it needs a 128K)");
  else if (home.bank != 0)
    lines.push_back("Music plays on\t\t: 128K, +2, +2A/+3 (a 48K has no bank " +
                    std::to_string(home.bank) + ": the game runs there without music)");
  else
    lines.push_back(std::string("Music plays on\t\t: ") +
                    (p.on48.found ? "48K with an AY, " : "") + "128K, +2, +2A/+3");
  return lines;
}

}  // namespace musicPlace
