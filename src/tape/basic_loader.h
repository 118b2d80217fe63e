#pragma once

#include <cstdint>
#include <span>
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

// Fills the four loader statement texts from loaderStatementTable (0xD3 stays 0xD3).
void readLoaderStatements(BuildState& state);

// Appends one BASIC line to basicBuffer (from entry basicLength + 1), every character 0xD3
// written as 0x00; returns the new basicLength.
int appendBasicLine(BuildState& state, int lineNumber, const std::string& text);

// The loader's header name from the 10-byte name field of a game tape's first header (more
// bytes are not read): UTF-8, ended early by CR, LF or NUL, without leading and trailing
// spaces; as UTF-8.
std::string loaderNameFromGameTape(std::span<const std::uint8_t> nameBytes);

struct LoaderLine {
  int number = 0;
  std::string text;  // before the closing 0x0D, 0xD3 standing for 0x00
};

// The loader's lines: title, set-up, the screen's and the music code's LOAD "" CODE, the
// music's start, then (unless in basic mode) one LOAD "" CODE per game block and the call
// of 25509.
std::vector<LoaderLine> loaderLines(const BuildState& state);

// The bytes of the program that loaderLines make.
int loaderProgramLength(const BuildState& state);

// Builds the loader program and saves it as the PROGRAM tape "../TEVCode.tap".
void buildLoader(BuildState& state);
