/*
 * Splits a command line at spaces, which double quotes protect; the quotes themselves are dropped.
 */
#include "inputs/command_line.h"

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> parameters;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  while (i < n) {
    while (i < n && commandLine[i] == ' ') ++i;
    if (i >= n) break;
    std::string parameter;
    if (commandLine[i] == '"') {
      // A parameter that starts with a quote ends at the next quote.
      ++i;
      while (i < n && commandLine[i] != '"') parameter += commandLine[i++];
      // Text right after the closing quote starts a new parameter: "a"b gives a and b.
      if (i < n) ++i;
    } else {
      // Quotes further in only toggle this: a" b"c stays one parameter, a bc.
      bool quoted = false;
      while (i < n && (quoted || commandLine[i] != ' ')) {
        if (commandLine[i] == '"') {
          quoted = !quoted;
        } else {
          parameter += commandLine[i];
        }
        ++i;
      }
    }
    parameters.push_back(parameter);
  }
  return parameters;
}
