#include "driver/real_console.h"

RealConsole::RealConsole() : device_(platform::openStandardOutput()) {}

void RealConsole::printLine(std::string_view text) {
  device_->write(text);
  device_->write("\n");
  device_->flush();
}

void RealConsole::printText(std::string_view text) { device_->write(text); }

void RealConsole::setColour(int colour) {
  if (colour < 0 || colour >= 16) return;
  device_->setAttribute(colour);
}

void RealConsole::pauseFor(int milliseconds) {
  device_->flush();
  platform::sleepMilliseconds(milliseconds);
}

void RealConsole::flush() { device_->flush(); }
