#include "tape/basic_loader.h"

#include <algorithm>

#include "core/file_checks.h"
#include "core/own_files.h"
#include "core/memory_map.h"
#include "tape/tap_blocks.h"

namespace {

constexpr char endOfLine = 0x0D;
// Every 0xD3 (the OPEN # token too) becomes 0x00: earlier releases wrote the loader so, and
// a title may rely on it.
constexpr unsigned char zeroStandIn = 0xD3;

namespace token {
constexpr char code = '\xAF';
constexpr char val = '\xB0';
constexpr char usr = '\xC0';
constexpr char ink = '\xD9';
constexpr char peek = '\xBE';
constexpr char paper = '\xDA';
constexpr char border = '\xE7';
constexpr char rem = '\xEA';
constexpr char load = '\xEF';
constexpr char poke = '\xF4';
constexpr char randomize = '\xF9';
constexpr char clear = '\xFD';
}  // namespace token

// VAL "digits": BASIC reads the number when the line runs, and stores no hidden form.
std::string valOf(int value) {
  return std::string(1, token::val) + '"' + std::to_string(value) + '"';
}

// The digits and, after 0x0E, the five-byte form BASIC keeps of a whole number.
std::string numberOf(int value) {
  const char form[] = {0x0E, 0x00, 0x00, static_cast<char>(value & 0xFF),
                       static_cast<char>((value >> 8) & 0xFF), 0x00};
  return std::to_string(value) + std::string(form, sizeof form);
}

}  // namespace

LoaderStatements loaderStatements(int musicCode) {
  using namespace memoryMap;
  LoaderStatements statements;
  statements.setup = token::border + valOf(0) + ':' + token::paper + valOf(0) + ':' + token::ink +
                     valOf(7) + ':' + token::clear + valOf(musicCode - 1);
  statements.poke = token::poke + numberOf(quietChannelPoke) + ',' + numberOf(quietChannelValue);
  statements.loadCode = std::string(1, token::load) + "\"\"" + token::code;
  statements.startMusic = std::string(1, token::randomize) + token::usr + valOf(musicCode);
  statements.startGame = std::string(1, token::randomize) + token::usr +
                         valOf(musicCode + startGameEntry - startMusicEntry) + ':';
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

namespace {

// Position-independent code that loads each block (address, length) with the ROM's LD-BYTES,
// as LOAD does the data after a header; a block that does not load ends in "R Tape loading
// error", and BREAK in LD-BYTES' own report. HL' and IY stay BASIC's.
std::string headerlessLoader(const std::vector<std::pair<int, int>>& blocks) {
  std::string code;
  const auto byte = [&](int value) { code.push_back(static_cast<char>(value & 0xFF)); };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [address, length] = blocks[i];
    for (int b : {0xDD, 0x21, address, address >> 8, 0x11, length, length >> 8, 0x3E, 0xFF,
                  0x37, 0xCD, 0x56, 0x05})
      byte(b);  // LD IX,address; LD DE,length; LD A,0FFh; SCF; CALL 0556h
    if (i + 1 == blocks.size()) {
      byte(0xD8);  // RET C
    } else {
      byte(0x30);  // JR NC,failed
      byte(static_cast<int>(15 * (blocks.size() - i - 2) + 14));
    }
  }
  for (int b : {0xCF, 0x1A}) byte(b);  // RST 8: R Tape loading error
  return code;
}

// RANDOMIZE USR (PEEK 23635+256*PEEK 23636+offset): the code at `offset` from PROG.
std::string callFromProg(int offset) {
  return std::string(1, token::randomize) + token::usr + '(' + token::peek + valOf(23635) + '+' +
         valOf(256) + '*' + token::peek + valOf(23636) + '+' + valOf(offset) + ')';
}

std::vector<LoaderLine> headerlessLines(const LoaderShape& shape) {
  const LoaderStatements statements = loaderStatements(shape.musicCode);
  std::vector<LoaderLine> lines = {
      {10, token::rem + shape.title}, {20, statements.setup}, {30, statements.poke}, {40, ""},
      {50, statements.startMusic}};
  if (shape.loadsGame) lines.push_back({60, statements.startGame});
  lines.push_back({lines.back().number + 10, token::rem + headerlessLoader(shape.headerless), true});
  // The code follows the REM token of the last line; the call's own digits count too.
  for (int offset = 0;;) {
    lines[3].text = callFromProg(offset);
    int at = 5;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) at += 5 + static_cast<int>(lines[i].text.size());
    if (at == offset) return lines;
    offset = at;
  }
}

}  // namespace

std::vector<LoaderLine> loaderLines(const LoaderShape& shape) {
  if (!shape.headerless.empty()) return headerlessLines(shape);
  const LoaderStatements statements = loaderStatements(shape.musicCode);
  const int musicLine = shape.screen ? 60 : 50;
  std::vector<LoaderLine> lines = {
      {10, token::rem + shape.title},
      {20, statements.setup},
      {30, statements.poke},
      {40, statements.loadCode},  // the screen, or the music code without one
  };
  if (shape.screen) lines.push_back({50, statements.loadCode});
  lines.push_back({musicLine, statements.startMusic});
  if (shape.loadsGame) {
    // A game tape not read as blocks gets the one LOAD of earlier releases; a game image is
    // loaded by the music code itself.
    const std::size_t loads = shape.gameImage ? 0 : std::max<std::size_t>(1, shape.gameBlocks);
    int number = musicLine;
    for (std::size_t i = 0; i < loads; ++i) lines.push_back({number += 10, statements.loadCode});
    lines.push_back({number + 10, statements.startGame});
  }
  return lines;
}

std::vector<std::uint8_t> loaderProgram(const std::vector<LoaderLine>& lines) {
  std::vector<std::uint8_t> program;
  for (const LoaderLine& line : lines) {
    std::vector<std::uint8_t> bytes = basicLine(line.number, line.text);
    if (line.machineCode)
      std::copy(line.text.begin(), line.text.end(), bytes.begin() + 4);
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

std::size_t maxGameBlocks(LoaderShape shape, int maxLength) {
  shape.gameBlocks = 1;
  const int one = loaderProgramLength(shape);
  shape.gameBlocks = 2;
  const int perBlock = loaderProgramLength(shape) - one;
  return one > maxLength ? 0 : 1 + static_cast<std::size_t>((maxLength - one) / perBlock);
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
