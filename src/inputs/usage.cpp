#include "inputs/usage.h"

std::vector<std::string> usageText(OptionConventions conventions) {
  const bool windows = conventions == OptionConventions::windows;
  const std::string gameTape = windows ? "..\\game.tap" : "../game.tap";
  std::vector<std::string> lines = {
      "usage: cadenzor [/b] [/nc] [/v] [/tap:PATH | PATH.tap] [/var:L]",
      "       cadenzor --help | --version",
      "Builds out_NAME.tap in the current folder (the working folder): one tape that loads",
      "the loading screen, the music and the game (NAME is the game tape's name).",
      "",
      "  /b          basic mode: the game is not loaded; the music keeps running in BASIC",
      "  /nc         no clean-up: keep the include files and intermediate tapes",
      "  /v          verbose: show each tool's command line and output",
      "  /tap:PATH   the game tape (default " + gameTape + ", taken from the asm folder)",
      "  PATH.tap    the same, given as a bare path ending in .tap",
      "  /var:L      the game variable the player watches, a letter a to u",
      "              (addresses 32029 to 32049; default m, 32041)",
      "  --help      this text (also -h, /? and /h)",
      "  --version   the version",
      "",
      "The working folder holds:",
      "  game.tap          the finished game",
      "  screen.scr        optional: the loading screen (up to 6912 bytes)",
  };
  if (windows) {
    lines.insert(lines.end(), {
                                  "  bin\\music01.pt3   the songs, numbered from 01 without gaps",
                                  "  asm\\cadenzor.asm  the player's main source",
                                  "  tools\\zx7.exe     the ZX7 compressor",
                                  "  tools\\pasmo.exe   the Pasmo assembler",
                                  "",
                                  "Exit codes: 0 the run was clean; 1 an error was reported.",
                              });
  } else {
    lines.insert(lines.end(),
                 {
                     "  bin/music01.pt3   the songs, numbered from 01 without gaps",
                     "  asm/cadenzor.asm  the player's main source",
                     "  tools/zx7         optional: used instead of the zx7 beside cadenzor",
                     "  tools/pasmo       optional: used instead of the pasmo on the PATH",
                     "",
                     "Exit codes: 0 the run was clean; 1 an error was reported; 128 + N the run",
                     "was stopped by signal N.",
                 });
  }
  return lines;
}
