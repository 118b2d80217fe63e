/*
 * Tracks whether a label is still open, around the virtual writes that subclasses supply.
 */
#include "core/console.h"

void Console::printLine(std::string_view text) {
  lineOpen_ = false;
  writeLine(text);
}

void Console::printText(std::string_view text) {
  if (!text.empty()) lineOpen_ = true;
  writeText(text);
}

void Console::endLine() {
  if (lineOpen_) printLine("");
}
