#include "tape/basic_loader.h"

#include <algorithm>
#include <string_view>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "tape/tap_blocks.h"

namespace {

constexpr char endOfLine = 0x0D;
constexpr unsigned char remToken = 0xEA;
constexpr unsigned char statementEnd = 0xFF;
// Every 0xD3 (the OPEN # token too) becomes 0x00: earlier releases wrote the loader so, and
// users' loader statements may rely on it.
constexpr unsigned char zeroStandIn = 0xD3;

// RANDOMIZE USR VAL "25509": the second entry of the music code, once the game is loaded.
constexpr std::string_view startGameStatement = "\xF9\xC0\xB0\x22\x32\x35\x35\x30\x39\x22\x3A";

}  // namespace

LoaderStatements loaderStatements() {
  LoaderStatements statements;
  std::string* const texts[] = {&statements.setup, &statements.poke, &statements.loadCode,
                                &statements.startMusic};
  std::size_t at = 0;
  for (std::string* text : texts) {
    for (; loaderStatementTable[at] != statementEnd; ++at) {
      *text += static_cast<char>(loaderStatementTable[at]);
    }
    ++at;
  }
  return statements;
}

std::vector<std::uint8_t> basicLine(int lineNumber, const std::string& text) {
  const std::size_t n = text.size() + 1;
  std::vector<std::uint8_t> line = {static_cast<std::uint8_t>((lineNumber / 256) & 0xFF),
                                    static_cast<std::uint8_t>(lineNumber & 0xFF),
                                    static_cast<std::uint8_t>(n % 256),
                                    static_cast<std::uint8_t>((n / 256) & 0xFF)};
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    line.push_back(code == zeroStandIn ? 0x00 : code);
  }
  line.push_back(endOfLine);
  return line;
}

std::vector<LoaderLine> loaderLines(const LoaderShape& shape) {
  const LoaderStatements statements = loaderStatements();
  const int musicLine = shape.screen ? 60 : 50;
  std::vector<LoaderLine> lines = {
      {10, static_cast<char>(remToken) + shape.title},
      {20, statements.setup},
      {30, statements.poke},
      {40, statements.loadCode},  // the screen, or the music code without one
  };
  if (shape.screen) lines.push_back({50, statements.loadCode});
  lines.push_back({musicLine, statements.startMusic});
  if (shape.loadsGame) {
    // A game tape not read as blocks gets the one LOAD of earlier releases.
    const std::size_t loads = std::max<std::size_t>(1, shape.gameBlocks);
    int number = musicLine;
    for (std::size_t i = 0; i < loads; ++i) lines.push_back({number += 10, statements.loadCode});
    lines.push_back({number + 10, std::string(startGameStatement)});
  }
  return lines;
}

std::vector<std::uint8_t> loaderProgram(const std::vector<LoaderLine>& lines) {
  std::vector<std::uint8_t> program;
  for (const LoaderLine& line : lines) {
    const std::vector<std::uint8_t> bytes = basicLine(line.number, line.text);
    program.insert(program.end(), bytes.begin(), bytes.end());
  }
  return program;
}

int loaderProgramLength(const LoaderShape& shape) {
  int length = 0;
  // Line number, length field and the closing 0x0D.
  for (const LoaderLine& line : loaderLines(shape)) length += 5 + static_cast<int>(line.text.size());
  return length;
}

std::vector<std::uint8_t> buildLoader(BuildState& state, const LoaderShape& shape,
                                      const std::string& name) {
  state.console->printText("Creating Loader\t\t: ");
  const std::vector<std::uint8_t> tape = tap::programTape(name, loaderProgram(loaderLines(shape)));
  const std::string path = pathFromAsm(ownFiles::loaderTape);
  // Removed first so that a read-only loader tape of an earlier run goes too; a link is
  // refused, not removed.
  removeOwnFile(state, state.resolveFromAsm(path), path);
  writeTapeFile(state, path, tape);
  state.console->printLine("Done");
  return tape;
}
