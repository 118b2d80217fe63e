#include "tape/basic_loader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "platform/files.h"
#include "tape/tap_blocks.h"
#include "tape/utf8_text.h"

namespace {

constexpr char endOfLine = 0x0D;
constexpr unsigned char remToken = 0xEA;
constexpr unsigned char statementEnd = 0xFF;
// Every 0xD3 (the OPEN # token too) becomes 0x00: earlier releases wrote the loader so, and
// users' loader statements may rely on it.
constexpr unsigned char zeroStandIn = 0xD3;

// RANDOMIZE USR VAL "25509": the second entry of the music code, once the game is loaded.
constexpr std::string_view startGameStatement = "\xF9\xC0\xB0\x22\x32\x35\x35\x30\x39\x22\x3A";

constexpr int nameCharacters = 10;

std::string trimSpaces(const std::u32string& text) {
  const auto first = text.find_first_not_of(U' ');
  if (first == std::u32string::npos) return {};
  const auto last = text.find_last_not_of(U' ');
  return utf8::encode(std::u32string_view(text).substr(first, last - first + 1));
}

}  // namespace

void readLoaderStatements(BuildState& state) {
  std::string* const texts[] = {&state.setupStatement, &state.pokeStatement,
                                &state.loadCodeStatement, &state.startMusicStatement};
  std::size_t at = 0;
  for (std::string* text : texts) {
    text->clear();
    for (; loaderStatementTable[at] != statementEnd; ++at) {
      *text += static_cast<char>(loaderStatementTable[at]);
    }
    ++at;
  }
}

int appendBasicLine(BuildState& state, int lineNumber, const std::string& text) {
  const std::string line = text + endOfLine;
  const int n = static_cast<int>(line.size());
  auto& buffer = state.basicBuffer;
  const int start = state.basicLength;
  buffer[start + 1] = static_cast<std::uint8_t>((lineNumber / 256) & 0xFF);
  buffer[start + 2] = static_cast<std::uint8_t>(lineNumber & 0xFF);
  for (int i = 1; i <= n; ++i) {
    const auto code = static_cast<unsigned char>(line[i - 1]);
    buffer[start + 4 + i] = code == zeroStandIn ? 0x00 : code;
  }
  buffer[start + 3] = static_cast<std::uint8_t>(n % 256);
  buffer[start + 4] = static_cast<std::uint8_t>((n / 256) & 0xFF);
  state.basicLength = start + n + 4;
  return state.basicLength;
}

std::string loaderNameFromGameTape(std::span<const std::uint8_t> nameBytes) {
  // Only the field's own bytes: characters of several bytes must not run on into the
  // header's length fields.
  const std::string_view bytes(reinterpret_cast<const char*>(nameBytes.data()),
                               std::min<std::size_t>(nameBytes.size(), tap::nameLength));
  return trimSpaces(utf8::decode(bytes, nameCharacters, utf8::StopAt::lineEndOrNul));
}

std::vector<LoaderLine> loaderLines(const BuildState& state) {
  const bool screen = state.screenPresent == 1 || state.gameScreen.has_value();
  const int musicLine = screen ? 60 : 50;
  std::vector<LoaderLine> lines = {
      {10, static_cast<char>(remToken) + state.titleText},
      {20, state.setupStatement},
      {30, state.pokeStatement},
      {40, state.loadCodeStatement},  // the screen, or the music code without one
  };
  if (screen) lines.push_back({50, state.loadCodeStatement});
  lines.push_back({musicLine, state.startMusicStatement});
  if (state.basicMode == 0) {
    // A game tape not read as blocks gets the one LOAD of earlier releases.
    const std::size_t loads = std::max<std::size_t>(1, state.gameBlocks.size());
    int number = musicLine;
    for (std::size_t i = 0; i < loads; ++i)
      lines.push_back({number += 10, state.loadCodeStatement});
    lines.push_back({number + 10, std::string(startGameStatement)});
  }
  return lines;
}

int loaderProgramLength(const BuildState& state) {
  int length = 0;
  // Line number, length field and the closing 0x0D.
  for (const LoaderLine& line : loaderLines(state))
    length += 5 + static_cast<int>(line.text.size());
  return length;
}

void buildLoader(BuildState& state) {
  state.console->printText("Creating Loader\t\t: ");
  for (const LoaderLine& line : loaderLines(state)) {
    state.tapeLength = appendBasicLine(state, line.number, line.text);
  }

  // The same bytes the finished tape's file name comes from, where the game tape was read.
  std::string name;
  if (state.gameTape.size() > static_cast<std::size_t>(tap::nameOffset)) {
    name = loaderNameFromGameTape(std::span(state.gameTape).subspan(tap::nameOffset));
  } else if (const auto nameBytes = platform::readFileBytes(
                 state.resolveFromAsm(state.gameTapePath), tap::nameOffset, tap::nameLength)) {
    name = loaderNameFromGameTape(*nameBytes);
  }

  const int headerResult = buildProgramHeader(state, name, state.tapeLength);
  saveLoaderTape(state, pathFromAsm(ownFiles::loaderTape), headerResult);
  state.console->printLine("Done");
}
