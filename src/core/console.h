#pragma once

#include <string>
#include <string_view>

// Console colours: Windows console attribute values on black.
namespace colour {
constexpr int grey = 7;
constexpr int lightBlue = 9;
constexpr int lightGreen = 10;
constexpr int lightCyan = 11;
constexpr int lightRed = 12;
constexpr int yellow = 14;
constexpr int white = 15;
}  // namespace colour

// Where a run reports. The driver owns the real one; tests record what was said.
class Console {
 public:
  virtual ~Console() = default;
  // The text and a line end, then a flush.
  void printLine(std::string_view text);
  // The text alone, no line end, no flush: a label that a later printLine completes.
  void printText(std::string_view text);
  // Ends the line a label left open, so that what follows starts a line of its own.
  void endLine();
  // A colour of 16 or more is ignored.
  virtual void setColour(int colour) = 0;
  virtual void pauseFor(int milliseconds) = 0;
  // Sends what printText has held back, before another program writes to the terminal.
  virtual void flush() {}

 protected:
  virtual void writeLine(std::string_view text) = 0;
  virtual void writeText(std::string_view text) = 0;

 private:
  bool lineOpen_ = false;
};
