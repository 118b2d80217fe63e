#include "tape/game_memory.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

#include "core/own_files.h"
#include "core/run_end.h"
#include "platform/files.h"
#include "core/memory_map.h"

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Pasmo writes hexadecimal with a trailing H; plain decimal is taken too.
std::optional<int> symbolValue(std::string text) {
  text = upper(text);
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
    if (!(words >> name >> equ >> value) || upper(equ) != "EQU") continue;
    if (const auto number = symbolValue(value)) symbols[upper(name)] = *number;
  }
  return symbols;
}

std::vector<ProtectedRange> keepRanges(const std::map<std::string, int>& symbols,
                                       std::string& problem) {
  std::vector<ProtectedRange> ranges;
  for (int n = 1;; ++n) {
    const std::string keep = "KEEP" + std::to_string(n);
    const auto start = symbols.find(keep + "START");
    const auto end = symbols.find(keep + "END");
    if (start == symbols.end() && end == symbols.end()) return ranges;
    if (start == symbols.end() || end == symbols.end()) {
      problem = "ERROR!! The player declares " + (start == symbols.end()
                                                      ? keep + "END without " + keep + "START"
                                                      : keep + "START without " + keep + "END");
      return ranges;
    }
    if (end->second < start->second) {
      problem = "ERROR!! The player's " + keep + "END lies below its " + keep + "START (" +
                range(start->second, end->second) + ")";
      return ranges;
    }
    ranges.push_back({start->second, end->second, "the music code's " + keep + " range"});
  }
}

namespace {

// Every range the game must leave alone, lowest first: the loader's program and BASIC
// workspace, the machine stack below 25500, the player's KEEP ranges and the unpacked songs.
std::vector<ProtectedRange> protectedRanges(int loaderLength, std::int64_t songBytes,
                                            const std::map<std::string, int>& symbols,
                                            std::string& problem) {
  std::vector<ProtectedRange> ranges = keepRanges(symbols, problem);
  ranges.push_back({memoryMap::loaderStart,
                    memoryMap::loaderStart + loaderLength + memoryMap::loaderWorkspace - 1,
                    "the BASIC loader"});
  ranges.push_back({memoryMap::musicCodeStart - memoryMap::machineStackBytes,
                    memoryMap::musicCodeStart - 1, "the machine stack"});
  if (songBytes > 0) {
    const auto start = symbols.find("MUSICSTART");
    // Without MUSICSTART the songs are taken to unpack where the song budget puts them.
    const int first = start == symbols.end() ? memoryMap::musicAreaStart : start->second;
    ranges.push_back({first, static_cast<int>(first + songBytes - 1), "the unpacked songs"});
  }
  std::stable_sort(
      ranges.begin(), ranges.end(),
      [](const ProtectedRange& a, const ProtectedRange& b) { return a.first < b.first; });
  return ranges;
}

}  // namespace

void checkGameMemory(BuildState& state, const std::vector<GameBlock>& blocks, int loaderLength,
                     std::int64_t songBytes) {
  if (state.basicMode != 0) return;
  // A player that did not assemble leaves no symbol table; the fixed ranges still hold, and
  // a game over them is the likelier reason than the code tape stage's guess.
  const auto table = platform::readWholeFile(state.inBase(ownFiles::symbolTable));
  const std::map<std::string, int> symbols =
      table ? readSymbolTable(
                  std::string_view(reinterpret_cast<const char*>(table->data()), table->size()))
            : std::map<std::string, int>{};
  std::string problem;
  const std::vector<ProtectedRange> ranges = protectedRanges(loaderLength, songBytes, symbols, problem);
  if (!problem.empty()) fatalExit(state, problem);
  for (const GameBlock& block : blocks) {
    if (block.length == 0) continue;
    const int last = block.start + block.length - 1;
    for (const ProtectedRange& kept : ranges) {
      if (block.start <= kept.last && kept.first <= last) {
        fatalExit(state, "ERROR!! Game tape block " + std::to_string(block.tapeBlock) +
                             " (CODE \"" + block.name + "\" " + range(block.start, last) +
                             ") would overwrite " + kept.what + " (" +
                             range(kept.first, kept.last) + ")");
      }
    }
  }
}
