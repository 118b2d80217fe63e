#pragma once

#include <string>
#include <vector>

#include "core/console.h"

// Keeps everything a run says as events, so a transcript with its colours and pauses can be
// compared exactly, and a pause costs no time.
class RecordingConsole final : public Console {
 public:
  void writeLine(std::string_view text) override;
  void writeText(std::string_view text) override;
  void setColour(int colour) override;
  void pauseFor(int milliseconds) override;

  // The text as a terminal would show it, colour changes written as "{N}" and pauses as
  // "<pause N>"; line ends are "\n".
  std::string transcript() const { return transcript_; }
  // The text alone.
  std::string text() const { return text_; }
  std::vector<int> pauses() const { return pauses_; }
  int colour() const { return colour_; }

 private:
  std::string transcript_;
  std::string text_;
  std::vector<int> pauses_;
  int colour_ = 7;
};
