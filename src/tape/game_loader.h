#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a game's own BASIC loader says about the game, read from its tokenised lines.
struct GameLoaderFacts {
  bool callsUsr = false;
  // The number after the first USR, written in digits (the hidden five-byte form, when it
  // is there, is what BASIC uses) or as VAL "digits"; none for anything else, a number that
  // an expression goes on from (USR 32768+1, USR 256*128) too.
  std::optional<int> start;
  // LOAD ... CODE and LOAD ... SCREEN$ statements before the first USR: the blocks BASIC
  // loads before the game's own code runs.
  int loadsBeforeUsr = 0;
  // How each of those loads, in order.
  enum class Load { code, screen, codeAt };  // CODE, SCREEN$ (16384, 6912), CODE with an address
  std::vector<Load> loads;
};

// Reads a program's lines (line number, length, text); a last line cut short is read as far
// as it goes. Strings and REM lines are passed over.
GameLoaderFacts readGameLoader(std::span<const std::uint8_t> program);
