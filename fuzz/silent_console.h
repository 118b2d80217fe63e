#pragma once

#include <string_view>

#include "core/console.h"

// What the fuzz targets give the stages for a console: nothing is shown, no pause is waited.
class SilentConsole final : public Console {
 public:
  void writeLine(std::string_view) override {}
  void writeText(std::string_view) override {}
  void setColour(int) override {}
  void pauseFor(int) override {}
};
