#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/build_state.h"

// The tokenised loader statements, each closed by 0xFF; 0xD3 stands for every 0x00, since a
// statement text cannot hold a zero character.
// clang-format off
inline constexpr std::uint8_t loaderStatementTable[] = {
    // BORDER VAL "0": PAPER VAL "0": INK VAL "7": CLEAR VAL "25499"
    0xE7, 0xB0, 0x22, 0x30, 0x22, 0x3A, 0xDA, 0xB0, 0x22, 0x30, 0x22, 0x3A, 0xD9, 0xB0,
    0x22, 0x37, 0x22, 0x3A, 0xFD, 0xB0, 0x22, 0x32, 0x35, 0x34, 0x39, 0x39, 0x22, 0xFF,
    // POKE 23739,111
    0xF4, 0x32, 0x33, 0x37, 0x33, 0x39, 0x0E, 0xD3, 0xD3, 0xBB, 0x5C, 0xD3, 0x2C, 0x31,
    0x31, 0x31, 0x0E, 0xD3, 0xD3, 0x6F, 0xD3, 0xD3, 0xFF,
    // LOAD "" CODE
    0xEF, 0x22, 0x22, 0xAF, 0xFF,
    // RANDOMIZE USR VAL "25500"
    0xF9, 0xC0, 0xB0, 0x22, 0x32, 0x35, 0x35, 0x30, 0x30, 0x22, 0xFF,
};
// clang-format on

// The four statement texts of loaderStatementTable (0xD3 stays 0xD3).
struct LoaderStatements {
  std::string setup;
  std::string poke;
  std::string loadCode;
  std::string startMusic;
};
LoaderStatements loaderStatements();

// One tokenised BASIC line: the number (high byte first), the length, the text and 0x0D,
// every 0xD3 of the text written as 0x00.
std::vector<std::uint8_t> basicLine(int lineNumber, const std::string& text);

// What decides the loader's lines.
struct LoaderShape {
  std::string title;          // after the REM of line 10
  bool screen = false;        // a loading screen loads before the music code
  bool loadsGame = true;      // false in basic mode: the loader ends with the music's start
  std::size_t gameBlocks = 0;  // LOAD "" CODE lines for the game; one at least
};

struct LoaderLine {
  int number = 0;
  std::string text;  // before the closing 0x0D, 0xD3 standing for 0x00
};

// The loader's lines: title, set-up, the screen's and the music code's LOAD "" CODE, the
// music's start, then (when it loads the game) one LOAD "" CODE per game block and the call
// of 25509.
std::vector<LoaderLine> loaderLines(const LoaderShape& shape);

// The program the lines make, line after line.
std::vector<std::uint8_t> loaderProgram(const std::vector<LoaderLine>& lines);

// The bytes of the program that loaderLines make.
int loaderProgramLength(const LoaderShape& shape);

// Builds the loader program as the PROGRAM tape named `name` (the game's name), saves it as
// "../TEVCode.tap" and returns it.
std::vector<std::uint8_t> buildLoader(BuildState& state, const LoaderShape& shape,
                                      const std::string& name);
