/*
 * Generates the assembler text that embeds the packed songs and unpacks them to consecutive places
 * from MUSICSTART. There are two forms: a stream per song, with labels musicbin1 onwards, or one
 * joint stream under musicbin1 alone. The data lines and the unpacking lines must be of the same
 * form, since the label is all that ties them together.
 */
#include "asmgen/song_includes.h"

#include <algorithm>

#include "asmgen/include_writer.h"
#include "core/own_files.h"
#include "inputs/song_budget.h"
#include "platform/files.h"

std::string songDestination(int songNumber) {
  std::string expression = "MUSICSTART";
  // Song 1 adds nothing; song 3 gives MUSICSTART+MUSLEN1+MUSLEN2.
  for (int k = 1; k < songNumber; ++k) expression += "+MUSLEN" + std::to_string(k);
  return expression;
}

std::vector<std::string> musicAsmLines(int songCount) {
  const std::string bin =
      std::string("..") + platform::pathSeparator() + "bin" + platform::pathSeparator();
  std::vector<std::string> lines;
  for (int n = 1; n <= songCount; ++n) {
    lines.push_back("musicbin" + std::to_string(n) + ":");
    lines.push_back("incbin \"" + bin + "music" + twoDigit(n) + ".pt3.zx7\"");
  }
  // Two lines per song are used and the rest stay blank: two songs give 4 lines padded to 13.
  lines.resize(6 * songCount + 1);
  return lines;
}

std::vector<std::string> musicDepacksAsmLines(int songCount) {
  std::vector<std::string> lines;
  std::string destination = "MUSICSTART";
  for (int n = 1; n <= songCount; ++n) {
    // Builds the same expression as songDestination(n), one term at a time; the play routines load
    // that address too.
    if (n > 1) destination += "+MUSLEN" + std::to_string(n - 1);
    lines.push_back("ld hl,musicbin" + std::to_string(n));
    lines.push_back("ld de," + destination);
    lines.push_back("call zx7bin");
  }
  lines.emplace_back();
  return lines;
}

std::vector<std::string> jointMusicAsmLines(const std::vector<std::uint8_t>& stream) {
  std::vector<std::string> lines = {"musicbin1:"};
  for (std::size_t at = 0; at < stream.size(); at += 16) {
    std::string line = "db ";
    // The last line may be shorter: 40 bytes make lines of 16, 16 and 8. An empty stream leaves
    // just the label and a blank line.
    for (std::size_t i = at; i < std::min(stream.size(), at + 16); ++i) {
      if (i > at) line += ',';
      line += std::to_string(stream[i]);
    }
    lines.push_back(line);
  }
  lines.emplace_back();
  return lines;
}

std::vector<std::string> jointMusicDepacksAsmLines(bool unpackedFirst) {
  // One empty string, not an empty list, so the file still ends in a blank line as in the other
  // case.
  if (unpackedFirst) return {""};
  return {"ld hl,musicbin1", "ld de,MUSICSTART", "call zx7bin", ""};
}

void writeMusicAsm(BuildState& state, int songCount) {
  writeIncludeFile(state, ownFiles::musicAsm, musicAsmLines(songCount));
}

void writeMusicDepacksAsm(BuildState& state, int songCount) {
  writeIncludeFile(state, ownFiles::musicDepacksAsm, musicDepacksAsmLines(songCount));
}
