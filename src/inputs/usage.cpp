/*
 * Builds the help text as a list of lines: the synopsis, the option lines from optionUsageLines,
 * the working folder's files and the exit codes. The conventions choose only the closing part,
 * where paths, tools and exit codes differ.
 */
#include "inputs/usage.h"

std::vector<std::string> usageText(OptionConventions conventions) {
  const bool windows = conventions == OptionConventions::windows;
  std::vector<std::string> lines = {
      "usage: cadenzor [OPTION]... [PATH.tap]",
      "       cadenzor --help | --version",
      "Builds out_NAME.tap in the working folder (the current folder): one tape that",
      "loads the loading screen, the music and the game (NAME is the game tape's name).",
      "",
  };
  // These rows come from the table that also drives parsing, so a new option appears here without
  // a change to this function.
  const std::vector<std::string> options = optionUsageLines();
  lines.insert(lines.end(), options.begin(), options.end());
  // Descriptions start after 20 characters, here and in both endings below; a new row must be
  // padded to match.
  lines.insert(lines.end(), {
                                "",
                                "The working folder holds:",
                                "  game.tap          the finished game",
                                "  screen.scr        optional: the loading screen (up to 6912 bytes)",
                            });
  if (windows) {
    // Each doubled backslash prints as one, so these rows look a character wider here than on
    // screen.
    lines.insert(lines.end(), {
                                  "  bin\\music01.pt3   the songs, numbered from 01 without gaps",
                                  "  asm\\cadenzor.asm  the player's main source",
                                  "  tools\\zx7.exe     the ZX7 compressor",
                                  "  tools\\pasmo.exe   the Pasmo assembler",
                                  "",
                                  "Exit codes: 0 the run was clean; 1 an error was reported.",
                              });
  } else {
    // A run stopped by signal 2 ends with 130.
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
