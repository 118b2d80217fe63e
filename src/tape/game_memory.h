#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/build_state.h"
#include "tape/game_tape.h"

// What no game block may load over while the loader runs, inclusive addresses.
struct ProtectedRange {
  int first = 0;
  int last = 0;
  std::string what;  // as the error names it, such as "the machine stack"
};

// True when first-last and otherFirst-otherLast, inclusive addresses, share a byte.
inline bool rangesOverlap(int first, int last, int otherFirst, int otherLast) {
  return first <= otherLast && otherFirst <= last;
}

// The symbols of a Pasmo symbol table ("NAME<TAB>EQU 0639CH" lines), names in capitals.
std::map<std::string, int> readSymbolTable(std::string_view text);

// The player's symbol table "cadenzor.sym" in the working folder, as readSymbolTable reads
// it; empty when there is none (the player did not assemble) or it cannot be read, which
// checkGameMemory has reported already.
std::map<std::string, int> readPlayerSymbols(const BuildState& state);

// Where the music code's block loads and the finished tape's loader calls it: MUSICLOADAT when
// the sources give it (a stub that travels in the block to a gap under the loader), else
// MUSICCODE, else `otherwise`.
inline int musicBlockAddress(const std::map<std::string, int>& symbols, int otherwise) {
  const auto at = symbols.find("MUSICLOADAT");
  if (at != symbols.end()) return at->second;
  const auto code = symbols.find("MUSICCODE");
  return code != symbols.end() ? code->second : otherwise;
}

// The KEEP1START/KEEP1END, KEEP2START/KEEP2END, ... pairs of `symbols`, up to the first n
// that has neither. Sets `problem` (and returns what came before) for a pair with a half
// missing or an end below its start, and for a KEEP equate after that first gap.
std::vector<ProtectedRange> keepRanges(const std::map<std::string, int>& symbols,
                                       std::string& problem);

// "" when the player declares what the memory check needs (MUSICSTART, the KEEP1 pair at
// least), else the error naming what is missing.
std::string missingDeclarations(const std::map<std::string, int>& symbols);

// Every range the game must leave alone, lowest first: the loader's program of
// `loaderLength` bytes and its BASIC workspace, the machine stack below 25500, the player's
// KEEP ranges and the unpacked songs (from MUSICSTART, or 51310 without one). Sets `problem`
// as keepRanges does.
std::vector<ProtectedRange> protectedRanges(int loaderLength, std::int64_t songBytes,
                                            const std::map<std::string, int>& symbols,
                                            std::string& problem);

// `kept` and VARM, where `symbols` name it: the start-up clears VARM before a packed block's
// stream loads, and a stream's last bytes left there would ask the music for a song as the
// game starts.
std::vector<ProtectedRange> withVarm(std::vector<ProtectedRange> kept,
                                     const std::map<std::string, int>& symbols);

// The error for the first of `blocks` that would load over one of `ranges`; "" for none.
std::string memoryProblem(const std::vector<GameBlock>& blocks,
                          const std::vector<ProtectedRange>& ranges);

// Reads the player's symbol table "cadenzor.sym" (after assemblePlayer; not in basic mode)
// and ends the run when one of `blocks` would load over a protected range: the loader's
// program of `loaderLength` bytes and its workspace, and the `songBytes` of the unpacked
// songs among them. The table is read up to 1 MiB, and must declare MUSICSTART and KEEP1;
// without one (the player did not assemble) only the loader, the stack and the songs at
// 51310 are protected.
void checkGameMemory(BuildState& state, const std::vector<GameBlock>& blocks, int loaderLength,
                     std::int64_t songBytes);
