/*
 * Records console calls in two strings: text goes to both, colour and pause marks to the
 * transcript alone.
 */
#include "support/recording_console.h"

void RecordingConsole::writeLine(std::string_view text) {
  transcript_.append(text);
  transcript_ += '\n';
  text_.append(text);
  text_ += '\n';
}

void RecordingConsole::writeText(std::string_view text) {
  transcript_.append(text);
  text_.append(text);
}

void RecordingConsole::setColour(int colour) {
  // Colours outside 0 to 15 leave the current colour and the transcript unchanged.
  if (colour < 0 || colour >= 16) return;
  colour_ = colour;
  transcript_ += "{" + std::to_string(colour) + "}";
}

void RecordingConsole::pauseFor(int milliseconds) {
  pauses_.push_back(milliseconds);
  transcript_ += "<pause " + std::to_string(milliseconds) + ">";
}
