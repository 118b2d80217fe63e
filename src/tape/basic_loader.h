#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/build_state.h"

// The tokenised statements of the loader's lines, with the addresses of the memory map.
struct LoaderStatements {
  std::string setup;       // BORDER VAL "0": PAPER VAL "0": INK VAL "7": CLEAR VAL "25499"
  std::string poke;        // POKE 23739,111
  std::string loadCode;    // LOAD "" CODE
  std::string startMusic;  // RANDOMIZE USR VAL "25500"
  std::string startGame;   // RANDOMIZE USR VAL "25509":
};
// `musicCode`: where the music code lies (the loader CLEARs below it and calls it there and
// 9 bytes on).
LoaderStatements loaderStatements(int musicCode);

// One tokenised BASIC line: the number (high byte first), the length, the text and 0x0D,
// every 0xD3 of the text written as 0x00 (earlier releases wrote the loader so).
std::vector<std::uint8_t> basicLine(int lineNumber, const std::string& text);

// A data block (flag 0FFh) that the loader's own code loads at `address`; with `call`, the
// block begins with code that the loader then calls (unpackingBlock's). With `unpackTo` (0 or
// more) the block holds a ZX7 stream, `streamOffset` bytes into it, that the loader then
// unpacks there, with its own unpacker. With `moveLength` (above 0) the loader then moves that
// many bytes from `moveFrom` to `moveTo` (the two may overlap), after the unpacking where there
// is one.
struct HeaderlessBlock {
  int address = 0;
  int length = 0;
  bool call = false;
  int unpackTo = -1;
  int moveFrom = 0;
  int moveTo = 0;
  int moveLength = 0;
  int streamOffset = 0;
};

// A block's data that unpacks the ZX7 `stream` it carries to `unpackTo` when called at
// `address`, where it loads (above `unpackTo`'s output, which must not reach it): the code,
// then the stream. BASIC's program stays as short as without it.
std::vector<std::uint8_t> unpackingBlock(const std::vector<std::uint8_t>& stream, int address,
                                         int unpackTo);

// What decides the loader's lines.
struct LoaderShape {
  std::string title;          // after the REM of line 10
  bool screen = false;        // a loading screen loads before the music code
  bool loadsGame = true;      // false in basic mode: the loader ends with the music's start
  std::size_t gameBlocks = 0;  // LOAD "" CODE lines for the game; one at least
  bool gameImage = false;      // the music code loads the game itself: no LOAD line for it
  int musicCode = 25500;       // where the music code lies: the player's MUSICCODE
  // Blocks that machine code in the loader's last line loads without headers, in this order,
  // instead of LOAD "" CODE lines for the screen and the music code: a header costs five
  // seconds of pilot tone and a pause. Empty: none.
  std::vector<HeaderlessBlock> headerless = {};
  // With `headerless`: the game's blocks, which that code loads (and unpacks) after the
  // music's start and before the game's, instead of LOAD "" CODE lines. Empty: none.
  std::vector<HeaderlessBlock> gameHeaderless = {};
  // With `headerless`: the loading screen as a ZX7 stream that travels in the last line,
  // after its code, instead of a block of its own. A line before the set-up calls code that
  // unpacks it into the display and then takes it out of the program, so that the CLEAR
  // below the music code finds the program short again. Empty: none.
  std::vector<std::uint8_t> screenStream = {};
  // The stream unpacks to `streamTo`: the display, or the music code, which then travels in
  // the last line with the music while loading, no block of its own (there may be no
  // `headerless` block then). Where `streamRest` is above 0, the last streamRest bytes of
  // screenStream are no part of the stream but bytes as they stand, moved to `streamRestTo`
  // after the unpacking; the stream and they leave the program first then.
  int streamTo = 16384;
  int streamRest = 0;
  int streamRestTo = 0;
  // Where not 0, the program and its workspace end below it too, as the music code's start-up
  // runs: it writes there while the program still runs. The screen's stream leaves the
  // program first when it would reach it.
  int programBelow = 0;
};

struct LoaderLine {
  int number = 0;
  std::string text;  // before the closing 0x0D
  bool machineCode = false;  // the text's bytes as they are, 0xD3 too
};

// The loader's lines: title, set-up, the screen's and the music code's LOAD "" CODE, the
// music's start, then (when it loads the game) one LOAD "" CODE per game block and the call
// of 25509. With `headerless` blocks, a call of the machine code in the last line (a REM,
// found from PROG) takes the place of the LOAD lines: one before the music's start, and one
// after it for `gameHeaderless`.
std::vector<LoaderLine> loaderLines(const LoaderShape& shape);

// The program the lines make, line after line.
std::vector<std::uint8_t> loaderProgram(const std::vector<LoaderLine>& lines);

// The bytes of the program that loaderLines make.
int loaderProgramLength(const LoaderShape& shape);

// The bytes of that program when its set-up CLEARs below the music code: without the
// loading screen's stream and code when they leave the program first.
int loaderRunningLength(const LoaderShape& shape);

// Where the stream that the loader's line carries (LoaderShape::screenStream) waits, moved out
// of the program, while the loader CLEARs (which clears the screen too): high in RAM, clear of
// the program and below BASIC's machine stack under the UDGs, before the CLEAR moves that
// stack below the music code.
int screenParking(std::size_t streamLength);

// A program of `programLength` bytes, its workspace and the machine stack end below music
// code at `musicCode`.
bool fitsBelowMusic(int programLength, int musicCode);

// A program of `programLength` bytes fits `shape`: below its music code (fitsBelowMusic), and
// with its workspace below its programBelow where that is set.
bool programFits(const LoaderShape& shape, int programLength);

// The most game blocks a loader of `shape` (its gameBlocks aside) can load with a program of
// at most `maxLength` bytes.
std::size_t maxGameBlocks(LoaderShape shape, int maxLength);

// Builds the loader program as the PROGRAM tape named `name` (the game's name), saves it as
// "../TEVCode.tap" and returns it.
std::vector<std::uint8_t> buildLoader(BuildState& state, const LoaderShape& shape,
                                      const std::string& name);
