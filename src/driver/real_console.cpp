#include "driver/real_console.h"

RealConsole::RealConsole() : device_(platform::openStandardOutput()) {}

void RealConsole::writeLine(std::string_view text) {
  device_->write(text);
  device_->write("\n");
  device_->flush();
}

void RealConsole::writeText(std::string_view text) { device_->write(text); }

void RealConsole::setColour(int colour) {
  if (colour < 0 || colour >= 16) return;
  device_->setAttribute(colour);
}

// A pause lets someone read the console before it closes; in a pipe, a file, make or CI no
// one does, and it would only slow the run.
void RealConsole::pauseFor(int milliseconds) {
  device_->flush();
  if (device_->isTerminal()) platform::sleepMilliseconds(milliseconds);
}

void RealConsole::flush() { device_->flush(); }
