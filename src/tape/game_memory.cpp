/*
 * Works out which memory a game's tape blocks must leave alone and reports the first block that
 * touches it. checkGameMemory turns the assembler's symbol table into a map of names and
 * addresses, protectedRanges joins the player's KEEP pairs with the loader, the machine stack and
 * the songs, and memoryProblem compares each block with the result. Ranges include their last
 * address throughout. Trouble travels as message text, in `problem` or as the returned string,
 * where empty means none, so a caller must look at it before it relies on the ranges.
 */
#include "tape/game_memory.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "core/memory_map.h"

namespace {

// A symbol table is a few kilobytes; Pasmo never writes one this large.
constexpr std::size_t maxSymbolTableBytes = std::size_t{1} << 20;

std::string upper(std::string text) {
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Pasmo writes hexadecimal with a trailing H; plain decimal is taken too.
std::optional<int> symbolValue(std::string text) {
  // Capitals first, so that the H test and the A to F digits below need one case only.
  text = upper(text);
  // The suffix alone decides the base: 8000H gives 32768, 8000 stays 8000, and 80FF without the H
  // is refused at its F. A lone H leaves no digits and gives none.
  const bool hex = !text.empty() && text.back() == 'H';
  if (hex) text.pop_back();
  if (text.empty()) return std::nullopt;
  const int base = hex ? 16 : 10;
  long value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && c >= 'A' && c <= 'F'               ? c - 'A' + 10
                                                                  : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Tested after each digit, so a long run of digits stops here before `value` can overflow.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string range(int first, int last) {
  return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::map<std::string, int> readSymbolTable(std::string_view text) {
  std::map<std::string, int> symbols;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    // Splitting on white space also drops the carriage return of a CRLF line. Lines of fewer than
    // three words, or without EQU in the middle, are skipped.
    if (!(words >> name >> equ >> value) || upper(equ) != "EQU") continue;
    // Names are stored in capitals, so lookups must use capitals too. A name defined twice keeps
    // its last readable value.
    if (const auto number = symbolValue(value)) symbols[upper(name)] = *number;
  }
  return symbols;
}

namespace {

// The number of a KEEP equate (KEEP, digits, START or END) as written, "" for any other.
std::string keepNumber(const std::string& name) {
  // For KEEP12START the suffix is 5 and the name 11 long, which leaves the two characters "12".
  // The size test turns away KEEPSTART, which has no number.
  const std::size_t suffix = name.ends_with("START") ? 5 : name.ends_with("END") ? 3 : 0;
  if (!name.starts_with("KEEP") || suffix == 0 || name.size() <= 4 + suffix) return {};
  const std::string digits = name.substr(4, name.size() - 4 - suffix);
  const bool allDigits = std::all_of(digits.begin(), digits.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; });
  return allDigits ? digits : std::string();
}

// The first KEEP equate that belongs to none of the pairs 1 to `pairs`.
std::string strayKeep(const std::map<std::string, int>& symbols, int pairs) {
  for (const auto& entry : symbols) {
    const std::string digits = keepNumber(entry.first);
    if (digits.empty()) continue;
    // A leading zero never counts, since keepRanges looks for KEEP1START and would not find
    // KEEP01START. The limit of nine digits keeps stoi within an int.
    const bool counted = digits[0] != '0' && digits.size() <= 9 && std::stoi(digits) <= pairs;
    if (!counted) return entry.first;
  }
  return {};
}

}  // namespace

std::vector<ProtectedRange> keepRanges(const std::map<std::string, int>& symbols,
                                       std::string& problem) {
  std::vector<ProtectedRange> ranges;
  for (int n = 1;; ++n) {
    const std::string keep = "KEEP" + std::to_string(n);
    const auto start = symbols.find(keep + "START");
    const auto end = symbols.find(keep + "END");
    // The first number with neither half ends the count. With pairs 1 and 3 declared, the loop
    // stops at 2 and strayKeep, given 1, returns KEEP3END, which sorts before KEEP3START.
    if (start == symbols.end() && end == symbols.end()) {
      // A pair after a gap would be left to the game without a word.
      if (const std::string stray = strayKeep(symbols, n - 1); !stray.empty()) {
        problem = "ERROR!! The player declares " + stray + ", but no " + keep + "START/" + keep +
                  "END: the KEEP pairs count from 1 without a gap";
      }
      return ranges;
    }
    if (start == symbols.end() || end == symbols.end()) {
      problem = "ERROR!! The player declares " + (start == symbols.end()
                                                      ? keep + "END without " + keep + "START"
                                                      : keep + "START without " + keep + "END");
      return ranges;
    }
    // Equal addresses are allowed: END is the last byte kept, so such a pair protects one byte.
    if (end->second < start->second) {
      problem = "ERROR!! The player's " + keep + "END lies below its " + keep + "START (" +
                range(start->second, end->second) + ")";
      return ranges;
    }
    ranges.push_back({start->second, end->second, "the music code's " + keep + " range"});
  }
}

std::string missingDeclarations(const std::map<std::string, int>& symbols) {
  std::vector<std::string> missing;
  if (!symbols.contains("MUSICSTART")) missing.push_back("MUSICSTART");
  if (!symbols.contains("KEEP1START") && !symbols.contains("KEEP1END")) {
    missing.push_back("KEEP1START/KEEP1END");
  }
  if (missing.empty()) return {};
  std::string message = "ERROR!! The player declares no " + missing.front();
  if (missing.size() > 1) message += " and no " + missing.back();
  return message + " (see the player's contract)";
}

std::vector<ProtectedRange> protectedRanges(int loaderLength, std::int64_t songBytes,
                                            const std::map<std::string, int>& symbols,
                                            std::string& problem) {
  // When a KEEP pair is wrong, the ranges found before it still come back and the others are
  // added, so only `problem` tells that the list is incomplete.
  std::vector<ProtectedRange> ranges = keepRanges(symbols, problem);
  ranges.push_back({memoryMap::loaderStart, memoryMap::loaderEnd(loaderLength) - 1,
                    "the BASIC loader"});
  ranges.push_back({memoryMap::machineStackStart, memoryMap::musicCodeStart - 1,
                    "the machine stack"});
  // Without songs there is no range to add; a length of zero would put its last address below its
  // first.
  if (songBytes > 0) {
    const auto start = symbols.find("MUSICSTART");
    // Without a symbol table the songs are taken to unpack where the song budget puts them.
    const int first = start == symbols.end() ? memoryMap::musicAreaStart : start->second;
    ranges.push_back({first, static_cast<int>(first + songBytes - 1), "the unpacked songs"});
  }
  // memoryProblem names the first range that a block meets, so sorting makes that the one with the
  // lowest start. Ranges with equal starts keep the order in which they were added.
  std::stable_sort(
      ranges.begin(), ranges.end(),
      [](const ProtectedRange& a, const ProtectedRange& b) { return a.first < b.first; });
  return ranges;
}

std::vector<ProtectedRange> withVarm(std::vector<ProtectedRange> kept,
                                     const std::map<std::string, int>& symbols) {
  // A single byte is kept, the address VARM stands for; without that symbol the list returns
  // unchanged.
  if (const auto varm = symbols.find("VARM"); varm != symbols.end())
    kept.push_back({varm->second, varm->second, "VARM"});
  return kept;
}

std::string memoryProblem(const std::vector<GameBlock>& blocks,
                          const std::vector<ProtectedRange>& ranges) {
  for (const GameBlock& block : blocks) {
    // The last byte the block fills: a start of 30000 and a length of 6912 give 36911.
    const int last = block.start + block.length - 1;
    for (const ProtectedRange& kept : ranges) {
      if (rangesOverlap(block.start, last, kept.first, kept.last)) {
        return "ERROR!! Game tape block " + std::to_string(block.tapeBlock) + " (CODE \"" +
               block.name + "\" " + range(block.start, last) + ") would overwrite " + kept.what +
               " (" + range(kept.first, kept.last) + ")";
      }
    }
  }
  return {};
}

void checkGameMemory(BuildState& state, const std::vector<GameBlock>& blocks, int loaderLength,
                     std::int64_t songBytes) {
  if (state.basicMode != 0) return;
  // A player that did not assemble leaves no symbol table; the fixed ranges still hold, and
  // a game over them is the likelier reason than the code tape stage's guess.
  const platform::ReadResult table =
      platform::readRegularFile(state.inBase(ownFiles::symbolTable), maxSymbolTableBytes);
  std::map<std::string, int> symbols;
  if (table) {
    // The view points into the bytes of `table`, which readSymbolTable copies before it parses
    // them.
    symbols = readSymbolTable(
        std::string_view(reinterpret_cast<const char*>(table.bytes.data()), table.bytes.size()));
  } else if (table.failure != platform::ReadFailure::missing) {
    fatalExit(state, readFailureMessage(table.failure, pathFromAsm(ownFiles::symbolTable),
                                        maxSymbolTableBytes));
  }
  std::string problem;
  const std::vector<ProtectedRange> ranges =
      protectedRanges(loaderLength, songBytes, symbols, problem);
  // This comes before the next step, which assigns `problem` anew and would lose a message about
  // the KEEP pairs.
  if (!problem.empty()) fatalExit(state, problem);
  // A table cut short (a full disk under Pasmo) must not drop the KEEP pairs unnoticed.
  if (table) problem = missingDeclarations(symbols);
  // Blocks are compared only once the declarations are complete, so a missing MUSICSTART is
  // reported before an overlap worked out from the default song address.
  if (problem.empty()) problem = memoryProblem(blocks, ranges);
  if (!problem.empty()) fatalExit(state, problem);
}

std::map<std::string, int> readPlayerSymbols(const BuildState& state) {
  const platform::ReadResult table =
      platform::readRegularFile(state.inBase(ownFiles::symbolTable), maxSymbolTableBytes);
  // Every read failure gives an empty map here, not just a missing file, so a caller can't tell an
  // unreadable table from one without symbols.
  if (!table) return {};
  return readSymbolTable(
      std::string_view(reinterpret_cast<const char*>(table.bytes.data()), table.bytes.size()));
}
