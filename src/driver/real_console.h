/*
 * Passes console output to the standard output device it owns; whole lines are flushed at once,
 * labels are not, and pauses sleep only on a terminal.
 */
#pragma once

#include <memory>

#include "core/console.h"
#include "platform/console.h"

// The console of the running process.
class RealConsole final : public Console {
 public:
  RealConsole();
  void writeLine(std::string_view text) override;
  void writeText(std::string_view text) override;
  void setColour(int colour) override;
  void pauseFor(int milliseconds) override;
  void flush() override;

 private:
  std::unique_ptr<platform::ConsoleDevice> device_;
};
